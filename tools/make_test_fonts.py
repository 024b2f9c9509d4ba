#!/usr/bin/env python3
"""Writes two tiny fonts for the font-list tests into the given folder:
QuilSymbolTest.ttf, an outline font with only a symbol character map
(platform 3, encoding 0), and QuilBitmapTest.bdf, a bitmap font."""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4


def box_glyph():
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 600))
    pen.lineTo((500, 600))
    pen.lineTo((500, 0))
    pen.closePath()
    return pen.glyph()


def symbol_font(path):
    codes = list(range(0xF020, 0xF080))
    names = [".notdef"] + ["g%04X" % c for c in codes]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({c: "g%04X" % c for c in codes})
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({n: (empty if n == ".notdef" else box_glyph()) for n in names})
    fb.setupHorizontalMetrics({n: (600, 100) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Quil Symbol Test", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200, ulCodePageRange1=1 << 31)
    fb.setupPost()
    # Only a symbol map: platform 3, encoding 0.
    table = fb.font["cmap"]
    sub = cmap_format_4(4)
    sub.platformID, sub.platEncID, sub.language = 3, 0, 0
    sub.cmap = {c: "g%04X" % c for c in codes}
    table.tables = [sub]
    fb.save(path)


def bitmap_font(path):
    lines = [
        "STARTFONT 2.1",
        "FONT -quil-Quil Bitmap Test-medium-r-normal--8-80-75-75-c-60-iso8859-1",
        "SIZE 8 75 75",
        "FONTBOUNDINGBOX 6 8 0 -1",
        "STARTPROPERTIES 4",
        'FAMILY_NAME "Quil Bitmap Test"',
        "FONT_ASCENT 7",
        "FONT_DESCENT 1",
        "DEFAULT_CHAR 32",
        "ENDPROPERTIES",
        "CHARS %d" % (0x7F - 0x20),
    ]
    for c in range(0x20, 0x7F):
        lines += [
            "STARTCHAR c%02X" % c,
            "ENCODING %d" % c,
            "SWIDTH 750 0",
            "DWIDTH 6 0",
            "BBX 6 8 0 -1",
            "BITMAP",
        ] + (["00"] * 8 if c == 0x20 else ["FC", "84", "84", "84", "84", "84", "FC", "00"]) + ["ENDCHAR"]
    lines.append("ENDFONT")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    symbol_font(os.path.join(folder, "QuilSymbolTest.ttf"))
    bitmap_font(os.path.join(folder, "QuilBitmapTest.bdf"))


if __name__ == "__main__":
    main()
