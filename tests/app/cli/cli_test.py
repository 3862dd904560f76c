#!/usr/bin/env python3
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

    def test_terminal_shows_one_updating_line(self):
        out = os.path.join(self.tmp, "tty")
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(CLI, [CLI] + CONVERT + ["--out", out, "--", self.clip])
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
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, data)
        text = data.decode()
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
