/*
 * Implements a record-at-a-time dataset on top of lower-level Internal* and GetRecord calls, plus
 * helpers that turn the supported field types into and out of little-endian native bytes.
 * Navigation methods first pass CheckBrowseMode, which posts any pending edit. They then position
 * with an Internal call, read with GetRecord, and keep m_hasRecord, m_bof and m_eof in step with
 * the result. Edit, Insert, Post and Cancel move m_state among dsBrowse, dsEdit and dsInsert.
 * Values written go through ConvertValue before SetFieldValueInternal, and values read are
 * formatted by ValueToText using the FormatSettings that all datasets share.
 */
#include "Dataset.h"

#include "Bytes.h"
#include "Codepage.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// Format settings

TFormatSettings TFormatSettings::fromSystem()
{
    // The locale's decimal point is taken only when it is a single character; otherwise the
    // default DecimalSeparator stays, and an empty locale date format likewise keeps the default
    // ShortDateFormat.
    const QLocale loc = QLocale::system();
    TFormatSettings s;
    const QString dp = loc.decimalPoint();
    if (dp.size() == 1)
        s.DecimalSeparator = dp.at(0);
    // Two-digit years are widened to four, so "dd.MM.yy" becomes "dd.MM.yyyy"; a format that
    // already has "yyyy" is left alone.
    QString df = loc.dateFormat(QLocale::ShortFormat);
    if (!df.contains(QLatin1String("yyyy")))
        df.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    if (!df.isEmpty())
        s.ShortDateFormat = df;
    return s;
}

TFormatSettings& TDataSet::FormatSettings()
{
    // A function-local static is built from the system locale once, on first use. It is returned
    // by reference, so a change made through it affects the text of every dataset.
    static TFormatSettings settings = TFormatSettings::fromSystem();
    return settings;
}

// ---------------------------------------------------------------------------
// Native field data

namespace fielddata {

namespace {
// Day number of 1 January of year 1 minus one, as a Julian day.
constexpr int64_t kDayZeroJulian = 1721425;
constexpr double kMsPerDay = 86400000.0;
} // namespace

// These types have a native byte layout. For any other type, nativeSize gives 0, decode returns an
// empty QVariant and encode writes nothing.
bool isSupported(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return true;
    default:
        return false;
    }
}

// Strings reserve one byte beyond the declared length for the terminator, so an ftString of size
// 20 takes 21 bytes. Every other supported type has a fixed width of 2, 4 or 8 bytes.
int nativeSize(TFieldType type, int size)
{
    switch (type) {
    case TFieldType::ftString: return size + 1;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean: return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftDate:
    case TFieldType::ftTime: return 4;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime: return 8;
    default: return 0;
    }
}

// Day numbers count from 1 for 1 January of year 1: Julian day 1721426 minus 1721425 gives 1. An
// invalid date is stored as 0, which daysToDate reads back as no date.
int32_t dateToDays(QDate d)
{
    return d.isValid() ? static_cast<int32_t>(d.toJulianDay() - kDayZeroJulian) : 0;
}

QDate daysToDate(int64_t days)
{
    // Day numbers outside years 1..9999 are no date.
    if (days < 1 || days > 3652059)
        return {};
    return QDate::fromJulianDay(days + kDayZeroJulian);
}

// Milliseconds are counted from the same day zero, using the date and time fields as they stand,
// with no time-zone conversion. For example, 2 January of year 1 at 00:00:01 gives 2 × 86400000 +
// 1000 = 172801000. An invalid date contributes 0 days, so the result falls below one day and
// msToDateTime rejects it.
double dateTimeToMs(const QDateTime& dt)
{
    return static_cast<double>(dateToDays(dt.date())) * kMsPerDay + dt.time().msecsSinceStartOfDay();
}

