/*
 * Writes and reads design and template files and the helpers they share. DocumentWriter builds the
 * whole file in memory (header, encoded layout, then one block per region that has objects or a
 * background) and commits it through QSaveFile. DocumentReader walks the same layout in order and
 * checks the counts and lengths against the bytes left before it uses them, then shows the
 * layout's first region. A background picture has no length field, so PictureStreamLength reads
 * the length from the picture's own header: the writer uses it to vet a picture and the reader
 * uses it to find where the picture ends. StoredDataFileName and ReadDataFileName convert the
 * header's data file field in each direction.
 */
#include "Docfile.h"

#include "Bytes.h"
#include "Card.h"
#include "Codepage.h"
#include "Gridpnl.h"
#include "Metafile.h"
#include "Openfile.h"
#include "Savefile.h"
#include "Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
// The signature and size fields PictureStreamLength reads, at offsets 40 and 48, lie inside these
// 88 bytes.
constexpr int kEmfHeaderMinSize = 88;
constexpr int kBitmapFileHeaderSize = 14;

// The bytes a picture of the card is stored as, or an empty array when it
// cannot be stored in the form the file needs.
QByteArray storedPicture(const Graphic& g)
{
    // A bitmap is stored only when the size in its file header equals its byte count, because the
    // reader takes the length from that header and would otherwise read too few or too many bytes.
    if (g.kind() == Graphic::Kind::Bitmap) {
        const QByteArray& b = g.bytes();
        return PictureStreamLength('B', b.constData(), b.size()) == b.size() ? b : QByteArray();
    }
    if (g.kind() == Graphic::Kind::Metafile) {
        // A Windows metafile is stored converted to the enhanced form; an
        // enhanced one as read, or, when its header counts other bytes than
        // it has, as its own bytes up to its end-of-file record.
        QByteArray emf = g.enhanced().bytes();
        // Bytes that are not yet enhanced are parsed as a Windows metafile and converted, and a
        // failed parse leaves an empty array.
        if (!IsEnhancedMetafile(emf)) {
            const std::optional<Metafile> m = Metafile::fromBytes(emf);
            emf = m ? m->toEmf() : QByteArray();
        }
        // The same whole-stream test the reader relies on decides; an empty array tells the caller
        // the picture cannot be stored.
        return IsEnhancedMetafile(emf) ? emf : QByteArray();
    }
    return {};
}

bool hasBackground(const Card& card, int side, int face) { return !card.Backgrounds[side][face].isEmpty(); }

} // namespace

// For 'B' the stream must start with "BM", and its length is the little-endian 32-bit value at
// offset 2. For 'M' the first record type must be 1 with the signature at offset 40, and its
// length is read at offset 48. The length must reach the minimum header size and fit in
// `available`: with 1000 bytes available, a header that claims 1200 gives 0.
qsizetype PictureStreamLength(char kind, const char* data, qsizetype available)
{
    if (!data)
        return 0;
    if (kind == 'B') {
        if (available < kBitmapFileHeaderSize + 12 || data[0] != 'B' || data[1] != 'M')
            return 0;
        const uint32_t size = le::u32(data + 2);
        if (size < uint32_t(kBitmapFileHeaderSize + 12) || size > uint64_t(available))
            return 0;
        return static_cast<qsizetype>(size);
    }
    if (kind == 'M') {
        if (available < kEmfHeaderMinSize || le::u32(data) != 1 || le::u32(data + 40) != kEmfSignature)
            return 0;
        const uint32_t size = le::u32(data + 48);
        if (size < uint32_t(kEmfHeaderMinSize) || size > uint64_t(available))
            return 0;
        return static_cast<qsizetype>(size);
    }
    return 0;
}

bool IsEnhancedMetafile(const QByteArray& bytes)
{
    // The header's length must cover the array exactly, so trailing bytes make this false.
    return PictureStreamLength('M', bytes.constData(), bytes.size()) == bytes.size();
}

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// A path that names a place on this system (not, say, a drive of another).
bool isLocalRelative(const QString& path)
{
    // QDir can call "D:notes" or "\dir" relative; the drive and leading-backslash checks refuse
    // them, since neither would resolve against the design's folder.
    if (path.isEmpty() || !QDir::isRelativePath(path))
        return false;
    const bool drive = path.size() >= 2 && path.at(1) == QLatin1Char(':');
    return !drive && !path.startsWith(QLatin1Char('\\'));
}

} // namespace

