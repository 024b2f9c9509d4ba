#include "Gdi.h"

#include "Bytes.h"
#include "Codepage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRawFont>
#include <QGlyphRun>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_RENDER_H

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

namespace {

QFont makeQFont(const LogFont& lf, double scale, int stretch);

// A font made from a font record, with the measures text output needs.
struct FontEntry {
    QFont font;
    int ascent = 0;
    int height = 0;
    // The font's own glyphs and advances: text is set glyph by glyph with
    // the font's advance widths, without kerning or ligatures, as the
    // program's 8-bit text is everywhere (and measured the same way); a
    // stretched font's glyphs and advances stretched. Not valid when the
    // font cannot give its glyphs.
    QRawFont raw;
};

FontEntry makeFontEntry(const LogFont& lf, double scale, int stretch)
{
    FontEntry e;
    e.font = makeQFont(lf, scale, stretch);
    const QFontMetrics m(e.font);
    e.ascent = m.ascent();
    e.height = m.height();
    e.raw = QRawFont::fromFont(e.font);
    return e;
}

// Printing and painting ask for the same few fonts over and over; a font
// made once keeps its loaded font engine and its measures. Text output
// mostly asks for the font it asked for last, which is kept at hand; the
// entry returned stays as it is until the next call. `stretch`: the width
// of the characters in percent of the font's own, 0 for the record's Width.
const FontEntry& fontEntry(const LogFont& lf, double scale, int stretch = 0)
{
    static QHash<QByteArray, FontEntry> cache;
    static LogFont lastFont;
    static double lastScale = 0;
    static int lastStretch = 0;
    static FontEntry last;
    if (lastScale == scale && lastStretch == stretch && lastFont == lf)
        return last;
    QByteArray key = lf.encoded();
    key.append(reinterpret_cast<const char*>(&scale), sizeof scale);
    key.append(reinterpret_cast<const char*>(&stretch), sizeof stretch);
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        if (cache.size() >= 512)
            cache.clear();
        it = cache.insert(key, makeFontEntry(lf, scale, stretch));
    }
    last = *it;
    lastFont = lf;
    lastScale = scale;
    lastStretch = stretch;
    return last;
}

constexpr int kMinStretch = 1;
constexpr int kMaxStretch = 4000;

} // namespace

QFont toQFont(const LogFont& lf, double scale) { return fontEntry(lf, scale).font; }

int fontStretch(const LogFont& lf)
{
    const int stretch = fontEntry(lf, 1.0).font.stretch();
    return stretch == QFont::AnyStretch ? 0 : stretch;
}

namespace {

QFont makeQFont(const LogFont& lf, double scale, int stretch)
{
    QFont f(codepage::fromAnsi(lf.FaceName));
    // Glyphs are drawn at their exact (fractional) places: hinting may fit
    // their shapes to the pixel rows but never moves or widens them across,
    // and edges are smoothed so a glyph can sit between two pixels. Small
    // text on screen is evenly spaced and set as it is in print.
    f.setHintingPreference(QFont::PreferVerticalHinting);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(lf.Weight == 0 ? 400 : lf.Weight, 100, 900)));
    f.setItalic(lf.Italic != 0);
    f.setUnderline(lf.Underline != 0);
    f.setStrikeOut(lf.StrikeOut != 0);
    // Text is set with the plain advance widths of its characters, without
    // pair kerning, and measured the same way.
    f.setKerning(false);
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
    if (stretch > 0) {
        f.setStretch(std::clamp(stretch, kMinStretch, kMaxStretch));
    } else if (lf.Width > 0 && lf.Height != 0) {
        // Width is the average character width; approximate by stretching.
        // The average is measured at no more than 1000 pixels (font engines
        // overflow measuring much larger fonts) and scaled to the size.
        constexpr int kMeasured = 1000;
        QFont measured = f;
        measured.setPixelSize(std::min(f.pixelSize(), kMeasured));
        const double avg = QFontMetricsF(measured).averageCharWidth() * f.pixelSize() / measured.pixelSize();
        if (avg > 0) {
            // As wide as the record asks, within the stretches a font takes.
            const double wanted = std::round(100.0 * lf.Width * scale / avg);
            f.setStretch(static_cast<int>(std::clamp(wanted, double(kMinStretch), double(kMaxStretch))));
        }
    }
    return f;
}

} // namespace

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

