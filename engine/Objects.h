#pragma once
// Drawing objects: the in-memory ObjectRecord carried by each object's
// control on the design surface, the serialised DiskObjectRecord used by the
// design document, design files, the undo history and the clipboard, and the
// routines that move an object between the two forms.
#include "Gdi.h"
#include "Graphic.h"

#include <QByteArray>
#include <QList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ObjectControl;
class TPaintBox;
class QMouseEvent;
class QPainter;

// A mouse event of an object control.
using ObjectMouseEvent = std::function<void(ObjectControl* sender, QMouseEvent* event)>;
class QMenu;

// Object kinds, one letter each.
enum ObjectKind : char {
    okPicture = 'G',
    okText = 'T',
    okLine = 'L',
    okBox = 'B',
    okRoundBox = 'R',
    okEllipse = 'C',
};
bool IsObjectKind(char kind);

// Flag bits of ObjectRecord::Flags.
constexpr int32_t ofNonPrinting = 1;
constexpr int32_t ofLocked = 2;

// Line directions of ObjectRecord::LineType.
enum LineTypes : int32_t { ltHorizontal = 0, ltVertical = 1, ltSlantUp = 2, ltSlantDown = 3 };

class ObjectRecord {
public:
    // Sets the defaults of a new object of `kind`; a text gets the default
    // font and the one line "Text".
    ObjectRecord(ObjectControl* control, char kind);

    ObjectControl* Control = nullptr;
    char Kind = 0;
    int32_t Flags = 0;
    int32_t Style = 0;                    // text: 0 left, 1 centre, 2 right; shapes: 0 normal, 1 filled, 2 shadow
    gdi::COLORREF ForeColor = gdi::clBlack;
    gdi::COLORREF BackColor = gdi::clWhite;
    int32_t LineSize = 1;                 // pen width at 100 % zoom
    int32_t PenStyle = 0;                 // stored, never drawn
    int32_t LineType = ltHorizontal;
    std::optional<gdi::LogFont> Font;     // text objects only
    QList<QByteArray> Lines;              // text objects only; 8-bit text
    uint32_t TextStyle = 1;               // packed text style; 1 "Text (No Wrap)"
    int8_t ShadowDX = 0;
    int8_t ShadowDY = 0;
    int32_t Rotation = 0;                 // tenths of a degree, counter-clockwise
    Graphic Picture;                      // picture objects only
    // An object of a kind this program does not know: its serialised record
    // as read, written back unchanged but for its bounds and flags.
    QByteArray Unknown;

    // The object's bounds at 100 % zoom in 1/100 inch: the stored truth.
    // The control's geometry is derived from them at the current zoom.
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    // An identity that is never reused while the program runs.
    uint64_t id() const { return m_id; }

    bool isNonPrinting() const { return (Flags & ofNonPrinting) != 0; }
    bool isLocked() const { return (Flags & ofLocked) != 0; }

    // Places the control at the stored bounds scaled by `zoom` percent.
    void showAtZoom(int zoom);
    // Takes into the stored bounds every edge of the control that no longer
    // matches the stored bounds at `zoom` (the user moved or sized it);
    // edges that still match keep their exact stored value.
    void takeControlBounds(int zoom);

private:
    uint64_t m_id;
};

// The bounds an object may have, in 1/100 inch at 100 % zoom: each of
// Left, Top, Width and Height lies within +-kMaxObjectBound, ten times the
// largest region (1700). Any object of a sound design lies well inside, and
// at the largest zoom (1000 %) every edge of a bounded object stays far
// from the integer limits. Stored and typed bounds beyond it are clamped.
constexpr int32_t kMaxObjectBound = 17000;
int32_t ClampObjectBound(int32_t v);

// Size of the fixed header of a serialised object.
constexpr int kDiskObjectHeaderSize = 171;
// Offsets of the header fields a reader of object streams needs.
constexpr int kDiskObjectKindOffset = 0;
constexpr int kDiskObjectDataLengthOffset = 166;
constexpr int kDiskObjectDataKindOffset = 170;

// The bytes the object occupies serialised: header plus data. Independent
// of the zoom.
qsizetype GetDiskObjectSize(const ObjectRecord& record);
// Serialises the object into `dest` (at least GetDiskObjectSize bytes) with
// its bounds at 100 % zoom, first taking any change of the control's bounds
// at `zoom`. Returns the bytes written, 0 when zoom is below 1.
qsizetype WriteDiskObject(ObjectRecord& record, char* dest, int zoom);
QByteArray WriteDiskObject(ObjectRecord& record, int zoom);
// Fills `record` from the serialised object at `src` (`size` bytes
// available), its bounds clamped to +-kMaxObjectBound, and places
// `control` (may be null) at zoom percent; with
// `keepInside`, an object beyond its parent's right or bottom edge is moved
// back inside. Returns false, leaving the record unchanged, when the zoom is
// below 1 or the bytes do not hold a whole record.
bool ReadDiskObject(ObjectRecord& record, ObjectControl* control, const char* src, qsizetype size, int zoom,
                    bool keepInside);
// The bytes a serialised object occupies, header plus data length, read
// from its header; 0 when `size` bytes cannot hold it.
qsizetype DiskObjectSpan(const char* src, qsizetype size);

// The control that shows one object on the design surface and owns its
// record (the record is the control's tag).
class ObjectControl : public QWidget {
    Q_OBJECT
public:
    explicit ObjectControl(QWidget* parent = nullptr);
    ~ObjectControl() override;

    ObjectRecord* record() const { return m_record.get(); }
    void setRecord(std::unique_ptr<ObjectRecord> record);
    std::unique_ptr<ObjectRecord> takeRecord();

    // Mouse events, called only when assigned; positions are the control's.
    ObjectMouseEvent OnMouseDown;
    ObjectMouseEvent OnMouseMove;
    ObjectMouseEvent OnMouseUp;
    ObjectMouseEvent OnDblClick;
    // Shown on a right click when set (not owned).
    QMenu* PopupMenu = nullptr;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    std::unique_ptr<ObjectRecord> m_record;
};

// The design window's handlers that every object control it shows gets.
struct ObjectHandlers {
    QMenu* PopupMenu = nullptr;
    ObjectMouseEvent OnMouseDown;
    std::function<void(TPaintBox*, QPainter&)> OnPaint;
};

// The object controls on `panel` in panel order (the order of its children,
// which is also the stacking order: the last is on top).
QList<ObjectControl*> ObjectControls(const QWidget* panel);
// The object control on `panel` whose record has the identity `id`, or null.
ObjectControl* FindObjectControl(const QWidget* panel, uint64_t id);

// The control of texts, lines, boxes, rounded boxes and ellipses: it paints
// through its OnPaint event.
class TPaintBox : public ObjectControl {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);
    std::function<void(TPaintBox*, QPainter&)> OnPaint;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The control of a picture: draws its record's picture stretched to its
// bounds.
class TImage : public ObjectControl {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    bool Stretch = true;
    // The picture shown: the record's when there is one.
    const Graphic& picture() const;
    void setPicture(const Graphic& g);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Graphic m_picture; // used only while the control carries no record
};
