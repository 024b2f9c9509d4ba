#include "Gdi.h"

#include "Bytes.h"
#include "Codepage.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPalette>
#include <cmath>
#include <cstdlib>

namespace gdi {

QColor toQColor(COLORREF c)
{
    if (c == clNone)
        return QColor();
    if (c == clDefault)
        return QColor(Qt::black);
    if (c & kSystemColorFlag) {
        const QPalette pal = QGuiApplication::palette();
        switch (static_cast<int>(c & 0xFF)) {
        case COLOR_WINDOW: return pal.color(QPalette::Base);
        case COLOR_WINDOWTEXT:
        case COLOR_MENUTEXT:
        case COLOR_CAPTIONTEXT: return pal.color(QPalette::WindowText);
        case COLOR_BTNFACE:
        case COLOR_MENU:
        case COLOR_SCROLLBAR:
        case COLOR_ACTIVEBORDER:
        case COLOR_INACTIVEBORDER: return pal.color(QPalette::Button);
        case COLOR_BTNTEXT: return pal.color(QPalette::ButtonText);
        case COLOR_BTNSHADOW: return pal.color(QPalette::Dark);
        case COLOR_3DDKSHADOW:
        case COLOR_WINDOWFRAME: return pal.color(QPalette::Shadow);
        case COLOR_BTNHIGHLIGHT: return pal.color(QPalette::Light);
        case COLOR_3DLIGHT: return pal.color(QPalette::Midlight);
        case COLOR_HIGHLIGHT:
        case COLOR_ACTIVECAPTION: return pal.color(QPalette::Highlight);
        case COLOR_HIGHLIGHTTEXT: return pal.color(QPalette::HighlightedText);
        case COLOR_GRAYTEXT:
        case COLOR_INACTIVECAPTIONTEXT: return pal.color(QPalette::Disabled, QPalette::Text);
        case COLOR_INFOTEXT: return pal.color(QPalette::ToolTipText);
        case COLOR_INFOBK: return pal.color(QPalette::ToolTipBase);
        case COLOR_APPWORKSPACE:
        case COLOR_BACKGROUND:
        case COLOR_INACTIVECAPTION: return pal.color(QPalette::Mid);
        default: return pal.color(QPalette::Window);
        }
    }
    return QColor(getR(c), getG(c), getB(c));
}

COLORREF fromQColor(const QColor& c)
{
    if (!c.isValid())
        return clNone;
    return rgb(c.red(), c.green(), c.blue());
}

int32_t mulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    const int64_t num = static_cast<int64_t>(a) * b;
    const bool negative = (num < 0) != (c < 0);
    const uint64_t n = static_cast<uint64_t>(num < 0 ? -num : num);
    const uint64_t d = static_cast<uint64_t>(c < 0 ? -static_cast<int64_t>(c) : c);
    const uint64_t q = (n + d / 2) / d;
    const int64_t r = negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
    if (r > INT32_MAX || r < INT32_MIN)
        return -1;
    return static_cast<int32_t>(r);
}

LogFont LogFont::decode(const char* p)
{
    LogFont f;
    f.Height = le::i32(p + 0);
    f.Width = le::i32(p + 4);
    f.Escapement = le::i32(p + 8);
    f.Orientation = le::i32(p + 12);
    f.Weight = le::i32(p + 16);
    f.Italic = le::u8(p + 20);
    f.Underline = le::u8(p + 21);
    f.StrikeOut = le::u8(p + 22);
    f.CharSet = le::u8(p + 23);
    f.OutPrecision = le::u8(p + 24);
    f.ClipPrecision = le::u8(p + 25);
    f.Quality = le::u8(p + 26);
    f.PitchAndFamily = le::u8(p + 27);
    f.FaceName = le::cstr(p + 28, kFaceSize);
    return f;
}

void LogFont::encode(char* p) const
{
    le::putI32(p + 0, Height);
    le::putI32(p + 4, Width);
    le::putI32(p + 8, Escapement);
    le::putI32(p + 12, Orientation);
    le::putI32(p + 16, Weight);
    le::put8(p + 20, Italic);
    le::put8(p + 21, Underline);
    le::put8(p + 22, StrikeOut);
    le::put8(p + 23, CharSet);
    le::put8(p + 24, OutPrecision);
    le::put8(p + 25, ClipPrecision);
    le::put8(p + 26, Quality);
    le::put8(p + 27, PitchAndFamily);
    le::putCstr(p + 28, kFaceSize, FaceName);
}

QByteArray LogFont::encoded() const
{
    QByteArray b(kSize, '\0');
    encode(b.data());
    return b;
}

int32_t pointsToHeight(int points) { return -mulDiv(points, 96, 72); }
int heightToPoints(int32_t height) { return mulDiv(std::abs(height), 72, 96); }

LogFont defaultFont()
{
    LogFont f;
    f.Height = pointsToHeight(12);
    f.Weight = FW_NORMAL;
    f.CharSet = DEFAULT_CHARSET;
    f.FaceName = "Arial";
    return f;
}

bool isSymbolFont(const LogFont& lf) { return lf.CharSet == SYMBOL_CHARSET; }

QFont toQFont(const LogFont& lf, double scale)
{
    QFont f(codepage::fromAnsi(lf.FaceName));
    f.setStyleStrategy(QFont::NoAntialias);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(lf.Weight == 0 ? 400 : lf.Weight, 100, 900)));
    f.setItalic(lf.Italic != 0);
    f.setUnderline(lf.Underline != 0);
    f.setStrikeOut(lf.StrikeOut != 0);
    double px = std::abs(static_cast<double>(lf.Height));
    if (px == 0)
        px = 16; // the device's default height
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(px * scale))));
    if (lf.Height > 0) {
        // A positive height is the cell height (ascent + descent): shrink the
        // character height so the cell comes out at the requested size.
        const QFontMetricsF m(f);
        const double cell = m.ascent() + m.descent();
        if (cell > 0) {
            const double em = f.pixelSize() * (px * scale) / cell;
            f.setPixelSize(std::max(1, static_cast<int>(std::lround(em))));
        }
    }
    if (lf.Width > 0 && lf.Height != 0) {
        // Width is the average character width; approximate by stretching.
        const QFontMetricsF m(f);
        const double avg = m.averageCharWidth();
        if (avg > 0) {
            const int stretch = static_cast<int>(std::lround(100.0 * lf.Width * scale / avg));
            f.setStretch(std::clamp(stretch, 1, 4000));
        }
    }
    return f;
}

LogFont fromQFont(const QFont& f)
{
    LogFont lf;
    if (f.pixelSize() > 0)
        lf.Height = -f.pixelSize();
    else
        lf.Height = -static_cast<int32_t>(std::lround(f.pointSizeF() * 96.0 / 72.0));
    lf.Weight = f.weight();
    lf.Italic = f.italic() ? 1 : 0;
    lf.Underline = f.underline() ? 1 : 0;
    lf.StrikeOut = f.strikeOut() ? 1 : 0;
    lf.CharSet = DEFAULT_CHARSET;
    lf.FaceName = codepage::toAnsi(f.family()).left(LogFont::kFaceSize - 1);
    return lf;
}

} // namespace gdi
