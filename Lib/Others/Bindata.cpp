/*
 * Stores a table of fixed-size records in one file: a little-endian header, one descriptor per
 * field, then the records, each starting with a link word that is 0 for a live record and
 * otherwise chains it into a list of deleted records kept for reuse. TBinaryDataSet implements the
 * dataset's internal hooks (open, close, navigation, post, delete, bookmarks) over that file. It
 * keeps the current record's bytes in m_buf and a sorted list of live positions, m_live, which
 * EnsureIndex builds on demand and whole-file rewrites mark stale. Records and the header's check
 * block can be enciphered through OnCryptData, and the navigation and change paths call
 * CheckPassword, which may ask through OnGetPassword. A writable table holds an exclusive flock
 * while open; CreateTable and PackTable need the dataset inactive and write whole new files, while
 * SortTable and ChangePassword rewrite the open file in place.
 */
#include "Bindata.h"

#include "Bytes.h"
#include "Codepage.h"
#include "Openfile.h"
#include "Prompter.h"
#include "Savefile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <sys/file.h>

// Only its first kCheckSize bytes are used. Enciphered with the password, it becomes the header's
// check block, and a password is accepted when deciphering that block gives the marker back.
const char* const TBinaryDataSet::kCheckMarker = "%~~BlAnKsEaLs~~%";

namespace {

// Upper bound on one record's size (16 MiB), link header included, enforced both when creating and
// when opening.
constexpr qint64 kMaxRecordSize = qint64(1) << 24;
// EnsureIndex reads about this many bytes (1 MiB) per read; with 100-byte records that is 10485
// records at a time.
constexpr qint64 kChunkBytes = qint64(1) << 20;

const QString kMsgPassword = QStringLiteral("You must enter the password before modifying or viewing this table.");
const QString kMsgInvalid = QStringLiteral("Invalid file");

// Every failure in this file leaves through this exception, carrying the message shown.
[[noreturn]] void fail(const QString& message) { throw EBinaryDataSetError(message); }

// Also true for an empty array. Used to tell the three kinds of check block apart: all zero (no
// password), all 23 (password not chosen yet), anything else (enciphered marker).
bool allBytes(const QByteArray& b, char value)
{
    return std::all_of(b.begin(), b.end(), [value](char c) { return c == value; });
}

// Copies `from` to `to`, replacing `to`.
void copyFile(const QString& from, const QString& to)
{
    // Removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        fail(QStringLiteral("Cannot copy %1 to %2.").arg(from, to));
}

// Whether another open table holds `path` for writing.
bool heldByAnother(const QString& path)
{
    QFile f;
    if (!openRegularFile(f, path, QIODevice::ReadOnly))
        return false;
    // An exclusive lock is refused while any other descriptor holds one, even one in this process,
    // so a refusal means a writable table has the file open. A file that cannot be opened counts
    // as not held.
    return ::flock(f.handle(), LOCK_EX | LOCK_NB) != 0; // released when `f` closes
}

// Moves `from` over `to` in one step.
void replaceFile(const QString& from, const QString& to)
{
    // On POSIX, rename replaces an existing target in one step when both names are on the same
    // file system.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QStringLiteral("Cannot replace %1.").arg(to));
}

} // namespace

TBinaryDataSet::TBinaryDataSet() = default;

TBinaryDataSet::~TBinaryDataSet() { CloseQuietly(); }

// Example: a string field of Size 20 takes 24 bytes of the record. A width of 0 marks a type that
// fielddata cannot store, which CreateTable rejects.
int TBinaryDataSet::FieldWidth(TFieldType type, int size)
{
    // A string's stored width leaves room past its terminating zero; every
    // other type is stored in its native size.
    return type == TFieldType::ftString ? size + 4 : fielddata::nativeSize(type, size);
}

// ---------------------------------------------------------------------------
// Header

QByteArray TBinaryDataSet::EncodeHeader(const Header& h)
{
    // Fixed layout: magic at 0, version 4, check block 8 to 23, field count 24, record size 28,
    // live and deleted counts 32 and 36, free-list head 40 (1-based record number, below 1 when
    // empty), data offset 44. Any further bytes up to kHeaderSize stay zero.
    QByteArray b(kHeaderSize, '\0');
    char* p = b.data();
    le::put32(p + 0, h.magic);
    le::putI32(p + 4, h.version);
    std::memcpy(p + 8, h.check.constData(), kCheckSize);
    le::put32(p + 24, h.fieldCount);
    le::put32(p + 28, h.recordSize);
    le::put32(p + 32, h.liveCount);
    le::put32(p + 36, h.deletedCount);
    le::putI32(p + 40, h.freeHead);
    le::putI32(p + 44, h.dataOffset);
    return b;
}

// Reads the layout EncodeHeader writes; p must hold kHeaderSize bytes. Nothing is checked here:
// InternalOpen and PackTable validate the values afterwards.
TBinaryDataSet::Header TBinaryDataSet::DecodeHeader(const char* p)
{
    Header h;
    h.magic = le::u32(p + 0);
    h.version = le::i32(p + 4);
    h.check = QByteArray(p + 8, kCheckSize);
    h.fieldCount = le::u32(p + 24);
    h.recordSize = le::u32(p + 28);
    h.liveCount = le::u32(p + 32);
    h.deletedCount = le::u32(p + 36);
    h.freeHead = le::i32(p + 40);
    h.dataOffset = le::i32(p + 44);
    return h;
}