// The accepted range covers exactly the day numbers daysToDate accepts, 1 through 3652059, and NaN
// and infinity are refused. Fractions of a millisecond are dropped by floor, and the result is
// always tagged UTC. Tracing 172801000: day 172801000 / 86400000 = 2, and remainder 1000 gives
// 00:00:01.
QDateTime msToDateTime(double ms)
{
    if (!std::isfinite(ms) || ms < kMsPerDay || ms >= 3652060.0 * kMsPerDay)
        return {};
    const auto whole = static_cast<int64_t>(std::floor(ms));
    const QDate d = daysToDate(whole / 86400000);
    const QTime t = QTime::fromMSecsSinceStartOfDay(static_cast<int>(whole % 86400000));
    return QDateTime(d, t, Qt::UTC);
}

// Reads one field from its native bytes. A stored date, time or date-time outside its valid range
// comes back as an empty QVariant rather than an invalid date, and any nonzero boolean word reads
// as true.
QVariant decode(TFieldType type, int size, const char* p)
{
    switch (type) {
    case TFieldType::ftString: return le::cstr(p, size); // never past the declared length
    case TFieldType::ftSmallint: return int(le::i16(p));
    case TFieldType::ftWord: return int(le::u16(p));
    case TFieldType::ftBoolean: return le::u16(p) != 0;
    case TFieldType::ftInteger: return int(le::i32(p));
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: return le::f64(p);
    case TFieldType::ftDate: {
        const QDate d = daysToDate(le::i32(p));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case TFieldType::ftTime: {
        const int32_t ms = le::i32(p);
        if (ms < 0 || ms >= 86400000)
            return {};
        return QTime::fromMSecsSinceStartOfDay(ms);
    }
    case TFieldType::ftDateTime: {
        const QDateTime dt = msToDateTime(le::f64(p));
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    default: return {};
    }
}

// Writes the inverse of decode into the field's native bytes. A string is written into size + 1
// bytes, the width nativeSize reserves. Smallint and Word are both cut to 16 bits by the cast, so
// range checks must happen earlier, as ConvertValue does.
void encode(TFieldType type, int size, const QVariant& v, char* p)
{
    switch (type) {
    case TFieldType::ftString: {
        const QByteArray b = v.toByteArray();
        le::putCstr(p, size + 1, b);
        break;
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftWord: le::put16(p, static_cast<uint16_t>(v.toInt())); break;
    case TFieldType::ftBoolean: le::put16(p, v.toBool() ? 1 : 0); break;
    case TFieldType::ftInteger: le::putI32(p, v.toInt()); break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: le::putF64(p, v.toDouble()); break;
    case TFieldType::ftDate: le::putI32(p, dateToDays(v.toDate())); break;
    case TFieldType::ftTime: le::putI32(p, v.toTime().msecsSinceStartOfDay()); break;
    case TFieldType::ftDateTime: le::putF64(p, dateTimeToMs(v.toDateTime())); break;
    default: break;
    }
}

} // namespace fielddata

// ---------------------------------------------------------------------------
// TDataSet

namespace {

// Shortest general form with up to 15 significant digits; exponents as "E-5".
QString formatGeneral(double v, QChar dec)
{
    // NaN and infinities get fixed words instead of Qt's spellings.
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // Qt writes exponents as "1e-05" or "1.5e+20". The exponent is parsed and rewritten
        // without sign padding or leading zeros, giving "1E-5" and "1.5E20".
        const int exp = s.mid(e + 1).toInt();
        s = s.left(e) + QLatin1Char('E') + (exp < 0 ? QStringLiteral("-") : QString()) + QString::number(std::abs(exp));
    }
    s.replace(QLatin1Char('.'), dec);
    return s;
}

QString formatFixed(double v, int decimals, QChar dec)
{
    // With decimals 2 and a comma separator, 3.5 becomes "3.50" and then "3,50".
    QString s = QString::number(v, 'f', decimals);
    s.replace(QLatin1Char('.'), dec);
    return s;
}

} // namespace

TDataSet::TDataSet() = default;
TDataSet::~TDataSet() = default;

void TDataSet::SetTableName(const QString& name)
{
    // The table name may change only while closed; CheckInactive throws on an open dataset.
    CheckInactive();
    m_tableName = name;
}

void TDataSet::SetReadOnly(bool readOnly)
{
    CheckInactive();
    m_readOnly = readOnly;
}

// Any exception from Close is discarded. Because Close marks the state inactive before
// InternalClose, a throwing InternalClose still leaves m_state at dsInactive.
void TDataSet::CloseQuietly() noexcept
{
    try {
        Close();
    } catch (...) {
    }
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

// A pending edit or insert is posted before any navigation. If Post throws, the navigation that
// called this does not happen.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        Post();
}

// No current record, and both ends flagged, which is the state an empty or unread table shows.
void TDataSet::SetEmpty()
{
    m_hasRecord = false;
    m_eof = m_bof = true;
}

void TDataSet::Open()
{
    if (Active())
        return;
    // dsBrowse is set before First because First runs CheckBrowseMode. If InternalOpen throws,
    // m_state is left unchanged.
    SetEmpty();
    InternalOpen();
    m_state = TDataSetState::dsBrowse;
    try {
        First();
    } catch (...) {
        // A table whose first record cannot be read still opens; it shows no
        // record until navigation succeeds.
        SetEmpty();
    }
}

void TDataSet::Close()
{
    if (!Active())
        return;
    // The state and record flags are cleared before InternalClose runs.
    m_state = TDataSetState::dsInactive;
    SetEmpty();
    InternalClose();
}

void TDataSet::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

void TDataSet::First() { MoveToEnd(false); }
void TDataSet::Last() { MoveToEnd(true); }
void TDataSet::Next() { Step(true); }
void TDataSet::Prior() { Step(false); }

// InternalFirst or InternalLast positions at an end, and one record is then read toward the
// inside: gmNext from the start, gmPrior from the end. On success, First sets only bof and Last
// sets only eof; if no record is found, the dataset shows as empty.
void TDataSet::MoveToEnd(bool last)
{
    CheckBrowseMode();
    if (last)
        InternalLast();
    else
        InternalFirst();
    if (GetRecord(last ? TGetMode::gmPrior : TGetMode::gmNext, true) == TGetResult::grOK) {
        m_hasRecord = true;
        m_bof = !last;
        m_eof = last;
    } else {
        SetEmpty();
    }
}

void TDataSet::Step(bool forward)
{
    CheckBrowseMode();
    // pastEnd aliases eof when moving forward and bof when moving back. A failed step flags only
    // that end and keeps the current record and m_hasRecord unchanged.
    bool& pastEnd = forward ? m_eof : m_bof;
    if (!m_hasRecord) {
        pastEnd = true;
        return;
    }
    if (GetRecord(forward ? TGetMode::gmNext : TGetMode::gmPrior, true) == TGetResult::grOK) {
        m_bof = false;
        m_eof = false;
    } else {
        pastEnd = true;
    }
}

// Returns the signed number of rows actually moved. Starting at the third-to-last record,
// MoveBy(5) steps twice, hits eof on the third Next, and returns 2. Only one loop runs, chosen by
// the sign of distance.
int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int moved = 0;
    while (distance > 0 && m_hasRecord) {
        Next();
        if (m_eof)
            break;
        ++moved;
        --distance;
    }
    while (distance < 0 && m_hasRecord) {
        Prior();
        if (m_bof)
            break;
        --moved;
        ++distance;
    }
    return moved;
}

