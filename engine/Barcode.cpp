/*
 * Encodes barcode text as a string of modules and paints it. Each encoder writes one character a
 * module, '2' a full bar, '1' a short bar and '0' a space, and fills a BarcodeGeometry;
 * LayoutBarcode fits modules to the rectangle when that geometry's module width is 0.
 * BarcodePainter encodes, lays out in units at 100 % zoom scaled by the zoom, and draws a framed
 * placeholder when encoding fails or the bars have no height; otherwise it paints a white ground,
 * the bars and, if asked, the text.
 */
#include "Barcode.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace gdi;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// PostNet: two full (1) and three half (0) bars per digit.
const char* const kPostNet[10] = {"11000", "00011", "00101", "00110", "01001",
                                  "01010", "01100", "10001", "10010", "10100"};

// UPC A left-hand (odd parity) patterns; the right-hand ones are their
// complements.
const char* const kUpcLeft[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                  "0110001", "0101111", "0111011", "0110111", "0001011"};

// Code 39: nine elements (bar, space, bar, ...), 1 marking a wide one.
struct Code39Char {
    char c;
    // Nine element flags in bar, space, bar order; exactly three are 1 in each entry.
    const char* elements;
};
// '*' is the start and stop character, so EncodeCode39 refuses it inside the text.
const Code39Char kCode39[] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"},
    {'4', "000110001"}, {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"},
    {'8', "100100100"}, {'9', "001100100"}, {'A', "100001001"}, {'B', "001001001"},
    {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"}, {'F', "001011000"},
    {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"},
    {'O', "100010010"}, {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"},
    {'S', "001000110"}, {'T', "000010110"}, {'U', "110000001"}, {'V', "011000001"},
    {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"}, {'Z', "011010000"},
    {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'*', "010010100"},
    {'$', "010101000"}, {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"},
};

// Linear search; any character not listed, such as a lowercase letter, gives nullptr, so callers
// upper-case first.
const char* code39Elements(char c)
{
    for (const Code39Char& e : kCode39)
        if (e.c == c)
            return e.elements;
    return nullptr;
}

// The 12 modules of one Code 39 character.
QByteArray code39Modules(const char* elements)
{
    // Bars are '2' at even element positions and spaces '0' at odd ones, and a wide element is
    // doubled; the three wide elements make 12 modules, e.g. "*" = "010010100" becomes
    // 2,00,2,2,00,2,00,2,0.
    QByteArray out;
    for (int i = 0; i < 9; ++i) {
        const char m = (i % 2 == 0) ? '2' : '0';
        out += m;
        if (elements[i] == '1')
            out += m;
    }
    return out;
}

} // namespace

bool EncodePostNet(const QByteArray& text, QByteArray& modules, BarcodeGeometry& geometry)
{
    // Cleared first so every failing return leaves modules empty.
    modules.clear();
    // Non-digits such as the hyphen of a ZIP+4 are ignored.
    QByteArray digits;
    for (char c : text)
        if (isDigit(c))
            digits += c;
    if (digits.size() != 5 && digits.size() != 9 && digits.size() != 11)
        return false;
    int sum = 0;
    for (char c : digits)
        sum += c - '0';
    // The check digit makes the digit sum a multiple of 10, e.g. 12345 sums to 15, so 5 is
    // appended.
    digits += static_cast<char>('0' + (10 - sum % 10) % 10);

    // Each bar is two modules and three spaces; with the framing bars, 6 digits give 5 + 6 * 25 +
    // 2 = 157 modules.
    modules = "22000";
    for (char c : digits)
        for (const char* bar = kPostNet[c - '0']; *bar; ++bar)
            modules += (*bar == '1') ? "22000" : "11000";
    modules += "22";
    geometry = BarcodeGeometry{1, 11, 5};
    return true;
}

bool EncodeUpcA(const QByteArray& text, QByteArray& modules, BarcodeGeometry& geometry)
{
    modules.clear();
    QByteArray digits = text;
    // With 11 digits the check digit is computed: digits in odd positions count three times. For
    // 03600029145 that is 3 * 14 + 16 = 58, so 2 is appended.
    if (digits.size() == 11) {
        if (!std::all_of(digits.begin(), digits.end(), isDigit))
            return false;
        int odd = 0, even = 0;
        for (int i = 0; i < 11; ++i)
            (i % 2 == 0 ? odd : even) += digits[i] - '0';
        const int total = 3 * odd + even;
        digits += static_cast<char>('0' + (10 - total % 10) % 10);
    }
    // Twelve or more characters are cut to 12, and a given 12th digit is used without checking it.
    if (digits.size() < 12)
        return false;
    digits.truncate(12);
    if (!std::all_of(digits.begin(), digits.end(), isDigit))
        return false;

    // Guard 202, six left digits, centre 02020, six right digits, guard 202: 3 + 42 + 5 + 42 + 3 =
    // 95 modules.
    modules = "202";
    for (int i = 0; i < 12; ++i) {
        if (i == 6)
            modules += "02020";
        for (const char* m = kUpcLeft[digits[i] - '0']; *m; ++m) {
            // Right-hand digits flip each pattern bit, giving the complement patterns.
            const bool bar = (*m == '1') != (i >= 6);
            modules += bar ? '2' : '0';
        }
    }
    modules += "202";
    geometry = BarcodeGeometry{};
    return true;
}

bool EncodeCode39(const QByteArray& text, QByteArray& modules, BarcodeGeometry& geometry)
{
    modules.clear();
    // 13 modules per character plus start and stop must stay within the bound.
    if (13 * (text.size() + 1) + 12 > kMaxBarcodeModules)
        return false;
    // The start '*' is followed by a one-module gap, as is every character after it.
    QByteArray out = code39Modules(code39Elements('*')) + '0';
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        // '*' is kept for start and stop, so it counts as an unknown character here.
        const char* elements = c == '*' ? nullptr : code39Elements(c);
        if (!elements)
            return false;
        out += code39Modules(elements);
        out += '0';
    }
    out += code39Modules(code39Elements('*'));
    modules = out;
    geometry = BarcodeGeometry{};
    return true;
}

// An unknown type clears the modules and fails, so the painter shows its placeholder.
bool EncodeBarcode(int type, const QByteArray& text, QByteArray& modules, BarcodeGeometry& geometry)
{
    switch (type) {
    case bcPostNet: return EncodePostNet(text, modules, geometry);
    case bcUpcA: return EncodeUpcA(text, modules, geometry);
    case bcCode39: return EncodeCode39(text, modules, geometry);
    default: modules.clear(); return false;
    }
}

BarcodeLayout LayoutBarcode(const Rect& rect, int moduleCount, const BarcodeGeometry& geometry,
                            QSize textSize, uint32_t format, int zoom)
{
    // zoom is a percentage clamped to at least 1; dividing by z turns the rectangle into units at
    // 100 %.
    const double z = std::max(zoom, 1) * 0.01;
    auto t = [](double v) { return static_cast<int>(std::trunc(v)); };
    const int width100 = t(rect.width() / z);
    const int height100 = t(rect.height() / z);
    const int text100 = static_cast<int>(std::lround(textSize.height() / z));

    int w = geometry.moduleWidth;
    int H = geometry.barHeight;
    int g = geometry.shortHeight;
    // A zero module width means fit to the rectangle: 10 units of margin each side, so a width of
    // 300 with 95 modules gives (280 - 1) / 95 = 2 units a module; the bar height is what is left
    // after the text and 30 units of gaps, and short bars are half of it.
    if (w == 0) {
        const int avail = width100 - 20;
        w = moduleCount > 0 && avail > 1 ? std::max(1, (avail - 1) / moduleCount) : 1;
        H = height100 - text100 - 30;
        g = H / 2;
    }

    BarcodeLayout l;
    // Only the bar height and module count are checked; bars wider than the rectangle still count
    // as fitting.
    l.fits = H >= 1 && moduleCount > 0;
    const double T = static_cast<double>(moduleCount) * w * z;
    const double margin = 10 * z;
    l.moduleWidth = w * z;
    l.barHeight = H * z;
    l.shortHeight = g * z;
    l.barsTop = rect.top + margin;
    if (format & DT_RIGHT)
        l.barsLeft = rect.right - margin - T;
    else if (format & DT_CENTER)
        l.barsLeft = rect.left + rect.width() / 2 - std::trunc(T / 2);
    else
        l.barsLeft = rect.left + margin;

    if (format & DT_RIGHT)
        l.textX = rect.right - margin - textSize.width();
    else if (format & DT_CENTER)
        l.textX = rect.left + rect.width() / 2 - textSize.width() / 2;
    else
        l.textX = rect.left + margin;
    // The text sits below the bars, 10 units over the bar top and 10 under the bars.
    l.textY = rect.top + (10 + H + 10) * z;
    return l;
}

bool BarcodePainter(DC& dc, int left, int top, int right, int bottom, const QByteArray& text, int type,
                    uint32_t format, bool drawBars, bool showText, int zoom)
{
    const Rect rect{left, top, right, bottom};
    QByteArray modules;
    BarcodeGeometry geometry;
    const bool encoded = EncodeBarcode(type, text, modules, geometry);

    // Unless DT_NOCLIP is set, the clip object is made here and lives until the function returns,
    // covering every drawing below.
    std::optional<ClipToRect> clip;
    if (!(format & DT_NOCLIP))
        clip.emplace(dc.painter, rect);

    // Without text the height is 0, so the fitted bars may use that room.
    const QSize textSize = showText ? textExtent(dc, text) : QSize(0, 0);
    const BarcodeLayout layout =
        LayoutBarcode(rect, static_cast<int>(modules.size()), geometry, textSize, format, zoom);
    QPainter* p = dc.painter;
    const QColor ink = toQColor(dc.textColor);

    // A placeholder replaces the bars; it returns the encoding result, so a bad text gives false
    // while a too-small rectangle gives true.
    if (!encoded || !layout.fits) {
        const double z = std::max(zoom, 1) * 0.01;
        if (p) {
            p->save();
            p->setPen(QPen(ink, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            if (rect.width() > 0 && rect.height() > 0)
                p->drawRect(QRect(left, top, rect.width() - 1, rect.height() - 1));
            p->restore();
        }
        const QByteArray placeholder("Barcode (Pending Data)");
        const int th = textExtent(dc, placeholder).height();
        textOut(dc, static_cast<int>(std::trunc(left + 10 * z)), top + rect.height() / 2 - th / 2,
                placeholder);
        return encoded;
    }

    if (p) {
        const double cell = layout.moduleWidth;
        const double n = static_cast<double>(modules.size());
        // The white ground covers only the bar area, so spaces show white whatever lies behind.
        p->fillRect(QRectF(layout.barsLeft, layout.barsTop, n * cell, layout.barHeight), Qt::white);
        if (drawBars) {
            // Runs of equal modules are one cell, so no seams show between them.
            for (qsizetype i = 0; i < modules.size();) {
                qsizetype j = i;
                while (j < modules.size() && modules[j] == modules[i])
                    ++j;
                const double x = layout.barsLeft + static_cast<double>(i) * cell;
                const double w = static_cast<double>(j - i) * cell;
                // Short bars hang from the bottom of the bar area, so all bars share one baseline.
                if (modules[i] == '2')
                    p->fillRect(QRectF(x, layout.barsTop, w, layout.barHeight), ink);
                else if (modules[i] == '1')
                    p->fillRect(QRectF(x, layout.barsTop + layout.barHeight - layout.shortHeight, w,
                                       layout.shortHeight),
                                ink);
                i = j;
            }
        }
    }
    // The text is drawn even when bars are off or no painter is set.
    if (showText)
        textOut(dc, static_cast<int>(std::trunc(layout.textX)), static_cast<int>(std::trunc(layout.textY)),
                text);
    return true;
}
