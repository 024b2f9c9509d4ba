#pragma once
// The 8-bit code pages stored text uses: Windows-1252 (the ANSI code page of
// every stored string) both ways, and the OEM pages 437 and 850 for reading.
#include <QByteArray>
#include <QString>

namespace codepage {

enum class CodePage { Ansi1252, Oem437, Oem850 };

QString decode(const QByteArray& bytes, CodePage cp = CodePage::Ansi1252);
// A symbol font's byte b shows as the private-use character U+F000 + b.
QString decodeSymbol(const QByteArray& bytes);
// Encodes to Windows-1252; characters it cannot hold become '?' (one for a
// character outside the basic plane) and set *exact to false. Private-use characters U+F000..U+F0FF become their low byte.
QByteArray encode1252(const QString& text, bool* exact = nullptr);
// The characters of `text` that Windows-1252 cannot hold, each once, in the
// order they first appear (a character outside the basic plane is one
// character, not two).
QString unmappable1252(const QString& text);
// Encodes to any of the pages; unmapped characters become '?' and set
// *exact to false.
QByteArray encode(const QString& text, CodePage cp, bool* exact = nullptr);

QString fromAnsi(const QByteArray& bytes);
QByteArray toAnsi(const QString& text);

} // namespace codepage
