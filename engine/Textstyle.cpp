/*
 * Keeps a text object's style in one 32-bit value, with the kind in byte 0 and three parameters
 * above it, and moves it between that value, the property editor's combos and the drawing code.
 * FillTextStyleCombos selects the stored kind, ShowTextStyleParams rebuilds the parameter combos
 * for the selected kind, and ReadTextStyleCombos packs the choices back. TextStyleRenderer unpacks
 * the same value to choose plain, bar code or arc drawing, drawing a shadow pass first when an
 * offset is set; turned plain text is laid out here line by line.
 */
#include "Textstyle.h"

#include "Arctext.h"
#include "Barcode.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <cmath>
#include <optional>

using namespace gdi;

namespace {

// Item order is the style number: the index chosen in the style combo is stored as byte 0.
const char* const kStyleNames[] = {"Text (Wrap)", "Text (No Wrap)", "Bar Code", "Arc Text"};
const char* const kBarcodeTypes[] = {"PostNet", "UPC A", "Code 39"};
const char* const kArcStyles[] = {"Full Circle", "1/2 Cirlce", "1/4 Cirlce"};

// Degrees to radians, pi / 180 rounded to six significant figures.
constexpr double kDegToRad = 0.0174533;

void setControl(QLabel* label, QComboBox* combo, bool shown)
{
    if (label)
        label->setVisible(shown);
    if (combo)
        combo->setVisible(shown);
}

void setLabel(QLabel* label, const char* text)
{
    if (label)
        label->setText(QString::fromLatin1(text));
}

// Parameter 3 is never used: one item "0", selected, hidden.
void setUpParam3(QComboBox* combo, QLabel* label)
{
    setLabel(label, "");
    if (combo) {
        combo->addItem(QStringLiteral("0"));
        combo->setCurrentIndex(0);
    }
    setControl(label, combo, false);
}

} // namespace

uint32_t PackTextStyle(const TextStyleParts& parts)
{
    // param2 and param3 go through uint8_t first, so a negative value fills only its own byte
    // instead of sign-extending into the bytes above; -12 becomes 0xF4 in bits 16 to 23.
    return static_cast<uint32_t>(parts.style) | (static_cast<uint32_t>(parts.param1) << 8)
        | (static_cast<uint32_t>(static_cast<uint8_t>(parts.param2)) << 16)
        | (static_cast<uint32_t>(static_cast<uint8_t>(parts.param3)) << 24);
}

TextStyleParts UnpackTextStyle(uint32_t textStyle)
{
    TextStyleParts p;
    p.style = static_cast<uint8_t>(textStyle & 0xFF);
    p.param1 = static_cast<uint8_t>((textStyle >> 8) & 0xFF);
    // Reading back through uint8_t and then int8_t restores the sign: 0xF4 gives -12 again.
    p.param2 = static_cast<int8_t>(static_cast<uint8_t>((textStyle >> 16) & 0xFF));
    p.param3 = static_cast<int8_t>(static_cast<uint8_t>((textStyle >> 24) & 0xFF));
    return p;
}

void FillTextStyleCombos(QComboBox* styleCombo, QComboBox* param1Combo, QLabel* param1Label,
                         QComboBox* param2Combo, QLabel* param2Label, QComboBox* param3Combo,
                         QLabel* param3Label, uint32_t textStyle)
{
    const TextStyleParts parts = UnpackTextStyle(textStyle);
    // The blocker silences the style combo's signals while it is cleared and refilled;
    // ShowTextStyleParams below is called directly instead.
    const QSignalBlocker block(styleCombo);
    styleCombo->clear();
    for (const char* name : kStyleNames)
        styleCombo->addItem(QString::fromLatin1(name));
    // A style byte of 4 or more selects nothing, and ShowTextStyleParams then leaves every
    // parameter combo empty.
    styleCombo->setCurrentIndex(parts.style < 4 ? parts.style : -1);
    ShowTextStyleParams(styleCombo, param1Combo, param1Label, param2Combo, param2Label, param3Combo,
                        param3Label, parts.param1, parts.param2);
}

