/*
 * Moves a design window's objects through the system clipboard. Copy offers a lone picture object
 * as an image or metafile, and any other selection as the private object block built by
 * selectionBlock. Paste takes a bitmap, a metafile, that block or text, in that order; it makes
 * the objects, selects them, records each for undo and marks the design modified. SwitchLayout
 * reuses the block: it copies every object of the old window, leaves the block on the clipboard
 * and pastes it into a fresh design window.
 */
#include "Clipboard.h"
#include "Datareader.h"

#include "Clipblock.h"
#include "Codepage.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Imagelib.h"
#include "Main.h"
#include "Mdichild.h"
#include "Prompter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <limits>

namespace {

const QString kObjectsFormat = QString::fromLatin1(kObjectsClipboardFormat);
const QString kEmf = QStringLiteral("image/x-emf");
const QString kWmf = QStringLiteral("image/x-wmf");
// Image formats other programs offer, tried when the clipboard does not
// present them as an image of its own.
const QStringList kBitmapFormats = {QStringLiteral("image/png"), QStringLiteral("image/bmp"),
                                    QStringLiteral("image/x-bmp"), QStringLiteral("image/jpeg"),
                                    QStringLiteral("image/gif"), QStringLiteral("image/tiff")};
// At most this many characters of clipboard text are taken.
constexpr qsizetype kMaxPastedText = 1023;

// Checks the same sources clipboardImage reads, so a true result here does not promise a decodable
// image; PasteFromClipboard reports that case as an error.
bool hasBitmap(const QMimeData& mime)
{
    if (mime.hasImage())
        return true;
    for (const QString& f : kBitmapFormats)
        if (mime.hasFormat(f))
            return true;
    return false;
}

QImage clipboardImage(const QMimeData& mime)
{
    if (mime.hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime.imageData());
        if (!image.isNull())
            return image;
    }
    for (const QString& f : kBitmapFormats) {
        if (!mime.hasFormat(f))
            continue;
        QImage image;
        // Each offered format's bytes pass through imagelib::pngWithinItsBytes before decoding.
        // The first format that loads wins.
        if (image.loadFromData(imagelib::pngWithinItsBytes(mime.data(f))))
            return image;
    }
    return {};
}

// Makes one picture object at (10, 10) from `g`; null when `g` cannot be
// shown (nothing is made then).
ObjectControl* pastePicture(TMDIChildForm& w, const Graphic& g)
{
    // A graphic with no bytes or with an empty size is refused here, and the caller turns that
    // refusal into an error message.
    if (g.isEmpty() || g.size().isEmpty())
        return nullptr;
    TImage* img = w.Card->CreateGraphicObject(&g, 10, 10, true);
    const ObjectHandlers h = w.Handlers();
    img->OnMouseDown = h.OnMouseDown;
    img->PopupMenu = h.PopupMenu;
    return img;
}

// Makes the block's objects, selected; nothing when the block is refused.
int pasteBlock(TMDIChildForm& w, const QByteArray& bytes)
{
    const ClipBlock block = DecodeClipBlock(bytes);
    // Any status other than Ok shows ClipBlockMessage and makes nothing. Only a damaged block gets
    // the critical icon.
    if (block.status != ClipBlockStatus::Ok) {
        const Prompter::Icon icon =
            block.status == ClipBlockStatus::Damaged ? Prompter::Icon::Critical : Prompter::Icon::None;
        Prompter::instance().message(&w, QString(), ClipBlockMessage(block.status), icon, QMessageBox::Ok,
                                     QMessageBox::Ok);
        return 0;
    }
    const ObjectHandlers h = w.Handlers();
    int made = 0;
    for (const QByteArray& object : block.objects) {
        // An object that CreateObjectFromDisk returns 0 for is skipped and not counted. The
        // control just made is taken to be the last of the panel's controls and is attached to the
        // selection handles.
        if (w.Card->CreateObjectFromDisk(object.constData(), object.size(), w.Zoom, h, true) == 0)
            continue;
        w.Handles->Attach(ObjectControls(w.CardPanel).last());
        ++made;
    }
    return made;
}

// The private block of the selection; false when it would not fit in memory.
bool selectionBlock(TMDIChildForm& w, QByteArray* block)
{
    QList<QByteArray> objects;
    // The total starts at the header size and adds each object's disk size before that object is
    // written. As soon as the total passes INT32_MAX, the function stops and nothing is encoded.
    qsizetype total = kClipBlockHeaderSize;
    for (ObjectControl* c : w.SelectedObjects()) {
        total += GetDiskObjectSize(*c->record());
        if (total > std::numeric_limits<int32_t>::max())
            return false;
        objects.append(WriteDiskObject(*c->record(), w.Zoom));
    }
    *block = EncodeClipBlock(objects);
    return true;
}

} // namespace

