#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The programs as a desktop user, a terminal and a packager meet them: the
window's --help, --version and unknown options with no display at all, the
manual pages as man shows them, the shell completion of quillor-cli, and
the licence named at the top of every source file.

usage: desktop_program_test.py BUILD_DIR SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import unittest

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SOURCE = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else ".")
PROGRAMS = os.path.join(BUILD, "bin")
MANUALS = os.path.join(BUILD, "data", "man")
COMPLETION = os.path.join(SOURCE, "data", "completion", "quillor-cli")
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, **kw)


def without_display():
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
    env["LC_ALL"] = "C.UTF-8"
    return env


class WindowProgramArguments(unittest.TestCase):
    """Answered before the toolkit starts, so no display is needed."""

    def test_exits_without_display(self):
        program = os.path.join(PROGRAMS, "quillor")
        cases = [
            # arguments, exit status, on standard output, on standard error
            (["--help"], 0, "usage: quillor", ""),
            (["-h"], 0, "--version", ""),
            (["--version"], 0, "quillor 1.", ""),
            (["--no-such-option"], 2, "", "unknown option '--no-such-option'"),
            (["clip.mp4", "-q"], 2, "", "quillor --help"),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                r = run([program] + args, env=without_display())
                self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                self.assertIn(out, r.stdout)
                self.assertIn(err, r.stderr)


class ManualPages(unittest.TestCase):
    @unittest.skipUnless(shutil.which("man"), "man is not installed (Debian package man-db)")
    def test_pages_show_without_warnings(self):
        for page, words in (("quillor", ["--version", "quillor-cli"]),
                            ("quillor-cli", ["convert", "--json", "EXIT STATUS"])):
            with self.subTest(page=page):
                path = os.path.join(MANUALS, page + ".1.gz")
                env = dict(without_display(), MANWIDTH="80", MAN_DISABLE_SECCOMP="1")
                r = run(["man", "--warnings", "-E", "UTF-8", "-l", "-P", "cat", path], env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                # What lintian reports as errors of a manual page.
                self.assertEqual(r.stderr.strip(), "")
                self.assertIn("NAME", r.stdout)
                for word in words:
                    self.assertIn(word, r.stdout)


class Completion(unittest.TestCase):
    def complete(self, line):
        """What pressing Tab at the end of `line` offers."""
        script = (
            'source "$1"; source "$2"\n'
            'COMP_LINE="$3"; COMP_POINT=${#COMP_LINE}\n'
            'read -ra COMP_WORDS <<< "$COMP_LINE"\n'
            '[[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")\n'
            'COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n'
            '_quillor_cli quillor-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"\n'
            'printf "%s\\n" "${COMPREPLY[@]}"\n')
        env = dict(without_display(), PATH=PROGRAMS + os.pathsep + os.environ.get("PATH", ""))
        r = run(["bash", "-c", script, "complete", BASH_COMPLETION, COMPLETION, line], env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        return [w for w in r.stdout.split("\n") if w]

    @unittest.skipUnless(os.path.exists(BASH_COMPLETION), "bash-completion is not installed")
    def test_commands_options_formats_and_presets(self):
        cases = [
            ("quillor-cli ", {"version", "presets", "probe", "convert", "download", "help"}, None),
            ("quillor-cli con", {"convert"}, None),
            ("quillor-cli --", {"--json", "--help", "--version"}, None),
            ("quillor-cli convert --cl", {"--class"}, None),
            ("quillor-cli convert --class ", {"video", "device", "audio"}, None),
            ("quillor-cli convert --class video --format ", {"AVI", "MP4"}, "MP3"),
            ("quillor-cli convert --class audio --format M", {"MP3"}, "MP4"),
            ("quillor-cli convert --class video --format AVI --preset ", {"0", "1"}, None),
            ("quillor-cli help ", {"convert", "download"}, None),
            ("quillor-cli probe --th", {"--thumbnails"}, None),
            ("quillor-cli download --no", {"--no-prefer"}, None),
        ]
        for line, offered, absent in cases:
            with self.subTest(line=line):
                words = self.complete(line)
                self.assertTrue(offered <= set(words), words)
                if absent:
                    self.assertNotIn(absent, words)


class LicenceHeaders(unittest.TestCase):
    """Every source file says its licence in its first lines (after a
    shebang or an XML declaration), as SPDX tools read it."""
    TAG = "SPDX-License-Identifier: GPL-3.0-or-later"
    # A Debian changelog has no room for comments; the copyright file covers it.
    WITHOUT_COMMENTS = {"data/debian/changelog.in"}
    SOURCE_SUFFIXES = (".cpp", ".h", ".inc", ".c", ".py", ".sh", ".cmake", ".html", ".css", ".svg", ".in", ".ini")

    def tracked(self):
        if shutil.which("git"):
            r = run(["git", "-C", SOURCE, "ls-files", "src", "tests", "tools", "bench", "data", "cmake", "translations",
                     "CMakeLists.txt"])
            if r.returncode == 0 and r.stdout.strip():
                return r.stdout.split()
        found = []
        for top in ("src", "tests", "tools", "bench", "data", "cmake", "translations"):
            for folder, _, names in os.walk(os.path.join(SOURCE, top)):
                found += [os.path.relpath(os.path.join(folder, n), SOURCE) for n in names]
        return found

    def test_every_source_file_names_its_licence(self):
        missing = []
        for rel in self.tracked():
            name = os.path.basename(rel)
            if not (name.endswith(self.SOURCE_SUFFIXES) or name == "CMakeLists.txt") or rel in self.WITHOUT_COMMENTS:
                continue
            with open(os.path.join(SOURCE, rel), encoding="utf-8", errors="replace") as f:
                head = [f.readline() for _ in range(3)]
            if not any(self.TAG in line for line in head):
                missing.append(rel)
        self.assertEqual(missing, [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