void ShowTextStyleParams(QComboBox* styleCombo, QComboBox* param1Combo, QLabel* param1Label,
                         QComboBox* param2Combo, QLabel* param2Label, QComboBox* param3Combo,
                         QLabel* param3Label, int param1, int param2)
{
    const int style = styleCombo->currentIndex();
    // Filling the combos is not a choice of the user: no change signals.
    const QSignalBlocker block1(param1Combo), block2(param2Combo), block3(param3Combo);
    param1Combo->clear();
    param2Combo->clear();
    param3Combo->clear();
    // An index outside a combo's items selects nothing.
    auto selectIndex = [](QComboBox* combo, int index) {
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    };

    switch (style) {
    case tsTextWrap:
    case tsTextNoWrap:
        setLabel(param1Label, "");
        param1Combo->addItem(QStringLiteral("<<None>>"));
        selectIndex(param1Combo, param1);
        setLabel(param2Label, "");
        param2Combo->addItem(QStringLiteral("0"), 0);
        param2Combo->setCurrentIndex(0);
        setControl(param1Label, param1Combo, false);
        setControl(param2Label, param2Combo, false);
        setUpParam3(param3Combo, param3Label);
        break;
    case tsBarCode:
        // An unchosen param2 of -1 becomes 0, so "No" is selected.
        if (param2 == -1)
            param2 = 0;
        setLabel(param1Label, "Type:");
        for (const char* name : kBarcodeTypes)
            param1Combo->addItem(QString::fromLatin1(name));
        selectIndex(param1Combo, param1);
        setLabel(param2Label, "Show Text:");
        param2Combo->addItem(QStringLiteral("No"), 0);
        param2Combo->addItem(QStringLiteral("Yes"), 1);
        selectIndex(param2Combo, param2);
        setControl(param1Label, param1Combo, true);
        setControl(param2Label, param2Combo, true);
        setUpParam3(param3Combo, param3Label);
        break;
    case tsArcText: {
        // An unchosen start angle becomes -12 steps, which the list shows as -180.
        if (param2 == -1)
            param2 = -12;
        setLabel(param1Label, "Sub-Style:");
        for (const char* name : kArcStyles)
            param1Combo->addItem(QString::fromLatin1(name));
        selectIndex(param1Combo, param1);
        setLabel(param2Label, "Start Degrees");
        // param2 counts steps of 15 degrees, and each item's data is its degrees / 15, so -180,
        // -90, 0, 90 and 180 store -12, -6, 0, 6 and 12. A param2 of 6 matches "90" and selects
        // index 3; a value between the items, such as 1, selects none.
        const QString wanted = QString::number(param2 * 15);
        int selected = -1;
        for (int degrees = -180; degrees <= 180; degrees += 90) {
            if (QString::number(degrees) == wanted)
                selected = param2Combo->count();
            param2Combo->addItem(QString::number(degrees), degrees / 15);
        }
        param2Combo->setCurrentIndex(selected);
        setControl(param1Label, param1Combo, true);
        setControl(param2Label, param2Combo, true);
        setUpParam3(param3Combo, param3Label);
        break;
    }
    default:
        // No style chosen: the combos stay empty and nothing is shown or hidden.
        break;
    }
}

uint32_t ReadTextStyleCombos(QComboBox* styleCombo, QComboBox* param1Combo, QComboBox* param2Combo,
                             QComboBox* param3Combo, uint32_t current)
{
    const TextStyleParts now = UnpackTextStyle(current);
    TextStyleParts p = now;
    if (styleCombo->currentIndex() >= 0)
        p.style = static_cast<uint8_t>(styleCombo->currentIndex());
    if (param1Combo->currentIndex() >= 0)
        p.param1 = static_cast<uint8_t>(param1Combo->currentIndex());
    if (param2Combo->currentIndex() >= 0)
        p.param2 = static_cast<int8_t>(static_cast<uint8_t>(param2Combo->currentData().toInt() & 0xFF));
    bool ok = false;
    // At most nine characters are read, so any digit string fits an int; text that is not a number
    // gives 0.
    const int v3 = param3Combo->currentText().left(9).toInt(&ok);
    p.param3 = static_cast<int8_t>(static_cast<uint8_t>((ok ? v3 : 0) & 0xFF));
    return PackTextStyle(p);
}

Rect ShadowRect(const Rect& rect, int dx, int dy, int zoom)
{
    auto move = [zoom](int edge, int d) {
        // With left 10, dx 4 and zoom 150: 10 + 4 * 150 * 0.01 = 16. Truncation goes toward zero,
        // so edge -3 with d 1 at zoom 50 gives -2.
        return static_cast<int>(std::trunc(edge + d * zoom * 0.01));
    };
    return Rect{move(rect.left, dx), move(rect.top, dy), move(rect.right, dx), move(rect.bottom, dy)};
}

