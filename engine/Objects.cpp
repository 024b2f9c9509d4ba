/*
 * Moves drawing objects between the in-memory ObjectRecord owned by each ObjectControl and the
 * serialised form, a 171-byte header followed by the object's data, and provides the controls that
 * show them. Bounds are stored at 100 % zoom: showAtZoom derives the control's geometry from them,
 * and takeControlBounds brings the user's moves and resizes back. WriteDiskObject calls
 * takeControlBounds first, so a write reflects what is on screen. ReadDiskObject checks the
 * record's extent with DiskObjectSpan before it reads any field. setRecord and takeRecord keep the
 * record's Control pointer in step with the control that owns it.
 */
#include "Objects.h"

#include "Bytes.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <limits>

namespace {

// Source of ObjectRecord ids, shared by every record. It is atomic so records built on any thread
// still get distinct values, and it starts at 1, so no record gets 0.
std::atomic<uint64_t> g_nextObjectId{1};

// Bounds scale between 100 % zoom and the current zoom, truncated toward zero.
int32_t toZoom(int32_t v, int zoom) { return static_cast<int32_t>(static_cast<int64_t>(v) * zoom / 100); }
// The stored length that shows as v at this zoom; the plain quotient can
// show one pixel off (56 at 110 % gives 50, shown as 55, where 51 shows as
// 56). Above 100 % some pixels are shown by no stored length: the quotient.
int32_t fromZoom(int32_t v, int zoom)
{
    // zoom must be at least 1 here, because it is the divisor. At 50 %, the stored lengths 14 and
    // 15 both show as 7, and fromZoom(7) gives 14.
    const int64_t q = static_cast<int64_t>(v) * 100 / zoom;
    // The quotient is tried first, so it is the one kept when several stored lengths show as v.
    // The range test keeps the cast below from wrapping near the int32 limits.
    for (const int64_t s : {q, q + 1, q - 1})
        if (s >= INT32_MIN && s <= INT32_MAX && toZoom(static_cast<int32_t>(s), zoom) == v)
            return static_cast<int32_t>(s);
    return static_cast<int32_t>(q);
}

// A text line as stored: its bytes up to (not including) any NUL.
QByteArray storedLine(const QByteArray& line)
{
    // Lines are NUL-separated when serialised, so any bytes after an embedded NUL are dropped
    // rather than being read back as a separate line.
    const qsizetype nul = line.indexOf('\0');
    return nul < 0 ? line : line.left(nul);
}

// Size of the data that follows the header. For a text it is each line plus its NUL, plus one
// closing NUL: the lines "ab" and "c" give 1 + 3 + 2 = 6. Lines, boxes, rounded boxes and ellipses
// have no data.
qsizetype dataLength(const ObjectRecord& r)
{
    if (r.Kind == okText) {
        qsizetype n = 1;
        for (const QByteArray& line : r.Lines)
            n += storedLine(line).size() + 1;
        return n;
    }
    // Unknown holds the header and the data as read, so the data is its size minus the header.
    if (!IsObjectKind(r.Kind))
        return r.Unknown.isEmpty() ? 0 : r.Unknown.size() - kDiskObjectHeaderSize;
    // Metafiles are stored in the enhanced form.
    if (r.Kind == okPicture && !r.Picture.isEmpty())
        return r.Picture.enhanced().bytes().size();
    return 0;
}

} // namespace

// Any kind outside this set is kept byte for byte in ObjectRecord::Unknown.
bool IsObjectKind(char kind)
{
    switch (kind) {
    case okPicture:
    case okText:
    case okLine:
    case okBox:
    case okRoundBox:
    case okEllipse: return true;
    default: return false;
    }
}

int32_t ClampObjectBound(int32_t v) { return std::clamp(v, -kMaxObjectBound, kMaxObjectBound); }

// The id is set only here. ReadDiskObject refills a record without touching it, so reading keeps
// an object's identity.
ObjectRecord::ObjectRecord(ObjectControl* control, char kind)
    : Control(control), Kind(kind), m_id(g_nextObjectId++)
{
    if (kind == okText) {
        Font = gdi::defaultFont();
        Lines = {QByteArray("Text")};
    }
}

void ObjectRecord::showAtZoom(int zoom)
{
    // A zoom below 1 leaves the control where it is.
    if (!Control || zoom < 1)
        return;
    Control->setGeometry(toZoom(Left, zoom), toZoom(Top, zoom), toZoom(Width, zoom), toZoom(Height, zoom));
}

