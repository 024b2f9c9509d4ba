/*
 * Keeps one design's regions as serialised bytes and only the region on show as live controls on
 * the panel. ChangeRegion first uses SerializePanel to turn the panel's controls into the saved
 * region's buffer, then rebuilds the shown region through CreateObjectFromDisk, which builds each
 * control, gives it a name from the per-kind counters (nameControl) and attaches the handlers
 * (wire). The Create* methods fill new records from the Card's default fields, and
 * RememberObjectDefaults updates those fields. The protection password is kept only in its
 * XOR-scrambled form.
 */
#include "Card.h"

#include "Gridpnl.h"
#include "Prompter.h"

#include <new>

// Every margin of every region starts at kDefaultMargin, so a region that was never saved still
// shows usable margins.
Card::Card(QWidget* owner, TGridPanel* panel) : Owner(owner), Panel(panel)
{
    for (auto& side : Margins)
        for (auto& face : side)
            for (int32_t& m : face)
                m = kDefaultMargin;
}

Card::~Card() = default;

// Works in two passes: the first adds up each record's disk size so one buffer can be allocated,
// and the second writes the records back to back at `zoom`. The outputs are set only when every
// write succeeds.
bool Card::SerializePanel(int zoom, QByteArray* bytes, int32_t* count) const
{
    const QList<ObjectControl*> controls = ObjectControls(Panel);
    qsizetype total = 0;
    for (ObjectControl* c : controls)
        total += GetDiskObjectSize(*c->record());
    // ObjectBytes and the clipboard header store sizes as int32_t, so a larger total could not be
    // recorded.
    if (total > INT32_MAX)
        return false;
    QByteArray out(total, '\0');
    qsizetype pos = 0;
    for (ObjectControl* c : controls) {
        const qsizetype need = GetDiskObjectSize(*c->record());
        // Keeps each write inside the buffer sized in the first pass. A write must also return
        // exactly its predicted size, or the whole result is refused.
        if (pos + need > total)
            return false;
        const qsizetype n = WriteDiskObject(*c->record(), out.data() + pos, zoom);
        if (n != need)
            return false;
        pos += n;
    }
    *bytes = out;
    *count = static_cast<int32_t>(controls.size());
    return true;
}