void TBinaryDataSet::WriteHeader()
{
    // Always rewrites the whole header at offset 0 from m_header. Callers update m_header first,
    // so a failure leaves memory ahead of the file.
    const QByteArray b = EncodeHeader(m_header);
    if (!m_file.seek(0) || m_file.write(b) != b.size() || !m_file.flush())
        fail(QStringLiteral("Cannot write the table file %1.").arg(m_tableName));
}

// ---------------------------------------------------------------------------
// Creating

void TBinaryDataSet::CreateTable()
{
    // Builds the file from FieldDefs without opening it. The dataset must be inactive, named and
    // writable.
    CheckInactive();
    if (m_tableName.isEmpty())
        fail(QStringLiteral("Table filename not specified."));
    if (m_readOnly)
        fail(QStringLiteral("Dataset must be opened for read/write to create a new table."));
    if (FieldDefs.isEmpty()) {
        for (const TPersistentField& f : PersistentFields)
            if (f.Kind == TFieldKind::fkData)
                FieldDefs << f.Def;
    }
    if (FieldDefs.isEmpty())
        fail(QStringLiteral("Invalid number of fields."));

    QByteArray descriptors;
    // Records begin with the link header and fields follow in definition order, each at the
    // running offset. Example: one string field of Size 20 gives kRecordHeaderSize + 24 bytes.
    qint64 recordSize = kRecordHeaderSize;
    for (const TFieldDef& d : FieldDefs) {
        const int width = FieldWidth(d.DataType, d.Size);
        if (width == 0)
            fail(QStringLiteral("InitFieldsDefs: Unsupported field type"));
        // Strings take 1 to 65535 characters, the same bound InternalOpen enforces when reading.
        if (d.DataType == TFieldType::ftString && (d.Size < 1 || d.Size > 65535))
            fail(QStringLiteral("Invalid size for field %1.").arg(d.Name));
        const QByteArray name = codepage::toAnsi(d.Name);
        // The encoded name needs room for its terminating zero within kNameSize bytes.
        if (name.isEmpty() || name.size() >= kNameSize)
            fail(QStringLiteral("Invalid field name %1: a name has 1 to %2 characters.").arg(d.Name).arg(kNameSize - 1));
        // Descriptor: ANSI name zero-padded in kNameSize bytes, type byte at 28, stored width at
        // 29, Size at 33, Precision at 37.
        QByteArray desc(kDescriptorSize, '\0');
        char* p = desc.data();
        le::putCstr(p, kNameSize, name);
        le::put8(p + 28, static_cast<uint8_t>(d.DataType));
        le::put32(p + 29, static_cast<uint32_t>(width));
        le::put32(p + 33, static_cast<uint32_t>(d.Size));
        le::put32(p + 37, static_cast<uint32_t>(d.Precision));
        descriptors += desc;
        recordSize += width;
    }
    if (recordSize > kMaxRecordSize)
        fail(QStringLiteral("Record too large."));

    Header h;
    // All bytes 23 mark a table whose password is still to be chosen: the first CheckPassword
    // takes its creating branch.
    h.check = QByteArray(kCheckSize, char(23));
    h.fieldCount = static_cast<uint32_t>(FieldDefs.size());
    h.recordSize = static_cast<uint32_t>(recordSize);
    // Records start right after the descriptors, and none is written, so the new file ends there.
    h.dataOffset = kHeaderSize + static_cast<int32_t>(descriptors.size());

    // The whole file is written at once, replacing any table of that name;
    // never one that is open for writing elsewhere.
    if (heldByAnother(m_tableName))
        fail(QStringLiteral("Cannot create the table file %1.").arg(m_tableName));
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failure
    // leaves any earlier table intact.
    QSaveFile out(m_tableName);
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot create the table file %1.").arg(m_tableName));
    out.write(EncodeHeader(h));
    out.write(descriptors);
    if (!commitWhole(out))
        fail(QStringLiteral("Cannot create the table file %1.").arg(m_tableName));
}

// ---------------------------------------------------------------------------
// Opening and closing

