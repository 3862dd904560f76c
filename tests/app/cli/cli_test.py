#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""quillor-cli's conventions: --help, --version, help COMMAND, "--", the
progress line on a terminal and the JSON events of --json.

usage: cli_test.py QUILLOR_CLI VIDEO_SERVICE_SIM
"""
import json
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI = sys.argv[1] if len(sys.argv) > 1 else "build/bin/quillor-cli"
SIM = sys.argv[2] if len(sys.argv) > 2 else "tests/download/video_service_sim.py"
CONVERT = ["convert", "--class", "video", "--format", "AVI", "--preset", "3"]


def run(args, **kw):
    return subprocess.run([CLI] + args, capture_output=True, text=True, timeout=120, **kw)


def on_terminal(args):
    """Runs the program with a terminal as its output; its exit status and
    everything it wrote there."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(CLI, [CLI] + args)
    data = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), data.decode()


def events(stdout):
    """Every line must be one JSON object."""
    return [json.loads(line) for line in stdout.splitlines()]


class Fixtures:
    tmp = None

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quillor-cli-")
        cls.clip = os.path.join(cls.tmp, "-clip.mp4")  # a name that looks like an option
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=320x240:rate=25:duration=4", "-f", "lavfi", "-i", "sine=duration=4",
                        "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", cls.clip], check=True)
        cls.damaged = os.path.join(cls.tmp, "damaged.mp4")
        with open(cls.damaged, "wb") as f:
            f.write(b"not a media file")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)


class Conventions(unittest.TestCase):
    def test_help_and_version(self):
        # (arguments, exit status, which stream, text it must hold)
        cases = [
            (["--help"], 0, "out", "usage: quillor-cli"),
            (["-h"], 0, "out", "--json"),
            (["help"], 0, "out", "commands:"),
            (["help", "convert"], 0, "out", "usage: quillor-cli convert --class"),
            (["download", "--help"], 0, "out", "usage: quillor-cli download --out DIR"),
            (["--version"], 0, "out", "quillor-cli "),
            (["help", "nosuch"], 2, "err", 'unknown command "nosuch"'),
            (["--nosuch"], 2, "err", 'unknown option "--nosuch"'),
            ([], 2, "err", "usage: quillor-cli"),
        ]
        for args, status, stream, text in cases:
            with self.subTest(args=args):
                r = run(args)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(text, r.stdout if stream == "out" else r.stderr)
                if status == 0:
                    self.assertEqual(r.stderr, "")
        self.assertEqual(run(["--version"]).stdout, run(["version"]).stdout)


def printable(text):
    """How the program shows a name: control characters as escapes, and a
    byte that is not UTF-8 (Python keeps it as a lone surrogate) too."""
    def shown(c):
        o = ord(c)
        if c in "\n\r\t":
            return {"\n": "\\n", "\r": "\\r", "\t": "\\t"}[c]
        if o < 0x20 or 0x7f <= o <= 0x9f:
            return "\\x%02x" % o
        if 0xdc80 <= o <= 0xdcff:
            return "\\x%02x" % (o - 0xdc00)
        return c
    return "".join(shown(c) for c in text)


def tiny_clip(path):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1",
                    "-c:v", "mpeg4", path], check=True)


class EndOfOptions(Fixtures, unittest.TestCase):
    """After "--" every argument is a name or a link, for every command."""

    def test_every_command_takes_names_after_the_end_of_options(self):
        tiny_clip(os.path.join(self.tmp, "-x.mp4"))
        out = os.path.join(self.tmp, "dash")
        # (arguments, exit status, stream, text it must hold)
        cases = [
            (["version", "--"], 0, "out", "quillor-cli "),
            (["presets", "--"], 0, "out", "Video\tAVI\t0\t"),
            (["probe", "--", "-x.mp4"], 0, "out", "file=-x.mp4\n"),
            (["probe", "--thumbnails", "--", "-x.mp4", "--log"], 1, "err", "--log"),  # a file named "--log"
            (CONVERT + ["--out", out, "--", "-x.mp4"], 0, "out", "output: " + os.path.join(out, "-x.avi")),
            (["download", "--out", out, "--", "-x"], 2, "err", "quillor-cli download: -x: "),
            # Before "--" a name that starts with "-" is an option no command has.
            (["probe", "-x.mp4"], 2, "err", "unknown option -x.mp4"),
            (CONVERT + ["--out", out, "-x.mp4"], 2, "err", "unknown option -x.mp4"),
            (["download", "--out", out, "-x"], 2, "err", "usage: quillor-cli download"),
            (["presets", "-x"], 2, "err", "usage: quillor-cli presets"),
        ]
        for args, status, stream, text in cases:
            with self.subTest(args=args):
                r = run(args, cwd=self.tmp)
                self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                self.assertIn(text, r.stdout if stream == "out" else r.stderr)
        self.assertTrue(os.path.isfile(os.path.join(out, "-x.avi")))