bool TextStyleRenderer(DC& dc, int rotation, Rect& rect, uint32_t format, const QByteArray& text,
                       COLORREF textColour, uint32_t textStyle, int shadowDx, int shadowDy,
                       COLORREF shadowColour, int /*reserved1*/, int /*reserved2*/,
                       int /*reserved3*/, int zoom)
{
    const TextStyleParts parts = UnpackTextStyle(textStyle);
    // Only these flags are passed on to the drawing; every other bit from the caller is dropped.
    format &= DT_CENTER | DT_RIGHT | DT_WORDBREAK | DT_NOCLIP | DT_CALCRECT;
    const bool measuring = (format & DT_CALCRECT) != 0;
    if (parts.style > tsArcText)
        return false;

    std::optional<ClipToRect> clip;
    if (!(format & DT_NOCLIP))
        clip.emplace(dc.painter, rect);

    const LogFont savedFont = dc.font;
    const COLORREF savedColour = dc.textColor;
    LogFont font = dc.font;
    // Only plain text turns the font; bar codes and arc text get no escapement whatever the
    // rotation.
    const int turn = (parts.style == tsTextWrap || parts.style == tsTextNoWrap) ? rotation : 0;
    font.Escapement = turn;
    font.Orientation = turn;
    dc.font = font;
    dc.bkMode = TRANSPARENT;

    const bool shadow = shadowDx != 0 || shadowDy != 0;
    const Rect shadowRect = ShadowRect(rect, shadowDx, shadowDy, zoom);
    bool result = false;

    switch (parts.style) {
    case tsTextWrap:
    case tsTextNoWrap: {
        if (parts.style == tsTextWrap)
            format |= DT_WORDBREAK;
        // The shadow is drawn first so the text in textColour lands on top of it. It draws into a
        // copy, so under DT_CALCRECT only the main pass writes its measurement into rect.
        if (shadow) {
            Rect r = shadowRect;
            dc.textColor = shadowColour;
            DrawPlainText(dc, rotation, r, text, format);
        }
        dc.textColor = textColour;
        DrawPlainText(dc, rotation, rect, text, format);
        result = true;
        break;
    }
    case tsBarCode: {
        const bool showText = parts.param2 != 0;
        // Measuring a bar code gives a fixed 300 by 50 size from the top-left corner and reports
        // false.
        if (measuring) {
            rect.right = rect.left + 300;
            rect.bottom = rect.top + 50;
            result = false;
            break;
        }
        if (showText && shadow) {
            dc.textColor = shadowColour;
            BarcodePainter(dc, shadowRect.left, shadowRect.top, shadowRect.right, shadowRect.bottom,
                           text, parts.param1, format, false, true, zoom);
        }
        dc.textColor = textColour;
        result = BarcodePainter(dc, rect.left, rect.top, rect.right, rect.bottom, text, parts.param1,
                                format, true, showText, zoom);
        break;
    }
    case tsArcText:
        // Arc text is not measured: rect stays as it was, yet the result is true.
        if (!measuring) {
            if (shadow) {
                dc.textColor = shadowColour;
                DrawArcText(dc, shadowRect.left, shadowRect.top, shadowRect.right, shadowRect.bottom,
                            text, format, parts.param1, parts.param2, parts.param3);
            }
            dc.textColor = textColour;
            DrawArcText(dc, rect.left, rect.top, rect.right, rect.bottom, text, format, parts.param1,
                        parts.param2, parts.param3);
        }
        result = true;
        break;
    default:
        break;
    }

    dc.textColor = savedColour;
    dc.font = savedFont;
    return result;
}

int PlainTextAngle(int rotation)
{
    // Tenths of a degree become whole degrees, truncated: 4500 gives 90 and 3650 gives 5. A
    // negative rotation stays negative, so -900 gives -90.
    int angle = rotation / 10;
    if (angle >= 360)
        angle %= 360;
    return angle;
}

