/*
 * Imports a design from an .MRB compound document. SiblingImporter opens the storage and its
 * stream read-only. importStream then reads the stream's sections strictly in sequence: header,
 * margins, layout record, linked data file name, object records, picture data, text data and
 * background. Each record becomes an ObjectRecord and is created on the card from its disk form,
 * with the caller's menu and handlers. A cut-short section gives sidImportBadSignature, a failing
 * read gives sidImportError, and success returns 1.
 */
#include "Import.h"

#include "Bytes.h"
#include "Card.h"
#include "Codepage.h"
#include "Dib.h"
#include "Global.h"
#include "Gridpnl.h"
#include "Metafile.h"
#include "Picture.h"
#include "Storage.h"
#include "Strings.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Offsets of an object record.
constexpr int kRecKind = 0;
constexpr int kRecText = 1;
constexpr int kRecTextSize = 75;
constexpr int kRecColor = 76;
constexpr int kRecFillColor = 88;
constexpr int kRecFont = 100;
constexpr int kRecPicture = 160; // x1, x2, y1, y2
constexpr int kRecShape = 176;   // x1, y1, x2, y2
constexpr int kRecPenWidth = 192;
constexpr int kRecLength = 196;
constexpr int kRecStyle = 204;
constexpr int kRecFlags = 208;
constexpr int kRecShadowDX = 216;
constexpr int kRecShadowDY = 217;

constexpr int kPlaceableSize = 22;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr uint16_t kPlaceableInch = 96;

enum class ReadResult { Ok, Short, Failed };

// Reads exactly n bytes of the stream into *out. The buffer grows only as
// the bytes arrive, so a length larger than the stream costs no more memory
// than the stream holds.
ReadResult readExactly(CompoundStream& s, uint64_t n, QByteArray* out)
{
    // Example: asking for 3 MiB from a stream holding 100 bytes resizes to 1 MiB, gets 100,
    // shrinks back to 100 bytes and returns Short. An n of zero returns Ok with an empty buffer.
    constexpr int64_t kChunk = 1 << 20;
    out->clear();
    while (uint64_t(out->size()) < n) {
        const int64_t want = static_cast<int64_t>(std::min<uint64_t>(kChunk, n - uint64_t(out->size())));
        const qsizetype at = out->size();
        out->resize(at + want);
        const int64_t got = s.Read(out->data() + at, want);
        if (got < 0)
            return ReadResult::Failed;
        out->resize(at + got);
        if (got < want)
            return ReadResult::Short;
    }
    return ReadResult::Ok;
}

