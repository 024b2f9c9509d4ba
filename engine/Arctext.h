#pragma once
// Arc text: a text object's characters set one by one along a full, half or
// quarter circle inside its rectangle, each turned to follow the circle.
#include "Gdi.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

// Where one character goes: the top-left of its cell and its turn in tenths
// of a degree (counter-clockwise).
struct ArcGlyph {
    int x = 0;
    int y = 0;
    int turn = 0;
    bool operator==(const ArcGlyph&) const = default;
};

// The placement of n characters. subStyle 0 is a full circle, 1 a half
// circle, any other a quarter circle; the arc starts at startStep * 15
// degrees (0 right, growing clockwise). wW and hW are the width and height
// of "W" in the font; hW is also the margin to the rectangle. fontTurn is
// the escapement of the font, kept by starts the rules do not know. Empty
// when n is below 2 or the circle is too small for a "W".
std::vector<ArcGlyph> ArcTextPlacement(const gdi::Rect& rect, int n, int subStyle, int startStep,
                                       int wW, int hW, int fontTurn);

// Draws the text along the arc in the DC's font and text colour; the DC's
// font is as before on return. format and param3 are not used.
void DrawArcText(gdi::DC& dc, int left, int top, int right, int bottom, const QByteArray& text,
                 uint32_t format, int subStyle, int startStep, int param3);
