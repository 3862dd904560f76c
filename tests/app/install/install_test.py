#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Installs the build into a temporary DESTDIR and checks what a desktop
and a package manager see: the programs under lib/quillor and their data
under share/quillor, the launchers in bin, a valid desktop entry and
metainfo, the icons, manuals, completion, licence and changelog, hardened
programs; then builds the Debian packages, reads their dependencies and
has lintian judge them.

usage: install_test.py BUILD_DIR APP_ID
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
APP_ID = sys.argv[2] if len(sys.argv) > 2 else "org.quillor.Quillor"


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kw)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quillor-install-")
        cls.root = os.path.join(cls.tmp, "root")
        env = dict(os.environ, DESTDIR=cls.root)
        r = run(["cmake", "--install", BUILD, "--prefix", "/usr"], env=env)
        if r.returncode != 0:
            raise RuntimeError("cmake --install failed:\n" + r.stdout + r.stderr)
        cls.usr = os.path.join(cls.root, "usr")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.usr, *parts)

    def test_program_folder_and_launchers(self):
        folder = self.path("lib", "quillor")
        self.assertEqual(sorted(os.listdir(folder)), ["lamecore.dll", "quillor", "quillor-cli", "quillor-cli-download"])
        data = self.path("share", "quillor")
        for name in ("quillor.png", "sounds/done.wav", "sounds/fail.wav", "sounds/skin0/main.bmp", "help/index.html"):
            self.assertTrue(os.path.isfile(os.path.join(data, name)), name)
        for program in ("quillor", "quillor-cli"):
            launcher = self.path("bin", program)
            self.assertTrue(os.path.islink(launcher), launcher)
            # Relative, so the tree works wherever it is unpacked.
            self.assertEqual(os.readlink(launcher), "../lib/quillor/" + program)
            self.assertTrue(os.access(launcher, os.X_OK))
        # The window's translations, where the program looks for them.
        for lang, next_caption in (("de", "Weiter"), ("fr", "Suivant")):
            with open(os.path.join(data, "translations", "quillor_%s.qm" % lang), "rb") as f:
                self.assertIn(next_caption.encode("utf-16-be"), f.read(), lang)
        # Nothing of the build's test or benchmark programs comes along.
        self.assertEqual(sorted(os.listdir(self.path("bin"))), ["quillor", "quillor-cli"])

    def test_installed_programs_find_their_folder(self):
        # The launcher resolves to the program folder: the command-line
        # program reads the configuration there, the window its pictures.
        r = run([self.path("bin", "quillor-cli"), "presets"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("AVI", r.stdout)
        # its download command is a program of its own beside it
        r = run([self.path("bin", "quillor-cli"), "help", "download"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("usage: quillor-cli download", r.stdout)
        home = os.path.join(self.tmp, "home")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   QT_QPA_PLATFORM="offscreen", QUILLOR_BENCH_FIRST_PAINT="1")
        r = run([self.path("bin", "quillor")], env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("first-paint-ms=", r.stdout)

    def test_manuals_completion_licence_and_changelog(self):
        for page in ("quillor", "quillor-cli"):
            self.assertTrue(os.path.isfile(self.path("share", "man", "man1", page + ".1.gz")), page)
        completion = self.path("share", "bash-completion", "completions", "quillor-cli")
        with open(completion) as f:
            self.assertIn("complete -F _quillor_cli quillor-cli", f.read())
        doc = self.path("share", "doc", "quillor")
        with open(os.path.join(doc, "copyright")) as f:
            copyright = f.read()
        self.assertTrue(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"))
        self.assertIn("License: GPL-3.0+", copyright)
        self.assertTrue(os.path.isfile(os.path.join(doc, "changelog.gz")))

    def test_programs_are_hardened(self):
        for program in ("quillor", "quillor-cli", "quillor-cli-download"):
            path = self.path("lib", "quillor", program)
            with self.subTest(program=program):
                header = run(["readelf", "-h", path]).stdout
                self.assertRegex(header, r"Type:\s+DYN", "not position-independent")
                dynamic = run(["readelf", "-d", path]).stdout
                self.assertRegex(dynamic, r"FLAGS.*BIND_NOW|FLAGS_1.*NOW", "not bound at start-up (-z now)")
                segments = run(["readelf", "-lW", path]).stdout
                self.assertIn("GNU_RELRO", segments)
                symbols = run(["readelf", "--dyn-syms", "-W", path]).stdout
                self.assertIn("__stack_chk_fail", symbols)
                self.assertRegex(symbols, r"__\w+_chk@", "no checked (fortified) functions")

    def test_desktop_entry_validates(self):
        entry = self.path("share", "applications", APP_ID + ".desktop")
        r = run(["desktop-file-validate", entry])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout.strip(), "", "warnings: " + r.stdout)
        with open(entry) as f:
            text = f.read()
        self.assertIn("\nExec=quillor %F\n", text)
        self.assertIn("\nIcon=" + APP_ID + "\n", text)
        self.assertIn("Categories=AudioVideo;Video;", text)
        for mime in ("video/mp4", "video/x-matroska", "audio/mpeg", "audio/flac"):
            self.assertIn(mime + ";", text)
        for key in ("Name", "GenericName", "Comment", "Keywords"):
            for lang in ("de", "fr"):
                self.assertIn("\n%s[%s]=" % (key, lang), text)

    def test_metainfo_validates(self):
        info = self.path("share", "metainfo", APP_ID + ".metainfo.xml")
        cli_info = self.path("share", "metainfo", APP_ID + ".cli.metainfo.xml")
        r = run(["appstreamcli", "validate", "--no-net", info, cli_info])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(cli_info) as f:
            cli_text = f.read()
        self.assertIn('<component type="console-application">', cli_text)
        self.assertIn("<project_license>GPL-3.0-or-later</project_license>", cli_text)
        with open(info) as f:
            text = f.read()
        self.assertIn("<launchable type=\"desktop-id\">" + APP_ID + ".desktop</launchable>", text)
        # One screenshot per picture of docs/screenshots.
        source = os.path.join(os.path.dirname(__file__), "..", "..", "..", "docs", "screenshots")
        for name in os.listdir(source):
            self.assertIn("/" + name + "</image>", text)
        self.assertIn("<release version=", text)
        for part in ("<project_license>GPL-3.0-or-later</project_license>", "<developer id=", "<update_contact>",
                     '<translation type="qt">quillor</translation>'):
            self.assertIn(part, text)
        for lang in ("de", "fr"):
            for tag in ("name", "summary", "p", "li"):
                self.assertIn('<%s xml:lang="%s">' % (tag, lang), text)

    def test_icons_in_hicolor(self):
        for size in (16, 24, 32, 48, 64, 128, 256):
            icon = self.path("share", "icons", "hicolor", "%dx%d" % (size, size), "apps", APP_ID + ".png")
            self.assertEqual(png_size(icon), (size, size), icon)
        svg = self.path("share", "icons", "hicolor", "scalable", "apps", APP_ID + ".svg")
        with open(svg) as f:
            self.assertIn("<svg", f.read())


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="quillor-deb-")
        r = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.out])
        if r.returncode != 0:
            raise RuntimeError("cpack failed:\n" + r.stdout + r.stderr)
        made = os.listdir(cls.out)
        cls.packages = sorted(os.path.join(cls.out, f) for f in made if f.endswith(".deb") or f.endswith(".ddeb"))
        cls.deb = next(p for p in cls.packages if os.path.basename(p).startswith("quillor_"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def test_package_names_linked_and_loaded_libraries(self):
        deb = self.deb
        depends = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
        names = {d.strip().split(" ")[0] for d in depends.replace("|", ",").split(",")}
        # Loaded with dlopen: named by hand for the generation built against.
        for lib in ("libavcodec", "libavformat", "libavutil", "libavfilter", "libswscale", "libswresample"):
            self.assertTrue(any(n.startswith(lib) and n[len(lib):].isdigit() for n in names),
                            lib + " missing from " + depends)
        # Linked: found by the shared-library scan.
        for pkg in ("libqt6core6", "libqt6widgets6", "libqt6dbus6", "libcurl4"):
            self.assertIn(pkg, names, depends)
        recommends = run(["dpkg-deb", "-f", deb, "Recommends"]).stdout
        for pkg in ("xdg-utils", "qt6-wayland", "qt6-translations-l10n"):
            self.assertIn(pkg, recommends)
        description = run(["dpkg-deb", "-f", deb, "Description"]).stdout
        for line in description.splitlines():
            self.assertLessEqual(len(line), 80, line)
        contents = run(["dpkg-deb", "-c", deb]).stdout
        for entry in ("./usr/bin/quillor -> ../lib/quillor/quillor", "./usr/lib/quillor/lamecore.dll",
                      "./usr/share/quillor/help/index.html",
                      "./usr/share/doc/quillor/copyright", "./usr/share/doc/quillor/changelog.gz",
                      "./usr/share/man/man1/quillor.1.gz", "./usr/share/man/man1/quillor-cli.1.gz",
                      "./usr/share/applications/" + APP_ID + ".desktop",
                      "./usr/share/metainfo/" + APP_ID + ".metainfo.xml"):
            self.assertIn(entry, contents)

    def test_debug_symbols_package(self):
        names = [os.path.basename(p) for p in self.packages]
        dbgsym = [n for n in names if n.startswith("quillor-dbgsym_")]
        self.assertEqual(len(dbgsym), 1, names)
        contents = run(["dpkg-deb", "-c", os.path.join(self.out, dbgsym[0])]).stdout
        self.assertRegex(contents, r"\./usr/lib/debug/\.build-id/[0-9a-f]{2}/[0-9a-f]+\.debug")

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian_finds_no_errors_or_warnings(self):
        r = subprocess.run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", self.deb],
                           capture_output=True, text=True, timeout=600)
        found = [line for line in r.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual(found, [], r.stdout + r.stderr)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