std::vector<QByteArray> RotatedTextLines(const QByteArray& input, int maxWidth, bool wordBreak,
                                         const std::function<int(const QByteArray&)>& width)
{
    const qsizetype nul = input.indexOf('\0');
    const QByteArray text = nul >= 0 ? input.left(nul) : input;
    const qsizetype n = text.size();
    auto endsLine = [&](qsizetype i) { return text[i] == '\r' || text[i] == '\n'; };

    std::vector<QByteArray> lines;
    qsizetype pos = 0;
    while (pos < n) {
        QByteArray line;
        bool closed = false;
        // Each pass takes one piece: with wordBreak the run up to the next space, otherwise the
        // rest of the line.
        while (pos < n && !endsLine(pos) && !closed) {
            const qsizetype pieceStart = pos;
            const qsizetype kept = line.size();
            while (pos < n && !endsLine(pos) && !(wordBreak && text[pos] == ' '))
                line += text[pos++];
            // The line is measured whole with the new piece on it. Tracing "ab cd" at one unit per
            // byte with maxWidth 3: "ab " fits, then "ab cd" measures 5, so pos goes back to c and
            // the lines are "ab " and "cd".
            if (width(line) > maxWidth) {
                // A first piece too long for its line is kept whole. Without wordBreak the piece
                // already ran to the line end, so the line simply closes.
                if (wordBreak && kept > 0) {
                    pos = pieceStart; // the piece moves to the next line
                    line.truncate(kept);
                }
                closed = true;
            }
            if (pos < n && text[pos] == ' ') {
                line += ' ';
                ++pos;
            }
        }
        // An empty line between two line ends is kept, so "a\n\nb" gives three lines.
        lines.push_back(line);
        if (pos < n && text[pos] == '\r') {
            ++pos;
            if (pos < n && text[pos] == '\n')
                ++pos;
        } else if (pos < n && text[pos] == '\n') {
            ++pos;
        }
    }
    return lines;
}

QPoint RotatedTextOrigin(int angle, const Rect& rect, int lines, int h)
{
    const double a = angle * kDegToRad;
    const double extent = static_cast<double>(lines) * h;
    auto t = [](double v) { return static_cast<int>(std::trunc(v)); };
    // Each quadrant anchors on a different corner and steps back by the whole block of lines,
    // lines * h. At 90 degrees, with right 200 and three lines of height 10, the first line starts
    // at x 170 on the bottom edge.
    if (angle < 90)
        return QPoint(rect.left, t(rect.bottom - std::cos(a) * extent));
    if (angle < 180)
        return QPoint(t(rect.right - std::sin(a) * extent), rect.bottom);
    if (angle < 270)
        return QPoint(rect.right, t(rect.top - std::cos(a) * extent));
    return QPoint(t(rect.left - std::sin(a) * extent), rect.top);
}

QPoint NextRotatedLine(int angle, QPoint p, int h)
{
    switch (angle) {
    // The right angles move by exactly h, free of the rounding of the approximate degree constant.
    // At 90 degrees the lines after x 170 start at 180 and 190.
    case 90: return QPoint(p.x() + h, p.y());
    case 180: return QPoint(p.x(), p.y() - h);
    case 270: return QPoint(p.x() - h, p.y());
    default: {
        const double a = angle * kDegToRad;
        return QPoint(static_cast<int>(std::trunc(p.x() + std::sin(a) * h)),
                      static_cast<int>(std::trunc(p.y() + std::cos(a) * h)));
    }
    }
}

void DrawPlainText(DC& dc, int rotation, Rect& rect, const QByteArray& text, uint32_t format)
{
    const int angle = PlainTextAngle(rotation);
    format |= DT_NOPREFIX;
    // Measuring ignores the angle, so a turned object is measured as if it were unturned.
    if (angle == 0 || (format & DT_CALCRECT)) {
        drawText(dc, text, rect, format);
        return;
    }

    // At 180 degrees lines are fitted to the width; at every other angle, slanted ones included,
    // they are fitted to the height.
    const int maxWidth = angle == 180 ? rect.width() : rect.height();
    auto width = [&dc](const QByteArray& s) { return textExtent(dc, s).width(); };
    const std::vector<QByteArray> lines =
        RotatedTextLines(text, maxWidth, (format & DT_WORDBREAK) != 0, width);
    if (lines.empty())
        return;
    // One line's height is taken from the extent of a single bracket in the current font.
    const int h = textExtent(dc, QByteArrayLiteral("]")).height();

    std::optional<ClipToRect> clip;
    if (!(format & DT_NOCLIP))
        clip.emplace(dc.painter, rect);
    QPoint p = RotatedTextOrigin(angle, rect, static_cast<int>(lines.size()), h);
    for (const QByteArray& line : lines) {
        textOut(dc, p.x(), p.y(), line);
        p = NextRotatedLine(angle, p, h);
    }
}