QMimeData* SelectionMimeData(TMDIChildForm& w)
{
    const QList<ObjectControl*> selected = w.SelectedObjects();
    auto* mime = new QMimeData;
    // Only a single picture object is offered as a picture. Two pictures, or a picture together
    // with anything else, go as the block.
    if (selected.size() == 1 && selected.first()->record()->Kind == okPicture) {
        const Graphic& g = selected.first()->record()->Picture;
        if (g.kind() == Graphic::Kind::Bitmap && !g.toImage().isNull()) {
            mime->setImageData(g.toImage());
            return mime;
        }
        if (g.kind() == Graphic::Kind::Metafile && !g.isEmpty()) {
            const Graphic emf = g.enhanced();
            mime->setData(kEmf, emf.bytes());
            // The stored bytes are added as WMF only when enhanced() returns something other than
            // the stored graphic.
            if (!(emf == g))
                mime->setData(kWmf, g.bytes());
            return mime;
        }
        // A picture object without a picture goes as an object.
    }
    QByteArray block;
    if (!selectionBlock(w, &block)) {
        delete mime;
        return nullptr;
    }
    mime->setData(kObjectsFormat, block);
    return mime;
}

void CopyToClipboard(TMDIChildForm& w)
{
    if (QMimeData* mime = SelectionMimeData(w))
        QGuiApplication::clipboard()->setMimeData(mime);
}

bool ClipboardCanPaste(const QMimeData* mime)
{
    return mime
        && (mime->hasFormat(kObjectsFormat) || mime->hasText() || hasBitmap(*mime) || mime->hasFormat(kEmf)
            || mime->hasFormat(kWmf));
}

int PasteFromClipboard(TMDIChildForm& w, const QMimeData* mime)
{
    // The selection is cleared first, so afterwards it holds only what was pasted; the undo loop
    // below relies on this.
    w.ClearSelection();
    int result = 0;
    if (mime) {
        const bool metafile = mime->hasFormat(kEmf) || mime->hasFormat(kWmf);
        // A bitmap wins over a metafile when both are offered. Either picture path makes at most
        // one object.
        if (hasBitmap(*mime) || metafile) {
            Graphic g;
            if (hasBitmap(*mime)) {
                const QImage image = clipboardImage(*mime);
                if (!image.isNull())
                    g = Graphic::fromImage(image);
            } else {
                g = Graphic::fromMetafile(mime->data(mime->hasFormat(kEmf) ? kEmf : kWmf));
            }
            if (ObjectControl* c = pastePicture(w, g)) {
                w.Handles->Attach(c);
                result = 1;
            } else {
                Prompter::error(&w, QStringLiteral("Error pasting clipboard data."));
            }
        } else if (mime->hasFormat(kObjectsFormat)) {
            result = pasteBlock(w, mime->data(kObjectsFormat));
        } else if (mime->hasText()) {
            TPaintBox* t = w.Card->CreateTextObject(10, 10);
            const ObjectHandlers h = w.Handlers();
            t->OnMouseDown = h.OnMouseDown;
            t->OnPaint = h.OnPaint;
            t->PopupMenu = h.PopupMenu;
            // The text is converted to code page 1252 and cut to kMaxPastedText bytes after
            // conversion. An empty result leaves Lines as CreateTextObject set them.
            const QByteArray text = codepage::encode1252(mime->text()).left(kMaxPastedText);
            if (!text.isEmpty())
                t->record()->Lines = {text};
            w.Handles->Attach(t);
            result = 1;
        }
    }
    // Pasted locked objects lock the selection as clicked ones do.
    w.LockSelectionToObjects();
    w.FillObjectList();
    w.FillPropertyEditor(false);
    // Undo entries and the modified flag are added only when something was made; a failed paste
    // still refreshes the lists and the property editor above.
    if (result > 0) {
        for (ObjectControl* c : w.SelectedObjects())
            w.pushCreated(c);
        w.SetModified(true);
    }
    return result;
}

int PasteFromClipboard(TMDIChildForm& w) { return PasteFromClipboard(w, QGuiApplication::clipboard()->mimeData()); }

TMDIChildForm* SwitchLayout(TMainForm& frame, TMDIChildForm& w, const LayoutRecord& layout)
{
    // Selects all objects to build the block, then clears the selection, so w ends with nothing
    // selected. A block too large to fit stops the switch before any new window is made.
    w.SelectAllObjects();
    QByteArray block;
    const bool fits = selectionBlock(w, &block);
    w.ClearSelection();
    w.FillPropertyEditor(false);
    if (!fits)
        return nullptr;
    auto* mime = new QMimeData;
    mime->setData(kObjectsFormat, block);
    QGuiApplication::clipboard()->setMimeData(mime);

    const Graphic background = w.CardPanel->Background();
    TMDIChildForm* n = frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &layout);
    if (!n)
        return nullptr;
    n->CardPanel->SetBackImage(background);
    // The design on the other stock merges the same data: its merge texts
    // name the fields of the old design's linked data file.
    n->DataFileName = w.DataFileName;
    if (!n->DataFileName.isEmpty()) {
        QStringList names;
        // Open fills names. A negative field count makes the frame take an empty field list
        // instead.
        const int fields = n->Reader->Open(n->DataFileName, names);
        frame.SetDataFieldNames(fields >= 0 ? names : QStringList());
    }
    // The paste reads from a local QMimeData holding the same block, not from the system
    // clipboard, whose contents may have changed since it was set.
    QMimeData carried;
    carried.setData(kObjectsFormat, block);
    PasteFromClipboard(*n, &carried);
    n->ClearSelection();
    n->FillPropertyEditor(false);
    return n;
}
