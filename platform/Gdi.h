#pragma once
// Drawing conventions of the program's stored data: 32-bit colour values
// (0x00BBGGRR, or a system colour), the 60-byte ANSI font record, and the
// integer arithmetic the drawing code relies on.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <cstdint>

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
// A QFont to a font record; the height is taken from the pixel size (or
// from the point size at 96 dots per inch).
LogFont fromQFont(const QFont& f);

// Whether a font record names a symbol font (its bytes show as U+F000 + b).
bool isSymbolFont(const LogFont& lf);

} // namespace gdi
