#pragma once
// The block of the program's private clipboard format "VEK Objects": a
// 12-byte little-endian header (format version 600, object count, total size
// of the block with the header) followed by the objects' serialised records
// back to back. Encoding and decoding are pure functions over bytes; the
// clipboard is written by any program on the desktop, so decoding bounds
// every count and size by the bytes actually present.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// The clipboard format's name, as the system clipboard offers it.
inline constexpr char kObjectsClipboardFormat[] = "VEK Objects";
constexpr int32_t kClipBlockVersion = 600;
constexpr int kClipBlockHeaderSize = 12;

// The block holding `objects` (each one serialised record) in their order.
QByteArray EncodeClipBlock(const QList<QByteArray>& objects);

enum class ClipBlockStatus {
    Ok,
    Unreadable,   // too short to hold the header
    WrongVersion, // a version other than 600
    Damaged,      // total size, count or an object's size does not fit the bytes
};

struct ClipBlock {
    ClipBlockStatus status = ClipBlockStatus::Unreadable;
    // The serialised records, in the block's order; empty unless Ok.
    QList<QByteArray> objects;
};

// Splits a block into its objects. Bytes past the block's total size are
// ignored; a block whose total size, count or object sizes do not add up
// exactly within the bytes given is Damaged and yields no object.
ClipBlock DecodeClipBlock(const QByteArray& bytes);

// The message that tells the user why a block was refused (empty for Ok).
QString ClipBlockMessage(ClipBlockStatus status);
