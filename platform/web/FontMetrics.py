#!/usr/bin/env python3
"""The face's metrics for the page's first look, written at build time
(FirstLook.js): units per em, ascent and descent, and each character's advance.

    FontMetrics.py FACE.ttf OUTPUT.json
"""

import json
import sys

from fontTools.ttLib import TTFont


def main():
    face = TTFont(sys.argv[1])
    hmtx = face["hmtx"]
    advances = {code: hmtx[glyph][0] for code, glyph in face.getBestCmap().items()
                if code < 0x10000}
    metrics = {
        "unitsPerEm": face["head"].unitsPerEm,
        "ascent": face["hhea"].ascent,
        "descent": -face["hhea"].descent,
        "missing": hmtx[".notdef"][0],
        "advances": advances,
    }
    with open(sys.argv[2], "w") as f:
        json.dump(metrics, f, sort_keys=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
