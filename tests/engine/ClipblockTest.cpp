/*
 * Checks the clipboard block format. EncodeClipBlock must produce the same bytes as the local
 * block() builder, and DecodeClipBlock must give back the same objects with status Ok. Blocks that
 * are cut short, or whose version, count, total size or an object's data length disagree with the
 * bytes, are refused with no objects returned. object() lays out the 171-byte fixed record
 * followed by its data, and block() puts the 12-byte header in front.
 */
#include "Clipblock.h"

#include <gtest/gtest.h>

namespace {

void put32(QByteArray& b, qsizetype at, uint32_t v)
{
    // Low byte first: 600 (0x258) is written as 0x58, 0x02, 0, 0.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One serialised object as the object record table lays it out: the kind
// letter, the data length at 166, the data kind at 170, then the data.
QByteArray object(char kind, char dataKind, const QByteArray& data)
{
    // Everything but the kind, bounds, data length and data kind stays zero.
    QByteArray b(171, '\0');
    b[0] = kind;
    put32(b, 1, 10);  // left
    put32(b, 5, 20);  // top
    put32(b, 9, 30);  // height
    put32(b, 13, 40); // width
    put32(b, 166, static_cast<uint32_t>(data.size()));
    b[170] = dataKind;
    return b + data;
}

// The block written from the format's table: version, count, total size,
// then the objects back to back.
QByteArray block(const QList<QByteArray>& objects)
{
    QByteArray b(12, '\0');
    qsizetype total = 12;
    for (const QByteArray& o : objects)
        total += o.size();
    put32(b, 0, 600);
    put32(b, 4, static_cast<uint32_t>(objects.size()));
    // The total counts the header too: objects of 175, 171 and 193 bytes give 12 + 539 = 551.
    put32(b, 8, static_cast<uint32_t>(total));
    for (const QByteArray& o : objects)
        b += o;
    return b;
}

const QList<QByteArray> kObjects = {
    object('T', 'T', QByteArray("Hi\0\0", 4)),
    object('B', '\0', {}),
    object('G', 'B', QByteArray("BM") + QByteArray(20, 'x')),
};

} // namespace

TEST(ClipBlock, EncodesTheTableAndDecodesItBack)
{
    // n starts at 0, so an empty block with count 0 is also round-tripped.
    for (qsizetype n = 0; n <= kObjects.size(); ++n) {
        const QList<QByteArray> objects = kObjects.mid(0, n);
        const QByteArray bytes = EncodeClipBlock(objects);
        EXPECT_EQ(bytes, block(objects)) << n;
        const ClipBlock decoded = DecodeClipBlock(bytes);
        EXPECT_EQ(decoded.status, ClipBlockStatus::Ok) << n;
        EXPECT_EQ(decoded.objects, objects) << n;
    }
}

TEST(ClipBlock, BytesPastTheTotalSizeAreIgnored)
{
    // The total size field marks the end, so 16 extra bytes are not read.
    const ClipBlock decoded = DecodeClipBlock(block(kObjects) + QByteArray(16, '\0'));
    EXPECT_EQ(decoded.status, ClipBlockStatus::Ok);
    EXPECT_EQ(decoded.objects, kObjects);
}

TEST(ClipBlock, EveryCutOfAValidBlockIsRefused)
{
    const QByteArray whole = block(kObjects);
    for (qsizetype n = 0; n < whole.size(); ++n) {
        const ClipBlock decoded = DecodeClipBlock(whole.left(n));
        // Fewer bytes than the 12-byte header cannot be read at all; anything longer but short is
        // damaged.
        EXPECT_EQ(decoded.status, n < 12 ? ClipBlockStatus::Unreadable : ClipBlockStatus::Damaged) << n;
        EXPECT_TRUE(decoded.objects.isEmpty()) << n;
    }
}

TEST(ClipBlock, LyingHeadersAndObjectSizesAreRefusedWhole)
{
    const QByteArray whole = block(kObjects);
    const uint32_t total = static_cast<uint32_t>(whole.size());
    // The second object's data length field sits at 12 + 175 + 166 = 353, and the last object's at
    // 12 + 175 + 171 + 166 = 524.
    const qsizetype secondLength = 12 + kObjects[0].size() + 166;
    const qsizetype lastLength = 12 + kObjects[0].size() + kObjects[1].size() + 166;
    const struct {
        const char* what;
        qsizetype at;
        uint32_t value;
        ClipBlockStatus status;
    } cases[] = {
        {"version 599", 0, 599, ClipBlockStatus::WrongVersion},
        {"version 0", 0, 0, ClipBlockStatus::WrongVersion},
        {"count one more", 4, 4, ClipBlockStatus::Damaged},
        {"count one less", 4, 2, ClipBlockStatus::Damaged},
        {"count zero", 4, 0, ClipBlockStatus::Damaged},
        {"count negative", 4, 0xFFFFFFFF, ClipBlockStatus::Damaged},
        {"count huge", 4, 0x7FFFFFFF, ClipBlockStatus::Damaged},
        {"total one more", 8, total + 1, ClipBlockStatus::Damaged},
        {"total one less", 8, total - 1, ClipBlockStatus::Damaged},
        {"total below the header", 8, 11, ClipBlockStatus::Damaged},
        {"total negative", 8, 0x80000000, ClipBlockStatus::Damaged},
        {"total huge", 8, 0x7FFFFFFF, ClipBlockStatus::Damaged},
        {"middle object one byte longer", secondLength, 1, ClipBlockStatus::Damaged},
        {"middle object huge", secondLength, 0x7FFFFFF0, ClipBlockStatus::Damaged},
        {"middle object negative", secondLength, 0xFFFFFFFF, ClipBlockStatus::Damaged},
        {"last object one byte longer", lastLength, 23, ClipBlockStatus::Damaged},
        {"last object one byte shorter", lastLength, 21, ClipBlockStatus::Damaged},
        {"last object huge", lastLength, 0x7FFFFFFF, ClipBlockStatus::Damaged},
    };
    for (const auto& c : cases) {
        QByteArray bytes = whole;
        put32(bytes, c.at, c.value);
        const ClipBlock decoded = DecodeClipBlock(bytes);
        EXPECT_EQ(decoded.status, c.status) << c.what;
        EXPECT_TRUE(decoded.objects.isEmpty()) << c.what;
        // Every refusal status has a message to show.
        EXPECT_FALSE(ClipBlockMessage(c.status).isEmpty()) << c.what;
    }
    EXPECT_EQ(ClipBlockMessage(ClipBlockStatus::WrongVersion), QStringLiteral("ERROR: Wrong version"));
    EXPECT_EQ(ClipBlockMessage(ClipBlockStatus::Unreadable), QStringLiteral("ERROR: Cannot Lock Data"));
}