int32_t clampToInt32(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

gdi::COLORREF colorAt(const char* p)
{
    // Bytes 0, 4 and 8 become the low, middle and high bytes of the COLORREF; the bytes between
    // them are not read.
    return gdi::COLORREF(le::u8(p)) | (gdi::COLORREF(le::u8(p + 4)) << 8) | (gdi::COLORREF(le::u8(p + 8)) << 16);
}

// Places the record between its two corners: at the top-left of the two,
// five larger than the distance between them.
void placeBetween(ObjectRecord& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Example: corners (100, 20) and (40, 50) give Left 40, Top 20, Width 65 and Height 35. The
    // difference is taken in 64 bits and clamped.
    r.Left = std::min(x1, x2);
    r.Top = std::min(y1, y2);
    r.Width = clampToInt32(std::abs(int64_t(x2) - x1) + 5);
    r.Height = clampToInt32(std::abs(int64_t(y2) - y1) + 5);
}

// The direction of a line drawn from (x1, y1) to (x2, y2).
int32_t lineDirection(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Horizontal is tested first, so a zero-length line counts as horizontal. (0, 0) to (10, 10)
    // slants down, and (0, 10) to (10, 0) slants up.
    if (y1 == y2)
        return ltHorizontal;
    if (x1 == x2)
        return ltVertical;
    // Down to the right or up to the left runs from the top-left corner.
    return (x2 > x1) == (y2 > y1) ? ltSlantDown : ltSlantUp;
}

// A bitmap file image of a packed DIB. Its file header carries the file's
// size and the offset of the pixels when the DIB's header can be read.
QByteArray bitmapFileOf(const QByteArray& packed)
{
    QByteArray file = dib::toBmpFile(packed);
    // If toBmpFile gives nothing, a zeroed file header carrying only the "BM" signature is put in
    // front, so its size and offset fields stay zero.
    if (file.isEmpty()) {
        file = QByteArray(dib::kFileHeaderSize, '\0');
        file[0] = 'B';
        file[1] = 'M';
        file += packed;
    }
    return file;
}

// The background picture of a Windows metafile stored without its placeable
// header: the header is put in front, framing the picture by its own window
// origin and extent. An empty picture when the metafile cannot be read.
Graphic backgroundMetafile(const QByteArray& data)
{
    const std::optional<Metafile> plain = Metafile::fromBytes(data);
    if (!plain || plain->type() != Metafile::Type::Wmf)
        return Graphic();
    const QRectF f = plain->logicalFrame();
    const auto fits = [](double v) { return v >= INT16_MIN && v <= INT16_MAX; };
    // A frame outside the signed 16-bit range cannot be written into the header, so the metafile
    // is used without one.
    if (!fits(f.left()) || !fits(f.top()) || !fits(f.right()) || !fits(f.bottom()))
        return Graphic::fromMetafile(data);
    // As written, the header holds the key at 0, zero at 4, left, top, right and bottom at 6..13,
    // 96 at 14, zero at 16..19, and at 20 the XOR of the ten 16-bit words before it.
    QByteArray head(kPlaceableSize, '\0');
    char* h = head.data();
    le::put32(h + 0, kPlaceableKey);
    le::put16(h + 6, static_cast<uint16_t>(static_cast<int16_t>(f.left())));
    le::put16(h + 8, static_cast<uint16_t>(static_cast<int16_t>(f.top())));
    le::put16(h + 10, static_cast<uint16_t>(static_cast<int16_t>(f.right())));
    le::put16(h + 12, static_cast<uint16_t>(static_cast<int16_t>(f.bottom())));
    le::put16(h + 14, kPlaceableInch);
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= le::u16(h + 2 * i);
    le::put16(h + 20, sum);
    return Graphic::fromMetafile(head + data);
}

// The text lines of a text record.
QList<QByteArray> textLines(const char* rec, bool newForm, const QByteArray& textData, qsizetype pos, uint32_t length)
{
    const QByteArray own = le::cstr(rec + kRecText, kRecTextSize);
    if (!newForm || length == 0)
        return {own};
    // The record's slice of the text data lies inside it: the data is
    // exactly the sum of the text records' lengths.
    const char* slice = textData.constData() + pos;
    QList<QByteArray> lines;
    // An empty text field makes the whole slice one string, up to its NUL. Otherwise each whole
    // slot is one line, and trailing bytes are dropped: a length of two and a half slots gives two
    // lines.
    if (own.isEmpty()) {
        lines.append(le::cstr(slice, static_cast<int>(std::min<uint64_t>(length, INT32_MAX))));
    } else {
        const uint32_t slotCount = length / mrb::kTextSlotSize;
        for (uint32_t i = 0; i < slotCount; ++i)
            lines.append(le::cstr(slice + qsizetype(i) * mrb::kTextSlotSize, mrb::kTextSlotSize));
    }
    return lines;
}

int importStream(Card& card, CompoundStream& stream, LayoutRecord* layout, QString* linkedDataFile,
                 const ObjectHandlers& handlers)
{
    // A failing read maps to sidImportError; a short one maps to sidImportBadSignature.
    const auto fail = [](ReadResult r) { return r == ReadResult::Failed ? sidImportError : sidImportBadSignature; };
    ReadResult rr;

    QByteArray header;
    if ((rr = readExactly(stream, mrb::kHeaderSize, &header)) != ReadResult::Ok)
        return fail(rr);
    const uint32_t version = le::u32(header.constData());
    if (version < mrb::kMinVersion || version > mrb::kMaxVersion)
        return sidImportBadSignature;
    const uint64_t count = le::u32(header.constData() + 4);
    const uint64_t backSize = le::u32(header.constData() + 16);
    const uint32_t backKind = le::u32(header.constData() + 20);
    const bool newForm = version >= mrb::kTextDataVersion;

    QByteArray margins;
    if ((rr = readExactly(stream, mrb::kMarginsSize, &margins)) != ReadResult::Ok)
        return fail(rr);
    TGridPanel* panel = card.Panel;
    // The margins are stored in the order left, right, top, bottom.
    panel->SetMarginLeft(le::i32(margins.constData()));
    panel->SetMarginRight(le::i32(margins.constData() + 4));
    panel->SetMarginTop(le::i32(margins.constData() + 8));
    panel->SetMarginBottom(le::i32(margins.constData() + 12));

    QByteArray layoutBytes;
    if ((rr = readExactly(stream, LayoutRecord::kSize, &layoutBytes)) != ReadResult::Ok)
        return fail(rr);
    LayoutRecord::decode(layoutBytes, layout);
    // The panel is sized from the stock element before the record is altered. The import then
    // forces a flat, back-printable layout and clears Reserved1, whatever the file held.
    panel->resize(MmToInternal(layout->Units, layout->Width), MmToInternal(layout->Units, layout->Height));
    layout->Reserved1.fill(0);
    layout->RegionType = rtNone;
    layout->BackPrintable = 1;

    QByteArray block;
    if ((rr = readExactly(stream, mrb::kDataFileBlockSize, &block)) != ReadResult::Ok)
        return fail(rr);
    *linkedDataFile = codepage::fromAnsi(le::cstr(block.constData(), mrb::kDataFileBlockSize));

    QByteArray records;
    // count comes from 32 bits, so the product fits in 64. The first pass sums picture and text
    // lengths, which give the sizes of the two data blocks that follow.
    if ((rr = readExactly(stream, count * mrb::kRecordSize, &records)) != ReadResult::Ok)
        return fail(rr);
    uint64_t pictureBytes = 0;
    uint64_t textBytes = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const char* rec = records.constData() + i * mrb::kRecordSize;
        const uint32_t length = le::u32(rec + kRecLength);
        if (rec[kRecKind] == okPicture)
            pictureBytes += length;
        else if (rec[kRecKind] == okText)
            textBytes += length;
    }
    QByteArray pictureData;
    if ((rr = readExactly(stream, pictureBytes, &pictureData)) != ReadResult::Ok)
        return fail(rr);
    QByteArray textData;
    // Only new-form files have a text block. Since reads are sequential, in old files the next
    // section is the background.
    if (newForm && (rr = readExactly(stream, textBytes, &textData)) != ReadResult::Ok)
        return fail(rr);

    qsizetype picturePos = 0;
    qsizetype textPos = 0;
    // The second pass walks the records in the same order, so picturePos and textPos step through
    // the blocks exactly as the first pass summed them.
    for (uint64_t i = 0; i < count; ++i) {
        const char* rec = records.constData() + i * mrb::kRecordSize;
        const char kind = rec[kRecKind];
        const uint32_t length = le::u32(rec + kRecLength);
        if (!IsObjectKind(kind))
            continue;

        ObjectRecord r(nullptr, kind);
        r.Flags = le::i32(rec + kRecFlags);
        r.ForeColor = 0;
        r.BackColor = 0;
        r.LineSize = 0;
        r.PenStyle = 0;
        r.LineType = 0;
        r.TextStyle = 0;
        if (kind == okPicture) {
            // Picture corners are stored as x1, x2, y1, y2, hence offsets 0, 8, 4 and 12 are
            // passed as x1, y1, x2, y2.
            placeBetween(r, le::i32(rec + kRecPicture), le::i32(rec + kRecPicture + 8), le::i32(rec + kRecPicture + 4),
                         le::i32(rec + kRecPicture + 12));
            r.Picture = Graphic::fromBitmapFile(bitmapFileOf(pictureData.mid(picturePos, length)));
            picturePos += length;
        } else {
            const int32_t x1 = le::i32(rec + kRecShape);
            const int32_t y1 = le::i32(rec + kRecShape + 4);
            const int32_t x2 = le::i32(rec + kRecShape + 8);
            const int32_t y2 = le::i32(rec + kRecShape + 12);
            placeBetween(r, x1, y1, x2, y2);
            r.Style = le::i32(rec + kRecStyle);
            r.ForeColor = colorAt(rec + kRecColor);
            r.BackColor = colorAt(rec + kRecFillColor);
            if (kind == okText) {
                const gdi::LogFont font = gdi::LogFont::decode(rec + kRecFont);
                r.Font = font;
                r.Rotation = font.Escapement;
                r.TextStyle = 1;
                r.ShadowDX = le::i8(rec + kRecShadowDX);
                r.ShadowDY = le::i8(rec + kRecShadowDY);
                r.Lines = textLines(rec, newForm, textData, textPos, length);
                if (newForm)
                    textPos += length;
            } else {
                r.LineSize = le::u8(rec + kRecPenWidth);
                r.LineType = lineDirection(x1, y1, x2, y2);
            }
        }
        // The record goes through its disk form and back at the same value 100, so imported
        // objects are built and hooked to the handlers like loaded ones.
        const QByteArray disk = WriteDiskObject(r, 100);
        card.CreateObjectFromDisk(disk.constData(), disk.size(), 100, handlers);
    }

    // A failing background read aborts the import. A short one only drops the picture: the objects
    // are already on the card, and 1 is still returned. Kinds other than metafile or DIB are read
    // and ignored.
    if (backKind != mrb::kBackNone && backSize != 0) {
        QByteArray data;
        rr = readExactly(stream, backSize, &data);
        if (rr == ReadResult::Failed)
            return sidImportError;
        if (rr == ReadResult::Ok) {
            if (backKind == mrb::kBackMetafile)
                panel->SetBackImage(backgroundMetafile(data));
            else if (backKind == mrb::kBackDib)
                panel->SetBackImage(DibToBitmap(data));
        }
    }
    return 1;
}

} // namespace