void TDataSet::MoveToOrdinal(qint64 ordinal)
{
    CheckBrowseMode();
    // The fast path is used when the table can jump straight to an ordinal; ordinal 0 is the first
    // record, so only then is bof set. If that record cannot be read, LoadCurrentRecord has
    // already moved to a neighbour through AfterChange.
    if (InternalMoveToOrdinal(ordinal)) {
        if (LoadCurrentRecord(true))
            m_bof = ordinal <= 0;
        return;
    }
    First();
    while (ordinal > 0 && m_hasRecord && !m_eof) {
        // MoveBy takes an int, so large ordinals are walked in chunks of at most 2^30 rows. A
        // short move means the end was reached.
        const int step = static_cast<int>(std::min<qint64>(ordinal, 1 << 30));
        const int moved = MoveBy(step);
        if (moved < step)
            break;
        ordinal -= step;
    }
}

// By default there is no direct positioning, so MoveToOrdinal always steps from the first record.
bool TDataSet::InternalMoveToOrdinal(qint64) { return false; }

int TDataSet::RecNo()
{
    CheckActive();
    return GetRecNo();
}

void TDataSet::SetRecNo(int value)
{
    CheckBrowseMode();
    // When InternalSetRecNo reports failure, the position and flags are left as they were.
    if (InternalSetRecNo(value))
        LoadCurrentRecord(true);
}

