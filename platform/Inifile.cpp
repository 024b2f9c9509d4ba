/*
 * Reads and rewrites INI settings files by loading the whole file as a list of lines, locating a
 * section as a span of line indexes and a key line inside that span. Every query reloads the file
 * through load, and every change edits the lines and rewrites the whole file through store,
 * keeping the file's encoding and line ending. The free profile functions hold the parsing and
 * editing rules; IniFile methods pass their stored file name to them and turn a failed write into
 * an IniFileError.
 */
#include "Inifile.h"

#include "Codepage.h"
#include "Registry.h"
#include "Savefile.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <climits>
#include <optional>

namespace ini {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// One file's lines, as read.
struct Text {
    QStringList lines;
    QString eol = QStringLiteral("\r\n");
    // Set when the file began with the UTF-8 byte-order mark; store writes the mark back.
    bool utf8 = false;
    bool exists = false;
};

// A file that cannot be opened gives no lines and the CR LF default, so every section reads as
// missing and a write creates the file.
Text load(const QString& fileName)
{
    Text t;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return t;
    t.exists = true;
    TextLines split = splitLines(f.readAll());
    t.lines = std::move(split.lines);
    t.eol = split.eol;
    t.utf8 = split.utf8;
    return t;
}

// Every line, the last one included, is followed by eol, so "a" and "b" become "a\r\nb\r\n" by
// default. After cancelWriting, QSaveFile's commit discards the temporary file and the old file
// stays as it was.
bool store(const QString& fileName, const Text& t)
{
    QString s;
    for (const auto& l : t.lines)
        s += l + t.eol;
    QByteArray bytes = t.utf8 ? kUtf8Bom + s.toUtf8() : codepage::encode1252(s);
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        f.commit();
        return false;
    }
    return commitWhole(f);
}

// Only spaces and tabs count as blanks.
QString trimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// The section name of a header line, or nothing.
std::optional<QString> sectionOf(const QString& line)
{
    const QString t = trimBlanks(line);
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    // Without a closing bracket the rest of the line is the name, so "[ Main " gives "Main"; text
    // after "]" is ignored.
    qsizetype end = t.indexOf(QLatin1Char(']'));
    if (end < 0)
        end = t.size();
    return trimBlanks(t.mid(1, end - 1));
}

// The key of a "key=value" line, or nothing.
std::optional<QString> keyOf(const QString& line)
{
    const QString t = trimBlanks(line);
    // " Size = 10 " gives the key "Size"; comment lines and headers never give a key.
    if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    const QString key = trimBlanks(t.left(eq));
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

// Everything after the first "=", trimmed; quotes come off only when the same quote opens and
// closes the value, so 'abc' gives abc but "abc' stays as it is.
QString valueOf(const QString& line)
{
    QString v = trimBlanks(line.mid(line.indexOf(QLatin1Char('=')) + 1));
    if (v.size() >= 2 && (v[0] == QLatin1Char('"') || v[0] == QLatin1Char('\'')) && v.back() == v[0])
        v = v.mid(1, v.size() - 2);
    return v;
}

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Where a section lies: its header line and the line after its last line.
struct Span {
    int header = -1;
    int end = -1;
};

// The span ends at the next header of any name. For lines "[a]", "x=1", "[b]", section a gives
// header 0 and end 2; a missing section gives -1 for both, and the last section ends at the line
// count.
Span findSection(const Text& t, const QString& section)
{
    Span s;
    for (int i = 0; i < t.lines.size(); ++i) {
        const auto name = sectionOf(t.lines[i]);
        if (!name)
            continue;
        if (s.header >= 0) {
            s.end = i;
            return s;
        }
        if (same(*name, section))
            s.header = i;
    }
    if (s.header >= 0)
        s.end = int(t.lines.size());
    return s;
}

int findKey(const Text& t, const Span& s, const QString& key)
{
    if (s.header < 0)
        return -1;
    // Only lines strictly inside the span are searched, so keys before the first header are never
    // found.
    for (int i = s.header + 1; i < s.end; ++i) {
        const auto k = keyOf(t.lines[i]);
        if (k && same(*k, key))
            return i;
    }
    return -1;
}

std::optional<QString> lookup(const QString& fileName, const QString& section, const QString& key)
{
    const Text t = load(fileName);
    const int i = findKey(t, findSection(t, section), key);
    if (i < 0)
        return std::nullopt;
    return valueOf(t.lines[i]);
}

} // namespace

