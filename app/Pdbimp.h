#pragma once
// Importing comma-separated text into the personal database. The first line
// of the file names its columns; the user pairs columns with the table's
// fields, and every following line becomes one new record.
//
// The reader takes text as other programs write it: values separated by
// commas, double quotes around values that hold commas, quotes (doubled) or
// line breaks, CRLF, LF or CR line ends, a UTF-8 byte-order mark. Text that
// is valid UTF-8 is read as UTF-8, anything else as Windows-1252.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TBinaryDataSet;

// One record of comma-separated text and the line it starts on (from 1).
struct CommaRecord {
    int Line = 0;
    QStringList Values;
};

// The text of a file's bytes (see above).
QString DecodeImportText(const QByteArray& bytes);
// Splits text into records, one per line, a line break inside quotes
// belonging to the value (kept as "\r\n"). The values of a record are split
// as merge data's comma text is: blanks around a value dropped, quotes
// around values with commas, two quotes inside quotes standing for one. An
// empty line is no record.
QList<CommaRecord> SplitCommaRecords(const QString& text);

// What an import did.
struct ImportSummary {
    int Added = 0;
    QList<int> SkippedLines; // the lines that added no record
    int CutValues = 0;       // values cut to fit their field
    int ReplacedValues = 0;  // values holding characters the table cannot hold
    QString Replaced;        // those characters, each once; stored as "?"
};
// Appends one record per entry of `records` after the first (the column
// names) to `table`, open for writing. Each code is field index x 1000 +
// column index; the field index counts the personal database's fields.
// A value's "|" become line breaks; a value longer than its field is cut to
// fit; a character the table cannot hold becomes "?". A record without a
// mapped column adds nothing and is counted with its line; `onFailure` is
// called for it.
ImportSummary ImportCommaRecords(TBinaryDataSet& table, const QList<CommaRecord>& records, const QList<int>& codes,
                                 const std::function<void(int line)>& onFailure = {});

class TPDBImportForm : public QDialog {
    Q_OBJECT
public:
    // Columns offered from a file: a column's code must stay below 1000.
    static constexpr int kMaxColumns = 1000;

    // Imports into `table`, which must be open for writing.
    TPDBImportForm(QWidget* owner, TBinaryDataSet& table);

    QLineEdit* FileNameEdit = nullptr;
    QPushButton* ChooseFileBtn = nullptr;
    QWidget* MatchPanel = nullptr;
    QListWidget* FieldList = nullptr;      // the file's columns; data: column index
    QListWidget* FixedFieldList = nullptr; // the table's fields; data: field index
    QListWidget* ResultList = nullptr;     // the pairs; data: field x 1000 + column
    QPushButton* AddBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    // Event handlers.
    void ChooseFileBtnClick();
    // Shows `fileName` and its columns; a file chosen before is forgotten
    // with its pairs. False (after telling the user) when it cannot be read.
    bool ChooseFile(const QString& fileName);
    void AddBtnClick();
    void RemoveBtnClick();
    void UpdateButtons();
    void OKBtnClick();
    // The pairs' codes, in the order of the list.
    QList<int> Codes() const;
    // What the last import did.
    ImportSummary Summary() const { return m_summary; }

private:
    bool readFile(const QString& fileName, QList<CommaRecord>* records);

    QString m_fileName;
    ImportSummary m_summary;
    TBinaryDataSet& m_table;
};
