#pragma once
// The personal database: the user's address book, one table of names and
// addresses kept in "Personal Data.dat" in the program folder. The dialog
// browses and edits it with a navigator and one editor per field, exports it
// as comma-separated text and imports such text (Pdbimp.h). It also serves to
// pick a record: after OK the caller reads the current record's fields.
#include "Bindata.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>
#include <array>
#include <functional>

class QPushButton;
class QScrollArea;
class QToolButton;
class TPDBImportForm;

// One field of the table.
struct PdbField {
    const char* Name;   // the table's field name
    int Size;           // characters (bytes) the field holds
    const char* Label;  // the dialog's label
    const char* Title;  // the column title of exported text and the import's field list
    bool MultiLine;     // line breaks ("\r\n") allowed; exported as "|"
};
// The table's fields, in table order.
extern const std::array<PdbField, 13> kPdbFields;

// The table's file name in `folder` (with or without a trailing separator).
QString PersonalDataFileName(const QString& folder);
// Makes `table` (closed, its table name set) a new empty table with the
// personal database's fields.
void CreatePersonalTable(TBinaryDataSet& table);
// The text the export writes, as UTF-8 with CRLF line ends: a header line of
// the quoted titles, then one line per record of the quoted values, line
// breaks of the multi-line fields written as "|". Walks the table from the
// first record to the last and leaves it on the first.
QByteArray ExportPersonalData(TBinaryDataSet& table);

class TPDBForm : public QDialog {
    Q_OBJECT
public:
    // The navigator's buttons, in their order.
    enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbPost, nbCancel };

    // `folder` holds the table; empty means the program folder. Opens the
    // table (asking to create it when it cannot be opened) and makes the
    // ".bak" copy.
    explicit TPDBForm(QWidget* owner, const QString& folder = QString());
    ~TPDBForm() override;

    TBinaryDataSet Table;
    QString TableFileName() const { return m_fileName; }
    // The current record's value of a field ("FNAME", "ADDRESS", ...); empty
    // when there is no record or no such field. Line breaks are "\r\n".
    QString FieldText(const QString& name);

    std::array<QToolButton*, 8> Navigator{};
    QScrollArea* ScrollBox = nullptr;
    // One editor per field of kPdbFields: a QLineEdit, or a QPlainTextEdit
    // for the multi-line fields.
    std::array<QWidget*, 13> Editors{};
    QPushButton* ImportBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    // Shows the import dialog modally; tests put their own in its place.
    std::function<void(TPDBImportForm& form)> ExecImport;

    // Event handlers.
    void FormCreate();
    void NavigatorClick(TNavigateBtn button);
    void OkBtnClick();
    void ImportBtnClick();
    void ExportBtnClick();
    // Writes the export to `fileName`; false (after telling the user) when it
    // cannot be written.
    bool ExportTo(const QString& fileName);
    // Whether the record on show has changes not yet posted.
    bool Modified() const { return m_modified; }

public slots:
    // Cancel, Escape and closing the window: asks before dropping changes.
    void reject() override;

private:
    void buildControls();
    void showRecord();
    void updateNavigator();
    void editorChanged(int index);
    // Posts a pending insert or edit; false (after telling the user) when it failed.
    bool postPending();
    QString editorText(int index) const;

    QString m_fileName;
    std::array<int, 13> m_fieldIndex{}; // each editor's field in the table, -1 when missing
    std::array<QString, 13> m_shownText{}; // the accepted text of each memo
    bool m_filling = false;
    bool m_modified = false;
};
