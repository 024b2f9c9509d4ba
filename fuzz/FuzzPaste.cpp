// Paste from the clipboard of what other programs put there: a picture
// (PNG, BMP, JPEG, GIF, TIFF), a metafile (enhanced or Windows), text, or
// the program's own object block, pasted into a design window. The first
// byte of the input picks the format; the rest is its data. Each input is
// pasted into a fresh window, which is then closed unsaved as File > Close
// closes it (its sub-window with it), so no window outlives its input.
// Between the two, and after the close, the events the commands posted are
// handled as the program's event loop handles them between commands.
#include "Clipblock.h"
#include "FuzzSupport.h"
#include "Main.h"
#include "Mdichild.h"
#include "Clipboard.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMimeData>
#include <cstdio>
#include <cstdlib>

namespace {
TMainForm& frame()
{
    static TMainForm* f = [] {
        auto* m = new TMainForm;
        m->Options.ShowDesignWizard = false;
        m->Options.PromptOnDelete = false;
        m->resize(1000, 800);
        return m;
    }();
    return *f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QStringList formats = {
        QStringLiteral("image/png"),  QStringLiteral("image/bmp"),  QStringLiteral("image/x-bmp"),
        QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),  QStringLiteral("image/tiff"),
        QStringLiteral("image/x-emf"), QStringLiteral("image/x-wmf"), QStringLiteral("text/plain"),
        QString::fromLatin1(kObjectsClipboardFormat)};
    if (size < 1)
        return 0;
    const QByteArray payload = fuzz::bytes(data + 1, size - 1);
    QMimeData mime;
    mime.setData(formats[data[0] % formats.size()], payload);

    TMainForm& f = frame();
    LayoutRecord l;
    l.Name = "Paste";
    l.Rows = l.Columns = 1;
    l.Width = 800;
    l.Height = 600;
    TMDIChildForm* w = f.CreateDesignWindow(f.NextUntitledNumber++, nullptr, QString(), &l);
    if (!w)
        return 0;
    if (ClipboardCanPaste(&mime))
        PasteFromClipboard(*w, &mime);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    w->SetModified(false);
    f.CloseMIClick();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!f.MdiArea->subWindowList().isEmpty()) {
        std::fprintf(stderr, "fuzz: File > Close left the design window open\n");
        std::abort();
    }
    return 0;
}
