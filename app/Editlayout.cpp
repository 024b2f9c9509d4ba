/*
 * Lets the user edit a stored layout record (name, element size, rows and columns, margins,
 * spacing and paper type) as text in the display unit. LayoutEditShow turns the record into texts,
 * and the dialog shows them and keeps them as m_shown. On OK, Texts() reads the fields back and
 * ApplyLayoutEdits compares them with m_shown to tell edited fields from untouched ones. Only
 * edited fields are parsed, and the region size and the grid are checked. Only on a clean result
 * is the caller's record overwritten and the dialog accepted; on an error it stays open with the
 * typed values.
 */
#include "Editlayout.h"

#include "Help.h"
#include "Codepage.h"
#include "Prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

namespace {

// Always two decimals, so 1.5 shows as "1.50".
QString fixed2(double v) { return QString::number(v, 'f', 2); }

// Converts through FromInternalUnits using the record's own unit; emptyWhenZero blanks a zero
// width or height, while a zero margin still shows as "0.00".
QString showLength(int32_t v, bool metric, int unit, bool emptyWhenZero)
{
    if (v == 0 && emptyWhenZero)
        return QString();
    return fixed2(FromInternalUnits(v, metric, unit));
}

// A decimal number as typed: optional sign, digits, a decimal point, an
// exponent; surrounding blanks are ignored. Not finite is not a number.
std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    // NaN and infinity are refused here so they never reach the rounding in parseLength.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// A typed length in hundredths of the display unit: round((d + 0.00001) x 100),
// the small nudge following the value's sign.
std::optional<int32_t> parseLength(const QString& text)
{
    const auto d = parseNumber(text);
    if (!d)
        return std::nullopt;
    // The nudge fixes values that binary cannot hold exactly: "0.145" is stored just under 0.145,
    // so without it 14.4999 would round to 14; with it 14.501 rounds to 15.
    const long double v = std::round((static_cast<long double>(*d) + (*d < 0 ? -0.00001L : 0.00001L)) * 100.0L);
    // A value beyond int32 is refused rather than wrapped.
    if (v > INT32_MAX || v < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

std::optional<int32_t> parseInteger(const QString& text)
{
    bool ok = false;
    // Base 10 only, so "3.0", "3x" or an empty field fail and count as invalid.
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

// A stored length converted exactly to hundredths of the display unit,
// rounded to the nearest integer.
int32_t convertLength(int32_t v, int fromUnit, bool toMetric)
{
    // Unit 1 is treated as metric and any other value as inch.
    const bool fromMetric = fromUnit == 1;
    if (fromMetric == toMetric)
        return v;
    // 1/100 inch is 25.4/100 mm: inch -> mm is x 127 / 5, mm -> inch x 5 / 127.
    const int64_t num = toMetric ? 127 : 5;
    const int64_t den = toMetric ? 5 : 127;
    const int64_t x = int64_t(v) * num;
    // Rounds half away from zero in both signs, e.g. 254 hundredths of a mm gives 254 x 5 = 1270,
    // and 1270 / 127 = 10 hundredths of an inch; 13 x 5 = 65 gives (65 + 63) / 127 = 1.
    const int64_t q = x >= 0 ? (x + den / 2) / den : -((-x + den / 2) / den);
    // The inch-to-mm product can exceed int32, so the result is clamped.
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

} // namespace

// Rows and columns of zero show empty, so the user must type them before OK passes.
LayoutEditTexts LayoutEditShow(const LayoutRecord& l, bool metric)
{
    LayoutEditTexts t;
    t.Name = codepage::fromAnsi(l.Name);
    t.Width = showLength(l.Width, metric, l.Units, true);
    t.Height = showLength(l.Height, metric, l.Units, true);
    t.Rows = l.Rows == 0 ? QString() : QString::number(l.Rows);
    t.Columns = l.Columns == 0 ? QString() : QString::number(l.Columns);
    t.TopMargin = showLength(l.TopMargin, metric, l.Units, false);
    t.LeftMargin = showLength(l.LeftMargin, metric, l.Units, false);
    t.ColumnSpace = showLength(l.ColumnSpace, metric, l.Units, false);
    t.RowSpace = showLength(l.RowSpace, metric, l.Units, false);
    t.PaperType = l.PaperType;
    return t;
}

// The limits are held in unit 0 and converted to the display unit, with the matching suffix.
QString RegionSizeMessage(bool metric)
{
    return QStringLiteral("The width and height or each region must be between ") +
           fixed2(FromInternalUnits(kMinRegionSize, metric, 0)) + QStringLiteral(" and ") +
           fixed2(FromInternalUnits(kMaxRegionSize, metric, 0)) +
           (metric ? QStringLiteral(" mm") : QStringLiteral(" in"));
}

QString InvalidLayoutMessage() { return QStringLiteral("Please enter valid layout settings before clicking OK."); }

LayoutEditResult ApplyLayoutEdits(const LayoutRecord& original, const LayoutEditTexts& shown,
                                  const LayoutEditTexts& edited, bool metric, LayoutRecord* out)
{
    // Starting from a copy keeps the fields the dialog never changes, such as RegionType and
    // StockType.
    LayoutRecord l = original;
    // An unedited name keeps its stored bytes.
    if (edited.Name != shown.Name) {
        // The name is cut to the edit's limit, encoded, then cut again at the first NUL the
        // encoding produced.
        l.Name = codepage::toAnsi(edited.Name.left(LayoutRecord::kNameSize - 1));
        if (l.Name.contains('\0'))
            l.Name.truncate(l.Name.indexOf('\0'));
    }
    // Applied whether or not the name was edited, so a stored name longer than kNameSize - 1 bytes
    // is shortened too.
    l.Name.truncate(LayoutRecord::kNameSize - 1);
    // An index outside a byte, such as -1 from an empty combo, keeps the stored paper.
    if (edited.PaperType >= 0 && edited.PaperType <= 0xFF)
        l.PaperType = static_cast<uint8_t>(edited.PaperType);

    // Editing any one of the six lengths moves the whole record to the display unit, so every
    // length must then be stored in that unit.
    const bool lengthsEdited = edited.Width != shown.Width || edited.Height != shown.Height ||
                               edited.TopMargin != shown.TopMargin || edited.LeftMargin != shown.LeftMargin ||
                               edited.ColumnSpace != shown.ColumnSpace || edited.RowSpace != shown.RowSpace;
    // An unedited length keeps its stored value, converted exactly when the
    // record changes unit; an edited one is read from its text.
    const uint8_t newUnit = lengthsEdited ? (metric ? 1 : 0) : original.Units;
    const auto length = [&](const QString& now, const QString& before, int32_t stored) -> std::optional<int32_t> {
        // An untouched field that was shown empty (a zero width) is still parsed and fails, so it
        // forces InvalidSettings. Example: a record in inches shown in mm with width 400 shown as
        // "101.60"; editing only the height converts the width to 400 x 127 / 5 = 10160.
        if (now == before && !now.trimmed().isEmpty())
            return lengthsEdited ? convertLength(stored, original.Units, metric) : stored;
        return parseLength(now);
    };

    const auto width = length(edited.Width, shown.Width, original.Width);
    const auto height = length(edited.Height, shown.Height, original.Height);
    if (!width || !height)
        return LayoutEditResult::InvalidSettings;
    l.Units = newUnit;
    l.Width = *width;
    l.Height = *height;

    int32_t regionWidth = 0;
    int32_t regionHeight = 0;
    // The region size comes from the new unit, the region type and the width and height. It is
    // checked before rows, columns and margins, so a region size error is reported even when those
    // are invalid too.
    GetRegionGeometry(l.Units, l.RegionType, false, l.Width, l.Height, nullptr, &regionWidth, &regionHeight, nullptr);
    if (regionWidth < kMinRegionSize || regionWidth > kMaxRegionSize || regionHeight < kMinRegionSize ||
        regionHeight > kMaxRegionSize)
        return LayoutEditResult::RegionSize;

    const auto rows = parseInteger(edited.Rows);
    const auto columns = parseInteger(edited.Columns);
    const auto top = length(edited.TopMargin, shown.TopMargin, original.TopMargin);
    const auto left = length(edited.LeftMargin, shown.LeftMargin, original.LeftMargin);
    const auto columnSpace = length(edited.ColumnSpace, shown.ColumnSpace, original.ColumnSpace);
    const auto rowSpace = length(edited.RowSpace, shown.RowSpace, original.RowSpace);
    // The print engine divides by rows and columns: both must be at least 1.
    if (!rows || !columns || *rows < 1 || *columns < 1 || !top || !left || !columnSpace || !rowSpace)
        return LayoutEditResult::InvalidSettings;
    l.Rows = *rows;
    l.Columns = *columns;
    l.TopMargin = *top;
    l.LeftMargin = *left;
    l.ColumnSpace = *columnSpace;
    l.RowSpace = *rowSpace;
    // Any stored value other than 1 is written back as 0.
    l.BackPrintable = original.BackPrintable == 1 ? 1 : 0;
    // With a null out the call only validates.
    if (out)
        *out = l;
    return LayoutEditResult::Ok;
}

TEditLayoutForm::TEditLayoutForm(QWidget* owner, bool metric, LayoutRecord* layout)
    : QDialog(owner), m_layout(layout), m_metric(metric)
{
    setObjectName(QStringLiteral("EditLayoutForm"));
    setWindowTitle(QStringLiteral("Layout"));
    help::SetHelpContext(this, help::LayoutEditor);

    auto* root = new QVBoxLayout(this);

    auto* nameRow = new QFormLayout;
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    // Keeps the typed name within the record's name field, leaving room for a terminator.
    NameEdit->setMaxLength(LayoutRecord::kNameSize - 1);
    nameRow->addRow(QStringLiteral("&Name:"), NameEdit);
    root->addLayout(nameRow);

    const auto makeEdit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto* sizes = new QHBoxLayout;
    auto* sizeBox = new QGroupBox(QStringLiteral("&Element Size"), this);
    auto* sizeForm = new QFormLayout(sizeBox);
    WidthEdit = makeEdit("WidthEdit");
    HeightEdit = makeEdit("HeightEdit");
    sizeForm->addRow(QStringLiteral("Width:"), WidthEdit);
    sizeForm->addRow(QStringLiteral("Height:"), HeightEdit);
    sizes->addWidget(sizeBox);

    auto* pageBox = new QGroupBox(QStringLiteral("Page &Layout"), this);
    auto* pageForm = new QFormLayout(pageBox);
    RowsEdit = makeEdit("RowsEdit");
    ColumnsEdit = makeEdit("ColumnsEdit");
    pageForm->addRow(QStringLiteral("Rows:"), RowsEdit);
    pageForm->addRow(QStringLiteral("Columns:"), ColumnsEdit);
    sizes->addWidget(pageBox);
    root->addLayout(sizes);

    auto* marginBox = new QGroupBox(QStringLiteral("Margins and Spacing"), this);
    auto* marginForm = new QFormLayout(marginBox);
    TopMarginEdit = makeEdit("TopMarginEdit");
    LeftMarginEdit = makeEdit("LeftMarginEdit");
    ColumnSpaceEdit = makeEdit("ColumnSpaceEdit");
    RowSpaceEdit = makeEdit("RowSpaceEdit");
    marginForm->addRow(QStringLiteral("&Top margin:"), TopMarginEdit);
    marginForm->addRow(QStringLiteral("Le&ft margin:"), LeftMarginEdit);
    marginForm->addRow(QStringLiteral("Space between &columns:"), ColumnSpaceEdit);
    marginForm->addRow(QStringLiteral("Space between &rows:"), RowSpaceEdit);
    root->addWidget(marginBox);

    auto* paperBox = new QGroupBox(QStringLiteral("&Paper Type"), this);
    auto* paperLayout = new QVBoxLayout(paperBox);
    PaperTypeCombo = new QComboBox(paperBox);
    PaperTypeCombo->setObjectName(QStringLiteral("PaperTypeCombo"));
    for (const PaperSize& p : PaperSizeTable())
        PaperTypeCombo->addItem(QString::fromLatin1(p.Name));
    paperLayout->addWidget(PaperTypeCombo);
    root->addWidget(paperBox);

    auto* unitsBox = new QGroupBox(QStringLiteral("&Units"), this);
    auto* unitsLayout = new QVBoxLayout(unitsBox);
    auto* radios = new QHBoxLayout;
    InchRadio = new QRadioButton(QStringLiteral("&inch"), unitsBox);
    MmRadio = new QRadioButton(QStringLiteral("&mm"), unitsBox);
    radios->addWidget(InchRadio);
    radios->addWidget(MmRadio);
    unitsLayout->addLayout(radios);
    // The unit follows only the metric flag passed in; the radios just show it.
    unitsBox->setEnabled(false);
    UnitTypeLabel = new QLabel(this);
    UnitTypeLabel->setObjectName(QStringLiteral("UnitTypeLabel"));
    root->addWidget(unitsBox);
    root->addWidget(UnitTypeLabel);
    auto* unitsNote =
        new QLabel(QStringLiteral("To change units use the Metric Units checkbox under Options on the View menu."), this);
    unitsNote->setWordWrap(true);
    root->addWidget(unitsNote);

    auto* regionBox = new QGroupBox(QStringLiteral("Region Type/Stock Type"), this);
    auto* regionLayout = new QVBoxLayout(regionBox);
    regionLayout->addWidget(new QLabel(QStringLiteral("(For display only - Cannot be changed)"), regionBox));
    RegionTypeCombo = new QComboBox(regionBox);
    RegionTypeCombo->setObjectName(QStringLiteral("RegionTypeCombo"));
    RegionTypeCombo->addItems(RegionTypeNames());
    RegionTypeCombo->setEnabled(false);
    regionLayout->addWidget(RegionTypeCombo);
    BackPrintableCheck = new QCheckBox(QStringLiteral("Back &Printable"), regionBox);
    BackPrintableCheck->setEnabled(false);
    regionLayout->addWidget(BackPrintableCheck);
    StockTypeCombo = new QComboBox(regionBox);
    StockTypeCombo->setObjectName(QStringLiteral("StockTypeCombo"));
    StockTypeCombo->addItems(StockTypeNames());
    StockTypeCombo->setEnabled(false);
    regionLayout->addWidget(StockTypeCombo);
    root->addWidget(regionBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(buttons);
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &TEditLayoutForm::OkBtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Fill the fields from the record.
    const LayoutRecord& l = *m_layout;
    m_shown = LayoutEditShow(l, m_metric);
    NameEdit->setText(m_shown.Name.left(LayoutRecord::kNameSize - 1));
    // Reread after setText so m_shown holds exactly what the edit shows. Otherwise an untouched
    // name that was shortened on display would look edited and be re-encoded.
    m_shown.Name = NameEdit->text();
    WidthEdit->setText(m_shown.Width);
    HeightEdit->setText(m_shown.Height);
    RowsEdit->setText(m_shown.Rows);
    ColumnsEdit->setText(m_shown.Columns);
    TopMarginEdit->setText(m_shown.TopMargin);
    LeftMarginEdit->setText(m_shown.LeftMargin);
    ColumnSpaceEdit->setText(m_shown.ColumnSpace);
    RowSpaceEdit->setText(m_shown.RowSpace);
    // A paper index outside the table shows as the first paper.
    PaperTypeCombo->setCurrentIndex(l.PaperType < kPaperSizeCount ? l.PaperType : 0);
    // Taken from the combo so it matches what OkBtnClick reads, including the fallback to index 0.
    m_shown.PaperType = PaperTypeCombo->currentIndex();
    (m_metric ? MmRadio : InchRadio)->setChecked(true);
    UnitTypeLabel->setText(l.Units == 1 ? QStringLiteral("Values currently stored internally in mm units")
                                        : QStringLiteral("Values currently stored internally in inch units"));
    // An unknown region or stock type shows no entry rather than a wrong one.
    RegionTypeCombo->setCurrentIndex(l.RegionType < RegionTypeNames().size() ? l.RegionType : -1);
    BackPrintableCheck->setChecked(l.BackPrintable == 1);
    StockTypeCombo->setCurrentIndex(l.StockType < StockTypeNames().size() ? l.StockType : -1);
}

LayoutEditTexts TEditLayoutForm::Texts() const
{
    LayoutEditTexts t;
    t.Name = NameEdit->text();
    t.Width = WidthEdit->text();
    t.Height = HeightEdit->text();
    t.Rows = RowsEdit->text();
    t.Columns = ColumnsEdit->text();
    t.TopMargin = TopMarginEdit->text();
    t.LeftMargin = LeftMarginEdit->text();
    t.ColumnSpace = ColumnSpaceEdit->text();
    t.RowSpace = RowSpaceEdit->text();
    t.PaperType = PaperTypeCombo->currentIndex();
    return t;
}

void TEditLayoutForm::OkBtnClick()
{
    LayoutEditTexts now = Texts();
    // A paper index outside the table, shown as the first paper, stays as it
    // was unless the user picks a paper.
    if (now.PaperType == m_shown.PaperType)
        now.PaperType = m_layout->PaperType;
    LayoutRecord result;
    // On either error the record stays as it was and the dialog stays open with the user's texts.
    switch (ApplyLayoutEdits(*m_layout, m_shown, now, m_metric, &result)) {
    case LayoutEditResult::InvalidSettings:
        Prompter::error(this, InvalidLayoutMessage());
        return;
    case LayoutEditResult::RegionSize:
        Prompter::error(this, RegionSizeMessage(m_metric));
        return;
    case LayoutEditResult::Ok:
        break;
    }
    *m_layout = result;
    accept();
}