// ---------------------------------------------------------------------------
// Text output

QString fontText(const LogFont& lf, const QByteArray& text)
{
    return isSymbolFont(lf) ? codepage::decodeSymbol(text) : codepage::fromAnsi(text);
}

namespace {

// The glyphs of a text in the font itself; false when the font lacks one of
// them (such text is set by the system, with its fallback fonts).
bool glyphsOf(const FontEntry& f, const QString& s, QVarLengthArray<quint32, 64>& glyphs)
{
    if (!f.raw.isValid())
        return false;
    glyphs.resize(s.size());
    int n = static_cast<int>(glyphs.size());
    if (!f.raw.glyphIndexesForChars(s.constData(), static_cast<int>(s.size()), glyphs.data(), &n))
        return false;
    glyphs.resize(n);
    return std::find(glyphs.cbegin(), glyphs.cend(), 0u) == glyphs.cend();
}

// The pen positions of the glyphs from the start of the text (in place of
// their advances); returns the width of the whole run.
qreal placeGlyphs(const FontEntry& f, const QVarLengthArray<quint32, 64>& glyphs, QVarLengthArray<QPointF, 64>& pos)
{
    pos.resize(glyphs.size());
    f.raw.advancesForGlyphIndexes(glyphs.constData(), pos.data(), static_cast<int>(glyphs.size()),
                                  QRawFont::UseDesignMetrics);
    qreal x = 0;
    for (QPointF& q : pos) {
        const qreal advance = q.x();
        q = QPointF(x, 0);
        x += advance;
    }
    return x;
}

// The width of a text as text output sets it.
int advanceOf(const FontEntry& f, const QString& s)
{
    QVarLengthArray<quint32, 64> glyphs;
    if (!glyphsOf(f, s, glyphs))
        return QFontMetrics(f.font).horizontalAdvance(s);
    QVarLengthArray<QPointF, 64> pos;
    return qRound(placeGlyphs(f, glyphs, pos));
}

} // namespace

QSize textExtent(const DC& dc, const QByteArray& text)
{
    const FontEntry& f = fontEntry(dc.font, 1.0, dc.fontStretch);
    return QSize(advanceOf(f, fontText(dc.font, text)), f.height);
}

namespace {

// The widest row of a glyph image the system's glyph renderer fills, in
// pixels. The renderer keeps the cells of a row in a pool of fixed size and
// gives up on a row that needs more (the glyph is then drawn from garbage):
// measured once on the renderer itself with a sliver one row high.
int widestRenderedRow()
{
    static const int widest = [] {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            return 0;
        FT_Set_Renderer(library, reinterpret_cast<FT_Renderer>(FT_Get_Module(library, "smooth")), 0, nullptr);
        const auto renders = [library](long width) {
            // A triangle across `width` cells of one row (26.6 fixed point).
            FT_Vector points[3] = {{0, 16}, {width * 64, 48}, {width * 64, 16}};
            char tags[3] = {FT_CURVE_TAG_ON, FT_CURVE_TAG_ON, FT_CURVE_TAG_ON};
            short contours[1] = {2};
            FT_Outline outline{};
            outline.n_contours = 1;
            outline.n_points = 3;
            outline.points = points;
            outline.tags = tags;
            outline.contours = contours;
            FT_Raster_Params params{};
            params.source = &outline;
            params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
            params.gray_spans = [](int, int, const FT_Span*, void*) {};
            return FT_Outline_Render(library, &outline, &params) == 0;
        };
        long lo = 0, hi = 1 << 16;
        while (lo < hi) {
            const long mid = (lo + hi + 1) / 2;
            if (renders(mid))
                lo = mid;
            else
                hi = mid - 1;
        }
        FT_Done_FreeType(library);
        return static_cast<int>(lo);
    }();
    return widest;
}

// Whether text is drawn as outlines on this painter: where glyph images
// are rendered (on screen and into pictures, not in PDF files or on
// printers, which are given the text) and a glyph of the text, stretched,
// would be wider than the glyph renderer fills. Subpixel rendering makes a
// glyph's image three times as wide as the glyph.
bool drawnAsOutlines(const QPainter& p, const QString& text)
{
    const QFont& font = p.font();
    const int stretch = font.stretch();
    if (stretch == QFont::AnyStretch || stretch <= QFont::Unstretched)
        return false;
    if (const QPaintEngine* engine = p.paintEngine(); engine && engine->type() == QPaintEngine::Pdf)
        return false;
    const QFontMetricsF m(font);
    const QTransform& device = p.deviceTransform();
    double widest = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QRectF glyph = m.boundingRect(text.mid(i, n));
        widest = std::max(widest, device.mapRect(glyph).width());
        i += n - 1;
    }
    return 3 * widest + 2 > widestRenderedRow();
}

} // namespace

