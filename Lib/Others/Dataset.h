#pragma once
// A small record-set framework shared by the table components: field
// definitions, opening and closing, navigation with Bof/Eof, record numbers,
// bookmarks, typed field values and their text, and editing (edit, insert,
// append, post, cancel, delete). A table component derives from TDataSet and
// implements the protected hooks over its own file format.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <cstdint>
#include <stdexcept>

class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Field types, numbered as the tables store them.
enum class TFieldType : uint8_t {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
};

struct TFieldDef {
    TFieldDef() = default;
    TFieldDef(QString name, TFieldType type, int size = 0, bool required = false)
        : Name(std::move(name)), DataType(type), Size(size), Required(required)
    {
    }
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;          // the string length for string fields
    bool Required = false;
    int Precision = 0;
    QString DisplayFormat; // "0.00" style formats for numbers shown to the user
};

enum class TFieldKind { fkData, fkCalculated, fkLookup };

// A field declared on the component before it has a table: used to make the
// field definitions of a new table when none are given.
struct TPersistentField {
    TFieldDef Def;
    TFieldKind Kind = TFieldKind::fkData;
};

// How values are turned into text.
struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QString ShortDateFormat = QStringLiteral("dd/MM/yyyy"); // QDate::toString format
    QString LongTimeFormat = QStringLiteral("HH:mm:ss");     // QTime::toString format
    // The user's settings, from the system locale.
    static TFormatSettings fromSystem();
};

// The native bytes a field value occupies in a record buffer and their codec.
// Strings: the text and a terminating NUL (size + 1 bytes); small integer,
// word and boolean 2 bytes; integer, date (day number, 1 January of year 1 =
// day 1) and time (milliseconds since midnight) 4 bytes; float, currency and
// date-time (day number x 86400000 + milliseconds, as a double) 8 bytes.
namespace fielddata {
int nativeSize(TFieldType type, int size);
bool isSupported(TFieldType type);
// Strings decode to QByteArray, integers to int, booleans to bool, floats to
// double, dates to QDate, times to QTime, date-times to QDateTime (UTC).
QVariant decode(TFieldType type, int size, const char* p);
// Writes `v` (already converted to the type's value kind) into `p`.
void encode(TFieldType type, int size, const QVariant& v, char* p);
int32_t dateToDays(QDate d);
QDate daysToDate(int64_t days);
double dateTimeToMs(const QDateTime& dt);
QDateTime msToDateTime(double ms);
} // namespace fielddata

class TDataSet {
public:
    enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // Field definitions: set before creating a table, rebuilt from the table
    // when it is opened.
    QList<TFieldDef> FieldDefs;
    QList<TPersistentField> PersistentFields;
    // A record filter, for components that evaluate one.
    QString Filter;
    bool Filtered = false;

    // The table file, and whether it is opened for reading only; either may
    // be changed only while the data set is closed.
    QString TableName() const { return m_tableName; }
    void SetTableName(const QString& name);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    void SetActive(bool active);
    TDataSetState State() const { return m_state; }

    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance); // returns the number of records moved
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return !m_hasRecord && m_state != TDataSetState::dsInsert; }
    int RecNo();
    void SetRecNo(int value);
    qint64 RecordCount();
    qint64 Bookmark();
    void GotoBookmark(qint64 bookmark);
    // Moves to the record at `ordinal` (from 0) of the records navigation
    // visits, stopping at the first and the last.
    void MoveToOrdinal(qint64 ordinal);
    void Refresh();

    int FieldCount() const { return static_cast<int>(FieldDefs.size()); }
    QStringList FieldNames() const;
    // Case-insensitive look-up; FindField gives -1, FieldByName raises.
    int FindField(const QString& name) const;
    int FieldByName(const QString& name) const;
    // The current record's value, null when there is none.
    QVariant FieldValue(int field);
    bool IsNull(int field) { return !FieldValue(field).isValid(); }
    QString FieldAsString(int field);
    QString FieldAsString(const QString& name) { return FieldAsString(FieldByName(name)); }
    QString DisplayText(int field);
    void SetFieldValue(int field, const QVariant& value);
    void SetFieldValue(const QString& name, const QVariant& value) { SetFieldValue(FieldByName(name), value); }

    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Add a whole record in one step: Append writes it after the last record,
    // Insert where the table keeps new records.
    void AppendRecord(const QVariantList& values);
    void InsertRecord(const QVariantList& values);

    // The format used for text of values; the user's settings by default.
    static TFormatSettings& FormatSettings();
    // Text of a value of the given field definition.
    QString ValueToText(const TFieldDef& def, const QVariant& v, bool display) const;