class PrintedNames(unittest.TestCase):
    """Names with control characters never split a line or reach the
    terminal as controls; valid UTF-8 is shown as it is."""

    # The last is not UTF-8: the byte 0xff (Python's lone surrogate \udcff).
    NAMES = ["new\nline", "esc\x1b[31mred", "tab\there", "del\x7f", "csi\x9bm", "Клип 映画 é", "raw\udcffbyte"]

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quillor-cli-names-")
        os.mkdir(os.path.join(cls.tmp, "in"))
        tiny_clip(os.path.join(cls.tmp, "clip.mp4"))
        cls.inputs = []
        for name in cls.NAMES:
            path = os.path.join(cls.tmp, "in", name + ".mp4")
            shutil.copy(os.path.join(cls.tmp, "clip.mp4"), path)
            cls.inputs.append(path)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_plain_lines_show_escapes(self):
        out = os.path.join(self.tmp, "plain")
        broken = os.path.join(self.tmp, "in", "bad\x1b]0;title\x07.mp4")
        with open(broken, "wb") as f:
            f.write(b"not a media file")
        r = run(CONVERT + ["--out", out, "--"] + self.inputs + [broken], errors="surrogateescape")
        self.assertEqual(r.returncode, 1, r.stderr)
        outputs = [line for line in r.stdout.split("\n") if line.startswith("output: ")]
        expected = ["output: " + printable(os.path.join(out, n + ".avi")) for n in self.NAMES]
        self.assertEqual(outputs, expected)
        for text in (r.stdout, r.stderr):
            self.assertFalse([c for c in text if c != "\n" and (ord(c) < 0x20 or 0x7f <= ord(c) <= 0x9f)], text)
        self.assertIn(printable(broken), r.stderr)

    def test_json_carries_the_names(self):
        out = os.path.join(self.tmp, "json")
        r = run(CONVERT + ["--json", "--out", out, "--"] + self.inputs)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse([c for c in r.stdout if c != "\n" and (ord(c) < 0x20 or 0x7f <= ord(c) <= 0x9f)])
        # JSON text is Unicode: the byte that is not UTF-8 becomes U+FFFD
        # and the line stays readable.
        paths = [e["path"] for e in events(r.stdout) if e["event"] == "output"]
        self.assertEqual(paths, [os.path.join(out, n.replace("\udcff", "\ufffd") + ".avi") for n in self.NAMES])
        self.assertTrue(all(os.path.isfile(os.path.join(out, n + ".avi")) for n in self.NAMES))

    def test_terminal_line_shows_escapes(self):
        out = os.path.join(self.tmp, "tty")
        status, text = on_terminal(CONVERT + ["--out", out, "--", self.inputs[1]])
        self.assertEqual(status, 0, text)
        self.assertNotIn("\x1b[31m", text)
        self.assertIn("esc\\x1b[31mred.avi", text)


