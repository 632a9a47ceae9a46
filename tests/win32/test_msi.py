#!/usr/bin/env python3
"""The MSI under Wine's msiexec: a silent per-machine install puts the program
under Program Files\\Koerper with a Start-menu shortcut and an uninstall
entry, the installed program starts and ends with exit code 0, a silent
removal leaves nothing behind; a package of a lower version is replaced by
the newer one. The package's tables are checked with msitools.

Usage: test_msi.py --build DIR --cpack CPACK --cmake CMAKE --make-msi MakeMsi.cmake
                   --wxs Koerper.wxs --icon Koerper.ico --wixl WIXL --msibuild MSIBUILD
                   --msiinfo MSIINFO --reader READER.EXE [--prefix-template DIR]
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_harness import WineSession  # noqa: E402

OPTIONS = argparse.Namespace()

INSTALL_DIR = r"C:\Program Files\Koerper"
# Windows puts a per-machine package's shortcuts into the common Start menu;
# Wine's msiexec into the installing user's, whatever ALLUSERS says.
START_MENUS = ("ProgramData", "users/*/AppData/Roaming")
START_MENU = "Microsoft/Windows/Start Menu/Programs/Koerper"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
OLD_VERSION = "0.9.0"


def table(msi, name):
    """An MSI table as a list of dicts, read with msiinfo."""
    out = subprocess.run([OPTIONS.msiinfo, "export", msi, name], check=True,
                         capture_output=True).stdout.decode("utf-8").splitlines()
    columns = out[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in out[3:]]


def prop(msi, name):
    return {row["Property"]: row["Value"] for row in table(msi, "Property")}.get(name)


class MsiTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.packages = tempfile.mkdtemp(prefix="koerper-msi-")
        cls.addClassCleanup(shutil.rmtree, cls.packages, True)
        # The MSI is made together with the ZIP.
        result = subprocess.run([OPTIONS.cpack, "-G", "ZIP", "-B", cls.packages],
                                cwd=OPTIONS.build, capture_output=True, timeout=300)
        if result.returncode != 0:
            raise RuntimeError("cpack failed:\n" + result.stdout.decode(errors="replace") +
                               result.stderr.decode(errors="replace"))
        cls.msi, = glob.glob(os.path.join(cls.packages, "Koerper-*-x64.msi"))
        cls.version = os.path.basename(cls.msi)[len("Koerper-"):-len("-x64.msi")]
        # The same package as an older version, for the upgrade.
        cls.old_msi = os.path.join(cls.packages, "old", "Koerper-%s-x64.msi" % OLD_VERSION)
        os.makedirs(os.path.dirname(cls.old_msi))
        subprocess.run([OPTIONS.cmake, "-DWIXL=" + OPTIONS.wixl, "-DMSIBUILD=" + OPTIONS.msibuild,
                        "-DWXS=" + OPTIONS.wxs, "-DICON=" + OPTIONS.icon,
                        "-DPROGRAM=" + os.path.join(OPTIONS.build, "Koerper.exe"),
                        "-DVERSION=" + OLD_VERSION, "-DOUTPUT=" + cls.old_msi, "-P",
                        OPTIONS.make_msi], check=True, capture_output=True, timeout=120)

    def setUp(self):
        self.session = WineSession(OPTIONS.reader, OPTIONS.prefix_template)
        self.addCleanup(self.session.stop)
        self.session.start()

    def msiexec(self, *args):
        result = self.session.wine("msiexec", *args, "/qn", timeout=120)
        self.assertEqual(0, result.returncode, result.stderr.decode(errors="replace"))

    def entry(self, msi):
        """The uninstall entry of a package's product code: its values, or None."""
        result = self.session.wine("reg", "query", UNINSTALL + "\\" + prop(msi, "ProductCode"))
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode(errors="replace").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2]
        return values

    def start_menu(self):
        """The Start-menu folders, common or a user's, that hold a Koerper folder."""
        drive = self.session.unix_path("C:\\")
        return [folder for base in START_MENUS
                for folder in glob.glob(os.path.join(drive, base, START_MENU))]

    def assertInstalled(self, msi, version):
        installed = self.session.unix_path(INSTALL_DIR)
        self.assertEqual(["Koerper.exe"], os.listdir(installed))
        with open(os.path.join(installed, "Koerper.exe"), "rb") as copy, \
                open(os.path.join(OPTIONS.build, "Koerper.exe"), "rb") as built:
            self.assertEqual(built.read(), copy.read())
        menus = self.start_menu()
        self.assertEqual(1, len(menus), "Start-menu folders: %s" % menus)
        self.assertEqual(["Koerper.lnk"], os.listdir(menus[0]))
        with open(os.path.join(menus[0], "Koerper.lnk"), "rb") as f:
            link = f.read()
        # The shortcut names the installed program and the package's icon,
        # which the installer keeps for it.
        self.assertIn((INSTALL_DIR + r"\Koerper.exe").encode(), link)
        icon = self.icon(msi)
        self.assertIn(icon.encode("utf-16-le"), link)
        with open(self.session.unix_path(icon), "rb") as kept, open(OPTIONS.icon, "rb") as built:
            self.assertEqual(built.read(), kept.read())
        entry = self.entry(msi)
        self.assertIsNotNone(entry, "no uninstall entry")
        self.assertEqual((entry.get("DisplayName"), entry.get("DisplayVersion"),
                          entry.get("Publisher")), ("Koerper", version, "Koerper-Team"), entry)

    @staticmethod
    def icon(msi):
        return r"C:\windows\Installer\%s\Koerper.ico" % prop(msi, "ProductCode")

    def assertGone(self, *msis):
        self.assertFalse(os.path.exists(self.session.unix_path(INSTALL_DIR)), "program folder")
        self.assertEqual([], self.start_menu())
        for msi in msis:
            self.assertIsNone(self.entry(msi), "uninstall entry of " + msi)
            self.assertFalse(os.path.exists(self.session.unix_path(self.icon(msi))), "icon")

    def test_package_tables(self):
        # German, per machine, one upgrade code across versions, and nothing
        # but the program and its shortcut.
        summary = subprocess.run([OPTIONS.msiinfo, "suminfo", self.msi], check=True,
                                 capture_output=True).stdout.decode()
        self.assertIn("Template: x64;1031", summary)
        self.assertEqual("1031", prop(self.msi, "ProductLanguage"))
        self.assertEqual("1", prop(self.msi, "ALLUSERS"))
        self.assertEqual(self.version, prop(self.msi, "ProductVersion"))
        self.assertEqual(prop(self.msi, "UpgradeCode"), prop(self.old_msi, "UpgradeCode"))
        self.assertNotEqual(prop(self.msi, "ProductCode"), prop(self.old_msi, "ProductCode"))
        self.assertEqual(["Koerper.exe"], [r["FileName"] for r in table(self.msi, "File")])
        self.assertEqual([], table(self.msi, "Registry"))
        self.assertEqual([], table(self.msi, "CustomAction"))
        shortcut, = table(self.msi, "Shortcut")
        self.assertEqual((shortcut["Name"], shortcut["Target"], shortcut["Icon_"]),
                         ("Koerper", "[INSTALLDIR]Koerper.exe", "Koerper.ico"))

    def test_install_start_uninstall(self):
        self.msiexec("/i", self.session.windows_path(self.msi))
        self.assertInstalled(self.msi, self.version)
        program = self.session.launch(INSTALL_DIR + r"\Koerper.exe")
        self.addCleanup(program.stop)
        form = program.wait_window(caption="Form1", timeout=30)
        program.point_into(form)
        self.session.key("alt+F4")
        self.assertEqual(0, program.wait_exit())
        self.msiexec("/x", self.session.windows_path(self.msi))
        self.assertGone(self.msi)

    def test_newer_package_replaces_older(self):
        self.msiexec("/i", self.session.windows_path(self.old_msi))
        self.assertInstalled(self.old_msi, OLD_VERSION)
        self.msiexec("/i", self.session.windows_path(self.msi))
        self.assertInstalled(self.msi, self.version)
        self.assertIsNone(self.entry(self.old_msi), "the older version is still registered")
        self.msiexec("/x", self.session.windows_path(self.msi))
        self.assertGone(self.msi, self.old_msi)


def main():
    parser = argparse.ArgumentParser()
    for name in ("--build", "--cpack", "--cmake", "--make-msi", "--wxs", "--icon", "--wixl",
                 "--msibuild", "--msiinfo", "--reader"):
        parser.add_argument(name, required=True)
    parser.add_argument("--prefix-template")
    args, rest = parser.parse_known_args()
    OPTIONS.__dict__.update(vars(args))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