// Only edges that differ from what showAtZoom would give are recomputed. At 50 %, a stored width
// of 15 shows as 7; rewriting it from the control would give 14, so an unchanged width keeps its
// 15.
void ObjectRecord::takeControlBounds(int zoom)
{
    if (!Control || zoom < 1)
        return;
    const QRect g = Control->geometry();
    // What showAtZoom gives: a widget's size stays within its size limits
    // (a stored negative width shows as 0 wide).
    auto take = [zoom](int32_t& stored, int shown, int min, int max) {
        // The upper limit is raised to at least the minimum because std::clamp requires its limits
        // to be in order.
        if (std::clamp(toZoom(stored, zoom), min, std::max(min, max)) != shown)
            stored = fromZoom(shown, zoom);
    };
    // Positions have no widget limits, so any value passes unclamped.
    constexpr int kAny = std::numeric_limits<int>::max();
    take(Left, g.x(), -kAny, kAny);
    take(Top, g.y(), -kAny, kAny);
    take(Width, g.width(), Control->minimumWidth(), Control->maximumWidth());
    take(Height, g.height(), Control->minimumHeight(), Control->maximumHeight());
}

qsizetype GetDiskObjectSize(const ObjectRecord& record) { return kDiskObjectHeaderSize + dataLength(record); }

// The header keeps the bounds in the order left, top, height, width. The byte count written is the
// same as GetDiskObjectSize gives.
qsizetype WriteDiskObject(ObjectRecord& r, char* dest, int zoom)
{
    if (zoom < 1)
        return 0;
    r.takeControlBounds(zoom);
    const qsizetype length = dataLength(r);
    // Zeroing first leaves every header byte that no field sets at 0.
    std::memset(dest, 0, kDiskObjectHeaderSize);
    // The whole kept record is copied, data included; dest holds exactly that many bytes by
    // GetDiskObjectSize. The common fields written below then overwrite its start.
    if (!IsObjectKind(r.Kind) && !r.Unknown.isEmpty())
        std::memcpy(dest, r.Unknown.constData(), static_cast<size_t>(r.Unknown.size()));
    le::put8(dest + 0, static_cast<uint8_t>(r.Kind));
    le::putI32(dest + 1, r.Left);
    le::putI32(dest + 5, r.Top);
    le::putI32(dest + 9, r.Height);
    le::putI32(dest + 13, r.Width);
    le::putI32(dest + 17, r.Flags);
    le::putI32(dest + 21, r.Style);
    le::put32(dest + 25, r.ForeColor);
    le::put32(dest + 29, r.BackColor);
    // Only the low byte of each of these is stored, so values beyond one byte do not come back as
    // written.
    le::put8(dest + 33, static_cast<uint8_t>(r.LineSize & 0xFF));
    le::put8(dest + 34, static_cast<uint8_t>(r.PenStyle & 0xFF));
    le::put8(dest + 35, static_cast<uint8_t>(r.LineType & 0xFF));
    char* data = dest + kDiskObjectHeaderSize;
    if (r.Kind == okText) {
        // The rotation is written as both escapement and orientation; reading takes it back from
        // the escapement.
        gdi::LogFont font = r.Font.value_or(gdi::defaultFont());
        font.Escapement = r.Rotation;
        font.Orientation = r.Rotation;
        font.encode(dest + 36);
        le::put32(dest + 96, r.TextStyle);
        le::put8(dest + 100, static_cast<uint8_t>(r.ShadowDX));
        le::put8(dest + 101, static_cast<uint8_t>(r.ShadowDY));
        le::put8(dest + 170, 'T');
        // Writes each line ended by a NUL, then one closing NUL, which is exactly dataLength
        // bytes.
        char* p = data;
        for (const QByteArray& line : r.Lines) {
            const QByteArray s = storedLine(line);
            std::memcpy(p, s.constData(), static_cast<size_t>(s.size()));
            p += s.size();
            *p++ = '\0';
        }
        *p = '\0';
    } else if (!IsObjectKind(r.Kind)) {
        // Everything past the common fields stays as it was read, and so do
        // bounds beyond the clamp that the object still has: the clamp is
        // for drawing and editing, not for what the program cannot draw.
        if (!r.Unknown.isEmpty()) {
            // These are the offsets of left, top, height and width. Where the written bound equals
            // the clamp of the value read, the object was not moved there, so the original is
            // restored: 20000 is read as 17000, written as 17000, and then put back as 20000.
            for (const int at : {1, 5, 9, 13}) {
                const int32_t read = le::i32(r.Unknown.constData() + at);
                if (le::i32(dest + at) == ClampObjectBound(read))
                    le::putI32(dest + at, read);
            }
        }
        // The copied record already carries its own data length at offset 166.
        return kDiskObjectHeaderSize + length;
    } else if (r.Kind == okPicture && !r.Picture.isEmpty()) {
        // Metafiles are written in their enhanced form, with the data kind taken from it.
        const Graphic stored = r.Picture.enhanced();
        le::put8(dest + 170, static_cast<uint8_t>(stored.dataKind()));
        std::memcpy(data, stored.bytes().constData(), static_cast<size_t>(length));
    }
    // For lines and shapes the length is 0.
    le::putI32(dest + kDiskObjectDataLengthOffset, static_cast<int32_t>(length));
    return kDiskObjectHeaderSize + length;
}

