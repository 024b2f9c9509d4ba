// Design and template files: reads the file as the design window opens it,
// then shows every region in turn (each switch saves the region on show
// back into the document) and saves the document again.
#include "Card.h"
#include "Docfile.h"
#include "FuzzSupport.h"
#include "Gridpnl.h"

#include <QWidget>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratch(QStringLiteral("design.qul"), fuzz::bytes(data, size));
    QWidget owner;
    auto* panel = new TGridPanel(&owner);
    Card card(&owner, panel);
    ObjectHandlers handlers;
    LayoutRecord layout;
    QString dataFile;
    int zoom = 100;
    try {
        if (DocumentReader(card, path, &layout, &dataFile, &zoom, handlers) != 1)
            return 0;
        int side = card.ShownSide;
        int face = card.ShownFace;
        for (int s = 0; s < Card::kSides; ++s) {
            for (int f = 0; f < Card::kFaces; ++f) {
                if (card.ChangeRegion(side, face, s, f, zoom, handlers)) {
                    side = s;
                    face = f;
                }
            }
        }
        DocumentWriter(card, fuzz::scratchPath(QStringLiteral("saved.qul")), layout, dataFile, zoom, side, face,
                       false);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
