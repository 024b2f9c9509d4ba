/*
 * Converts the four margins between the 1/100-inch record and the text of the Margins dialog, and
 * runs that dialog. The constructor fills one edit per margin from the record, in left, right,
 * top, bottom order. It shows the metric flag it was given in a units group that is disabled.
 * OkBtnClick parses all four edits in the units that group shows and writes the record only when
 * every edit parses, then accepts.
 */
#include "Margins.h"

#include "Help.h"
#include "Global.h"
#include "Mdichild.h"
#include "Propedit.h"
#include "Prompter.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

QString MarginText(int32_t length, bool metric)
{
    // Zero is passed as the third argument, and the result always has four decimals, so the same
    // margin gives the same text on every call.
    return QString::number(FromInternalUnits(length, metric, 0), 'f', 4);
}

std::optional<int32_t> ParseMargin(const QString& text, bool metric)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    // Beyond what 32 bits of 1/100 inch hold is not a usable margin either.
    if (!ok || !std::isfinite(d) || std::fabs(d) > 1e6)
        return std::nullopt;
    // Only finite values within plus or minus 1e6 get here. 1e6 inches is 1e8 hundredths of an
    // inch, which still fits the 32-bit record.
    return ToInternalUnits(d, metric);
}

TMarginForm::TMarginForm(QWidget* owner, bool metric, MarginsRecord* record)
    : QDialog(owner), m_metric(metric), m_record(record)
{
    setObjectName(QStringLiteral("MarginForm"));
    setWindowTitle(QStringLiteral("Margins"));
    help::SetHelpContext(this, help::Margins);
    auto* root = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    root->addLayout(row);

    auto* box = new QGroupBox(QStringLiteral("Margins"), this);
    auto* form = new QFormLayout(box);
    // Each edit shows its margin in the dialog's units and gets an object name. Its label's
    // mnemonic moves the focus to the edit.
    auto addEdit = [&](const char* name, const QString& label, int32_t value) {
        auto* edit = new QLineEdit(MarginText(value, metric), box);
        edit->setObjectName(QLatin1String(name));
        auto* l = new QLabel(label, box);
        l->setBuddy(edit);
        form->addRow(l, edit);
        return edit;
    };
    // The record order is left, right, top, bottom. OkBtnClick reads the edits back in that same
    // order through its edits array.
    LeftEdit = addEdit("LeftEdit", QStringLiteral("&Left:"), (*record)[0]);
    RightEdit = addEdit("RightEdit", QStringLiteral("&Right:"), (*record)[1]);
    TopEdit = addEdit("TopEdit", QStringLiteral("&Top:"), (*record)[2]);
    BottomEdit = addEdit("BottomEdit", QStringLiteral("&Bottom:"), (*record)[3]);
    row->addWidget(box);

    const QString unitsHint = QStringLiteral("To change units use the Metric Units checkbox under Options on the View menu.");
    auto* unitsColumn = new QVBoxLayout;
    // The group mirrors the metric flag but cannot be changed here. OkBtnClick takes the units
    // from it, so it must agree with the flag the edits were filled with.
    UnitsRadioGroup = new TRadioGroup(QStringLiteral("Units"), {"&inch", "&mm"}, 1, this);
    UnitsRadioGroup->setObjectName(QStringLiteral("UnitsRadioGroup"));
    UnitsRadioGroup->SetItemIndex(metric ? 1 : 0);
    UnitsRadioGroup->setEnabled(false);
    UnitsRadioGroup->setToolTip(unitsHint);
    unitsColumn->addWidget(UnitsRadioGroup);
    auto* unitsLabel = new QLabel(unitsHint, this);
    unitsLabel->setWordWrap(true);
    unitsLabel->setMaximumWidth(200);
    unitsColumn->addWidget(unitsLabel);
    row->addLayout(unitsColumn);

    auto* note = new QLabel(QStringLiteral("NOTE: Margin settings are used only for on-screen alignment of objects and "
                                           "to define the area that a background image fills.  They have nothing to "
                                           "do with the layout of the printed page."),
                            this);
    note->setWordWrap(true);
    root->addWidget(note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(buttons);
    // OK goes to OkBtnClick rather than straight to accept, so bad input keeps the dialog open.
    // Cancel rejects and leaves the caller's record as it was.
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &TMarginForm::OkBtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TMarginForm::OkBtnClick()
{
    const bool metric = UnitsRadioGroup->ItemIndex() == 1;
    // The values are gathered in a local record, so one edit that does not parse leaves the
    // caller's record fully untouched.
    MarginsRecord values{};
    const QLineEdit* edits[4] = {LeftEdit, RightEdit, TopEdit, BottomEdit};
    for (int i = 0; i < 4; ++i) {
        const std::optional<int32_t> v = ParseMargin(edits[i]->text(), metric);
        if (!v) {
            Prompter::error(this, QStringLiteral("Please enter valid margin settings before clicking OK."));
            return;
        }
        values[size_t(i)] = *v;
    }
    *m_record = values;
    accept();
}