void TBinaryDataSet::InternalOpen()
{
    // Unbuffered: reads and writes reach the file at once, with no QIODevice buffer between them
    // and the offsets computed by RecordOffset.
    const QIODevice::OpenMode mode = (m_readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite) | QIODevice::Unbuffered;
    QString why;
    bool missing = false;
    // A missing file and an empty name give the same message; other open failures pass on the
    // reason openRegularFile gave.
    if (m_tableName.isEmpty() || !openRegularFile(m_file, m_tableName, mode, &why, &missing))
        fail(m_tableName.isEmpty() || missing ? QStringLiteral("Table file not found.") : why);
    // A table open for writing is kept from other writers (in this program or
    // another copy of it) until it is closed; readers are not kept out.
    if (!m_readOnly && ::flock(m_file.handle(), LOCK_EX | LOCK_NB) != 0) {
        // Closed before throwing, so a failed open holds neither the file nor a lock.
        m_file.close();
        fail(QStringLiteral("The table file %1 is in use.").arg(m_tableName));
    }
    try {
        const qint64 fileSize = m_file.size();
        const QByteArray head = m_file.read(kHeaderSize);
        // Magic and version come from the first 8 bytes, so a short file of another type is
        // reported as the wrong type rather than as invalid.
        if (head.size() < 8)
            fail(QStringLiteral("Invalid file type."));
        if (le::u32(head.constData()) != kMagic)
            fail(QStringLiteral("Invalid file type."));
        // Newer versions are refused; older ones are read with the same layout.
        if (le::i32(head.constData() + 4) > kVersion)
            fail(QStringLiteral("Invalid file version."));
        if (head.size() < kHeaderSize)
            fail(kMsgInvalid);
        Header h = DecodeHeader(head.constData());
        if (h.fieldCount < 1)
            fail(QStringLiteral("Invalid number of fields."));
        // The descriptors must lie inside the file: 3 fields need kHeaderSize + 3 *
        // kDescriptorSize bytes before any record.
        const qint64 descEnd = kHeaderSize + qint64(kDescriptorSize) * h.fieldCount;
        if (descEnd > fileSize)
            fail(kMsgInvalid);
        const QByteArray desc = m_file.read(descEnd - kHeaderSize);
        if (desc.size() != descEnd - kHeaderSize)
            fail(kMsgInvalid);

        // Field offsets and the record size are recomputed from the descriptors' widths, not taken
        // from the header.
        QList<TFieldDef> defs;
        std::vector<int> offsets;
        qint64 offset = kRecordHeaderSize;
        for (uint32_t i = 0; i < h.fieldCount; ++i) {
            const char* p = desc.constData() + qint64(i) * kDescriptorSize;
            TFieldDef d;
            d.Name = codepage::fromAnsi(le::cstr(p, kNameSize));
            d.DataType = static_cast<TFieldType>(le::u8(p + 28));
            const qint64 width = le::u32(p + 29);
            const qint64 size = le::u32(p + 33);
            if (!fielddata::isSupported(d.DataType))
                fail(QStringLiteral("InitFieldsDefs: Unsupported field type"));
            // Only strings take Size from the file; other types leave d.Size as TFieldDef
            // constructs it.
            if (d.DataType == TFieldType::ftString) {
                if (size > 65535)
                    fail(kMsgInvalid);
                d.Size = static_cast<int>(size);
            }
            // The field's value must fit the bytes the descriptor gives it.
            if (width < fielddata::nativeSize(d.DataType, d.Size) || width > kMaxRecordSize)
                fail(kMsgInvalid);
            offsets.push_back(static_cast<int>(offset));
            offset += width;
            if (offset > kMaxRecordSize)
                fail(kMsgInvalid);
            defs << d;
        }
        const qint64 recordSize = offset;
        const qint64 total = qint64(h.liveCount) + h.deletedCount;
        // The stored record size must match only when records exist, so an empty table's header
        // value is not compared.
        if (total > 0 && recordSize != qint64(h.recordSize))
            fail(QStringLiteral("Open: File record size mismatch."));
        // The file must end exactly after the last record. Example: data offset 200 and 3 live
        // plus 1 deleted record of 40 bytes make 360 bytes; a 361-byte file is refused.
        if (h.dataOffset < descEnd || total * recordSize + h.dataOffset != fileSize)
            fail(QStringLiteral("Open: Invalid record size.\rStartData   : %1\rfRecordCount: %2\rfRecordSize : %3\rfStream.SIze: %4")
                     .arg(h.dataOffset)
                     .arg(h.liveCount)
                     .arg(recordSize)
                     .arg(fileSize));

        // Members change only after every check has passed, so a failed open leaves the dataset's
        // earlier state as it was.
        m_header = h;
        FieldDefs = defs;
        m_offsets = offsets;
        m_recordSize = static_cast<int>(recordSize);
        m_total = total;
        // -1 means before the first record. The index is built on the first navigation.
        m_cur = -1;
        m_buf = QByteArray(m_recordSize, '\0');
        m_live.clear();
        m_indexValid = false;
        // Assumed good until EnsureIndex walks the list.
        m_freeListOk = true;
    } catch (...) {
        // Closing here also releases the write lock taken above.
        m_file.close();
        throw;
    }
}

void TBinaryDataSet::InternalClose()
{
    // Closing the file releases its flock.
    m_file.close();
    m_live.clear();
    // shrink_to_fit frees the index memory, which holds four bytes per live record.
    m_live.shrink_to_fit();
    m_indexValid = false;
    m_cur = -1;
}

// ---------------------------------------------------------------------------
// Password check and enciphering

void TBinaryDataSet::Crypt(char* buffer, int size, const QString& password, bool reading)
{
    // Without a handler, or with an empty password, the bytes are left as they are, so an
    // unprotected table is stored unenciphered.
    if (OnCryptData && !password.isEmpty())
        OnCryptData(*this, buffer, size, password, reading);
}

