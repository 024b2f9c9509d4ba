/*
 * Draws one object onto a painter at a zoom percentage, and works out the text a text object shows
 * for a given element (a 1-based position). A text of several lines shows the element's line. A
 * single "{-...-}" marker becomes either a zero-padded counter, when "_" follows "{-", or a field
 * from the merge data reader's matching record. ObjectPainter calls ResolveObjectText, which calls
 * MergeFieldName for the field's name.
 */
#include "Objpaint.h"

#include "Codepage.h"
#include "Datareader.h"
#include "Textstyle.h"

#include <QPainter>
#include <cstdio>

namespace {

// Caps the padding so 100 digits, a sign and the NUL fit the 128-byte buffer.
constexpr int kMaxCounterWidth = 100;

int scaled(int32_t v, int zoom) { return static_cast<int>(static_cast<int64_t>(v) * zoom / 100); }

// A decimal 32-bit integer with an optional sign; 0 when it is not one.
int32_t counterStart(const QByteArray& digits)
{
    // Empty or non-decimal text fails toLongLong, and values outside int32 are refused; both give
    // 0.
    bool ok = false;
    const qlonglong v = digits.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return 0;
    return static_cast<int32_t>(v);
}

// A counter or field marker: "{-" ... "-}" on a single line.
bool isMarker(const QByteArray& text)
{
    return text.size() >= 4 && text.startsWith("{-") && text.endsWith("-}") && !text.contains('\n')
        && !text.contains('\r');
}

} // namespace

QString MergeFieldName(const ObjectRecord& r)
{
    if (r.Lines.size() != 1)
        return {};
    const QByteArray& text = r.Lines.first();
    // "{-City-}" names the field "City"; a marker whose name would start with "_" is a counter,
    // not a field.
    if (!isMarker(text) || text.at(2) == '_')
        return {};
    return codepage::fromAnsi(text.mid(2, text.size() - 4));
}

QByteArray ResolveObjectText(const ObjectRecord& r, int element, MergeDataReader* reader)
{
    if (r.Lines.size() >= 2) {
        // Element 1 is the first line; an element below 1 or past the last line shows nothing.
        const qsizetype index = static_cast<qsizetype>(element) - 1;
        return index >= 0 && index < r.Lines.size() ? r.Lines.at(index) : QByteArray();
    }
    const QByteArray text = r.Lines.isEmpty() ? QByteArray() : r.Lines.first();
    // A text of several lines is neither a counter nor a field.
    if (!isMarker(text))
        return text;
    if (text.at(2) == '_') {
        // Too short to hold a start, such as "{-_-}", so it is shown as typed.
        if (text.size() < 6)
            return text;
        const qsizetype n = text.size() - 6;
        // The n characters from offset 3 give both the start value and the width. For "{-_005_-}",
        // n is 3, the start is 5, and element 3 prints "007". Summing in 64 bits keeps start +
        // element − 1 from overflowing.
        const int64_t value = int64_t(counterStart(text.mid(3, n))) + element - 1;
        const int width = static_cast<int>(std::min<qsizetype>(n, kMaxCounterWidth));
        char buf[128];
        std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(value));
        return QByteArray(buf);
    }
    // Without an open reader a field shows its marker.
    if (!reader || !reader->IsOpen())
        return text;
    // Element numbers start at 1, and the reader's record numbers start at 0.
    reader->GoToRecord(element - 1);
    return codepage::encode1252(reader->FieldValue(MergeFieldName(r)));
}

void ObjectPainter(const Card*, QPainter& canvas, const gdi::Rect& rect, const ObjectRecord& r, int element,
                   int zoom, MergeDataReader* reader)
{
    const int x = rect.left;
    const int y = rect.top;
    const int W = rect.width();
    const int H = rect.height();
    // A negative line size gives a zero-width pen.
    const int penWidth = std::max(0, scaled(r.LineSize, zoom));

    switch (r.Kind) {
    case okLine: {
        const QPen pen = gdi::makePen(r.ForeColor, penWidth);
        switch (r.LineType) {
        // Every line is drawn 6 pixels in from the edges it runs along.
        case ltHorizontal: gdi::drawLine(canvas, {x + 6, y + 6}, {x + W - 6, y + 6}, pen); break;
        case ltVertical: gdi::drawLine(canvas, {x + 6, y + 6}, {x + 6, y + H - 6}, pen); break;
        case ltSlantUp: gdi::drawLine(canvas, {x + 6, y + H - 6}, {x + W - 6, y + 6}, pen); break;
        case ltSlantDown: gdi::drawLine(canvas, {x + 6, y + 6}, {x + W - 6, y + H - 6}, pen); break;
        default: break;
        }
        break;
    }
    case okBox:
    case okRoundBox:
    case okEllipse: {
        const auto shape = [&](const gdi::Rect& b, const QPen& pen, const QBrush& brush) {
            if (r.Kind == okBox)
                gdi::drawRectangle(canvas, b, pen, brush);
            else if (r.Kind == okRoundBox)
                gdi::drawRoundRect(canvas, b, 38, 38, pen, brush);
            else
                gdi::drawEllipse(canvas, b, pen, brush);
        };
        // The shadow copy is offset by a seventh of the size (70 wide gives dx 10) and filled with
        // ForeColor. It is drawn first so the BackColor shape covers all but its offset edge, and
        // both have black outlines.
        if (r.Style == 2) {
            const int dx = W / 7;
            const int dy = H / 7;
            const QPen pen = gdi::makePen(gdi::clBlack, penWidth);
            shape({x + dx + 3, y + dy + 3, x + W - 3, y + H - 3}, pen, QBrush(gdi::toQColor(r.ForeColor)));
            shape({x + 3, y + 3, x + W - dx - 3, y + H - dy - 3}, pen, QBrush(gdi::toQColor(r.BackColor)));
        } else {
            // Any style but "Filled" and "Shadow" draws the outline only.
            const QBrush brush = r.Style == 1 ? QBrush(gdi::toQColor(r.BackColor)) : QBrush(Qt::NoBrush);
            shape({x + 3, y + 3, x + W - 3, y + H - 3}, gdi::makePen(r.ForeColor, penWidth), brush);
        }
        break;
    }
    case okText: {
        // Styles 1 and 2 pass as the centre and right flags; any other style is left-aligned.
        const uint32_t justify = (r.Style == 1 || r.Style == 2) ? static_cast<uint32_t>(r.Style) : 0;
        gdi::DC dc;
        dc.painter = &canvas;
        dc.font = r.Font.value_or(gdi::defaultFont());
        if (zoom != 100) {
            // The zoom scales the font; a widened font keeps the width it
            // has at 100 %, in proportion to its height, as it prints.
            dc.fontStretch = gdi::fontStretch(dc.font);
            dc.font.Height = scaled(dc.font.Height, zoom);
            dc.font.Width = scaled(dc.font.Width, zoom);
        }
        gdi::Rect textRect = rect;
        // DT_NOCLIP lets the text draw past the object's rectangle.
        TextStyleRenderer(dc, r.Rotation, textRect, justify | gdi::DT_NOCLIP, ResolveObjectText(r, element, reader),
                          r.ForeColor, r.TextStyle, r.ShadowDX, r.ShadowDY, r.BackColor, 0, 1, 0, zoom);
        break;
    }
    default: break;
    }
}
