#pragma once
// MergeDataReader: the merge data linked to a design. A table of the
// program's own format (".dat"), a dBASE table (".dbf") or comma-separated
// text (".txt", ".csv", every line a record, no header line). It lists the
// field names, counts the records, moves to a record and gives a field's
// value as text. A text file is read as UTF-8 when it is valid UTF-8 (with
// or without a byte-order mark), else as Windows-1252.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDataSet;

// Splits a line of comma-separated text into values. A value runs to the
// next comma or the end of the line, the blanks around it trimmed; a value
// that begins with a double quote keeps the commas and blanks up to the
// closing quote, two double quotes inside it standing for one. Every comma
// ends a value, so two in a row, or one at the end of the line, give an
// empty value. A blank line holds no values.
QList<QByteArray> SplitCommaText(const QByteArray& line);

// Whether a text file's bytes are UTF-8: they begin with the UTF-8
// byte-order mark or are valid UTF-8 throughout (plain ASCII is both).
bool IsUtf8Text(const QByteArray& bytes);

class MergeDataReader {
public:
    MergeDataReader();
    ~MergeDataReader();
    MergeDataReader(const MergeDataReader&) = delete;
    MergeDataReader& operator=(const MergeDataReader&) = delete;

    // Opens `fileName` and fills `fieldNames`; returns the number of fields,
    // or -1 when the file cannot be used (the reader is then closed), with
    // `why` set to what is wrong with it where that is known.
    int Open(const QString& fileName, QStringList& fieldNames, QString* why = nullptr);
    bool IsOpen() const { return m_isOpen; }
    int RecordCount() const;
    // Moves to record `index` (from 0); returns it, or -1 when nothing is
    // open or the move fails. A table stops at its first and last record; in
    // a text file a record past the end has only empty values.
    int GoToRecord(int index);
    // The current record's value of the named field, empty when there is none.
    QString FieldValue(const QString& fieldName);
    // Whether the current record is a line of a text file without a byte
    // above 127, whose values are plain ASCII. False when that cannot be
    // told without reading its values.
    bool CurrentRecordIsAscii() const;

private:
    void Reset();
    QByteArray Line(qsizetype index) const;

    QString m_name; // kept for the owner; never set here
    std::unique_ptr<TDataSet> m_dataSet;
    // The lines of an open text file: its bytes and where each line starts
    // and ends.
    struct TextLines {
        QByteArray text; // without a UTF-8 byte-order mark
        bool utf8 = false;
        std::vector<std::pair<qsizetype, qsizetype>> lines;
    };
    std::unique_ptr<TextLines> m_textLines;
    int m_currentLine = 0;
    bool m_isOpen = false;
    // The values of the last text line split, reused while it stays current.
    int m_splitLine = -1;
    QList<QByteArray> m_splitValues;
};