// Returns true at once when a password is known, no cipher is installed, or the check block is all
// zero. Otherwise it asks through OnGetPassword, which may set m_password or clear `handled` to
// cancel. For an all-23 block, an empty answer makes the table unprotected and any other answer
// enciphers the marker into the block. Otherwise the answer is accepted when deciphering the block
// yields the marker; a wrong one is cleared and reported, and the user is asked again.
bool TBinaryDataSet::CheckPassword()
{
    if (!m_password.isEmpty() || !OnCryptData)
        return true;
    if (allBytes(m_header.check, '\0'))
        return true;
    for (;;) {
        bool handled = true;
        // Worked out each round; the block changes only in the creating branch, which returns.
        const bool creating = allBytes(m_header.check, char(23));
        if (OnGetPassword)
            OnGetPassword(*this, m_password, handled, creating);
        if (!handled) {
            m_password.clear();
            return false;
        }
        if (creating) {
            if (m_password.isEmpty()) {
                m_header.check = QByteArray(kCheckSize, '\0');
            } else {
                QByteArray block(kCheckMarker, kCheckSize);
                OnCryptData(*this, block.data(), kCheckSize, m_password, false);
                m_header.check = block;
            }
            // A read-only dataset keeps the new block in memory only, so the file still holds all
            // 23 bytes and asks again when next opened.
            if (!m_readOnly)
                WriteHeader();
            return true;
        }
        // A copy is deciphered so that m_header keeps the enciphered block.
        QByteArray copy = m_header.check;
        if (!m_password.isEmpty())
            OnCryptData(*this, copy.data(), kCheckSize, m_password, true);
        if (!m_password.isEmpty() && copy == QByteArray(kCheckMarker, kCheckSize))
            return true;
        m_password.clear();
        Prompter::error(nullptr, QStringLiteral("Incorrect password.  Please try again."));
        // Without a way to ask again the password cannot change: give up.
        if (!OnGetPassword)
            return false;
    }
}

// Turns a refused or cancelled password into the exception that the change paths rely on.
void TBinaryDataSet::RequirePassword()
{
    if (!CheckPassword())
        fail(kMsgPassword);
}

// Forgets the password, so the next CheckPassword on a protected table asks again; the record
// already in m_buf stays.
void TBinaryDataSet::Lock() { m_password.clear(); }

// ---------------------------------------------------------------------------
// Records

qint64 TBinaryDataSet::RecordOffset(qint64 index) const
{
    // index is 0-based and record 0 starts at the data offset. Example: offset 200 with 40-byte
    // records puts index 3 at 320.
    return qint64(m_header.dataOffset) + index * m_recordSize;
}

// False for an index outside the file or a short read. The whole buffer, link header included, is
// deciphered.
bool TBinaryDataSet::ReadRaw(qint64 index, char* buffer)
{
    if (index < 0 || index >= m_total)
        return false;
    if (!m_file.seek(RecordOffset(index)) || m_file.read(buffer, m_recordSize) != m_recordSize)
        return false;
    Crypt(buffer, m_recordSize, m_password, true);
    return true;
}

// Taken by value so the caller's buffer keeps its own link. Bytes 0 to 3 get the link (0 for live,
// else the next free record's 1-based number), bytes 4 to 7 are zeroed, and the whole record is
// enciphered before it is written.
void TBinaryDataSet::WriteRecord(qint64 index, QByteArray record, uint32_t link)
{
    le::put32(record.data(), link);
    le::put32(record.data() + 4, 0);
    Crypt(record.data(), m_recordSize, m_password, false);
    if (!m_file.seek(RecordOffset(index)) || m_file.write(record) != record.size())
        fail(QStringLiteral("Cannot write the table file %1.").arg(m_tableName));
}

// Runs only while m_indexValid is false, that is after open or after a whole-file rewrite. It
// reads every record in chunks, deciphers its link and collects the live positions in ascending
// order, then walks the free list to set m_freeListOk.
void TBinaryDataSet::EnsureIndex()
{
    if (m_indexValid)
        return;
    m_live.clear();
    // The links of all records, kept for the free-list walk below.
    std::vector<int32_t> links(static_cast<size_t>(m_total));
    const qint64 perChunk = std::max<qint64>(1, kChunkBytes / m_recordSize);
    QByteArray chunk;
    for (qint64 first = 0; first < m_total; first += perChunk) {
        const qint64 n = std::min(perChunk, m_total - first);
        chunk.resize(n * m_recordSize);
        if (!m_file.seek(RecordOffset(first)) || m_file.read(chunk.data(), chunk.size()) != chunk.size())
            fail(kMsgInvalid);
        for (qint64 i = 0; i < n; ++i) {
            char* rec = chunk.data() + i * m_recordSize;
            Crypt(rec, m_recordSize, m_password, true);
            const int32_t link = le::i32(rec);
            links[static_cast<size_t>(first + i)] = link;
            if (link == 0)
                m_live.push_back(static_cast<uint32_t>(first + i));
        }
    }
    // The free list must name deleted records only, end, and hold no cycle.
    m_freeListOk = true;
    qint64 steps = 0;
    // Example: freeHead 5, record 5 linking to 2 and record 2 linking to -1 visits 5 and then 2. A
    // live record on the way, a number past m_total, or more steps than records (a cycle) marks
    // the list bad, and AddNew then refuses to reuse slots.
    for (int32_t h = m_header.freeHead; h >= 1; h = links[static_cast<size_t>(h - 1)]) {
        if (h > m_total || links[static_cast<size_t>(h - 1)] == 0 || ++steps > m_total) {
            m_freeListOk = false;
            break;
        }
    }
    m_indexValid = true;
}