void drawTextAt(QPainter& p, const QPointF& at, const QString& text)
{
    if (!drawnAsOutlines(p, text)) {
        p.drawText(at, text);
        return;
    }
    QPainterPath outline;
    outline.addText(at, p.font(), text);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(outline, p.pen().color());
    p.restore();
}

namespace {

// Draws one run of text with its cell's top-left at the origin of the
// painter's current frame, optionally underlining one character.
void paintCell(DC& dc, const FontEntry& f, const QString& s, double dx, double dy, int underline, int w)
{
    QPainter* p = dc.painter;
    if (dc.bkMode == OPAQUE && w < 0)
        w = advanceOf(f, s);
    if (dc.bkMode == OPAQUE && w > 0)
        p->fillRect(QRectF(dx, dy, w, f.height), toQColor(dc.bkColor));
    const QColor colour = toQColor(dc.textColor);
    p->setFont(f.font);
    p->setPen(colour);
    // Underlined and struck-out text is left to the system's text drawing,
    // which places the lines by the painter's transformation, and so are
    // glyphs drawn as outlines.
    QVarLengthArray<quint32, 64> glyphs;
    if (!f.font.underline() && !f.font.strikeOut() && glyphsOf(f, s, glyphs) && !drawnAsOutlines(*p, s)) {
        QVarLengthArray<QPointF, 64> pos;
        placeGlyphs(f, glyphs, pos);
        QGlyphRun run;
        run.setRawFont(f.raw);
        run.setRawData(glyphs.constData(), pos.constData(), static_cast<int>(glyphs.size()));
        p->drawGlyphRun(QPointF(dx, dy + f.ascent), run);
    } else {
        drawTextAt(*p, QPointF(dx, dy + f.ascent), s);
    }
    if (underline >= 0 && underline < s.size()) {
        const QFontMetrics m(f.font);
        const int x0 = advanceOf(f, s.left(underline));
        const int cw = advanceOf(f, s.mid(underline, 1));
        const int y = m.ascent() + std::max(1, m.underlinePos());
        p->fillRect(QRectF(dx + x0, dy + y, cw, std::max(1, m.lineWidth())), colour);
    }
}

// `knownWidth`: the text's width when the caller has measured it already
// (measuring is the costly part of writing a short text), else -1.
void textOutCell(DC& dc, int x, int y, const QByteArray& text, uint32_t align, int underline, int knownWidth = -1)
{
    if (!dc.painter || text.isEmpty())
        return;
    const FontEntry& font = fontEntry(dc.font, 1.0, dc.fontStretch);
    const QString s = fontText(dc.font, text);
    int w = knownWidth;
    double dx = 0;
    if ((align & TA_CENTER) == TA_CENTER || (align & TA_RIGHT)) {
        if (w < 0)
            w = advanceOf(font, s);
        dx = (align & TA_CENTER) == TA_CENTER ? -w / 2 : -w;
    }
    double dy = 0;
    if ((align & TA_BASELINE) == TA_BASELINE)
        dy = -font.ascent;
    else if (align & TA_BOTTOM)
        dy = -font.height;
    QPainter* p = dc.painter;
    if (dc.font.Escapement % 3600 == 0) {
        // Unturned text needs no change of the painter's transformation.
        paintCell(dc, font, s, x + dx, y + dy, underline, w);
        return;
    }
    p->save();
    p->translate(x, y);
    p->rotate(-(dc.font.Escapement / 10.0)); // not -Escapement: INT32_MIN has no negative
    paintCell(dc, font, s, dx, dy, underline, w);
    p->restore();
}

struct TextLine {
    QByteArray text;
    int underline = -1; // index of the character an ampersand marks
};

// Removes the ampersands of a line: "&&" is one ampersand, "&x" marks x.
TextLine stripPrefixes(const QByteArray& raw)
{
    if (!raw.contains('&'))
        return TextLine{raw, -1};
    TextLine line;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '&') {
            if (i + 1 >= raw.size())
                break;
            ++i;
            if (raw[i] != '&')
                line.underline = static_cast<int>(line.text.size());
        }
        line.text += raw[i];
    }
    return line;
}

