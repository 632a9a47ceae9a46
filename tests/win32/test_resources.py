#!/usr/bin/env python3
"""Koerper.exe as the system loader and shell see it: the DLLs it needs, its
icon (made from the same picture data as the other build), its version
information and its manifest.

Usage: test_resources.py --exe KOERPER.EXE --xpm ICON.XPM --version X.Y.Z
                         --objdump OBJDUMP
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True

OPTIONS = argparse.Namespace(exe=None, xpm=None, version=None, objdump=None)

# DLLs that come with every Windows; nothing of the compiler's runtime.
SYSTEM_DLLS = {"msimg32.dll", "kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "comctl32.dll",
               "advapi32.dll", "shell32.dll", "ole32.dll", "uxtheme.dll", "imm32.dll",
               "shlwapi.dll", "version.dll", "dwmapi.dll", "shcore.dll", "ntdll.dll"}


def run(*args):
    return subprocess.run(list(args), capture_output=True, check=True).stdout


def resource(type_, name):
    return run("wrestool", "-x", "--raw", "--type=%s" % type_, "--name=%s" % name, OPTIONS.exe)


def rgba(path):
    """The pixels as (r, g, b, a), every fully transparent one as (0, 0, 0, 0)."""
    data = run("convert", path, "-depth", "8", "rgba:-")
    pixels = [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]
    return [p if p[3] else (0, 0, 0, 0) for p in pixels]


class ResourcesTest(unittest.TestCase):

    def test_needs_only_system_dlls(self):
        lines = run(OPTIONS.objdump, "-p", OPTIONS.exe).decode().splitlines()
        dlls = {line.split(":", 1)[1].strip().lower() for line in lines
                if line.strip().startswith("DLL Name:")}
        self.assertTrue(dlls, "no imports found")
        self.assertLessEqual(dlls, SYSTEM_DLLS)

    def test_icon_is_one_german_32x32_16_colour_image(self):
        listing = run("wrestool", "-l", OPTIONS.exe).decode()
        self.assertIn("--type=14 --name='MAINICON' --language=1031", listing)
        self.assertEqual(1, listing.count("--type=3 "), listing)
        with tempfile.TemporaryDirectory() as tmp:
            ico = os.path.join(tmp, "main.ico")
            with open(ico, "wb") as f:
                f.write(run("wrestool", "-x", "--type=14", "--name=MAINICON", OPTIONS.exe))
            images = run("icotool", "-l", ico).decode().split("\n")
            images = [line for line in images if line]
            self.assertEqual(["--icon --index=1 --width=32 --height=32 --bit-depth=4 "
                              "--palette-size=16"], images)
            png = os.path.join(tmp, "main.png")
            run("icotool", "-x", "-o", png, ico)
            self.assertEqual(rgba(OPTIONS.xpm), rgba(png))

    def test_version_information_is_german(self):
        data = resource(16, 1)
        text = data.decode("utf-16-le", errors="replace")
        self.assertIn("040704B0", text)
        self.assertIn("Oberfläche und Volumen von Zylinder, Kegel und Würfel", text)
        self.assertIn("Koerper.exe", text)
        self.assertEqual(2, text.count(OPTIONS.version + ".0"), "file and product version")
        translation = "Translation".encode("utf-16-le")
        # German (0x0407), Unicode (1200), after the key's terminator and padding.
        self.assertRegex(data, re.escape(translation) + b"(\0\0)+\x07\x04\xb0\x04")

    def test_manifest(self):
        root = ET.fromstring(resource(24, 1))
        found = {}
        for element in root.iter():
            tag = element.tag.rsplit("}", 1)[-1]
            found.setdefault(tag, []).append(element)
        self.assertEqual("true", found["dpiAware"][0].text.strip())
        self.assertEqual("PerMonitorV2", found["dpiAwareness"][0].text.split(",")[0].strip())
        self.assertEqual("asInvoker", found["requestedExecutionLevel"][0].get("level"))
        controls = [e for e in found["assemblyIdentity"]
                    if e.get("name") == "Microsoft.Windows.Common-Controls"]
        self.assertEqual(["6.0.0.0"], [e.get("version") for e in controls])


def main():
    parser = argparse.ArgumentParser()
    for option in ("--exe", "--xpm", "--version", "--objdump"):
        parser.add_argument(option, required=True)
    args, rest = parser.parse_known_args()
    OPTIONS.__dict__.update(vars(args))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