QByteArray StoredDataFileName(const QString& dataFileName, const QString& designFile, bool* fits)
{
    *fits = true;
    // At most 255 bytes, one less than the 256-byte field, and no zero byte inside the name.
    const auto storable = [](const QByteArray& b) { return b.size() <= kDataFileNameSize - 1 && !b.contains('\0'); };
    bool exact = true;
    // `exact` turns false when any character has no code page 1252 form, and then that form is not
    // stored.
    const QByteArray ansi = codepage::encode1252(dataFileName, &exact);
    if (exact && storable(ansi))
        return ansi;
    // The relative form is tried only for an absolute path of a design whose own path is known;
    // cleanPath first folds "." and ".." parts.
    if (!designFile.isEmpty() && QDir::isAbsolutePath(dataFileName)) {
        const QString relative =
            QDir(QFileInfo(designFile).absolutePath()).relativeFilePath(QDir::cleanPath(dataFileName));
        if (isLocalRelative(relative)) {
            const QByteArray rel = codepage::encode1252(relative, &exact);
            if (exact && storable(rel))
                return rel;
        }
    }
    // The mark takes 3 bytes, so the UTF-8 path itself may be at most 252 bytes.
    const QByteArray utf8 = kUtf8Mark + dataFileName.toUtf8();
    if (storable(utf8))
        return utf8;
    *fits = false;
    return {};
}

QString ReadDataFileName(const QByteArray& stored, const QString& designFile)
{
    // Reverses StoredDataFileName: the mark selects UTF-8, anything else is read as ANSI.
    const QString path = stored.startsWith(kUtf8Mark) ? QString::fromUtf8(stored.mid(kUtf8Mark.size()))
                                                      : codepage::fromAnsi(stored);
    // An absolute or drive-bound path is returned unchanged. A relative one is resolved against
    // the design's folder, so "data/list.dbf" stored in "/cards/a.qul" reads as
    // "/cards/data/list.dbf".
    if (!isLocalRelative(path) || designFile.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(designFile).absoluteDir().filePath(path));
}