// The line ending is taken from whichever of CR and LF comes first: CR directly followed by LF
// gives CR LF, a lone CR gives CR, LF gives LF, and text with neither keeps CR LF. The split
// itself accepts all three endings anywhere.
TextLines splitLines(const QByteArray& data)
{
    TextLines t;
    QByteArray bytes = data;
    if (bytes.startsWith(kUtf8Bom)) {
        t.utf8 = true;
        bytes.remove(0, kUtf8Bom.size());
    }
    const QString s = t.utf8 ? QString::fromUtf8(bytes) : codepage::decode(bytes);
    const qsizetype nl = s.indexOf(QLatin1Char('\n'));
    const qsizetype cr = s.indexOf(QLatin1Char('\r'));
    if (cr >= 0 && (nl < 0 || cr < nl))
        t.eol = nl == cr + 1 ? QStringLiteral("\r\n") : QStringLiteral("\r");
    else if (nl >= 0)
        t.eol = QStringLiteral("\n");
    QString line;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            t.lines << line;
            line.clear();
            if (c == QLatin1Char('\r') && i + 1 < s.size() && s[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            line += c;
        }
    }
    // A final line ending adds no empty line, so "a\r\nb\r\n" and "a\r\nb" both give two lines.
    if (!line.isEmpty())
        t.lines << line;
    return t;
}

std::optional<QString> sectionOfLine(const QString& line)
{
    return sectionOf(line);
}

std::optional<QString> keyOfLine(const QString& line)
{
    return keyOf(line);
}

QString getProfileString(const QString& section, const QString& key, const QString& def, const QString& fileName)
{
    return lookup(fileName, section, key).value_or(def);
}

// Reads an optional minus then digits and stops at the first other character: "+5" gives 0 and
// "12ab" gives 12. Saturating at 2147483648 lets "-2147483648" reach INT32_MIN, while
// "99999999999" clamps to INT32_MAX.
int32_t profileInteger(const QString& s)
{
    qsizetype i = 0;
    const bool negative = i < s.size() && s[i] == QLatin1Char('-');
    if (negative)
        ++i;
    int64_t n = 0;
    for (; i < s.size() && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'); ++i) {
        n = n * 10 + (s[i].unicode() - '0');
        if (n > 2147483648LL)
            n = 2147483648LL; // saturate
    }
    if (negative)
        n = -n;
    return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

int32_t getProfileInt(const QString& section, const QString& key, int32_t def, const QString& fileName)
{
    const auto v = lookup(fileName, section, key);
    return v ? profileInteger(*v) : def;
}

bool writeProfileString(const QString& section, const QString& key, const QString& value, const QString& fileName)
{
    // Names and values that would change the file's structure are refused.
    auto breaksLine = [](const QString& x) { return x.contains(QLatin1Char('\r')) || x.contains(QLatin1Char('\n')); };
    // A null key skips the key checks, since it asks for the whole section to go.
    if (breaksLine(section) || section.contains(QLatin1Char(']')) || breaksLine(key) || breaksLine(value)
        || (!key.isNull() && (trimBlanks(key).isEmpty() || key.contains(QLatin1Char('='))
                              || key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('[')))))
        return false;
    Text t = load(fileName);
    const Span s = findSection(t, section);
    if (key.isNull()) {
        // Removing something absent succeeds without touching or creating the file.
        if (s.header < 0)
            return true;
        // Everything from the header up to the next header goes, blank and comment lines included.
        t.lines.remove(s.header, s.end - s.header);
        return store(fileName, t);
    }
    const int i = findKey(t, s, key);
    if (value.isNull()) {
        if (i < 0)
            return true;
        t.lines.removeAt(i);
        return store(fileName, t);
    }
    if (i >= 0) {
        // The stored spelling of the key is kept, but the line is rebuilt as key=value, without
        // its old blanks around "=".
        t.lines[i] = *keyOf(t.lines[i]) + QLatin1Char('=') + value;
    } else if (s.header >= 0) {
        // After the section's last non-blank line.
        int at = s.end;
        // Trailing blank lines stay between the new key and the next section.
        while (at > s.header + 1 && trimBlanks(t.lines[at - 1]).isEmpty())
            --at;
        t.lines.insert(at, key + QLatin1Char('=') + value);
    } else {
        // A new section goes at the end of the file, after any existing text.
        t.lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + value;
    }
    return store(fileName, t);
}

