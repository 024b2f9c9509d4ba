// The private clipboard block ("VEK Objects"), which any program on the
// desktop may write: decoded; a refused block yields no object, an accepted
// one encodes back to the same objects, and each object is made on a design
// surface as Paste makes it (kept inside the surface, at 75 %).
#include "Card.h"
#include "Clipblock.h"
#include "FuzzSupport.h"
#include "Gridpnl.h"

#include <QWidget>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ClipBlock block = DecodeClipBlock(fuzz::bytes(data, size));
    if (block.status != ClipBlockStatus::Ok) {
        if (!block.objects.isEmpty())
            std::abort();
        return 0;
    }
    const ClipBlock again = DecodeClipBlock(EncodeClipBlock(block.objects));
    if (again.status != ClipBlockStatus::Ok || again.objects != block.objects)
        std::abort();

    QWidget owner;
    auto* panel = new TGridPanel(&owner);
    panel->resize(400, 300);
    Card card(&owner, panel);
    for (const QByteArray& object : block.objects)
        if (card.CreateObjectFromDisk(object.constData(), object.size(), 75, {}, true) == 0)
            std::abort();
    return 0;
}
