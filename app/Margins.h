#pragma once
// The Margins dialog: the design surface's four margins, shown and typed in
// inches or, with the metric-units option, millimetres. The margins guide
// on-screen alignment and bound the background picture; printing ignores
// them.
#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class QLineEdit;
class TRadioGroup;

// The dialog's record: left, right, top, bottom in 1/100 inch.
using MarginsRecord = std::array<int32_t, 4>;

// A margin as the dialog shows it: inches or millimetres, four decimals.
QString MarginText(int32_t length, bool metric);
// A typed margin in 1/100 inch; nothing when the text is not a number.
std::optional<int32_t> ParseMargin(const QString& text, bool metric);

class TMarginForm : public QDialog {
    Q_OBJECT
public:
    // Shows `record` and writes it back on OK.
    TMarginForm(QWidget* owner, bool metric, MarginsRecord* record);

    // Stores the four edits in the record and closes with OK; with an edit
    // that is not a number it says so and stays open.
    void OkBtnClick();

    QLineEdit* LeftEdit = nullptr;
    QLineEdit* RightEdit = nullptr;
    QLineEdit* TopEdit = nullptr;
    QLineEdit* BottomEdit = nullptr;
    TRadioGroup* UnitsRadioGroup = nullptr;

private:
    bool m_metric;
    MarginsRecord* m_record;
};