// ---------------------------------------------------------------------------

QString IniFile::readString(const QString& section, const QString& ident, const QString& def) const
{
    return getProfileString(section, ident, def, m_file);
}

int32_t IniFile::readInteger(const QString& section, const QString& ident, int32_t def) const
{
    int32_t v = def;
    const auto s = lookup(m_file, section, ident);
    // The default comes back both for a missing key and for text that reg::parseDecimal rejects.
    if (!s || !reg::parseDecimal(*s, &v))
        return def;
    return v;
}

bool IniFile::readBool(const QString& section, const QString& ident, bool def) const
{
    // The default goes in as 1 or 0, so a missing key gives def back unchanged.
    return readInteger(section, ident, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& ident, const QString& value)
{
    // A null value would delete the key, so it is written as an empty string instead.
    if (!writeProfileString(section, ident, value.isNull() ? QStringLiteral("") : value, m_file))
        throw IniFileError("Unable to write to " + m_file.toStdString());
}

void IniFile::writeInteger(const QString& section, const QString& ident, int32_t value)
{
    writeString(section, ident, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& ident, bool value)
{
    writeString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString& section) const
{
    // The file is read afresh, so a missing file reports no sections.
    return findSection(load(m_file), section).header >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& ident) const
{
    return lookup(m_file, section, ident).has_value();
}

QStringList IniFile::readSections() const
{
    QStringList names;
    QSet<QString> seen;
    for (const auto& l : load(m_file).lines) {
        const auto name = sectionOf(l);
        // Names are compared case-folded, and the first spelling in the file is the one listed.
        if (name && !seen.contains(name->toCaseFolded())) {
            seen.insert(name->toCaseFolded());
            names << *name;
        }
    }
    return names;
}

QStringList IniFile::readSection(const QString& section) const
{
    const Text t = load(m_file);
    const Span s = findSection(t, section);
    QStringList names;
    QSet<QString> seen;
    for (int i = s.header + 1; s.header >= 0 && i < s.end; ++i) {
        const auto k = keyOf(t.lines[i]);
        if (k && !seen.contains(k->toCaseFolded())) {
            seen.insert(k->toCaseFolded());
            names << *k;
        }
    }
    return names;
}

QHash<QString, QString> IniFile::readSectionValues(const QString& section) const
{
    const Text t = load(m_file);
    const Span s = findSection(t, section);
    QHash<QString, QString> values;
    for (int i = s.header + 1; s.header >= 0 && i < s.end; ++i) {
        const auto k = keyOf(t.lines[i]);
        // The first occurrence of a key wins, matching what readString returns for it.
        if (k && !values.contains(k->toCaseFolded()))
            values.insert(k->toCaseFolded(), valueOf(t.lines[i]));
    }
    return values;
}

void IniFile::eraseSection(const QString& section)
{
    // A null key and a null value make writeProfileString remove the whole section.
    if (!writeProfileString(section, QString(), QString(), m_file))
        throw IniFileError("Unable to write to " + m_file.toStdString());
}

void IniFile::deleteKey(const QString& section, const QString& ident)
{
    if (!writeProfileString(section, ident, QString(), m_file))
        throw IniFileError("Unable to write to " + m_file.toStdString());
}

} // namespace ini