protected:
    enum class TGetMode { gmCurrent, gmNext, gmPrior };
    enum class TGetResult { grOK, grBOF, grEOF, grError };

    // Opens the table and fills FieldDefs.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // Places the cursor before the first record / after the last one.
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    // Moves the cursor (not for gmCurrent) and loads that record into the
    // component's record buffer. When no record is there the cursor stays
    // where it was. With doCheck an error raises instead of returning grError.
    virtual TGetResult GetRecord(TGetMode mode, bool doCheck) = 0;
    virtual qint64 GetRecordCount() = 0;
    virtual int GetRecNo() = 0;
    // Returns whether the cursor moved.
    virtual bool InternalSetRecNo(int value) = 0;
    virtual qint64 InternalGetBookmark() = 0;
    virtual void InternalGotoBookmark(qint64 bookmark) = 0;
    // Places the cursor on the record at `ordinal` (clamped to the first and
    // the last record) and returns true; or returns false to let First and
    // MoveBy find it.
    virtual bool InternalMoveToOrdinal(qint64 ordinal);
    // Value of a field of the record buffer, null for no value.
    virtual QVariant GetFieldValue(int field) = 0;
    // `value` is already converted to the field type's value kind (or null).
    virtual void SetFieldValueInternal(int field, const QVariant& value) = 0;
    // Checks that records may be changed; raises otherwise.
    virtual void CheckCanModify() = 0;
    // A fresh record buffer for a new record.
    virtual void InternalInitRecord() = 0;
    virtual void InternalEdit() {}
    virtual void InternalCancel() {}
    // Writes the record buffer (state dsEdit or dsInsert); after an insert
    // the cursor is on the new record.
    virtual void InternalPost() = 0;
    virtual void InternalAddRecord(bool append) = 0;
    // Deletes the current record; the cursor stays on its position.
    virtual void InternalDelete() = 0;
    // Text stored as 8-bit bytes, in the table's code page (1252 by default).
    virtual QString DecodeText(const QByteArray& bytes) const;
    virtual QByteArray EncodeText(const QString& text) const;

    bool HasCurrentRecord() const { return m_hasRecord; }
    void CheckActive() const;
    void CheckInactive() const;
    // Converts a value given by the caller to the value kind of `def`.
    QVariant ConvertValue(const TFieldDef& def, const QVariant& value) const;
    // Closes from a derived class's destructor, where the table's own
    // closing still runs; an error while closing is dropped.
    void CloseQuietly() noexcept;

    QString m_tableName;
    bool m_readOnly = false;

private:
    void CheckBrowseMode();
    // First (from the start) or Last (from the end).
    void MoveToEnd(bool last);
    // Next (forward) or Prior; at the end it sets Eof (forward) or Bof.
    void Step(bool forward);
    // Shows the record under the cursor and returns true; when it cannot be
    // read, shows a neighbour (AfterChange) and returns false.
    bool LoadCurrentRecord(bool doCheck);
    void AfterChange(); // finds a record to show after one went away
    void SetEmpty();
    void AddRecord(const QVariantList& values, bool append);

    TDataSetState m_state = TDataSetState::dsInactive;
    bool m_hasRecord = false;
    bool m_eof = true;
    bool m_bof = true;
};