// -1, so gmNext starts at the first live record.
void TBinaryDataSet::InternalFirst() { m_cur = -1; }
// Past the end, so gmPrior finds the last live record.
void TBinaryDataSet::InternalLast() { m_cur = m_total; }

// gmNext and gmPrior move through m_live by binary search from m_cur; any other mode rereads
// m_cur. The target must read back with link 0, otherwise the result is an error. doCheck turns
// errors into exceptions, while grEOF and grBOF are always returned.
TDataSet::TGetResult TBinaryDataSet::GetRecord(TGetMode mode, bool doCheck)
{
    if (!CheckPassword()) {
        if (doCheck)
            fail(kMsgPassword);
        return TGetResult::grError;
    }
    EnsureIndex();
    qint64 target = m_cur;
    if (mode == TGetMode::gmNext) {
        // Example: with m_live {0, 2, 5} and m_cur 2, next finds 5; from -1 it finds 0; from 5 it
        // reports EOF.
        const auto it = m_cur < 0 ? m_live.begin()
                                  : std::upper_bound(m_live.begin(), m_live.end(), static_cast<uint32_t>(m_cur));
        if (it == m_live.end())
            return TGetResult::grEOF;
        target = *it;
    } else if (mode == TGetMode::gmPrior) {
        // This is the first live position at or after m_cur, and the one before it is the previous
        // live record. Example: with m_live {0, 2, 5}, m_cur 2 gives 0, and m_cur 6 (after
        // InternalLast with 6 records) gives 5. The clamp keeps -1 within the uint32 range.
        auto it = std::lower_bound(m_live.begin(), m_live.end(),
                                   static_cast<uint32_t>(std::clamp<qint64>(m_cur, 0, m_total)));
        if (m_cur <= 0 || it == m_live.begin())
            return TGetResult::grBOF;
        target = *(it - 1);
    }
    QByteArray rec(m_recordSize, '\0');
    if (!ReadRaw(target, rec.data()) || le::u32(rec.constData()) != 0) {
        if (doCheck)
            fail(QStringLiteral("GetRecord: Invalid record"));
        return TGetResult::grError;
    }
    // Position and buffer change only after a good read.
    m_cur = target;
    m_buf = rec;
    return TGetResult::grOK;
}

// Counts live records only, read from the header without building the index.
qint64 TBinaryDataSet::GetRecordCount() { return m_header.liveCount; }

// The number is the record's 1-based position in the file, counting deleted slots: with the first
// record deleted, the first live one is number 2.
int TBinaryDataSet::GetRecNo() { return HasCurrentRecord() && m_cur >= 0 ? int(m_cur + 1) : 1; }

// Accepts only the 1-based file position of a live record, found by binary search. It moves m_cur
// without loading m_buf.
bool TBinaryDataSet::InternalSetRecNo(int value)
{
    if (value < 1 || value > m_total)
        return false;
    if (!CheckPassword())
        return false;
    EnsureIndex();
    if (!std::binary_search(m_live.begin(), m_live.end(), static_cast<uint32_t>(value - 1)))
        return false;
    m_cur = value - 1;
    return true;
}

// A bookmark is the 0-based file position.
qint64 TBinaryDataSet::InternalGetBookmark() { return m_cur; }

// Only the range is checked here, not whether the record is live.
void TBinaryDataSet::InternalGotoBookmark(qint64 bookmark)
{
    if (bookmark < 0 || bookmark >= m_total)
        fail(QStringLiteral("Bookmark %1 not found").arg(bookmark));
    m_cur = bookmark;
}

// ordinal counts live records from 0 and is clamped: with 3 live records, -4 goes to the first and
// 10 to the last. Only m_cur is set.
bool TBinaryDataSet::InternalMoveToOrdinal(qint64 ordinal)
{
    if (!CheckPassword())
        fail(kMsgPassword);
    EnsureIndex();
    if (m_live.empty())
        return false;
    m_cur = m_live[static_cast<size_t>(std::clamp<qint64>(ordinal, 0, qint64(m_live.size()) - 1))];
    return true;
}

QVariant TBinaryDataSet::GetFieldValue(int field)
{
    // Decodes from the buffered current record, not from the file; field must be a valid index.
    const TFieldDef& d = FieldDefs[field];
    return fielddata::decode(d.DataType, d.Size, m_buf.constData() + m_offsets[static_cast<size_t>(field)]);
}

void TBinaryDataSet::SetFieldValueInternal(int field, const QVariant& value)
{
    // Writes into m_buf only; nothing reaches the file until InternalPost.
    const TFieldDef& d = FieldDefs[field];
    char* p = m_buf.data() + m_offsets[static_cast<size_t>(field)];
    const int n = fielddata::nativeSize(d.DataType, d.Size);
    // A cleared field stores zero bytes, which read back as the empty value.
    if (!value.isValid())
        std::memset(p, 0, static_cast<size_t>(n));
    else
        fielddata::encode(d.DataType, d.Size, value, p);
}

