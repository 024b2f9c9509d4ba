#pragma once
// The layout editor: edits one layout record in place. Lengths are shown and
// entered in the user's display unit (inches, or millimetres with the
// metric-units option); the region type, the back-printable flag and the
// stock type are shown but cannot be changed.
#include "Global.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QButtonGroup;

// The editable values of a layout as the editor's fields hold them.
struct LayoutEditTexts {
    QString Name;
    QString Width, Height;
    QString Rows, Columns;
    QString TopMargin, LeftMargin;
    QString ColumnSpace, RowSpace;
    int PaperType = 0;

    bool operator==(const LayoutEditTexts&) const = default;
};

// The texts the editor shows for `layout` in the display unit (`metric`):
// lengths with two decimals, width, height, rows and columns left empty when
// they are zero.
LayoutEditTexts LayoutEditShow(const LayoutRecord& layout, bool metric);

enum class LayoutEditResult {
    Ok,              // *out holds the new record
    InvalidSettings, // a field is not a number, or rows or columns are below 1
    RegionSize,      // a region's width or height lies outside 10..1700 (1/100 inch)
};

// Applies the editor's fields to a copy of `original`. `shown` are the texts
// the editor showed first and `edited` the texts at OK. When no length was
// edited, the lengths keep the record's own unit and values; otherwise every
// length is stored in hundredths of the display unit, the unedited ones
// converted from their stored values. The region type, back-printable flag,
// stock type, template kind and reserved bytes stay as they were. `out` is
// written only on Ok.
LayoutEditResult ApplyLayoutEdits(const LayoutRecord& original, const LayoutEditTexts& shown,
                                  const LayoutEditTexts& edited, bool metric, LayoutRecord* out);

// The message for LayoutEditResult::RegionSize in the display unit.
QString RegionSizeMessage(bool metric);
// The message for LayoutEditResult::InvalidSettings.
QString InvalidLayoutMessage();

// The layout editor dialog.
class TEditLayoutForm : public QDialog {
    Q_OBJECT
public:
    TEditLayoutForm(QWidget* owner, bool metric, LayoutRecord* layout);

    QLineEdit* NameEdit = nullptr;
    QLineEdit* WidthEdit = nullptr;
    QLineEdit* HeightEdit = nullptr;
    QLineEdit* RowsEdit = nullptr;
    QLineEdit* ColumnsEdit = nullptr;
    QLineEdit* TopMarginEdit = nullptr;
    QLineEdit* LeftMarginEdit = nullptr;
    QLineEdit* ColumnSpaceEdit = nullptr;
    QLineEdit* RowSpaceEdit = nullptr;
    QComboBox* PaperTypeCombo = nullptr;
    QRadioButton* InchRadio = nullptr; // the "Units" choice, shown but disabled
    QRadioButton* MmRadio = nullptr;
    QLabel* UnitTypeLabel = nullptr;
    QComboBox* RegionTypeCombo = nullptr;
    QCheckBox* BackPrintableCheck = nullptr;
    QComboBox* StockTypeCombo = nullptr;

    // The texts of the fields now.
    LayoutEditTexts Texts() const;

    void OkBtnClick();

private:
    LayoutRecord* m_layout;
    bool m_metric;
    LayoutEditTexts m_shown;
};