bool Card::ChangeRegion(int saveSide, int saveFace, int showSide, int showFace, int zoom,
                        const ObjectHandlers& handlers)
{
    // Only upper bounds are tested here; each caller reaches it only after its own >= 0 checks.
    const auto inRange = [](int side, int face) { return side < kSides && face < kFaces; };

    if (saveSide >= 0 && saveFace >= 0) {
        // Build the region's new stored form first; it replaces the old one
        // only when every part of it could be made.
        bool ok = inRange(saveSide, saveFace) && zoom >= 1;
        QByteArray bytes;
        int32_t count = 0;
        // An allocation failure while building the buffer takes the same failure path, so the
        // region's stored data stays as it was.
        try {
            ok = ok && SerializePanel(zoom, &bytes, &count);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        if (!ok) {
            Prompter::instance().message(Owner, QString(), QStringLiteral("EXCEPTION: ChangeRegion"),
                                         Prompter::Icon::None, QMessageBox::Ok, QMessageBox::Ok);
            return false;
        }
        // Buffer, count, byte size, background and margins are replaced together, so a region's
        // fields always describe the same save.
        Objects[saveSide][saveFace] = bytes;
        ObjectCount[saveSide][saveFace] = count;
        ObjectBytes[saveSide][saveFace] = static_cast<int32_t>(bytes.size());
        Backgrounds[saveSide][saveFace] = Panel->Background();
        int32_t* m = Margins[saveSide][saveFace];
        m[0] = Panel->MarginLeft();
        m[1] = Panel->MarginRight();
        m[2] = Panel->MarginTop();
        m[3] = Panel->MarginBottom();
    }

    if (showSide >= 0 && showFace >= 0 && inRange(showSide, showFace)) {
        // Asking for the region already on show returns early, keeping its live controls and its
        // undo history.
        if (showSide == ShownSide && showFace == ShownFace)
            return true;
        ShownSide = showSide;
        ShownFace = showFace;
        Panel->SetBackImage(Graphic());
        DestroyObjectControls();
        // The controls the history names are gone.
        Undo.ClearUndo();
        // The naming counters restart, so object names in the newly shown region begin again at 0.
        GraphicCount = SpareCount = TextCount = ShapeCount = 0;
        Panel->SetBackImage(Backgrounds[showSide][showFace]);
        const int32_t* m = Margins[showSide][showFace];
        Panel->SetMarginLeft(m[0]);
        Panel->SetMarginRight(m[1]);
        Panel->SetMarginTop(m[2]);
        Panel->SetMarginBottom(m[3]);

        const QByteArray& buffer = Objects[showSide][showFace];
        qsizetype pos = 0;
        // Records lie back to back, and each call returns the bytes it used so pos moves to the
        // next one. A return of 0 means the rest of the buffer does not hold a whole record.
        // Objects created so far stay on the panel and ShownSide/ShownFace already name the new
        // region when ECardError is thrown.
        for (int32_t i = 0; i < ObjectCount[showSide][showFace]; ++i) {
            const qsizetype used =
                CreateObjectFromDisk(buffer.constData() + pos, buffer.size() - pos, zoom, handlers);
            if (used == 0) {
                Panel->update();
                throw ECardError("The design's objects are damaged and cannot all be shown.");
            }
            pos += used;
        }
        Panel->update();
    }
    return true;
}

void Card::DestroyObjectControls()
{
    QList<ObjectControl*> controls = ObjectControls(Panel);
    // Controls are deleted from the end of the list towards the front.
    for (qsizetype i = controls.size() - 1; i >= 0; --i)
        delete controls[i];
}

// The name comes from the record's kind, and that kind's counter is advanced. For example, after
// Graphic0 and Graphic1 the next picture is named "Graphic2". A control without a record is left
// unnamed.
void Card::nameControl(ObjectControl* c)
{
    const ObjectRecord* r = c->record();
    if (!r)
        return;
    if (r->Kind == okPicture)
        c->setObjectName(QStringLiteral("Graphic%1").arg(GraphicCount++));
    else if (r->Kind == okText)
        c->setObjectName(QStringLiteral("Text%1").arg(TextCount++));
    else
        c->setObjectName(QStringLiteral("Shape%1").arg(ShapeCount++));
}

// OnPaint is assigned only to controls that cast to TPaintBox; mouse and popup handlers go to
// every control.
void Card::wire(ObjectControl* c, const ObjectHandlers& handlers)
{
    c->OnMouseDown = handlers.OnMouseDown;
    c->PopupMenu = handlers.PopupMenu;
    if (auto* pb = qobject_cast<TPaintBox*>(c))
        pb->OnPaint = handlers.OnPaint;
}

qsizetype Card::CreateObjectFromDisk(const char* rec, qsizetype available, int zoom, const ObjectHandlers& handlers,
                                     bool keepInside)
{
    // DiskObjectSpan checks the record against `available` before any control exists, so a short
    // or damaged record creates nothing.
    const qsizetype span = DiskObjectSpan(rec, available);
    if (span == 0 || zoom < 1)
        return 0;
    ObjectControl* c;
    const char kind = rec[kDiskObjectKindOffset];
    // Whether to make a picture or a paint box depends only on the kind byte. The (10, 10)
    // position is temporary until ReadDiskObject applies the stored bounds.
    if (kind == okPicture)
        c = CreateGraphicObject(nullptr, 10, 10, false);
    else
        c = CreatePaintBoxControl(10, 10);
    // The record is attached here with the kind read from disk, which is why the picture is
    // created with makeRecord false.
    c->setRecord(std::make_unique<ObjectRecord>(c, kind));
    ReadDiskObject(*c->record(), c, rec, span, zoom, keepInside);
    nameControl(c);
    wire(c, handlers);
    c->show();
    return span;
}

ObjectControl* Card::RecreateObject(const QByteArray& copy, int zoom, const ObjectHandlers& handlers)
{
    if (CreateObjectFromDisk(copy.constData(), copy.size(), zoom, handlers) == 0)
        return nullptr;
    // Returns the panel's last listed control, taken to be the one just created.
    const QList<ObjectControl*> controls = ObjectControls(Panel);
    return controls.isEmpty() ? nullptr : controls.last();
}

TPaintBox* Card::CreatePaintBoxControl(int x, int y)
{
    auto* pb = new TPaintBox(Panel);
    // Every paint box starts at 120 x 30 until a record or the user sizes it.
    pb->setGeometry(x, y, 120, 30);
    pb->show();
    return pb;
}

TImage* Card::CreateGraphicObject(const Graphic* graphic, int x, int y, bool makeRecord)
{
    auto* img = new TImage(Panel);
    img->Stretch = true;
    int w = 100;
    int h = 100;
    // The longer side is scaled to 100 pixels and the aspect ratio is kept. For example, 400 x 200
    // gives f = 0.25 and a size of 100 x 50. Without a graphic, or with an empty one, the size
    // stays 100 x 100.
    if (graphic && !graphic->isEmpty()) {
        const QSize s = graphic->size();
        const int longer = std::max(s.width(), s.height());
        if (longer > 0) {
            const double f = 100.0 / longer;
            w = static_cast<int>(s.width() * f);
            h = static_cast<int>(s.height() * f);
        }
    }
    img->setGeometry(x, y, w, h);
    img->setObjectName(QStringLiteral("Graphic%1").arg(GraphicCount++));
    if (makeRecord)
        img->setRecord(std::make_unique<ObjectRecord>(img, okPicture));
    if (graphic)
        img->setPicture(*graphic);
    img->show();
    return img;
}

TPaintBox* Card::CreateTextObject(int x, int y)
{
    TPaintBox* pb = CreatePaintBoxControl(x, y);
    pb->setRecord(std::make_unique<ObjectRecord>(pb, okText));
    ObjectRecord& r = *pb->record();
    // A text object takes every text default; the remembered justification goes into Style.
    r.Style = TextJustify;
    r.ForeColor = ForeColor;
    r.BackColor = BackColor;
    r.TextStyle = TextStyle;
    r.ShadowDX = ShadowDX;
    r.ShadowDY = ShadowDY;
    r.Rotation = Rotation;
    r.Font = Font;
    pb->setObjectName(QStringLiteral("Text%1").arg(TextCount++));
    return pb;
}

TPaintBox* Card::newShape(char kind, int x, int y)
{
    TPaintBox* pb = CreatePaintBoxControl(x, y);
    pb->setRecord(std::make_unique<ObjectRecord>(pb, kind));
    ObjectRecord& r = *pb->record();
    // Lines always get style 0, and every shape starts with LineType ltHorizontal whatever the
    // defaults hold.
    r.Style = kind == okLine ? 0 : ShapeStyle;
    r.ForeColor = ForeColor;
    r.BackColor = BackColor;
    r.LineSize = LineSize;
    r.PenStyle = PenStyle;
    r.LineType = ltHorizontal;
    pb->setObjectName(QStringLiteral("Shape%1").arg(ShapeCount++));
    return pb;
}

TPaintBox* Card::CreateLineObject(int x, int y) { return newShape(okLine, x, y); }
TPaintBox* Card::CreateBoxObject(int x, int y) { return newShape(okBox, x, y); }
TPaintBox* Card::CreateRoundBoxObject(int x, int y) { return newShape(okRoundBox, x, y); }
TPaintBox* Card::CreateEllipseObject(int x, int y) { return newShape(okEllipse, x, y); }

void Card::RememberObjectDefaults(char kind, gdi::COLORREF foreColor, gdi::COLORREF backColor, int32_t style,
                                  int32_t lineSize, int32_t penStyle, const gdi::LogFont& font, uint32_t textStyle,
                                  int8_t shadowDX, int8_t shadowDY, int32_t rotation)
{
    // Colours are remembered for every kind. The other values are stored only for their own group
    // of kinds, and an unknown kind changes only the colours.
    ForeColor = foreColor;
    BackColor = backColor;
    switch (kind) {
    case okText:
        TextJustify = style;
        TextStyle = textStyle;
        ShadowDX = shadowDX;
        ShadowDY = shadowDY;
        Rotation = rotation;
        Font = font;
        break;
    case okLine:
        LineSize = lineSize;
        PenStyle = penStyle;
        break;
    case okBox:
    case okRoundBox:
    case okEllipse: ShapeStyle = style; break;
    default: break;
    }
}

bool Card::HasProtectionPassword() const
{
    // Any non-zero stored byte counts as a set password.
    for (uint8_t b : Password)
        if (b != 0)
            return true;
    return false;
}

bool Card::CheckProtectionPassword(const QByteArray& entered) const
{
    if (!HasProtectionPassword())
        return true;
    QByteArray plain;
    // Decoding stops at the first byte that XORs to NUL, so a password shorter than eight
    // characters ends where its padding starts. The comparison is byte for byte.
    for (uint8_t b : Password) {
        const char c = static_cast<char>(b ^ 0x5C);
        if (c == '\0')
            break;
        plain.append(c);
    }
    return plain == entered;
}

void Card::SetProtectionPassword(const QByteArray& password)
{
    // Clearing first means an empty password leaves all bytes zero, the "no password" state.
    Password.fill(0);
    if (password.isEmpty())
        return;
    for (int i = 0; i < kPasswordSize; ++i) {
        // Short passwords are padded with NUL, which is stored as 0x5C. For example, "ab" fills
        // bytes 0 and 1, bytes 2 to 7 hold 0x5C, and decoding stops at byte 2.
        const char c = i < password.size() ? password.at(i) : '\0';
        Password[static_cast<size_t>(i)] = static_cast<uint8_t>(c) ^ 0x5C;
    }
}