// ---------------------------------------------------------------------------
// Changes

void TBinaryDataSet::CheckCanModify()
{
    // The shared guard for posting and adding: the dataset must be writable and the password
    // accepted.
    if (m_readOnly)
        fail(QStringLiteral("Dataset must be opened for read/write to add or change records."));
    RequirePassword();
}

// A new record starts all zero, so every field reads as its empty value.
void TBinaryDataSet::InternalInitRecord() { m_buf = QByteArray(m_recordSize, '\0'); }

void TBinaryDataSet::InternalPost()
{
    CheckCanModify();
    // In dsEdit the current record is overwritten in place with link 0; any other state inserts,
    // reusing a deleted slot when one exists.
    if (State() == TDataSetState::dsEdit) {
        WriteRecord(m_cur, m_buf, 0);
        return;
    }
    AddNew(false);
}

void TBinaryDataSet::InternalAddRecord(bool append)
{
    CheckCanModify();
    // append true always adds at the end of the file.
    AddNew(append);
}

void TBinaryDataSet::AddNew(bool append)
{
    EnsureIndex();
    // Example of reuse: with freeHead 5 and record 5 linking to 2, the new record goes to index 4,
    // freeHead becomes 2, the deleted count drops by 1 and the live count grows by 1.
    const int32_t head = m_header.freeHead;
    if (!append && head >= 1) {
        // Reuse the most recently deleted record.
        const qint64 index = head - 1;
        // A list that failed EnsureIndex's walk or disagrees with the counts stops the insert
        // here, before anything is written.
        if (!m_freeListOk || index >= m_total || m_header.deletedCount == 0)
            fail(kMsgInvalid);
        QByteArray rh(kRecordHeaderSize, '\0');
        // Only the link header is read, to learn the next free record.
        if (!m_file.seek(RecordOffset(index)) || m_file.read(rh.data(), kRecordHeaderSize) != kRecordHeaderSize)
            fail(kMsgInvalid);
        Crypt(rh.data(), kRecordHeaderSize, m_password, true);
        const int32_t next = le::i32(rh.constData());
        // next 0 would mean the slot is live, and next equal to head would point back at itself.
        if (next == 0 || next == head || next > m_total)
            fail(kMsgInvalid);
        // The record first, then the header that stops pointing at it.
        WriteRecord(index, m_buf, 0);
        m_header.freeHead = next;
        m_header.deletedCount -= 1;
        m_header.liveCount += 1;
        WriteHeader();
        // The sorted insert keeps m_live ordered for the binary searches.
        m_live.insert(std::lower_bound(m_live.begin(), m_live.end(), static_cast<uint32_t>(index)),
                      static_cast<uint32_t>(index));
        m_cur = index;
        return;
    }
    const qint64 index = m_total;
    // Appending stops before the position outgrows the uint32 values in m_live and the free-list
    // numbers, or before the file offset could overflow.
    if (index >= qint64(UINT32_MAX) - 1 || RecordOffset(index + 1) > qint64(INT64_MAX / 2))
        fail(QStringLiteral("The table is full."));
    // The record is written before the counts change; m_total grows only after the write succeeds.
    WriteRecord(index, m_buf, 0);
    m_total += 1;
    m_header.liveCount += 1;
    WriteHeader();
    // The new index is the largest, so push_back keeps the order.
    m_live.push_back(static_cast<uint32_t>(index));
    m_cur = index;
}

void TBinaryDataSet::InternalDelete()
{
    // Pushes the current record on the free list: its link takes the old head and freeHead becomes
    // its 1-based number. Example: deleting index 4 while freeHead is 2 writes link 2 and sets
    // freeHead to 5. The record's bytes stay in the file until PackTable.
    if (m_readOnly)
        fail(QStringLiteral("Dataset must be opened for read/write to delete records."));
    RequirePassword();
    EnsureIndex();
    QByteArray rec(m_recordSize, '\0');
    if (!ReadRaw(m_cur, rec.data()) || le::u32(rec.constData()) != 0)
        fail(QStringLiteral("GetRecord: Invalid record"));
    // An empty list may be stored as any value below 1; the link must not be
    // 0, which would make the record live again.
    WriteRecord(m_cur, rec, static_cast<uint32_t>(m_header.freeHead >= 1 ? m_header.freeHead : -1));
    m_header.freeHead = static_cast<int32_t>(m_cur + 1);
    m_header.liveCount -= 1;
    m_header.deletedCount += 1;
    WriteHeader();
    auto it = std::lower_bound(m_live.begin(), m_live.end(), static_cast<uint32_t>(m_cur));
    // Removed only when present.
    if (it != m_live.end() && *it == m_cur)
        m_live.erase(it);
}

// ---------------------------------------------------------------------------
// Operations on the whole table