qint64 TDataSet::RecordCount()
{
    CheckActive();
    return GetRecordCount();
}

qint64 TDataSet::Bookmark()
{
    CheckActive();
    // A bookmark needs a current record, so an empty dataset throws instead of asking the table.
    if (!m_hasRecord)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    return InternalGetBookmark();
}

void TDataSet::GotoBookmark(qint64 bookmark)
{
    CheckBrowseMode();
    InternalGotoBookmark(bookmark);
    GetRecord(TGetMode::gmCurrent, true);
    m_hasRecord = true;
    m_eof = m_bof = false;
}

// With no record, Refresh starts again from First. Otherwise the current record is re-read, and if
// it has vanished AfterChange picks a neighbour.
void TDataSet::Refresh()
{
    CheckBrowseMode();
    if (!m_hasRecord) {
        First();
        return;
    }
    if (GetRecord(TGetMode::gmCurrent, false) != TGetResult::grOK)
        AfterChange();
}

// Returns true only when the current record itself was read. On failure, the position is settled
// on a neighbour or on empty by AfterChange.
bool TDataSet::LoadCurrentRecord(bool doCheck)
{
    if (GetRecord(TGetMode::gmCurrent, doCheck) == TGetResult::grOK) {
        m_hasRecord = true;
        m_eof = m_bof = false;
        return true;
    }
    AfterChange();
    return false;
}

// Used after the current record can no longer be read, for example after a delete. It prefers the
// next record, then the prior one with eof set, and otherwise shows the dataset as empty.
void TDataSet::AfterChange()
{
    if (GetRecord(TGetMode::gmNext, false) == TGetResult::grOK) {
        m_hasRecord = true;
        m_eof = m_bof = false;
    } else if (GetRecord(TGetMode::gmPrior, false) == TGetResult::grOK) {
        m_hasRecord = true;
        m_eof = true;
        m_bof = false;
    } else {
        SetEmpty();
    }
}

QStringList TDataSet::FieldNames() const
{
    QStringList names;
    for (const TFieldDef& d : FieldDefs)
        names << d.Name;
    return names;
}