QByteArray WriteDiskObject(ObjectRecord& record, int zoom)
{
    // Sized for the full record, then cut to the bytes written, which gives an empty array when
    // the zoom is below 1.
    QByteArray out(GetDiskObjectSize(record), '\0');
    const qsizetype n = WriteDiskObject(record, out.data(), zoom);
    out.truncate(n);
    return out;
}

qsizetype DiskObjectSpan(const char* src, qsizetype size)
{
    if (!src || size < kDiskObjectHeaderSize)
        return 0;
    // With size 200 and length 40, 40 > 200 − 171 = 29, so 0 is returned. A negative length is
    // rejected in the same way.
    const int32_t length = le::i32(src + kDiskObjectDataLengthOffset);
    if (length < 0 || length > size - kDiskObjectHeaderSize)
        return 0;
    return kDiskObjectHeaderSize + length;
}

bool ReadDiskObject(ObjectRecord& r, ObjectControl* control, const char* src, qsizetype size, int zoom,
                    bool keepInside)
{
    // Everything is checked before the first assignment, so a failed read leaves the record
    // untouched.
    if (zoom < 1 || DiskObjectSpan(src, size) == 0)
        return false;
    const int32_t length = le::i32(src + kDiskObjectDataLengthOffset);
    const char* data = src + kDiskObjectHeaderSize;

    // The bounds are read first so the control can be placed before the remaining fields are
    // taken.
    r.Control = control;
    r.Left = ClampObjectBound(le::i32(src + 1));
    r.Top = ClampObjectBound(le::i32(src + 5));
    r.Height = ClampObjectBound(le::i32(src + 9));
    r.Width = ClampObjectBound(le::i32(src + 13));
    if (control) {
        r.showAtZoom(zoom);
        if (keepInside && control->parentWidget()) {
            const QSize parent = control->parentWidget()->size();
            // A control more than 5 pixels short of the right edge or beyond it is moved so its
            // right side lies 25 pixels inside: with parent width 800, x 900 and width 100, it
            // moves to x 675.
            if (control->x() > parent.width() - 5)
                control->move(parent.width() - control->width() - 25, control->y());
            if (control->y() > parent.height() - 5)
                control->move(control->x(), parent.height() - control->height() - 25);
            // The moved position goes back into the stored bounds at this zoom.
            r.takeControlBounds(zoom);
        }
    }

    // The text fields are read whatever the kind; they are ignored elsewhere for kinds that do not
    // use them.
    r.Kind = static_cast<char>(le::u8(src + 0));
    r.Flags = le::i32(src + 17);
    r.Style = le::i32(src + 21);
    r.ForeColor = le::u32(src + 25);
    r.BackColor = le::u32(src + 29);
    r.LineSize = le::i8(src + 33);
    r.PenStyle = le::i8(src + 34);
    r.LineType = le::i8(src + 35);
    r.TextStyle = le::u32(src + 96);
    r.ShadowDX = le::i8(src + 100);
    r.ShadowDY = le::i8(src + 101);
    // The kind-specific members are cleared so nothing from the record's earlier content survives.
    r.Font.reset();
    r.Lines.clear();
    r.Picture = Graphic();
    r.Unknown.clear();
    r.Rotation = 0;

    if (r.Kind == okPicture) {
        const QByteArray bytes(data, length);
        // Data kind 'B' is a bitmap file and 'M' a metafile; any other kind leaves the picture
        // empty.
        switch (le::u8(src + kDiskObjectDataKindOffset)) {
        case 'B': r.Picture = Graphic::fromBitmapFile(bytes); break;
        case 'M': r.Picture = Graphic::fromMetafile(bytes); break;
        default: break;
        }
    } else if (r.Kind == okText) {
        const gdi::LogFont font = gdi::LogFont::decode(src + 36);
        r.Rotation = font.Escapement;
        r.Font = font;
        // NUL-ended lines while fewer than length - 1 bytes are consumed; a
        // last line without its NUL ends at the data's end.
        qsizetype pos = 0;
        // The data "ab\0c\0\0" with length 6 gives "ab" and "c", then stops at pos 5. "ab\0\0\0"
        // with length 5 gives "ab" and an empty line. A length of 0 or 1 gives no lines.
        while (pos < length - 1) {
            qsizetype end = pos;
            while (end < length && data[end] != '\0')
                ++end;
            r.Lines.append(QByteArray(data + pos, end - pos));
            pos = end + 1;
        }
    } else if (!IsObjectKind(r.Kind)) {
        // Unknown kinds keep their header and data so WriteDiskObject can write them back.
        r.Unknown = QByteArray(src, kDiskObjectHeaderSize + length);
    }
    return true;
}

