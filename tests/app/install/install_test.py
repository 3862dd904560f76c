#!/usr/bin/env python3
"""Installs the build into a temporary DESTDIR and checks what a desktop
and a package manager see: the program folder under lib/quillor, the
launchers in bin, a valid desktop entry and metainfo, the icons; then
builds the Debian package and reads its dependencies.

usage: install_test.py BUILD_DIR APP_ID
"""
import os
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
        for name in ("quillor", "quillor-cli", "quillor-cli-download", "lamecore.dll", "sounds/done.wav", "sounds/fail.wav",
                     "sounds/skin0/main.bmp", "help/index.html"):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)
        for program in ("quillor", "quillor-cli"):
            launcher = self.path("bin", program)
            self.assertTrue(os.path.islink(launcher), launcher)
            # Relative, so the tree works wherever it is unpacked.
            self.assertEqual(os.readlink(launcher), "../lib/quillor/" + program)
            self.assertTrue(os.access(launcher, os.X_OK))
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

    def test_metainfo_validates(self):
        info = self.path("share", "metainfo", APP_ID + ".metainfo.xml")
        r = run(["appstreamcli", "validate", "--no-net", info])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(info) as f:
            text = f.read()
        self.assertIn("<launchable type=\"desktop-id\">" + APP_ID + ".desktop</launchable>", text)
        # One screenshot per picture of docs/screenshots.
        source = os.path.join(os.path.dirname(__file__), "..", "..", "..", "docs", "screenshots")
        for name in os.listdir(source):
            self.assertIn("/" + name + "</image>", text)
        self.assertIn("<release version=", text)

    def test_icons_in_hicolor(self):
        for size in (16, 24, 32, 48, 64, 128, 256):
            icon = self.path("share", "icons", "hicolor", "%dx%d" % (size, size), "apps", APP_ID + ".png")
            self.assertEqual(png_size(icon), (size, size), icon)
        svg = self.path("share", "icons", "hicolor", "scalable", "apps", APP_ID + ".svg")
        with open(svg) as f:
            self.assertIn("<svg", f.read())


class DebianPackage(unittest.TestCase):
    def test_package_names_linked_and_loaded_libraries(self):
        with tempfile.TemporaryDirectory(prefix="quillor-deb-") as out:
            r = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out])
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            debs = [f for f in os.listdir(out) if f.endswith(".deb")]
            self.assertEqual(len(debs), 1, os.listdir(out))
            deb = os.path.join(out, debs[0])
            depends = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
            names = {d.strip().split(" ")[0] for d in depends.replace("|", ",").split(",")}
            # Loaded with dlopen: named by hand for the generation built against.
            for lib in ("libavcodec", "libavformat", "libavutil", "libavfilter", "libswscale", "libswresample"):
                self.assertTrue(any(n.startswith(lib) and n[len(lib):].isdigit() for n in names),
                                lib + " missing from " + depends)
            # Linked: found by the shared-library scan.
            for pkg in ("libqt6core6", "libqt6widgets6", "libqt6dbus6", "libcurl4"):
                self.assertIn(pkg, names, depends)
            contents = run(["dpkg-deb", "-c", deb]).stdout
            for entry in ("./usr/bin/quillor -> ../lib/quillor/quillor", "./usr/lib/quillor/lamecore.dll",
                          "./usr/share/applications/" + APP_ID + ".desktop",
                          "./usr/share/metainfo/" + APP_ID + ".metainfo.xml"):
                self.assertIn(entry, contents)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
