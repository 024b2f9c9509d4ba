#pragma once
// TBinaryDataSet: the program's own table file format. A 48-byte header,
// 41-byte field descriptors, then fixed-size records, each starting with an
// 8-byte record header whose link is 0 in a live record and the previous
// free-list head in a deleted one. Records may be enciphered through
// OnCryptData, and a protected table asks for its password through
// OnGetPassword. A table open for writing is locked against other writers,
// and CreateTable does not replace a table that is locked.
#include "Dataset.h"

#include <QFile>
#include <QString>
#include <functional>
#include <vector>

class EBinaryDataSetError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

class TBinaryDataSet;

// Transforms `buffer` in place with `password`: deciphers after reading
// (reading true), enciphers before writing (reading false).
using TCryptEvent = std::function<void(TBinaryDataSet& sender, char* buffer, int bufferSize,
                                       const QString& password, bool reading)>;
// Asks for the password; Handled false cancels. Creating is true when the
// table has no password yet and one is being chosen.
using TPasswordEvent = std::function<void(TBinaryDataSet& sender, QString& password, bool& handled,
                                          bool creating)>;

class TBinaryDataSet : public TDataSet {
public:
    static constexpr uint32_t kMagic = 11699;
    static constexpr int32_t kVersion = 100;
    static constexpr int kHeaderSize = 48;
    static constexpr int kDescriptorSize = 41;
    static constexpr int kRecordHeaderSize = 8;
    static constexpr int kNameSize = 28;
    static constexpr int kCheckSize = 16;
    // The text the password-check block holds, enciphered.
    static const char* const kCheckMarker;

    TBinaryDataSet();
    ~TBinaryDataSet() override;

    TCryptEvent OnCryptData;
    TPasswordEvent OnGetPassword;

    // Bytes a field of this type takes in a record (0 for unsupported types).
    static int FieldWidth(TFieldType type, int size);

    void CreateTable();
    void PackTable();
    void SortTable(const QStringList& fieldNames);
    bool ChangePassword();
    void Lock();

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalFirst() override;
    void InternalLast() override;
    TGetResult GetRecord(TGetMode mode, bool doCheck) override;
    qint64 GetRecordCount() override;
    int GetRecNo() override;
    bool InternalSetRecNo(int value) override;
    qint64 InternalGetBookmark() override;
    void InternalGotoBookmark(qint64 bookmark) override;
    bool InternalMoveToOrdinal(qint64 ordinal) override;
    QVariant GetFieldValue(int field) override;
    void SetFieldValueInternal(int field, const QVariant& value) override;
    void CheckCanModify() override;
    void InternalInitRecord() override;
    void InternalPost() override;
    void InternalAddRecord(bool append) override;
    void InternalDelete() override;

private:
    struct Header {
        uint32_t magic = kMagic;
        int32_t version = kVersion;
        QByteArray check = QByteArray(kCheckSize, '\0');
        uint32_t fieldCount = 0;
        uint32_t recordSize = 0;
        uint32_t liveCount = 0;
        uint32_t deletedCount = 0;
        int32_t freeHead = -1;
        int32_t dataOffset = -1;
    };
    static QByteArray EncodeHeader(const Header& h);
    static Header DecodeHeader(const char* p);

    bool CheckPassword();
    bool Enciphered() const { return OnCryptData && !m_password.isEmpty(); }
    void Crypt(char* buffer, int size, const QString& password, bool reading);
    void WriteHeader();
    qint64 RecordOffset(qint64 index) const;
    bool ReadRaw(qint64 index, char* buffer);
    void WriteRecord(qint64 index, QByteArray record, uint32_t link);
    void EnsureIndex();
    void AddNew(bool append);
    void RequirePassword();

    QFile m_file;
    Header m_header;
    std::vector<int> m_offsets;   // each field's offset in a record
    int m_recordSize = 0;         // computed from the descriptors
    qint64 m_total = 0;           // live + deleted records in the file
    qint64 m_cur = -1;            // index of the current record
    QByteArray m_buf;             // the current (or new) record
    QString m_password;           // the entered password; kept until Lock
    std::vector<uint32_t> m_live; // indices of the live records, ascending
    bool m_indexValid = false;
    bool m_freeListOk = true;
};