// Splits text into lines at CR LF, CR and LF.
std::vector<QByteArray> splitParagraphs(const QByteArray& text)
{
    std::vector<QByteArray> out;
    if (!text.contains('\r') && !text.contains('\n')) {
        out.push_back(text);
        return out;
    }
    QByteArray cur;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty() || out.empty())
        out.push_back(cur);
    return out;
}

// Breaks one paragraph into lines no wider than maxWidth where spaces allow.
std::vector<QByteArray> wrapParagraph(const QByteArray& para, int maxWidth,
                                      const std::function<int(const QByteArray&)>& width)
{
    std::vector<QByteArray> out;
    QByteArray line;
    qsizetype i = 0;
    const qsizetype n = para.size();
    while (i < n) {
        // Spaces before the next word, then the word.
        qsizetype j = i;
        while (j < n && para[j] == ' ')
            ++j;
        qsizetype k = j;
        while (k < n && para[k] != ' ')
            ++k;
        const QByteArray spaces = para.mid(i, j - i);
        const QByteArray word = para.mid(j, k - j);
        if (!line.isEmpty() && !word.isEmpty() && width(line + spaces + word) > maxWidth) {
            out.push_back(line);
            line = word; // the spaces at the break are dropped
        } else {
            line += spaces + word;
        }
        i = k;
    }
    out.push_back(line);
    return out;
}

} // namespace

void textOut(DC& dc, int x, int y, const QByteArray& text)
{
    textOutCell(dc, x, y, text, dc.textAlign, -1);
}

int drawText(DC& dc, const QByteArray& text, Rect& rect, uint32_t format)
{
    const FontEntry entry = fontEntry(dc.font, 1.0, dc.fontStretch);
    const int lineHeight = entry.height;
    auto width = [&](const QByteArray& s) { return advanceOf(entry, fontText(dc.font, s)); };

    std::vector<QByteArray> rawLines;
    if (format & DT_SINGLELINE) {
        rawLines.push_back(text);
    } else {
        for (const QByteArray& para : splitParagraphs(text)) {
            if (format & DT_WORDBREAK) {
                // Breaks are found on the text as shown, ampersands removed.
                const auto wrapped = wrapParagraph(para, rect.width(), [&](const QByteArray& s) {
                    return width((format & DT_NOPREFIX) ? s : stripPrefixes(s).text);
                });
                rawLines.insert(rawLines.end(), wrapped.begin(), wrapped.end());
            } else {
                rawLines.push_back(para);
            }
        }
    }
    if (text.isEmpty())
        rawLines.clear();

    // Lines are measured only when something depends on their width.
    const bool measure = (format & (DT_CALCRECT | DT_CENTER | DT_RIGHT)) || dc.bkMode == OPAQUE;
    std::vector<TextLine> lines;
    std::vector<int> widths;
    lines.reserve(rawLines.size());
    widths.reserve(rawLines.size());
    int widest = 0;
    for (const QByteArray& raw : rawLines) {
        TextLine line = (format & DT_NOPREFIX) ? TextLine{raw, -1} : stripPrefixes(raw);
        widths.push_back(measure ? width(line.text) : -1);
        widest = std::max(widest, widths.back());
        lines.push_back(std::move(line));
    }
    const int total = static_cast<int>(lines.size()) * lineHeight;

    if (format & DT_CALCRECT) {
        if (format & DT_WORDBREAK)
            rect.right = std::max(rect.right, rect.left + widest);
        else
            rect.right = rect.left + widest;
        rect.bottom = rect.top + total;
        return total;
    }
    if (!dc.painter)
        return total;

    std::optional<ClipToRect> clip;
    if (!(format & DT_NOCLIP))
        clip.emplace(dc.painter, rect);
    int y = rect.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect.top + (rect.height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect.bottom - lineHeight;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        const int w = widths[i];
        int x = rect.left;
        if (format & DT_CENTER)
            x = rect.left + (rect.width() - w) / 2;
        else if (format & DT_RIGHT)
            x = rect.right - w;
        textOutCell(dc, x, y, line.text, TA_LEFT | TA_TOP, line.underline, w);
        y += lineHeight;
    }
    return total;
}