// Names compare case-insensitively, and with duplicate names the first field wins; -1 means not
// found.
int TDataSet::FindField(const QString& name) const
{
    for (int i = 0; i < FieldDefs.size(); ++i)
        if (FieldDefs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TDataSet::FieldByName(const QString& name) const
{
    const int i = FindField(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

// With no current record, an invalid QVariant is returned, except in insert mode, where the new
// record's buffer is read even on an empty dataset.
QVariant TDataSet::FieldValue(int field)
{
    CheckActive();
    if (field < 0 || field >= FieldCount())
        throw EDatabaseError(QStringLiteral("Field index out of range"));
    if (!m_hasRecord && m_state != TDataSetState::dsInsert)
        return {};
    return GetFieldValue(field);
}

QString TDataSet::FieldAsString(int field)
{
    const QVariant v = FieldValue(field); // checks the index
    return ValueToText(FieldDefs.at(field), v, false);
}

QString TDataSet::DisplayText(int field)
{
    const QVariant v = FieldValue(field);
    return ValueToText(FieldDefs.at(field), v, true);
}

// An invalid value gives an empty string. The display flag matters only for floating types, where
// it allows DisplayFormat to apply.
QString TDataSet::ValueToText(const TFieldDef& def, const QVariant& v, bool display) const
{
    if (!v.isValid())
        return {};
    const TFormatSettings& fs = FormatSettings();
    // A value a table could not read as its type comes as its stored text.
    if (v.typeId() == QMetaType::QByteArray)
        return DecodeText(v.toByteArray());
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    switch (def.DataType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord: return QString::number(v.toLongLong());
    case TFieldType::ftBoolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD: {
        // Only DisplayFormat values "0" or "0." followed by zeros are honoured. "0" gives 0
        // decimals, since capture 1 is absent, and "0.00" gives 2; any other format falls back to
        // the general form.
        static const QRegularExpression fixed(QStringLiteral("^0(?:\\.(0+))?$"));
        if (display && !def.DisplayFormat.isEmpty()) {
            const auto m = fixed.match(def.DisplayFormat);
            if (m.hasMatch())
                return formatFixed(v.toDouble(), static_cast<int>(m.capturedLength(1)), fs.DecimalSeparator);
        }
        return formatGeneral(v.toDouble(), fs.DecimalSeparator);
    }
    case TFieldType::ftDate: return v.toDate().toString(fs.ShortDateFormat);
    case TFieldType::ftTime: return v.toTime().toString(fs.LongTimeFormat);
    case TFieldType::ftDateTime: {
        const QDateTime dt = v.toDateTime();
        QString s = dt.date().toString(fs.ShortDateFormat);
        // A date-time at exactly midnight shows only its date.
        if (dt.time().msecsSinceStartOfDay() != 0)
            s += QLatin1Char(' ') + dt.time().toString(fs.LongTimeFormat);
        return s;
    }
    default: return v.toString();
    }
}

QString TDataSet::DecodeText(const QByteArray& bytes) const { return codepage::fromAnsi(bytes); }
QByteArray TDataSet::EncodeText(const QString& text) const { return codepage::toAnsi(text); }

// A null or invalid value becomes an invalid QVariant, which clears the field. Errors are thrown
// before anything is stored, naming the value and the field.
QVariant TDataSet::ConvertValue(const TFieldDef& def, const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    auto bad = [&]() {
        return EDatabaseError(QStringLiteral("'%1' is not a valid value for field '%2'")
                                  .arg(value.toString(), def.Name));
    };
    bool ok = true;
    switch (def.DataType) {
    case TFieldType::ftString:
        if (value.typeId() == QMetaType::QByteArray)
            return value.toByteArray();
        return EncodeText(value.toString());
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord: {
        // Values are range-checked per integer type: Smallint −32768..32767, Word 0..65535,
        // Integer 32-bit signed. So 70000 into a Word throws here, instead of being cut to 16 bits
        // by encode.
        const qlonglong n = value.toLongLong(&ok);
        const qlonglong lo = def.DataType == TFieldType::ftSmallint ? -32768
            : def.DataType == TFieldType::ftWord                    ? 0
                                                                    : INT32_MIN;
        const qlonglong hi = def.DataType == TFieldType::ftSmallint ? 32767
            : def.DataType == TFieldType::ftWord                    ? 65535
                                                                    : INT32_MAX;
        if (!ok || n < lo || n > hi)
            throw bad();
        return int(n);
    }
    case TFieldType::ftBoolean: return value.toBool();
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD: {
        const double d = value.toDouble(&ok);
        if (!ok)
            throw bad();
        return d;
    }
    case TFieldType::ftDate: {
        // A QDateTime is accepted for a date by taking its date part; the time part is likewise
        // taken for an ftTime field.
        const QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        if (!d.isValid())
            throw bad();
        return d;
    }
    case TFieldType::ftTime: {
        const QTime t = value.typeId() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime();
        if (!t.isValid())
            throw bad();
        return t;
    }
    case TFieldType::ftDateTime: {
        QDateTime dt = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0), Qt::UTC)
                                                          : value.toDateTime();
        if (!dt.isValid())
            throw bad();
        // The date and time fields are kept as written and only re-tagged UTC. A local 10:00 stays
        // 10:00, matching dateTimeToMs, which ignores time zones.
        return QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    default: throw EDatabaseError(QStringLiteral("Field '%1' is of an unsupported type").arg(def.Name));
    }
}

// SetFieldValue works only in edit or insert mode. A conversion error throws before
// SetFieldValueInternal is called.
void TDataSet::SetFieldValue(int field, const QVariant& value)
{
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (field < 0 || field >= FieldCount())
        throw EDatabaseError(QStringLiteral("Field index out of range"));
    SetFieldValueInternal(field, ConvertValue(FieldDefs[field], value));
}

void TDataSet::Edit()
{
    CheckActive();
    // Calling Edit again while editing or inserting does nothing. On an empty dataset, Edit starts
    // an insert instead.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    if (!m_hasRecord) {
        Insert();
        return;
    }
    CheckCanModify();
    InternalEdit();
    m_state = TDataSetState::dsEdit;
}

void TDataSet::Insert()
{
    // An insert already pending is posted by CheckBrowseMode before the new record buffer is
    // initialised.
    CheckBrowseMode();
    CheckCanModify();
    InternalInitRecord();
    m_state = TDataSetState::dsInsert;
}

// Append behaves exactly like Insert.
void TDataSet::Append() { Insert(); }

void TDataSet::Post()
{
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    // If InternalPost throws, the dataset stays in edit or insert mode. After success it returns
    // to browse, and the saved record is read back.
    InternalPost();
    m_state = TDataSetState::dsBrowse;
    LoadCurrentRecord(false);
}

void TDataSet::Cancel()
{
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    // Outside edit and insert modes, Cancel does nothing. After InternalCancel, the current record
    // is re-read; if it no longer reads, AfterChange moves to a neighbour.
    InternalCancel();
    m_state = TDataSetState::dsBrowse;
    if (m_hasRecord && GetRecord(TGetMode::gmCurrent, false) != TGetResult::grOK)
        AfterChange();
}

void TDataSet::Delete()
{
    CheckActive();
    // A pending change is cancelled, not posted, before the delete. An empty dataset then throws.
    if (m_state == TDataSetState::dsInsert || m_state == TDataSetState::dsEdit)
        Cancel();
    if (!m_hasRecord)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    InternalDelete();
    AfterChange();
}

void TDataSet::AppendRecord(const QVariantList& values) { AddRecord(values, true); }
void TDataSet::InsertRecord(const QVariantList& values) { AddRecord(values, false); }

// Values map to fields by position. Surplus values are ignored, and fields beyond the list keep
// what InternalInitRecord set. Any failure, in conversion or in InternalAddRecord, restores browse
// mode and the current record before rethrowing.
void TDataSet::AddRecord(const QVariantList& values, bool append)
{
    CheckBrowseMode();
    CheckCanModify();
    InternalInitRecord();
    m_state = TDataSetState::dsInsert;
    try {
        for (int i = 0; i < values.size() && i < FieldCount(); ++i)
            SetFieldValueInternal(i, ConvertValue(FieldDefs[i], values[i]));
        InternalAddRecord(append);
    } catch (...) {
        m_state = TDataSetState::dsBrowse;
        if (m_hasRecord && GetRecord(TGetMode::gmCurrent, false) != TGetResult::grOK)
            AfterChange();
        throw;
    }
    m_state = TDataSetState::dsBrowse;
    LoadCurrentRecord(false);
}