class ConvertReports(Fixtures, unittest.TestCase):
    def test_json_events_of_a_run(self):
        out = os.path.join(self.tmp, "json")
        # --json after the command, "--" before a name that starts with "-".
        r = run(CONVERT + ["--json", "--out", out, "--", self.clip, self.damaged])
        self.assertEqual(r.returncode, 1, r.stderr)  # one input could not be read
        ev = events(r.stdout)
        kinds = [e["event"] for e in ev]
        self.assertEqual(kinds[-1], "end")
        self.assertEqual(ev[-1], {"event": "end", "total": 1, "succeeded": 1, "failed": 0})

        failure = [e for e in ev if e["event"] == "failure"]
        self.assertEqual(len(failure), 1)
        self.assertEqual(failure[0]["item"], self.damaged)
        self.assertIn("File load error", failure[0]["reason"])

        progress = [e for e in ev if e["event"] == "progress"]
        self.assertTrue(progress)
        for p in progress:
            self.assertEqual((p["index"], p["count"], p["duration"]), (0, 1, 4))
            self.assertTrue(0 <= p["percent"] <= 100)
            self.assertTrue(0 < p["time"] <= 4)
            self.assertEqual(p["speed_unit"], "x")
            self.assertGreater(p["speed"], 0)
            self.assertGreaterEqual(p["time_left"], 0)

        outputs = [e for e in ev if e["event"] == "output"]
        self.assertEqual(len(outputs), 1)
        self.assertTrue(os.path.isfile(outputs[0]["path"]))
        self.assertEqual(progress[0]["item"], outputs[0]["path"])

    def test_json_failure_of_a_refused_input(self):
        # The PSP format needs a picture and a sound: a sound-only input is
        # refused when its output is set, alone or as the join's only file.
        tone = os.path.join(self.tmp, "tone.wav")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.2", tone],
                       check=True)
        psp = ["convert", "--class", "device", "--format", "PSP", "--preset", "0", "--json"]
        for extra in ([], ["--join"]):
            with self.subTest(extra=extra):
                out = os.path.join(self.tmp, "refused" + "".join(extra))
                r = run(psp + extra + ["--out", out, "--", tone])
                self.assertEqual(r.returncode, 1, r.stderr)
                ev = events(r.stdout)
                self.assertEqual(ev[-1], {"event": "end", "total": 0, "succeeded": 0, "failed": 0})
                failure = [e for e in ev if e["event"] == "failure"]
                self.assertEqual(len(failure), 1, ev)
                self.assertIn("needs one video and one audio stream", failure[0]["reason"])
                self.assertEqual(failure[0]["index"], -1)
                if not extra:
                    self.assertEqual(failure[0]["item"], tone)

    def test_terminal_shows_one_updating_line(self):
        out = os.path.join(self.tmp, "tty")
        status, text = on_terminal(CONVERT + ["--out", out, "--", self.clip])
        self.assertEqual(status, 0, text)
        # The progress is redrawn in place: no "progress:" lines, every
        # redraw starts at the line's beginning, and the line is wiped
        # before the output's line.
        self.assertNotIn("progress:", text)
        self.assertIn("\r\x1b[K1/1 ", text)
        self.assertRegex(text, r"\d+%  [\d.]+x  \d\d:\d\d:\d\d left  -clip\.avi")
        self.assertIn("\r\x1b[Koutput: " + os.path.join(out, "-clip.avi"), text)
        self.assertEqual(text.count("\n"), 1)

    def test_plain_lines_when_piped(self):
        r = run(CONVERT + ["--out", os.path.join(self.tmp, "plain"), "--", self.clip])
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertTrue(lines[0].startswith("progress: task 0 "), lines)
        self.assertEqual(lines[-1], "output: " + os.path.join(self.tmp, "plain", "-clip.avi"))


class DownloadReports(unittest.TestCase):
    def test_json_events_of_a_download_run(self):
        with tempfile.TemporaryDirectory() as tmp:
            config = os.path.join(tmp, "sim.json")
            with open(config, "w") as f:
                json.dump({"videos": {
                    "v1": {"title": "First", "streams": {"18": {"size": 200000, "chunk": 16384}}},
                    "v2": {"title": "Gone", "page_status": 404, "streams": {"18": 1000}}}}, f)
            sim = subprocess.Popen([sys.executable, SIM, config], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   text=True)
            try:
                port = int(sim.stdout.readline().split()[1])
                env = dict(os.environ, http_proxy="http://127.0.0.1:%d" % port,
                           XDG_CONFIG_HOME=os.path.join(tmp, "config"))
                out = os.path.join(tmp, "out")
                r = run(["download", "--json", "--out", out, "--", "http://www.youtube.com/watch?v=v1",
                         "http://www.youtube.com/watch?v=v2"], env=env)
            finally:
                sim.stdin.close()
                sim.wait(timeout=10)
                sim.stdout.close()
            self.assertEqual(r.returncode, 1, r.stderr)
            ev = events(r.stdout)
            self.assertEqual(ev[-1], {"event": "end", "total": 2, "succeeded": 1, "failed": 1})
            progress = [e for e in ev if e["event"] == "progress"]
            self.assertTrue(progress)
            self.assertEqual({(p["index"], p["count"], p["item"], p["size"]) for p in progress},
                             {(0, 2, "First", 200000)})
            self.assertEqual(progress[-1]["percent"], 100)
            self.assertEqual(progress[-1]["bytes"], 200000)
            self.assertEqual(progress[-1]["speed_unit"], "B/s")
            self.assertIn({"event": "output", "index": 0, "path": os.path.join(out, "First.mp4")}, ev)
            failure = [e for e in ev if e["event"] == "failure"]
            self.assertEqual(len(failure), 1)
            self.assertEqual(failure[0]["index"], 1)
            self.assertIn("404", failure[0]["reason"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