bool DocumentWriter(Card& card, const QString& fileName, const LayoutRecord& layout, const QString& dataFileName,
                    int zoom, int shownSide, int shownFace, bool isTemplate, bool* dataFileDropped,
                    QList<std::pair<int, int>>* backgroundsLeftOut, QString* failure)
{
    const auto fail = [failure](const QString& why) {
        if (failure)
            *failure = why;
        return false;
    };
    if (backgroundsLeftOut)
        backgroundsLeftOut->clear();
    bool fits = true;
    // `dataFileDropped` is set before any check below, so it is reported even when the write later
    // fails.
    const QByteArray dataFile = StoredDataFileName(dataFileName, fileName, &fits);
    if (dataFileDropped)
        *dataFileDropped = !fits;
    // The zoom is stored unsigned, so a value below 1 is refused.
    if (zoom < 1)
        return fail(QStringLiteral("The design's zoom of %1 % cannot be stored.").arg(zoom));

    // Skipped when either shown index is negative, that is, when no region is on show.
    if (shownSide >= 0 && shownFace >= 0 && !card.ChangeRegion(shownSide, shownFace, -1, -1, zoom, ObjectHandlers()))
        return fail(QStringLiteral("The objects on show could not be stored in the design."));

    QByteArray out;
    QList<std::pair<int, int>> leftOut;
    // Memory failures while building the image are caught here, before the file is opened, so the
    // old file stays untouched.
    try {
        // Header layout: version at byte 0, magic at 4, zoom at 8, region count at 12 (filled in
        // after the loop), password at 16, and the data file name from 272 up to the header's end
        // at 528.
        QByteArray header(kDesignHeaderSize, '\0');
        char* h = header.data();
        le::put32(h + 0, kDesignFileVersion);
        le::put32(h + 4, kDesignFileMagic);
        le::put32(h + 8, static_cast<uint32_t>(zoom));
        std::memcpy(h + 16, card.Password.data(), Card::kPasswordSize);
        le::putCstr(h + 272, kDataFileNameSize, dataFile);

        QByteArray regions;
        uint32_t regionCount = 0;
        for (int side = 0; side < Card::kSides; ++side) {
            for (int face = 0; face < Card::kFaces; ++face) {
                const int32_t count = card.ObjectCount[side][face];
                // A template keeps no pictures, so a region that has only a background is skipped
                // entirely.
                const bool background = !isTemplate && hasBackground(card, side, face);
                if (count <= 0 && !background)
                    continue;
                const QByteArray& objects = card.Objects[side][face];
                // The byte count kept for the region must match its object buffer, or the reader's
                // walk of the records would fail.
                if (count > 0 && objects.size() != card.ObjectBytes[side][face])
                    return fail(QStringLiteral("The objects of a region of the design are damaged."));
                QByteArray picture;
                char kind = ' ';
                if (background) {
                    // A picture that cannot be stored leaves the region's
                    // block without one; the caller tells the user.
                    picture = storedPicture(card.Backgrounds[side][face]);
                    if (picture.isEmpty())
                        leftOut.append({side, face});
                    else
                        kind = card.Backgrounds[side][face].dataKind();
                }
                // Block header: face at 0, side at 1, picture kind at 2, object count at 4, object
                // bytes at 8, then four signed margins after kRegionHeaderSize (140 + 16 = 156
                // bytes). The picture, if any, follows with no length field, then the objects.
                QByteArray rh(kRegionHeaderSize + 16, '\0');
                char* r = rh.data();
                le::put8(r + 0, static_cast<uint8_t>(face));
                le::put8(r + 1, static_cast<uint8_t>(side));
                le::put8(r + 2, static_cast<uint8_t>(kind));
                // A negative count is written as 0 with 0 bytes, and the reader then reads no
                // objects for the block.
                le::put32(r + 4, static_cast<uint32_t>(std::max(count, 0)));
                le::put32(r + 8, static_cast<uint32_t>(count > 0 ? objects.size() : 0));
                for (int m = 0; m < 4; ++m)
                    le::putI32(r + kRegionHeaderSize + 4 * m, card.Margins[side][face][m]);
                regions += rh;
                regions += picture;
                if (count > 0)
                    regions += objects;
                ++regionCount;
            }
        }
        // The header's region count is filled in only once the loop has counted the blocks it
        // wrote.
        le::put32(h + 12, regionCount);
        out = header + layout.encoded() + regions;
    } catch (const std::bad_alloc&) {
        return fail(LoadStr(sidOutOfMemory));
    }

    // The write goes to a temporary file and replaces the target only when commitWhole succeeds.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !commitWhole(file))
        return fail(file.errorString());
    // The undo history is cleared only after the file is committed, so a failed save keeps it.
    card.Undo.ClearUndo();
    if (backgroundsLeftOut)
        *backgroundsLeftOut = leftOut;
    return true;
}

