// The importer of sibling documents over compound files. The first byte
// chooses the form: even, the rest is the document stream, written into a
// new compound file; odd, the rest is the whole file.
#include "CompoundFixture.h" // before Qt: the compound-file library is built on GLib

#include "Card.h"
#include "FuzzSupport.h"
#include "Global.h"
#include "Gridpnl.h"
#include "Import.h"

#include <QMenu>
#include <QWidget>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    QString path;
    if (data[0] % 2 == 0) {
        path = fuzz::scratchPath(QStringLiteral("document.mrb"));
        QFile::remove(path);
        if (!fixture::writeCompoundFile(path, {{mrb::kStreamName, rest}}))
            return 0;
    } else {
        path = fuzz::writeScratch(QStringLiteral("document.mrb"), rest);
    }
    QWidget owner;
    auto* panel = new TGridPanel(&owner);
    Card card(&owner, panel);
    QMenu menu;
    LayoutRecord layout;
    QString linked;
    try {
        if (SiblingImporter(card, path, &layout, &linked, QStringLiteral(".MRB"), &menu,
                            [](ObjectControl*, QMouseEvent*) {}, [](TPaintBox*, QPainter&) {}) == 1) {
            QByteArray bytes;
            int32_t count = 0;
            card.SerializePanel(100, &bytes, &count);
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
