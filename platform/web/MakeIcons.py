"""Makes the page's icons from the program's icon (IconPixels.cpp under
node): each size an integer enlargement, pixel for pixel, as the other
builds' icons; the maskable one on the window's background, the picture
inside the circle that every phone's mask keeps. The same input gives the
same bytes.

    MakeIcons.py NODE ICON_PIXELS.js OUTPUT_FOLDER
"""

import os
import struct
import subprocess
import sys
import zlib

BACKGROUND = (0xEF, 0xEF, 0xEF, 0xFF)
# Name, size, enlargement, on the background.
ICONS = [("koerper-192.png", 192, 6, False), ("koerper-512.png", 512, 16, False),
         ("koerper-maskable-512.png", 512, 9, True)]
# The part of a maskable icon that every mask keeps: a centred circle of
# four fifths of its width.
SAFE = 0.8


def picture(node, tool):
    lines = subprocess.run([node, "--no-experimental-fetch", tool], check=True,
                           capture_output=True, text=True).stdout.split()
    width, height = int(lines[0]), int(lines[1])
    rows = [bytes.fromhex(line) for line in lines[2:]]
    if len(rows) != height or any(len(row) != 4 * width for row in rows):
        raise SystemExit("the icon's pixels are not %dx%d" % (width, height))
    return width, height, rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def icon(width, height, rows, size, factor, maskable):
    side = max(width, height) * factor
    if side > size or (maskable and side * 2 ** 0.5 > size * SAFE):
        raise SystemExit("the icon enlarged %d times does not fit %d px" % (factor, size))
    left, top = (size - width * factor) // 2, (size - height * factor) // 2
    fill = bytes(BACKGROUND if maskable else (0, 0, 0, 0))
    out = []
    for y in range(size):
        row = bytearray(fill * size)
        source = y - top
        if 0 <= source < height * factor:
            line = rows[source // factor]
            for x in range(width):
                pixel = line[4 * x:4 * x + 4]
                if maskable and pixel[3] == 0:
                    continue
                at = 4 * (left + x * factor)
                row[at:at + 4 * factor] = pixel * factor
        out.append(bytes(row))
    return png(size, out)


def main():
    node, tool, folder = sys.argv[1:4]
    width, height, rows = picture(node, tool)
    for name, size, factor, maskable in ICONS:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(icon(width, height, rows, size, factor, maskable))


if __name__ == "__main__":
    main()
