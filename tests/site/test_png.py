#!/usr/bin/env python3
"""The browser build's PNG encoder (platform/web/Png.js) under each node
given: a picture zlib reads back pixel for pixel, with a palette of as few
bits as its colours need or as RGBA, in stored blocks only, and the same
bytes from every node (a picture's checksum is fixed here).

Usage: test_png.py --png-js PNG.JS NODE [NODE...]
"""

import argparse
import hashlib
import struct
import subprocess
import sys
import unittest
import zlib

OPTIONS = argparse.Namespace(png_js=None, nodes=[])

# Loads Png.js as the build does (a script, not a module) and writes the
# picture of argv's width and height: of so many colours as argv says, or
# (0) of a colour of its own for every pixel.
ENCODE = r"""
var source = require('fs').readFileSync(process.argv[1], 'utf8');
var pngEncode = new Function('Buffer', source + '\nreturn pngEncode;')(Buffer);
var width = +process.argv[2], height = +process.argv[3], size = +process.argv[4];
var colours = +process.argv[5];
var rgba = new Uint8Array(size);
for (var i = 0; i < size; ++i) {
  var p = i >> 2, c = p * 7 % colours;
  rgba[i] = (colours ? [c * 37, c * 91, c * 53, c % 3 ? 255 : c * 5]
                     : [p, p >> 8, p * 7, 255 - (p & 15)])[i % 4] & 255;
}
process.stdout.write(pngEncode(width, height, rgba));
"""


def pixels(size, colours):
    def byte(i):
        p = i >> 2
        c = p * 7 % colours if colours else 0
        return ([c * 37, c * 91, c * 53, c * 5 if c % 3 == 0 else 255] if colours
                else [p, p >> 8, p * 7, 255 - (p & 15)])[i % 4] & 255
    return bytes(byte(i) for i in range(size))


def encode(node, width, height, colours=0, size=None):
    size = width * height * 4 if size is None else size
    return subprocess.run([node, "-e", ENCODE, OPTIONS.png_js, str(width), str(height), str(size),
                           str(colours)], capture_output=True, timeout=60)


def unpack(parts, rows, width, height):
    """The RGBA bytes of a PNG's unfiltered rows, after its palette where it
    has one."""
    _, _, bits, kind, _, _, _ = struct.unpack(">IIBBBBB", parts["IHDR"])
    line = 1 + (width * bits * (4 if kind == 6 else 1) + 7) // 8
    assert bytes(height) == rows[::line], "a row's filter"
    out = bytearray()
    for y in range(height):
        row = rows[y * line + 1:(y + 1) * line]
        if kind == 6:
            out += row
            continue
        colours, alphas = parts["PLTE"], parts.get("tRNS", b"")
        for x in range(width):
            bit = x * bits
            n = row[bit // 8] >> (8 - bits - bit % 8) & ((1 << bits) - 1)
            out += colours[3 * n:3 * n + 3] + (alphas[n:n + 1] or b"\xff")
    return bytes(out)


def chunks(png):
    """The chunks of a PNG, each as (type, data), their checksums checked."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n", png[:8]
    out, at = [], 8
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        data = png[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", png[at + 8 + length:at + 12 + length])
        assert crc == zlib.crc32(kind + data), kind
        out.append((kind.decode("latin1"), data))
        at += 12 + length
    return out


def stored_blocks(stream):
    """The lengths of a zlib stream's deflate blocks, all of them stored."""
    lengths, at = [], 2
    while True:
        header = stream[at]
        assert header & 0b110 == 0, "block of type %d" % (header >> 1 & 3)
        length, complement = struct.unpack("<HH", stream[at + 1:at + 5])
        assert length ^ complement == 0xFFFF
        lengths.append(length)
        at += 5 + length
        if header & 1:
            return lengths


class PngTest(unittest.TestCase):
    # width, height, colours (0: one for every pixel), the
    # kind of picture (3 palette, 6 RGBA) and its bits, the deflate blocks'
    # lengths
    CASES = [
        (1, 1, 1, 3, 1, [2]),
        # Rows that end within a byte.
        (54, 18, 3, 3, 2, [18 * 15]),
        # The buttons' strip: five pictures of 18 by 18, ten colours.
        (90, 18, 10, 3, 4, [18 * 46]),
        (91, 18, 10, 3, 4, [18 * 47]),
        (20, 20, 256, 3, 8, [20 * 21]),
        (20, 20, 257, 6, 8, [20 * 81]),
        # Exactly one block's most, and one row more.
        (64, 255, 0, 6, 8, [65535]),
        (64, 256, 0, 6, 8, [65535, 257]),
    ]

    def test_read_back_pixel_for_pixel(self):
        for node in OPTIONS.nodes:
            for width, height, colours, kind, bits, blocks in self.CASES:
                with self.subTest(node=node, width=width, height=height, colours=colours):
                    result = encode(node, width, height, colours)
                    self.assertEqual(0, result.returncode, result.stderr.decode())
                    parts = chunks(result.stdout)
                    names = [name for name, _ in parts]
                    self.assertEqual(["IHDR"], names[:1])
                    self.assertEqual(["IDAT", "IEND"], names[-2:])
                    parts = dict(parts)
                    self.assertEqual(struct.pack(">IIBBBBB", width, height, bits, kind, 0, 0, 0),
                                     parts["IHDR"])
                    self.assertEqual(blocks, stored_blocks(parts["IDAT"]))
                    rows = zlib.decompress(parts["IDAT"])
                    self.assertEqual(pixels(width * height * 4, colours),
                                     unpack(parts, rows, width, height))

    def test_the_same_bytes_from_every_node(self):
        # The strip's bytes as node 18 and 20 wrote them.
        for node in OPTIONS.nodes:
            with self.subTest(node=node):
                result = encode(node, 90, 18, 10)
                self.assertEqual(0, result.returncode, result.stderr.decode())
                self.assertEqual("3d43079d78dba3c3b160f5a13ef2491fd1c897b5afcc8bf0a0251b17d4837f85",
                                 hashlib.sha256(result.stdout).hexdigest())

    def test_pixels_of_another_size_are_refused(self):
        for node in OPTIONS.nodes:
            with self.subTest(node=node):
                result = encode(node, 2, 2, size=15)
                self.assertNotEqual(0, result.returncode)
                self.assertIn("pngEncode: 15 bytes for 2 x 2", result.stderr.decode())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--png-js", required=True)
    parser.add_argument("nodes", nargs="+")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
