#pragma once
// TDBFDataSet: dBASE tables (".dbf") of FoxBASE, dBASE III and IV, FoxPro,
// Visual FoxPro and dBASE 7. A 32-byte header (68 bytes in dBASE 7), field
// descriptors (32 bytes, 48 in dBASE 7) ended by 0x0D, then, at the header
// size (after the 0x0D where the header size leaves it out), fixed-size
// records of text fields, each record starting with its deletion flag ('*' =
// deleted). A table whose descriptors end on no terminator is read only
// where its fields fill the record or its records fill the file. A character
// field's decimals byte may be the high byte of its length: where both
// readings of the lengths fit the record, the records decide between them
// (a number, date or logical field holding no value of its type rules a
// reading out; the asterisks of a number too wide for its field or a lone
// sign rule out only a reading whose fields do not fill the record), and the
// table is refused where they cannot. Text is in the code page the header's
// language-driver byte names.
#include "Codepage.h"
#include "Dataset.h"

#include <QFile>
#include <vector>

class EDBFError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

class TDBFDataSet : public TDataSet {
public:
    static constexpr int kHeaderSize = 32;
    static constexpr int kDescriptorSize = 32;

    TDBFDataSet();
    ~TDBFDataSet() override;

    // The code page of the open table's text.
    codepage::CodePage CodePage() const { return m_codePage; }
    // The code page a language-driver byte names (1252 when unset or unknown).
    static codepage::CodePage CodePageForDriver(uint8_t driver);

    void CreateTable();
    void PackTable();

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
    QString DecodeText(const QByteArray& bytes) const override;
    QByteArray EncodeText(const QString& text) const override;

private:
    struct Field {
        char type = 'C';
        int length = 0;
        int decimals = 0;
        int offset = 0; // in the record, after the deletion flag
        bool operator==(const Field&) const = default;
    };
    using Reading = std::vector<Field>;
    // What the records tell between two readings of a table's descriptors
    // (the length byte alone as a character field's length, or with the
    // decimals byte as its high byte), gathered record by record.
    struct Evidence {
        bool differ = false;                   // some field reads otherwise
        bool wrong[2] = {false, false};        // a typed field holds no value of its type
        bool marked[2] = {false, false};       // a numeric field holds a mark in place of a number
        bool emptier[2] = {false, false};      // a typed field is empty where the other reading's holds a value
        void Weigh(const Reading (&readings)[2], const char* record);
    };

    bool ReadRecord(qint64 index, QByteArray& out);
    void WriteRecord(qint64 index, const QByteArray& record);
    void AppendNew();
    bool PassesFilter(const QByteArray& record) const;

    QFile m_file;
    std::vector<Field> m_fields;
    codepage::CodePage m_codePage = codepage::CodePage::Ansi1252;
    qint64 m_dataStart = 0;       // where the records begin
    int m_recordSize = 0;
    qint64 m_total = 0;           // records present (deleted ones included)
    qint64 m_cur = -1;
    QByteArray m_buf;
    std::vector<uint32_t> m_live; // indices of the records not deleted
};
