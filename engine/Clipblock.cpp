/*
 * Builds and parses the clipboard block. Encoding writes the header and then the records as given.
 * Decoding checks the version, bounds the count and total by the bytes present, then walks the
 * records with DiskObjectSpan and accepts them only if they end exactly at the total.
 */
#include "Clipblock.h"

#include "Bytes.h"
#include "Objects.h"

#include <QString>

QByteArray EncodeClipBlock(const QList<QByteArray>& objects)
{
    qsizetype total = kClipBlockHeaderSize;
    for (const QByteArray& o : objects)
        total += o.size();
    QByteArray out(kClipBlockHeaderSize, '\0');
    out.reserve(total);
    le::putI32(out.data() + 0, kClipBlockVersion);
    le::putI32(out.data() + 4, static_cast<int32_t>(objects.size()));
    // The total written here counts the header as well as the records.
    le::putI32(out.data() + 8, static_cast<int32_t>(total));
    for (const QByteArray& o : objects)
        out.append(o);
    return out;
}

ClipBlock DecodeClipBlock(const QByteArray& bytes)
{
    ClipBlock out;
    if (bytes.size() < kClipBlockHeaderSize)
        return out;
    const char* p = bytes.constData();
    if (le::i32(p + 0) != kClipBlockVersion) {
        out.status = ClipBlockStatus::WrongVersion;
        return out;
    }
    out.status = ClipBlockStatus::Damaged;
    const int32_t count = le::i32(p + 4);
    const int32_t total = le::i32(p + 8);
    // Each object needs at least kDiskObjectHeaderSize bytes, so a count too large for the space
    // after the header is refused before any loop runs.
    if (total < kClipBlockHeaderSize || total > bytes.size() || count < 0
        || count > (total - kClipBlockHeaderSize) / kDiskObjectHeaderSize)
        return out;
    QList<QByteArray> objects;
    qsizetype pos = kClipBlockHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        // The span is limited to total - pos, so bytes past the block's total size are never read.
        const qsizetype span = DiskObjectSpan(p + pos, total - pos);
        if (span == 0)
            return out;
        objects.append(QByteArray(p + pos, span));
        pos += span;
    }
    // The records must fill the block exactly; leftover bytes inside the total also mark it
    // Damaged.
    if (pos != total)
        return out;
    out.status = ClipBlockStatus::Ok;
    out.objects = std::move(objects);
    return out;
}

QString ClipBlockMessage(ClipBlockStatus status)
{
    switch (status) {
    case ClipBlockStatus::Ok: return {};
    case ClipBlockStatus::Unreadable: return QStringLiteral("ERROR: Cannot Lock Data");
    case ClipBlockStatus::WrongVersion: return QStringLiteral("ERROR: Wrong version");
    case ClipBlockStatus::Damaged:
        return QStringLiteral("The objects on the clipboard are damaged and cannot be pasted.\n\nNothing was pasted.");
    }
    return {};
}