QList<ObjectControl*> ObjectControls(const QWidget* panel)
{
    QList<ObjectControl*> out;
    if (!panel)
        return out;
    // Only direct children are searched, and a control without a record is skipped.
    for (QObject* child : panel->children()) {
        auto* c = qobject_cast<ObjectControl*>(child);
        if (c && c->record())
            out.append(c);
    }
    return out;
}

ObjectControl* FindObjectControl(const QWidget* panel, uint64_t id)
{
    // A linear search through the panel's object controls.
    for (ObjectControl* c : ObjectControls(panel))
        if (c->record()->id() == id)
            return c;
    return nullptr;
}

ObjectControl::ObjectControl(QWidget* parent) : QWidget(parent) {}

ObjectControl::~ObjectControl() = default;

void ObjectControl::setRecord(std::unique_ptr<ObjectRecord> record)
{
    // Any previous record is destroyed; the new one is pointed back at this control.
    m_record = std::move(record);
    if (m_record)
        m_record->Control = this;
}

std::unique_ptr<ObjectRecord> ObjectControl::takeRecord()
{
    // Unlinks the record before handing it over, so it no longer refers to this control.
    if (m_record)
        m_record->Control = nullptr;
    return std::move(m_record);
}

void ObjectControl::mousePressEvent(QMouseEvent* e)
{
    // An assigned handler replaces Qt's default handling rather than adding to it.
    if (OnMouseDown)
        OnMouseDown(this, e);
    else
        QWidget::mousePressEvent(e);
}

void ObjectControl::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(this, e);
    else
        QWidget::mouseMoveEvent(e);
}

void ObjectControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnMouseUp)
        OnMouseUp(this, e);
    else
        QWidget::mouseReleaseEvent(e);
}

void ObjectControl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (OnDblClick)
        OnDblClick(this, e);
    else
        QWidget::mouseDoubleClickEvent(e);
}

void ObjectControl::contextMenuEvent(QContextMenuEvent* e)
{
    // Opens the menu at the click's screen position without waiting for it to close.
    if (PopupMenu)
        PopupMenu->popup(e->globalPos());
    else
        QWidget::contextMenuEvent(e);
}

TPaintBox::TPaintBox(QWidget* parent) : ObjectControl(parent) {}

void TPaintBox::paintEvent(QPaintEvent*)
{
    // Without a handler nothing is painted, so the widget shows its background.
    if (!OnPaint)
        return;
    QPainter p(this);
    OnPaint(this, p);
}

TImage::TImage(QWidget* parent) : ObjectControl(parent) {}

const Graphic& TImage::picture() const { return record() ? record()->Picture : m_picture; }

void TImage::setPicture(const Graphic& g)
{
    if (record())
        record()->Picture = g;
    else
        m_picture = g;
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    const Graphic& g = picture();
    if (g.isEmpty())
        return;
    QPainter p(this);
    // Stretch fills the whole control. Otherwise the picture is drawn at its own size from the
    // top-left corner, or at the control's size when the picture has no valid size.
    if (Stretch) {
        g.draw(p, QRectF(rect()));
    } else {
        const QSize s = g.size();
        g.draw(p, QRectF(QPointF(0, 0), s.isValid() ? QSizeF(s) : QSizeF(size())));
    }
}