ClipToRect::ClipToRect(QPainter* painter, const Rect& rect) : painter_(painter)
{
    if (!painter_)
        return;
    painter_->save();
    if (painter_->hasClipping())
        painter_->setClipRect(rect.toQRect(), Qt::IntersectClip);
    else
        painter_->setClipRect(rect.toQRect(), Qt::ReplaceClip);
}

ClipToRect::~ClipToRect()
{
    if (painter_)
        painter_->restore();
}

// ---------------------------------------------------------------------------
// Shapes

namespace {

// The figure's path: pixel centres from l to r-1 and t to b-1.
QRectF outlineRect(const Rect& r)
{
    return QRectF(r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
}

class NoAntialias {
public:
    explicit NoAntialias(QPainter& p) : p_(p), old_(p.testRenderHint(QPainter::Antialiasing))
    {
        p_.setRenderHint(QPainter::Antialiasing, false);
    }
    ~NoAntialias() { p_.setRenderHint(QPainter::Antialiasing, old_); }

private:
    QPainter& p_;
    bool old_;
};

template <typename Fill, typename Stroke>
void drawFigure(QPainter& p, const Rect& r, const QPen& pen, const QBrush& brush, Fill fill, Stroke stroke)
{
    if (r.right - r.left < 1 || r.bottom - r.top < 1)
        return;
    NoAntialias guard(p);
    p.save();
    if (brush.style() != Qt::NoBrush) {
        p.setPen(Qt::NoPen);
        p.setBrush(brush);
        fill();
    }
    if (pen.style() != Qt::NoPen) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        stroke();
    }
    p.restore();
}

} // namespace

QPen makePen(COLORREF color, int width)
{
    const QColor c = toQColor(color);
    if (!c.isValid())
        return QPen(Qt::NoPen);
    QPen pen(c);
    if (width <= 1) {
        pen.setWidth(0);
        pen.setCosmetic(true);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
    } else {
        pen.setWidth(width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    return pen;
}

void drawRectangle(QPainter& p, const Rect& r, const QPen& pen, const QBrush& brush)
{
    drawFigure(
        p, r, pen, brush, [&] { p.drawRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top)); },
        [&] { p.drawRect(outlineRect(r)); });
}

void drawRoundRect(QPainter& p, const Rect& r, int cw, int ch, const QPen& pen, const QBrush& brush)
{
    const double rx = std::min(cw / 2.0, (r.right - r.left) / 2.0);
    const double ry = std::min(ch / 2.0, (r.bottom - r.top) / 2.0);
    drawFigure(
        p, r, pen, brush,
        [&] {
            p.drawRoundedRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), rx, ry, Qt::AbsoluteSize);
        },
        [&] { p.drawRoundedRect(outlineRect(r), rx, ry, Qt::AbsoluteSize); });
}

void drawEllipse(QPainter& p, const Rect& r, const QPen& pen, const QBrush& brush)
{
    drawFigure(
        p, r, pen, brush, [&] { p.drawEllipse(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top)); },
        [&] { p.drawEllipse(outlineRect(r)); });
}

void drawLine(QPainter& p, QPoint a, QPoint b, const QPen& pen)
{
    if (pen.style() == Qt::NoPen)
        return;
    NoAntialias guard(p);
    p.save();
    p.setPen(pen);
    if (pen.isCosmetic() || pen.width() <= 1) {
        // The end point is left out, as LineTo does; a zero-length line draws nothing.
        if (a == b) {
            p.restore();
            return;
        }
        const QPointF d = QPointF(b - a);
        const double len = std::max(std::abs(d.x()), std::abs(d.y()));
        const QPointF end = QPointF(b) - d / len;
        p.drawLine(QPointF(a) + QPointF(0.5, 0.5), end + QPointF(0.5, 0.5));
    } else {
        p.drawLine(QPointF(a) + QPointF(0.5, 0.5), QPointF(b) + QPointF(0.5, 0.5));
    }
    p.restore();
}

} // namespace gdi