int SiblingImporter(Card& card, const QString& fileName, LayoutRecord* layout, QString* linkedDataFile,
                    const QString& extension, QMenu* objectPopupMenu, const ObjectMouseEvent& mouseHandler,
                    const std::function<void(TPaintBox*, QPainter&)>& paintHandler, QString* failure)
{
    // The comparison is exact, so only the upper-case extension is accepted, before the file is
    // opened.
    if (extension != QLatin1String(".MRB"))
        return sidImportUnsupported;

    // The document is only read: a file that cannot be written imports too.
    CompoundStorage storage(fileName);
    // Only a storage open failure fills *failure; a missing stream returns sidImportError with
    // *failure unchanged.
    if (storage.Open(comOpenExisting, stgm::Read | stgm::ShareExclusive | stgm::Transacted) != crOpened) {
        if (failure)
            *failure = storage.ErrorText();
        return sidImportError;
    }
    CompoundStream stream(QString::fromLatin1(mrb::kStreamName), &storage);
    if (stream.Open(comOpenExisting, stgm::Read | stgm::ShareExclusive) != crOpened)
        return sidImportError;

    ObjectHandlers handlers;
    handlers.PopupMenu = objectPopupMenu;
    handlers.OnMouseDown = mouseHandler;
    handlers.OnPaint = paintHandler;
    const int result = importStream(card, stream, layout, linkedDataFile, handlers);
    // The stream is closed before its storage, whatever the result.
    stream.Close(false);
    storage.Close(false);
    return result;
}
