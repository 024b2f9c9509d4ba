#pragma once
// Rich text in RTF, the format of the program's readme and licence and of the
// rich-text views: a reader that turns RTF into a Qt text document and a
// small writer for the other way.
//
// The reader keeps paragraphs (alignment, indents, spacing), bold, italic,
// underline, strike-out, super- and subscript, font faces and sizes, text
// colours, tabs and line breaks, 8-bit text in the document's code page
// (1252, 437 or 850; symbol fonts show byte b as U+F000 + b) with \'hh
// escapes, and \u escapes with their \uc fallbacks. List numbers and bullets
// written as \pntext or \listtext are kept as text of their indented
// paragraph. Hidden text (\v) is left out, its paragraph marks with it.
// Pictures, objects, fields' instructions, headers, footers,
// notes and every \* destination are skipped; unknown control words are
// ignored.
//
// Input is untrusted: the reader bounds its input size, group depth, control
// word and number lengths and \bin data by the bytes present, and ends in
// linear time on any input.
#include <QByteArray>
#include <QString>

class QTextDocument;

namespace rtf {

struct Limits {
    qsizetype maxBytes = 16 * 1024 * 1024; // larger input is refused
    int maxDepth = 200;                    // deeper group nesting is refused
};

// Whether `bytes` are RTF: "{\rtf" at their start, after a UTF-8
// byte-order mark and blanks (spaces, tabs, line breaks) when there are.
bool IsRtf(const QByteArray& bytes);

// Replaces the document's content with the RTF in `bytes`. False (the
// document left empty, `error` saying why) when the bytes are not RTF, are
// too large or nest too deeply. Text after the group that closes the
// document is ignored; a document whose groups are not all closed keeps what
// was read.
bool Read(const QByteArray& bytes, QTextDocument* doc, QString* error = nullptr, const Limits& limits = {});
// The same for a file; a file that cannot be opened or is larger than the
// limit is an error.
bool ReadFile(const QString& path, QTextDocument* doc, QString* error = nullptr, const Limits& limits = {});

// The document as RTF (code page 1252; other characters as \u escapes):
// paragraphs with their alignment, indents and spacing, and the character
// formats the reader keeps.
QByteArray Write(const QTextDocument& doc);

} // namespace rtf
