#pragma once
// INI-format settings files with the classic profile-string rules:
//  - "[name]" starts a section; the name is the text up to the first "]",
//    trimmed. Lines before the first section belong to none.
//  - "key=value" lines: key and value are trimmed of blanks and tabs, and one
//    pair of matching quotes (" or ') around the value is removed. There is
//    no escape processing. Lines beginning with ";" and lines without "=" are
//    kept but never match.
//  - Section and key names are compared without regard to case; the first
//    matching section, and the first matching key in it, wins.
//  - A key that is present with an empty value reads as empty, not as the
//    default.
//  - The text is Windows-1252 (UTF-8 when the file begins with its byte-order
//    mark); lines end in CR LF, LF or CR, and a rewrite keeps the file's own
//    line ending (CR LF for a new file).
//  - The file is read afresh by every call and every change rewrites it
//    atomically, so a failed write leaves the previous file as it was.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace ini {

class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The profile-string functions.
// The value of key in section, or def when the file, the section or the key
// is missing.
QString getProfileString(const QString& section, const QString& key, const QString& def, const QString& fileName);
// def when the key is missing; otherwise the value's leading decimal number
// (an optional "-" then digits), 0 when it does not begin with one.
int32_t getProfileInt(const QString& section, const QString& key, int32_t def, const QString& fileName);
// A value read as getProfileInt reads it.
int32_t profileInteger(const QString& value);
// Sets key in section to value, adding the section at the end of the file and
// the key at the end of the section when they are missing; creates the file
// (not its folder) when needed. A null key removes the whole section, a null
// value removes the key. False when the file cannot be written.
bool writeProfileString(const QString& section, const QString& key, const QString& value, const QString& fileName);

// A file's text split into lines as the functions above read it: decoded
// (UTF-8 after its byte-order mark, else Windows-1252), with the line ending
// it uses (CR LF when it has none).
struct TextLines {
    QStringList lines;
    QString eol = QStringLiteral("\r\n");
    bool utf8 = false;
};
TextLines splitLines(const QByteArray& bytes);
// The section a line opens ("[name]"), or nothing.
std::optional<QString> sectionOfLine(const QString& line);
// The key of a "key=value" line, or nothing.
std::optional<QString> keyOfLine(const QString& line);

// The same file as an object, in the style of the other settings classes.
// Integers are written in decimal and read strictly (the default when the
// value is not a decimal integer); booleans are written as "1" and "0" and
// read as integer != 0. Writes throw IniFileError when the file cannot be
// written.
class IniFile {
public:
    explicit IniFile(QString fileName) : m_file(std::move(fileName)) {}
    QString fileName() const { return m_file; }

    QString readString(const QString& section, const QString& ident, const QString& def = QString()) const;
    int32_t readInteger(const QString& section, const QString& ident, int32_t def) const;
    bool readBool(const QString& section, const QString& ident, bool def) const;
    void writeString(const QString& section, const QString& ident, const QString& value);
    void writeInteger(const QString& section, const QString& ident, int32_t value);
    void writeBool(const QString& section, const QString& ident, bool value);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& ident) const;
    // Section names, each once, in file order.
    QStringList readSections() const;
    // Key names of the (first) section, each once, in file order.
    QStringList readSection(const QString& section) const;
    // Every value of the (first) section, read in one pass, keyed by the
    // key's case-folded name; each key's first value, as readString gives it.
    QHash<QString, QString> readSectionValues(const QString& section) const;
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& ident);

private:
    QString m_file;
};

} // namespace ini
