#!/usr/bin/env python3
"""The packages: the installer installs silently, its Start-menu entry starts
the program, which ends with exit code 0, and the uninstaller removes what
was installed; the ZIP holds just the program.

Usage: test_installer.py --build DIR --reader READER.EXE [--prefix-template DIR]
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_harness import WineSession, wait_until  # noqa: E402

OPTIONS = argparse.Namespace(build=None, reader=None, prefix_template=None, cpack="cpack")

INSTALL_DIR = r"C:\Program Files\Koerper"
START_MENU = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Koerper"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Koerper"


class PackagesTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.packages = tempfile.mkdtemp(prefix="koerper-packages-")
        cls.addClassCleanup(shutil.rmtree, cls.packages, True)
        result = subprocess.run([OPTIONS.cpack, "-B", cls.packages], cwd=OPTIONS.build,
                                capture_output=True, timeout=300)
        if result.returncode != 0:
            raise RuntimeError("cpack failed:\n" + result.stdout.decode(errors="replace") +
                               result.stderr.decode(errors="replace"))
        cls.installer, = glob.glob(os.path.join(cls.packages, "Koerper-*-win64.exe"))
        cls.zip, = glob.glob(os.path.join(cls.packages, "Koerper-*-win64.zip"))

    def test_zip_holds_the_program_alone(self):
        with zipfile.ZipFile(self.zip) as archive:
            self.assertEqual(["Koerper.exe"], archive.namelist())
            with open(os.path.join(OPTIONS.build, "Koerper.exe"), "rb") as built:
                self.assertEqual(built.read(), archive.read("Koerper.exe"))

    def test_install_start_uninstall(self):
        session = WineSession(OPTIONS.reader, OPTIONS.prefix_template)
        self.addCleanup(session.stop)
        session.start()
        installed = session.unix_path(INSTALL_DIR)
        menu = session.unix_path(START_MENU)

        result = session.wine(self.installer, "/S", timeout=120)
        self.assertEqual(0, result.returncode, result.stderr.decode(errors="replace"))
        self.assertEqual(["Koerper.exe", "Uninstall.exe"], sorted(os.listdir(installed)))
        with open(os.path.join(installed, "Koerper.exe"), "rb") as copy, \
                open(os.path.join(OPTIONS.build, "Koerper.exe"), "rb") as built:
            self.assertEqual(built.read(), copy.read())
        link = os.path.join(menu, "Koerper.lnk")
        self.assertTrue(os.path.isfile(link), "Start-menu entry")
        with open(link, "rb") as f:
            # The shortcut names the installed program, whose icon it shows.
            self.assertIn((INSTALL_DIR + r"\Koerper.exe").encode(), f.read())
        self.assertIn(b"Koerper", session.wine("reg", "query", UNINSTALL_KEY).stdout)

        # Started as the shortcut does; through the shell Wine would not
        # hand back the program's exit code.
        program = session.launch(INSTALL_DIR + r"\Koerper.exe")
        self.addCleanup(program.stop)
        form = program.wait_window(caption="Form1", timeout=30)
        program.point_into(form)
        session.key("alt+F4")
        self.assertEqual(0, program.wait_exit())

        # The uninstaller runs on from a copy of itself, so its end is waited
        # for by what it removes.
        uninstaller = INSTALL_DIR + r"\Uninstall.exe"
        self.assertEqual(0, session.wine(uninstaller, "/S", timeout=60).returncode)
        gone = wait_until(lambda: not os.path.exists(installed) and not os.path.exists(menu), 30)
        self.assertTrue(gone, "left behind: %s" % [p for p in (installed, menu)
                                                   if os.path.exists(p)])
        self.assertNotEqual(0, session.wine("reg", "query", UNINSTALL_KEY).returncode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--reader", required=True)
    parser.add_argument("--prefix-template")
    parser.add_argument("--cpack", default="cpack")
    args, rest = parser.parse_known_args()
    OPTIONS.__dict__.update(vars(args))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
