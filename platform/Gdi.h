#pragma once
// Drawing conventions of the program's stored data: 32-bit colour values
// (0x00BBGGRR, or a system colour), the 60-byte ANSI font record, and the
// integer arithmetic the drawing code relies on.
#include <QByteArray>
#include <QColor>
#include <QBrush>
#include <QFont>
#include <QPen>
#include <QRect>
#include <QSize>
#include <cstdint>

class QPainter;

namespace gdi {

using COLORREF = uint32_t;

// Colour values of the component framework that are not plain RGB.
constexpr COLORREF clNone = 0x1FFFFFFF;
constexpr COLORREF clDefault = 0x20000000;
constexpr COLORREF kSystemColorFlag = 0x80000000;
constexpr COLORREF clBlack = 0x000000;
constexpr COLORREF clWhite = 0xFFFFFF;

// System colour indexes (the low byte of a system colour value).
enum SysColor : int {
    COLOR_SCROLLBAR = 0, COLOR_BACKGROUND, COLOR_ACTIVECAPTION, COLOR_INACTIVECAPTION,
    COLOR_MENU, COLOR_WINDOW, COLOR_WINDOWFRAME, COLOR_MENUTEXT, COLOR_WINDOWTEXT,
    COLOR_CAPTIONTEXT, COLOR_ACTIVEBORDER, COLOR_INACTIVEBORDER, COLOR_APPWORKSPACE,
    COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_GRAYTEXT,
    COLOR_BTNTEXT, COLOR_INACTIVECAPTIONTEXT, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW,
    COLOR_3DLIGHT, COLOR_INFOTEXT, COLOR_INFOBK
};

constexpr COLORREF rgb(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int getR(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int getG(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int getB(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// A colour value to a QColor: system colours come from the application
// palette; clNone gives an invalid QColor.
QColor toQColor(COLORREF c);
// A QColor to a plain RGB colour value (alpha dropped).
COLORREF fromQColor(const QColor& c);

// Win32 MulDiv: a * b / c in 64 bits, rounded half away from zero;
// -1 when c is 0 or the result does not fit 32 bits.
int32_t mulDiv(int32_t a, int32_t b, int32_t c);

// Font record constants.
enum : uint8_t { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255 };
enum : int32_t { FW_NORMAL = 400, FW_BOLD = 700 };

// The 60-byte ANSI font record as stored files hold it.
struct LogFont {
    static constexpr int kSize = 60;
    static constexpr int kFaceSize = 32;

    int32_t Height = 0;       // < 0: character height; > 0: cell height, in surface pixels
    int32_t Width = 0;
    int32_t Escapement = 0;   // tenths of a degree, counter-clockwise
    int32_t Orientation = 0;
    int32_t Weight = FW_NORMAL;
    uint8_t Italic = 0;
    uint8_t Underline = 0;
    uint8_t StrikeOut = 0;
    uint8_t CharSet = DEFAULT_CHARSET;
    uint8_t OutPrecision = 0;
    uint8_t ClipPrecision = 0;
    uint8_t Quality = 0;
    uint8_t PitchAndFamily = 0;
    QByteArray FaceName;      // 8-bit, at most 31 characters

    // Decodes exactly kSize bytes at p.
    static LogFont decode(const char* p);
    // Encodes into exactly kSize bytes at p.
    void encode(char* p) const;
    QByteArray encoded() const;

    bool operator==(const LogFont&) const = default;
};

// The font of new text objects: "Arial", 12 point on a 96 dots-per-inch
// screen (height -16), regular.
LogFont defaultFont();
// Height of a font of `points` size on the 96 dots-per-inch screen the
// stored heights are measured against.
int32_t pointsToHeight(int points);
int heightToPoints(int32_t height);

// A font record to a QFont whose pixel size is the record's height scaled by
// `scale` (zoom / 100 on the surface, device pixels per surface pixel when
// printing). The escapement is not applied; callers rotate the painter.
QFont toQFont(const LogFont& lf, double scale = 1.0);
// How wide a font record's characters are drawn, in percent of the font's
// own width at its height: what the record's Width asks for; 0 when it asks
// for nothing (the font as it is).
int fontStretch(const LogFont& lf);
// Draws `text` with the painter's font and pen colour, its baseline starting
// at `at`. PDF files and printers are given the text; where glyph images are
// rendered, characters of a font stretched wider than the system's glyph
// renderer draws are filled as outlines instead.
void drawTextAt(QPainter& p, const QPointF& at, const QString& text);
// A QFont to a font record; the height is taken from the pixel size (or
// from the point size at 96 dots per inch).
LogFont fromQFont(const QFont& f);

// Whether a font record names a symbol font (its bytes show as U+F000 + b).
bool isSymbolFont(const LogFont& lf);

// ---------------------------------------------------------------------------
// Text output in the manner of a Windows device context.
//
// A DC is a QPainter plus the text state the drawing code selects into it:
// the font record (heights in the painter's logical units, i.e. surface
// pixels at the current zoom), the text and background colours, the
// background mode and the text alignment. Text is positioned by the top-left
// corner of its cell (ascent + descent high) and turned counter-clockwise by
// the font's escapement about its reference point. Measurements use the
// unturned font, independent of the target device, so the screen, the
// preview and the printer lay text out alike.

// DrawText format flags.
enum : uint32_t {
    DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800
};
// Text alignment of TextOut.
enum : uint32_t {
    TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24
};
// Background modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// A rectangle by its edges; right and bottom lie just outside it.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const Rect&) const = default;
};

struct DC {
    QPainter* painter = nullptr;
    LogFont font = defaultFont();
    // The width of the font's characters in percent of the font's own, in
    // place of what the record's Width asks for; 0 takes the record's. Text
    // drawn at a zoom scales the record's height and keeps here the width
    // the record has at 100 % (see fontStretch), which a width in whole
    // pixels cannot keep at every zoom.
    int fontStretch = 0;
    COLORREF textColor = clBlack;
    COLORREF bkColor = clWhite;
    int bkMode = OPAQUE;
    uint32_t textAlign = TA_LEFT | TA_TOP;
};

// The characters 8-bit text shows in a font: a symbol font's byte b is
// U+F000 + b, any other font reads Windows-1252.
QString fontText(const LogFont& lf, const QByteArray& text);

// GetTextExtentPoint32: the advance width of the text and the height of the
// font's cell, measured with the font unturned.
QSize textExtent(const DC& dc, const QByteArray& text);

// TextOut: draws the text at (x, y) by the DC's text alignment, turned by
// the font's escapement, in the text colour, over a background-colour cell
// when the background mode is OPAQUE. The painter's pen and font are left
// as the text set them (drawing code sets its own pen before it draws).
void textOut(DC& dc, int x, int y, const QByteArray& text);

// DrawText: lays the text out in `rect` and draws it; returns the height of
// the text. Lines end at CR LF, CR or LF (unless DT_SINGLELINE); with
// DT_WORDBREAK they also break at spaces before a word that would pass the
// right edge (the spaces at a break are dropped, a word wider than the
// rectangle stays whole and overflows). Each line is placed by DT_CENTER or
// DT_RIGHT; DT_VCENTER and DT_BOTTOM place a single line. Without DT_NOCLIP
// the output is clipped to `rect`. Without DT_NOPREFIX an ampersand
// underlines the next character and "&&" shows one ampersand. DT_CALCRECT
// draws nothing and sets rect's bottom (and its right, or widens it with
// DT_WORDBREAK) to bound the text. The DC's text alignment is not used.
int drawText(DC& dc, const QByteArray& text, Rect& rect, uint32_t format);

// Narrows the painter's clip to a rectangle for the life of the object and
// gives the previous clip (or none) back afterwards.
class ClipToRect {
public:
    ClipToRect(QPainter* painter, const Rect& rect);
    ~ClipToRect();
    ClipToRect(const ClipToRect&) = delete;
    ClipToRect& operator=(const ClipToRect&) = delete;

private:
    QPainter* painter_;
};

// ---------------------------------------------------------------------------
// Shapes in the manner of a Windows device context: the outline of a
// rectangle (l, t, r, b) runs through the pixels l..r-1 and t..b-1, so the
// right and bottom edges lie just outside the figure; a pen of width 0 or 1
// is one device pixel wide (cosmetic); wider pens have round caps and joins.
// A brush fills the inside; an invalid QColor (clNone) draws no outline or
// no fill. The painter's antialiasing is switched off while drawing.

// A pen of the given colour and width in logical units; width 0 or less is
// the thinnest line of the device.
QPen makePen(COLORREF color, int width);
// Draws a rectangle, a rectangle with rounded corners (corner ellipse cw x
// ch) or an ellipse bounded by r.
void drawRectangle(QPainter& p, const Rect& r, const QPen& pen, const QBrush& brush);
void drawRoundRect(QPainter& p, const Rect& r, int cw, int ch, const QPen& pen, const QBrush& brush);
void drawEllipse(QPainter& p, const Rect& r, const QPen& pen, const QBrush& brush);
// MoveTo(a) then LineTo(b): the last point itself is not drawn for thin pens.
void drawLine(QPainter& p, QPoint a, QPoint b, const QPen& pen);

} // namespace gdi
