/*
 * Computes where each character of an arc text goes and draws it there. ArcTextPlacement picks a
 * circle centre and radius inside the rectangle from the arc's start angle, spreads the n
 * positions over the arc and gives each a turn in tenths of a degree. DrawArcText cuts the text at
 * its first NUL, measures "W" for spacing and margin, and draws one character per position with
 * the font's escapement and orientation set to that turn, putting the font back afterwards.
 */
#include "Arctext.h"

#include <cmath>

using namespace gdi;

namespace {
// Rounded degree-radian factors; positions are truncated to whole pixels, so this precision is
// enough.
constexpr double kDegToRad = 0.0174533;
constexpr double kRadToDeg = 57.29578;
} // namespace

std::vector<ArcGlyph> ArcTextPlacement(const Rect& rect, int n, int subStyle, int startStep, int wW,
                                       int hW, int fontTurn)
{
    std::vector<ArcGlyph> glyphs;
    if (n < 2)
        return glyphs;
    // Arc length in degrees: 360 for subStyle 0, 180 for 1, 90 for any other value.
    const int span = subStyle == 0 ? 360 : subStyle == 1 ? 180 : 90;
    const int start = startStep * 15;

    int cx = rect.left + hW + (rect.width() - 2 * hW) / 2;
    int cy = rect.top + hW + (rect.height() - 2 * hW) / 2;
    int r = (rect.width() - 2 * hW) / 2;
    // Half and quarter arcs move the centre to an edge for the known starts; for example start 90
    // puts it on the right edge and takes the radius from the height, so the arc stays inside the
    // rectangle.
    if (span <= 180) {
        switch (start) {
        case 0:
        case 180: cy = rect.top + hW; break;
        case -180: cy = rect.bottom - hW; break;
        case -90:
            cx = rect.left + hW;
            r = (rect.height() - 2 * hW) / 2;
            break;
        case 90:
            cx = rect.right - hW;
            r = (rect.height() - 2 * hW) / 2;
            break;
        default: break;
        }
    }
    // The asin below needs wW / 2 <= r; this stricter check gives no glyphs unless the circle is
    // wider than one "W".
    if (wW >= r)
        return glyphs;

    // Angle that half a "W" subtends. For example wW 10 and r 100 give about 2.87 degrees, so 13
    // characters on a full circle sit (360 - 2.87) / 12, about 29.76 degrees, apart.
    const double half = std::asin((wW * 0.5) / r) * kRadToDeg;
    auto t = [](double v) { return static_cast<int>(std::trunc(v)); };
    int turn = fontTurn;
    glyphs.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const double step = static_cast<double>(i - 1) * (span - half) / (n - 1);
        // A start of 180 runs the other way, with angles falling.
        const int p = start == 180 ? t(start - step) : t(start + step);
        // Unlike the position step, the turn's share spans the whole arc, without the "W"
        // allowance.
        const double s = static_cast<double>(span) * (i - 1) / (n - 1);
        switch (start) {
        // At start 0 the first character gets (-90 - 0) * 10 = -900, a quarter turn; later ones
        // turn further as s grows.
        case 0: turn = t((-90 - s) * 10); break;
        case -90: turn = t(s * -10); break;
        case -180: turn = t((90 - s) * 10); break;
        case 90: turn = t((180 - s) * 10); break;
        case 180: turn = t((90 - s) * -10); break;
        default: break; // the turn of the previous character
        }
        ArcGlyph g;
        // Truncation toward zero, as for the turn; angles grow clockwise because screen y grows
        // downward.
        g.x = cx + t(std::cos(p * kDegToRad) * r);
        g.y = cy + t(std::sin(p * kDegToRad) * r);
        g.turn = turn;
        glyphs.push_back(g);
    }
    return glyphs;
}

void DrawArcText(DC& dc, int left, int top, int right, int bottom, const QByteArray& input,
                 uint32_t /*format*/, int subStyle, int startStep, int /*param3*/)
{
    const qsizetype nul = input.indexOf('\0');
    // Only the text before the first NUL is drawn, and its length sets the glyph count.
    const QByteArray text = nul >= 0 ? input.left(nul) : input;
    if (text.size() < 2)
        return;
    // The "W" extent gives the spacing allowance and, through its height, the margin to the
    // rectangle.
    const QSize w = textExtent(dc, QByteArrayLiteral("W"));
    const std::vector<ArcGlyph> glyphs =
        ArcTextPlacement(Rect{left, top, right, bottom}, static_cast<int>(text.size()), subStyle,
                         startStep, w.width(), w.height(), dc.font.Escapement);
    // Each character changes the DC's font turn, so the whole font is saved here and restored
    // after the loop.
    const LogFont saved = dc.font;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        dc.font.Escapement = glyphs[i].turn;
        dc.font.Orientation = glyphs[i].turn;
        textOut(dc, glyphs[i].x, glyphs[i].y, text.mid(static_cast<qsizetype>(i), 1));
    }
    dc.font = saved;
}