void TBinaryDataSet::PackTable()
{
    // Copies the table to `name,old`, reads that copy, and writes `name,new` with only the live
    // records, still enciphered as stored. The header records zero deleted records and an empty
    // free list, and the new file replaces the table by rename. Both side files are removed on
    // success and on failure.
    CheckInactive();
    if (m_tableName.isEmpty() || !QFileInfo(m_tableName).isFile())
        fail(QStringLiteral("Table %1 does not exist.").arg(m_tableName));
    const QString oldName = m_tableName + QStringLiteral(",old");
    const QString newName = m_tableName + QStringLiteral(",new");
    copyFile(m_tableName, oldName);
    auto cleanup = [&]() {
        QFile::remove(newName);
        QFile::remove(oldName);
    };
    try {
        QFile in(oldName);
        if (!in.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Table %1 does not exist.").arg(m_tableName));
        const QByteArray head = in.read(kHeaderSize);
        if (head.size() < kHeaderSize || le::u32(head.constData()) != kMagic)
            fail(QStringLiteral("Invalid file type."));
        Header h = DecodeHeader(head.constData());
        if (h.version > kVersion)
            fail(QStringLiteral("Invalid file version."));
        // Stored values are checked only as far as reading needs: a data offset inside the file
        // and a record size from the link header up to 16 MiB.
        if (h.dataOffset < kHeaderSize || h.dataOffset > in.size() || h.recordSize < kRecordHeaderSize
            || h.recordSize > kMaxRecordSize)
            fail(kMsgInvalid);
        // Neither all zero nor all 23 means the records are enciphered, so reading their links
        // needs the known password.
        const bool protectedTable = !allBytes(h.check, '\0') && !allBytes(h.check, char(23));
        if (protectedTable && OnCryptData && m_password.isEmpty())
            fail(kMsgPassword);
        const QByteArray descriptors = in.read(h.dataOffset - kHeaderSize);

        QSaveFile out(newName);
        if (!out.open(QIODevice::WriteOnly))
            fail(QStringLiteral("Cannot create the table file %1.").arg(newName));
        // A placeholder, overwritten at the end once the live count is known.
        out.write(QByteArray(kHeaderSize, '\0'));
        out.write(descriptors);
        uint32_t kept = 0;
        QByteArray rec(static_cast<qsizetype>(h.recordSize), '\0');
        // A trailing partial record ends the loop and is dropped.
        while (in.read(rec.data(), rec.size()) == rec.size()) {
            // Only the deciphered copy is tested. The stored bytes are written, so the check block
            // and password stay valid.
            QByteArray plain = rec;
            if (protectedTable)
                Crypt(plain.data(), plain.size(), m_password, true);
            if (le::u32(plain.constData()) == 0) {
                out.write(rec);
                ++kept;
            }
        }
        h.liveCount = kept;
        h.deletedCount = 0;
        h.freeHead = -1;
        // The real header goes at offset 0, and commitWhole must succeed before the rename.
        if (!out.seek(0) || out.write(EncodeHeader(h)) != kHeaderSize || !commitWhole(out))
            fail(QStringLiteral("Cannot create the table file %1.").arg(newName));
        replaceFile(newName, m_tableName);
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

void TBinaryDataSet::SortTable(const QStringList& fieldNames)
{
    // Reorders the open file's records by the named fields in order of priority, and records with
    // equal keys keep their file order. Deleted records are sorted along with the rest by their
    // remaining bytes.
    if (!Active() || m_readOnly)
        fail(QStringLiteral("Dataset must be opened for read/write to perform sort."));
    if (State() != TDataSetState::dsBrowse)
        Post();
    RequirePassword();
    std::vector<int> keys;
    for (const QString& name : fieldNames)
        keys.push_back(FieldByName(name));
    // With no keys or no records nothing changes, though a pending edit has already been posted.
    if (keys.empty() || m_total == 0)
        return;

    // Every record of the file, live and deleted, deciphered.
    QByteArray all(m_total * m_recordSize, '\0');
    if (!m_file.seek(RecordOffset(0)) || m_file.read(all.data(), all.size()) != all.size())
        fail(kMsgInvalid);
    for (qint64 i = 0; i < m_total; ++i)
        Crypt(all.data() + i * m_recordSize, m_recordSize, m_password, true);

    // Integer types are compared as 64-bit numbers and floating types as doubles. Dates, times and
    // date-times are compared by time value, strings by their bytes, and anything else by the
    // Latin-1 bytes of its text.
    auto compareField = [&](int field, const char* a, const char* b) -> int {
        const TFieldDef& d = FieldDefs[field];
        const int off = m_offsets[static_cast<size_t>(field)];
        const QVariant va = fielddata::decode(d.DataType, d.Size, a + off);
        const QVariant vb = fielddata::decode(d.DataType, d.Size, b + off);
        switch (d.DataType) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord: {
            const qlonglong x = va.toLongLong(), y = vb.toLongLong();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD: {
            const double x = va.toDouble(), y = vb.toDouble();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime: {
            // A date counts days, so day 2 gives 172800000 ms. A time is already in milliseconds,
            // and a date-time is compared as its stored double.
            auto ms = [&](const char* p) -> double {
                if (d.DataType == TFieldType::ftDate)
                    return double(le::i32(p)) * 86400000.0;
                if (d.DataType == TFieldType::ftTime)
                    return double(le::i32(p));
                return le::f64(p);
            };
            const double x = ms(a + off), y = ms(b + off);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        default: {
            // The comparison is bytewise, so "Z" sorts before "a".
            const QByteArray x = d.DataType == TFieldType::ftString ? va.toByteArray()
                                                                    : ValueToText(d, va, false).toLatin1();
            const QByteArray y = d.DataType == TFieldType::ftString ? vb.toByteArray()
                                                                    : ValueToText(d, vb, false).toLatin1();
            return x < y ? -1 : y < x ? 1 : 0;
        }
        }
    };
    std::vector<qint64> order(static_cast<size_t>(m_total));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qint64 x, qint64 y) {
        const char* a = all.constData() + x * m_recordSize;
        const char* b = all.constData() + y * m_recordSize;
        for (int k : keys) {
            const int c = compareField(k, a, b);
            if (c != 0)
                return c < 0;
        }
        return false;
    });

    // Write the records in their new order; the deleted ones are chained
    // again so that the free list names their new positions.
    QByteArray sorted(all.size(), '\0');
    // Deleted records are chained again in file order, each taking the previous head, so the list
    // starts at the last one. Example: deleted records landing at positions 1 and 4 get links -1
    // and 2, and freeHead becomes 5.
    int32_t head = -1;
    for (qint64 pos = 0; pos < m_total; ++pos) {
        char* dst = sorted.data() + pos * m_recordSize;
        std::memcpy(dst, all.constData() + order[static_cast<size_t>(pos)] * m_recordSize,
                    static_cast<size_t>(m_recordSize));
        if (le::u32(dst) != 0) {
            le::putI32(dst, head);
            head = static_cast<int32_t>(pos + 1);
        }
        // Enciphered again with the same password before writing.
        Crypt(dst, m_recordSize, m_password, false);
    }
    if (!m_file.seek(RecordOffset(0)) || m_file.write(sorted) != sorted.size())
        fail(QStringLiteral("Cannot write the table file %1.").arg(m_tableName));
    m_header.freeHead = head;
    WriteHeader();
    // Positions have changed, so the index is rebuilt on the next navigation, and First moves to
    // the new first record.
    m_indexValid = false;
    First();
}

bool TBinaryDataSet::ChangePassword()
{
    // Asks for the current password and then a new one, then re-enciphers every record. Returns
    // false when either handler is missing, the user cancels, or an error occurs. A copy at
    // `name.bak` is taken first; on an exception the table is closed, restored from it and
    // reopened with the previous password. The copy is removed in every case.
    CheckActive();
    if (!OnCryptData || !OnGetPassword)
        return false;
    if (m_readOnly)
        fail(QStringLiteral("Dataset must be opened for read/write to add or change records."));
    if (State() != TDataSetState::dsBrowse)
        Post();
    const QString bak = m_tableName + QStringLiteral(".bak");
    copyFile(m_tableName, bak);
    const QString previous = m_password;
    bool done = false;
    auto restore = [&]() {
        Close();
        copyFile(bak, m_tableName);
        m_password = previous;
        Open();
    };
    try {
        // Clearing makes CheckPassword ask for the current password; an unprotected table passes
        // without asking.
        m_password.clear();
        if (CheckPassword()) {
            const QString oldPassword = m_password;
            const QByteArray oldCheck = m_header.check;
            m_password.clear();
            // An all-23 block with no password sends the next CheckPassword down its creating
            // branch, which asks for the new password and stores its block; an empty answer makes
            // the table unprotected.
            m_header.check = QByteArray(kCheckSize, char(23));
            // The check writes the new block (and the header) when it passes.
            if (CheckPassword()) {
                const QString newPassword = m_password;
                QByteArray rec(m_recordSize, '\0');
                for (qint64 i = 0; i < m_total; ++i) {
                    if (!m_file.seek(RecordOffset(i)) || m_file.read(rec.data(), m_recordSize) != m_recordSize)
                        fail(kMsgInvalid);
                    // With an empty old or new password that step leaves the bytes as they are, so
                    // a table moves to or from being protected through the same loop.
                    Crypt(rec.data(), m_recordSize, oldPassword, true);
                    Crypt(rec.data(), m_recordSize, newPassword, false);
                    if (!m_file.seek(RecordOffset(i)) || m_file.write(rec) != rec.size())
                        fail(QStringLiteral("Cannot write the table file %1.").arg(m_tableName));
                }
                done = true;
            } else {
                // Cancelled: the old block and password come back. The file's header is untouched,
                // because the creating branch writes only when a password is accepted.
                m_header.check = oldCheck;
                m_password = oldPassword;
            }
        } else {
            m_password = previous;
        }
    } catch (...) {
        try {
            // Errors while restoring are swallowed, so the caller still gets false.
            restore();
        } catch (...) {
        }
        QFile::remove(bak);
        return false;
    }
    QFile::remove(bak);
    if (done) {
        // The index is marked stale so that it is rebuilt from records enciphered under the new
        // password.
        m_indexValid = false;
        Refresh();
    }
    return done;
}
