#pragma once
// Text styles: the packed 32-bit TextStyle of a text object, the property
// editor's style combos, and the one routine that draws every text object
// (plain, wrapped, bar code or arc text) on screen, in the preview and on
// the printer.
#include "Gdi.h"

#include <QByteArray>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;

// Byte 0 of a TextStyle.
enum TextStyleKind : uint8_t {
    tsTextWrap = 0,
    tsTextNoWrap = 1,
    tsBarCode = 2,
    tsArcText = 3,
};

// A TextStyle taken apart: style and param1 unsigned, param2 and param3
// signed; param2 = -1 means "not chosen yet".
struct TextStyleParts {
    uint8_t style = tsTextNoWrap;
    uint8_t param1 = 0;
    int8_t param2 = 0;
    int8_t param3 = 0;
    bool operator==(const TextStyleParts&) const = default;
};

uint32_t PackTextStyle(const TextStyleParts& parts);
TextStyleParts UnpackTextStyle(uint32_t textStyle);

// Fills the style combo with the four style names, selects byte 0 of
// textStyle and shows the parameters of that style.
void FillTextStyleCombos(QComboBox* styleCombo, QComboBox* param1Combo, QLabel* param1Label,
                         QComboBox* param2Combo, QLabel* param2Label, QComboBox* param3Combo,
                         QLabel* param3Label, uint32_t textStyle);

// Rebuilds the parameter combos and labels for the style selected in
// styleCombo, selecting param1 by index and param2 by value.
void ShowTextStyleParams(QComboBox* styleCombo, QComboBox* param1Combo, QLabel* param1Label,
                         QComboBox* param2Combo, QLabel* param2Label, QComboBox* param3Combo,
                         QLabel* param3Label, int param1, int param2);

// Packs the combos' choices into a TextStyle. A combo without a selection
// keeps the corresponding byte of `current` (the object's present value).
uint32_t ReadTextStyleCombos(QComboBox* styleCombo, QComboBox* param1Combo, QComboBox* param2Combo,
                             QComboBox* param3Combo, uint32_t current);

// The rectangle a shadow is drawn on: each edge moved by the offset at the
// zoom, trunc(edge + d * zoom / 100).
gdi::Rect ShadowRect(const gdi::Rect& rect, int dx, int dy, int zoom);

// Draws a text object's text in its style. rotation is in tenths of a
// degree; format honours DT_CENTER, DT_RIGHT, DT_WORDBREAK, DT_NOCLIP and
// DT_CALCRECT (which measures into rect instead of drawing). Returns true
// when something was drawn or measured (a bar code only when its text could
// be encoded). The DC's font, text colour and clip are as before on return;
// its background mode is left TRANSPARENT.
bool TextStyleRenderer(gdi::DC& dc, int rotation, gdi::Rect& rect, uint32_t format,
                       const QByteArray& text, gdi::COLORREF textColour, uint32_t textStyle,
                       int shadowDx, int shadowDy, gdi::COLORREF shadowColour, int reserved1,
                       int reserved2, int reserved3, int zoom);

// Draws text lines in the DC's font. Unturned text (or measuring) goes
// through drawText with the format; turned text is laid out line by line
// (see RotatedTextLines), each line starting where the previous one ended,
// without alignment.
void DrawPlainText(gdi::DC& dc, int rotation, gdi::Rect& rect, const QByteArray& text,
                   uint32_t format);

// The line layout of turned text. A line takes pieces (words with
// DT_WORDBREAK, else the whole rest of the line) while the line, measured
// whole, stays within maxWidth; a piece that passes it moves to the next
// line unless it is the first of its line, so a single over-long word stays
// whole. A space after a piece is kept on its line. CR LF, CR and LF end a
// line; a final line end opens no further line; a NUL byte ends the text.
std::vector<QByteArray> RotatedTextLines(const QByteArray& text, int maxWidth, bool wordBreak,
                                         const std::function<int(const QByteArray&)>& width);

// The whole degrees DrawPlainText turns text by: rotation / 10, truncated,
// with 360 and more taken modulo 360.
int PlainTextAngle(int rotation);
// Top-left of the first of `lines` lines of height h, turned by angle.
QPoint RotatedTextOrigin(int angle, const gdi::Rect& rect, int lines, int h);
// Top-left of the line after one that starts at p.
QPoint NextRotatedLine(int angle, QPoint p, int h);
