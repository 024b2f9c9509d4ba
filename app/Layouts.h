#pragma once
// The collection of layouts and the layouts dialog.
//
// Layouts live in layout files (".LYT") in the program folder, one file per
// group of layouts. A file is nothing but 122-byte layout records back to
// back, with no header, count or trailer. A record's name carries two
// conventions: the text before the first "<>" is shown in the list and the
// text after it is a note shown under the list; a name beginning with "....."
// is shown as an empty line, and a shown text beginning with "=====" or
// "-----" is a separator heading. Such rows are kept like any other record
// but are never previewed or chosen.
#include "Global.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TDragDropListBox;

// A layout file that cannot be opened, created or written.
class ELayoutFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program folder: the folder of the running program, with a trailing separator.
QString ProgramFolder();

// The group names in `folder` (each "*.LYT" file less its extension), sorted
// the way the group list shows them.
QStringList LayoutGroups(const QString& folder);
// The file of a group in `folder`.
QString LayoutGroupPath(const QString& folder, const QString& group);

// Reads a layout file record by record until fewer than 122 bytes remain
// (a trailing partial record is ignored). Each entry is exactly 122 bytes.
// Throws ELayoutFileError when the file cannot be opened.
QList<QByteArray> ReadLayoutFile(const QString& path);
// Writes every record (122 bytes each) in order, replacing the file
// atomically: when anything fails the previous file stays as it was and
// ELayoutFileError is thrown.
void WriteLayoutFile(const QString& path, const QList<QByteArray>& records);

// Turns a layout to the opposite orientation in place: rows and columns,
// width and height, top and left margins, column and row spacing swap;
// region types 1 and 2 swap, 3 and 4 swap; stock types 1 and 2 swap.
// Every other field stays as it was. Applied twice it gives the original.
void TransposeLayout(LayoutRecord& layout);

// The text a layout's row shows in the list: the name up to the first "<>",
// or nothing for a spacer (a name beginning with ".....").
QString LayoutListText(const LayoutRecord& layout);
// The note of a layout: the name after the first "<>", or nothing.
QString LayoutNotes(const LayoutRecord& layout);
// Whether a row with this list text is a layout that can be previewed and
// chosen (not empty, not a separator heading).
bool IsLayoutText(const QString& listText);

// Puts `layout` in place of the layout record of a design or template file,
// at byte 528. The file must be a design (its header's version and magic)
// holding a whole layout record; it is rewritten atomically. False, with
// the file as it was, when it is not a design or cannot be read or written.
bool ConvertDesignLayout(const QString& fileName, const LayoutRecord& layout);

// What the preview of the layouts dialog draws for one layout, in pixels of
// the preview box: the sheet and every element.
struct LayoutPreview {
    QRect Sheet;                // drawn from its top left to one past its right and bottom edges
    QList<QRect> Elements;      // drawn likewise
    QString SizeText;           // "2.63 x 1.00 in"
    QString Notes;
    bool Landscape = false;     // the sheet is shown turned
};
// Computes the preview of `layout` in a box of `boxSize`, turned when `opposite`.
LayoutPreview ComputeLayoutPreview(const LayoutRecord& layout, bool opposite, QSize boxSize);

// The layouts dialog: lists the groups and the layouts of the chosen group,
// previews the chosen layout, adds, edits, deletes and reorders layouts and
// writes changed groups back. When opened with a result record, OK hands the
// chosen layout back (turned when "Opposite Orientation" is checked).
class TLayoutsForm : public QDialog {
    Q_OBJECT
public:
    // `folder` is where the layout files are; empty means the program folder.
    TLayoutsForm(QWidget* owner, bool metric, LayoutRecord* result, const QString& folder = QString());

    QComboBox* LayoutCombo = nullptr;
    TDragDropListBox* LayoutList = nullptr;
    QPushButton* NewBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QLabel* SizeLabel = nullptr;
    QLabel* NotesLabel = nullptr;
    QWidget* PreviewPaintBox = nullptr;
    QCheckBox* OppositeCheck = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    // The "Conversion" group, created hidden and never shown by the dialog.
    QGroupBox* ConversionGroup = nullptr;
    QPushButton* ConvertBtn = nullptr;

    // The file of the group on show, and whether the list has unsaved changes.
    QString CurrentFile() const { return m_currentFile; }
    bool Changed() const { return m_changed; }
    // The record of a row (122 bytes), or an empty array.
    QByteArray RowRecord(int row) const;
    // The preview of the selected row as it is painted; Sheet is empty when
    // nothing is previewed.
    LayoutPreview Preview() const;

    // The layout editor opened by New and Edit; returns true when the record
    // was rewritten. Tests put their own in its place.
    std::function<bool(QWidget* parent, bool metric, LayoutRecord* layout)> EditLayout;

    // Event handlers.
    void LayoutComboChange();
    void NewBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();
    void OkBtnClick();
    void OppositeCheckClick();
    void LayoutListEndDrag();
    void SelectionChanged();
    // Puts the chosen layout (turned when asked) into template files the
    // user picks.
    void ConvertBtnClick();

    // Writes the group on show to its file; false (after telling the user)
    // when it cannot be written.
    bool SaveGroup();

public slots:
    // Cancel, Escape and closing the window: asks before dropping changes.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool loadGroup(const QString& group);
    void updateButtons();
    void addRow(const QByteArray& record);
    int selectedRow() const;
    void selectRow(int row);

    QString m_folder;
    QString m_currentFile;
    QString m_currentGroup;
    LayoutRecord* m_result = nullptr;
    bool m_metric = false;
    bool m_changed = false;
};
