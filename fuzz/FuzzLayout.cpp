// Layout files: 122-byte layout records back to back. Every record is
// listed, previewed both ways as the layouts dialog does, turned, and given
// its region geometry as a new design would.
#include "FuzzSupport.h"
#include "Global.h"
#include "Layouts.h"

#include <QSize>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratch(QStringLiteral("group.LYT"), fuzz::bytes(data, size));
    QList<QByteArray> records;
    try {
        records = ReadLayoutFile(path);
    } catch (const ELayoutFileError&) {
        return 0;
    }
    for (const QByteArray& bytes : records) {
        LayoutRecord l;
        if (!LayoutRecord::decode(bytes, &l))
            continue;
        const QString text = LayoutListText(l);
        LayoutNotes(l);
        if (!IsLayoutText(text))
            continue;
        ComputeLayoutPreview(l, false, QSize(140, 180));
        ComputeLayoutPreview(l, true, QSize(140, 180));
        LayoutRecord turned = l;
        TransposeLayout(turned);
        for (bool single : {false, true}) {
            QStringList faces;
            int32_t w = 0;
            int32_t h = 0;
            RegionFlags flags;
            GetRegionGeometry(l, single, &faces, &w, &h, &flags);
        }
        for (int i = 0; i < 8; ++i) {
            int side = 0;
            int face = 0;
            GetRegionSlot(l.RegionType, i, &side, &face);
        }
        l.encoded();
    }
    return 0;
}