int DocumentReader(Card& card, const QString& fileName, LayoutRecord* layout, QString* dataFileName, int* zoom,
                   const ObjectHandlers& handlers, QString* failure)
{
    // Each refusal says what is wrong with the file, for the message the
    // caller shows with the result.
    const auto refuse = [failure](int result, const QString& why) {
        if (failure)
            *failure = why;
        return result;
    };
    const auto cutShort = [&](qint64 size, const QString& where) {
        return refuse(sidLoadError, QStringLiteral("The file is cut short: it ends after %1 bytes, %2.").arg(size).arg(where));
    };
    const auto damaged = [&](const QString& what) {
        return refuse(sidLoadError, QStringLiteral("The file is damaged: %1.").arg(what));
    };

    // A folder, a pipe or a device is no design (and a pipe would wait for
    // a writer forever).
    QFile file;
    QString unopened;
    if (!openRegularFile(file, fileName, QIODevice::ReadOnly, &unopened))
        return refuse(sidLoadError, unopened);
    const qint64 fileSize = file.size();

    const QByteArray header = file.read(kDesignHeaderSize);
    if (header.isEmpty())
        return refuse(sidLoadBadVersion, QStringLiteral("The file is empty."));
    // A short header whose bytes all match the start of version and magic is reported as a
    // cut-short design instead of a foreign file.
    if (header.size() < 8) {
        // The first bytes of a design's header, and nothing after them.
        char start[8];
        le::put32(start, kDesignFileVersion);
        le::put32(start + 4, kDesignFileMagic);
        if (std::memcmp(header.constData(), start, static_cast<size_t>(header.size())) == 0)
            return refuse(sidLoadBadVersion, QStringLiteral("The file is cut short: it ends after %1 bytes, inside "
                                                            "its header.")
                                                 .arg(header.size()));
    }
    if (header.size() < 8 || le::u32(header.constData() + 4) != kDesignFileMagic)
        return refuse(sidLoadBadVersion, QStringLiteral("The file is not a design or template file."));
    const uint32_t version = le::u32(header.constData());
    if (version != kDesignFileVersion)
        return refuse(sidLoadBadVersion, QStringLiteral("The file is a design of format version %1, which this "
                                                        "program cannot read (it reads version %2).")
                                             .arg(version)
                                             .arg(kDesignFileVersion));
    if (header.size() < kDesignHeaderSize)
        return refuse(sidLoadBadVersion, QStringLiteral("The file is cut short: it ends after %1 bytes, inside its "
                                                        "header.")
                                             .arg(header.size()));
    const char* h = header.constData();
    // A stored 10 reads as 100 and 4000 as 1000; 0 also reads as 100.
    uint32_t storedZoom = le::u32(h + 8);
    if (storedZoom < kMinZoom)
        storedZoom = 100;
    else if (storedZoom > kMaxZoom)
        storedZoom = kMaxZoom;
    const int z = static_cast<int>(storedZoom);
    *zoom = z;
    *dataFileName = ReadDataFileName(le::cstr(h + 272, kDataFileNameSize), fileName);
    // The password is copied as raw bytes, exactly as DocumentWriter stored it.
    std::memcpy(card.Password.data(), h + 16, Card::kPasswordSize);
    const uint32_t regionCount = le::u32(h + 12);

    const QByteArray layoutBytes = file.read(LayoutRecord::kSize);
    if (layoutBytes.size() < LayoutRecord::kSize)
        return cutShort(fileSize, QStringLiteral("inside its layout"));
    if (!LayoutRecord::decode(layoutBytes, layout))
        return damaged(QStringLiteral("its layout cannot be read"));
    int32_t regionWidth = 0;
    int32_t regionHeight = 0;
    // A result of 0 means the layout's region type is unknown.
    if (GetRegionGeometry(*layout, false, nullptr, &regionWidth, &regionHeight) == 0)
        return damaged(QStringLiteral("its layout names a kind of card (%1) that does not exist")
                           .arg(layout->RegionType));
    // Sizes are scaled by the zoom in 64 bits so the product cannot overflow: a width of 1000 at
    // 150% gives 1500.
    card.Panel->resize(static_cast<int>(int64_t(regionWidth) * z / 100), static_cast<int>(int64_t(regionHeight) * z / 100));

    // There can be no more region blocks than header-sized pieces in the file.
    if (regionCount > uint64_t(fileSize) / kRegionHeaderSize + 1) {
        if (regionCount <= uint32_t(Card::kSides * Card::kFaces))
            return cutShort(fileSize, QStringLiteral("before its %1 regions").arg(regionCount));
        return damaged(QStringLiteral("it counts %1 regions, more than it can hold").arg(regionCount));
    }
    for (uint32_t i = 0; i < regionCount; ++i) {
        const QString block = QStringLiteral("region %1 of %2").arg(i + 1).arg(regionCount);
        const QByteArray rh = file.read(kRegionHeaderSize + 16);
        if (rh.size() < kRegionHeaderSize + 16)
            return cutShort(fileSize, QStringLiteral("inside the header of ") + block);
        const char* r = rh.constData();
        const int face = le::u8(r + 0);
        const int side = le::u8(r + 1);
        const char kind = static_cast<char>(le::u8(r + 2));
        const uint32_t count = le::u32(r + 4);
        const uint32_t bytes = le::u32(r + 8);
        // Side and face are checked before they index the card's arrays.
        if (side >= Card::kSides || face >= Card::kFaces)
            return damaged(block + QStringLiteral(" names side %1, face %2, which no card has").arg(side).arg(face));
        for (int m = 0; m < 4; ++m)
            card.Margins[side][face][m] = le::i32(r + kRegionHeaderSize + 4 * m);

        // A kind other than 'B' or 'M' reads no bytes and puts an empty Graphic in the slot.
        if (kind != ' ') {
            Graphic background;
            if (kind == 'B' || kind == 'M') {
                const qint64 left = fileSize - file.pos();
                // peek leaves the position unchanged; 26 bytes ('B', 14 + 12) or 88 ('M') are the
                // least PictureStreamLength inspects.
                const QByteArray head = file.peek(std::min<qint64>(left, 128));
                const qsizetype needed = kind == 'B' ? 26 : 88;
                if (head.size() < needed)
                    return cutShort(fileSize, QStringLiteral("inside the background picture of ") + block);
                const qsizetype headLen = PictureStreamLength(kind, head.constData(), left);
                // The header alone tells the length; check it against the bytes left.
                if (headLen == 0) {
                    // A picture that would be whole with more bytes was cut short.
                    if (PictureStreamLength(kind, head.constData(), std::numeric_limits<qsizetype>::max()) > 0)
                        return cutShort(fileSize, QStringLiteral("inside the background picture of ") + block);
                    return damaged(QStringLiteral("the background picture of ") + block
                                   + QStringLiteral(" cannot be read"));
                }
                // Reads exactly the length the picture's header gave, which leaves the file
                // positioned at the block's objects.
                const QByteArray picture = file.read(headLen);
                if (picture.size() != headLen)
                    return cutShort(fileSize, QStringLiteral("inside the background picture of ") + block);
                background = kind == 'B' ? Graphic::fromBitmapFile(picture) : Graphic::fromMetafile(picture);
            }
            card.Backgrounds[side][face] = background;
        }

        if (count != 0) {
            // The byte count is checked against the bytes left before any buffer is allocated, and
            // must also fit the card's 32-bit ObjectBytes.
            if (bytes > uint64_t(fileSize - file.pos()))
                return cutShort(fileSize, QStringLiteral("inside the objects of ") + block);
            if (bytes > uint32_t(INT32_MAX))
                return damaged(QStringLiteral("the objects of ") + block + QStringLiteral(" are too large"));
            QByteArray buffer;
            try {
                buffer = file.read(bytes);
            } catch (const std::bad_alloc&) {
                return refuse(sidOutOfMemory, QStringLiteral("There is not enough memory to read the objects of ")
                                                  + block + QLatin1Char('.'));
            }
            if (buffer.size() != qsizetype(bytes))
                return cutShort(fileSize, QStringLiteral("inside the objects of ") + block);
            // The records must fill the block exactly. Records of a kind this
            // program does not know are kept and written back as they are.
            qsizetype pos = 0;
            // Each record's span moves `pos` forward; for 3 records of 20, 36 and 12 bytes, `pos`
            // ends at 68, which must equal the block's byte count.
            for (uint32_t k = 0; k < count; ++k) {
                const qsizetype span = DiskObjectSpan(buffer.constData() + pos, buffer.size() - pos);
                if (span == 0)
                    return damaged(QStringLiteral("object %1 of ").arg(k + 1) + block
                                   + QStringLiteral(" cannot be read"));
                pos += span;
            }
            if (pos != buffer.size())
                return damaged(QStringLiteral("the objects of ") + block
                               + QStringLiteral(" do not fill the space the file gives them"));
            // A block with no objects leaves the region's object fields as they are.
            card.Objects[side][face] = buffer;
            card.ObjectCount[side][face] = static_cast<int32_t>(count);
            card.ObjectBytes[side][face] = static_cast<int32_t>(bytes);
        }
    }

    int side = 0;
    int face = 0;
    // The first slot of the layout's region type becomes the region on show; an exception from
    // showing it is reported as a damaged file.
    GetRegionSlot(layout->RegionType, 0, &side, &face);
    try {
        card.ChangeRegion(-1, -1, side, face, z, handlers);
    } catch (const std::exception& e) {
        return damaged(QStringLiteral("its objects cannot be shown (%1)").arg(QString::fromLocal8Bit(e.what())));
    }
    return 1;
}
