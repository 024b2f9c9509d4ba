/*
 * Builds the page-setup dialog and moves values between its controls and a TPreviewPrinter's text
 * options, units and printer orientation. The constructor creates every group and then calls
 * loadControls. showEvent calls loadControls again, so each showing starts from the printer's
 * current settings and drops edits left over from a cancelled run. The font buttons change only
 * the form's own HeaderFont, FooterFont and PageNumFont copies. Apart from the Printer Setup
 * button, which hands the prompter the printer itself, nothing reaches the printer until accept
 * writes every control back and closes the dialog.
 */
#include "Pagesetupdlg.h"

#include "PrevPrinter.h"
#include "Prompter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Margins, header and footer margins, and element sizes all use this spin box: 0 to 1000, three
// decimals, and arrow steps of 0.125.
QDoubleSpinBox* lengthEdit(QWidget* parent)
{
    auto* e = new QDoubleSpinBox(parent);
    e->setDecimals(3);
    e->setRange(0, 1000);
    e->setSingleStep(0.125);
    return e;
}

// A sheet of paper with a few lines of text, upright or on its side.
QPixmap paperShape(bool landscape)
{
    // Landscape swaps the sides, giving 44 by 34 pixels against 34 by 44 for portrait.
    const QSize size = landscape ? QSize(44, 34) : QSize(34, 44);
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // The outline stops one pixel short of the size, so the right and bottom edges fall inside the
    // pixmap.
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    p.setPen(Qt::darkGray);
    // Ruled lines run every 4 pixels from y = 6 while y < height - 5. For portrait (height 44)
    // that gives 6, 10, ... 38, which is nine lines; for landscape (height 34) it gives six.
    for (int y = 6; y < size.height() - 5; y += 4)
        p.drawLine(5, y, size.width() - 6, y);
    return pm;
}

// Any value other than left or right justify checks the centre button, so centre is the fallback
// for unknown values.
void setAlignment(TAlignment a, QRadioButton* left, QRadioButton* centre, QRadioButton* right)
{
    (a == taLeftJustify ? left : a == taRightJustify ? right : centre)->setChecked(true);
}

// Only the left and right buttons are read. With neither checked the result is taCenter, which
// matches setAlignment's fallback.
TAlignment alignmentOf(QRadioButton* left, QRadioButton* right)
{
    if (left->isChecked())
        return taLeftJustify;
    if (right->isChecked())
        return taRightJustify;
    return taCenter;
}

} // namespace

// pointSize is -1 for a font sized in pixels, so such a font is shown as "-1 pt".
QString TPageSetupForm::FontCaption(const QFont& f)
{
    return QStringLiteral("%1 %2 pt").arg(f.family()).arg(f.pointSize());
}

// Every widget is created with a group box or the dialog as its parent, so Qt's parent chain owns
// them all and the public pointers stay valid for the dialog's lifetime.
TPageSetupForm::TPageSetupForm(TPreviewPrinter& printer, QWidget* parent) : QDialog(parent), m_printer(printer)
{
    setWindowTitle(QStringLiteral("Page Setup"));

    UnitsGroup = new QGroupBox(QStringLiteral("Units"), this);
    InchBut = new QRadioButton(QStringLiteral("&Inches"), UnitsGroup);
    CmBut = new QRadioButton(QStringLiteral("C&entimeters"), UnitsGroup);
    auto* units = new QHBoxLayout(UnitsGroup);
    units->addWidget(InchBut);
    units->addWidget(CmBut);

    MarginsGroup = new QGroupBox(QStringLiteral("Page Margins"), this);
    LeftEdit = lengthEdit(MarginsGroup);
    RightEdit = lengthEdit(MarginsGroup);
    TopEdit = lengthEdit(MarginsGroup);
    BotEdit = lengthEdit(MarginsGroup);
    auto* margins = new QFormLayout(MarginsGroup);
    margins->addRow(QStringLiteral("&Left:"), LeftEdit);
    margins->addRow(QStringLiteral("&Right:"), RightEdit);
    margins->addRow(QStringLiteral("&Top:"), TopEdit);
    margins->addRow(QStringLiteral("&Bottom:"), BotEdit);

    OrientationGroup = new QGroupBox(QStringLiteral("Page Orientation"), this);
    PortBut = new QRadioButton(QStringLiteral("&Portrait"), OrientationGroup);
    LandBut = new QRadioButton(QStringLiteral("Land&scape"), OrientationGroup);
    PortImage = new QLabel(OrientationGroup);
    PortImage->setPixmap(paperShape(false));
    LandImage = new QLabel(OrientationGroup);
    LandImage->setPixmap(paperShape(true));
    auto* orientation = new QHBoxLayout(OrientationGroup);
    auto* orientationButtons = new QVBoxLayout;
    orientationButtons->addWidget(PortBut);
    orientationButtons->addWidget(LandBut);
    orientation->addLayout(orientationButtons);
    orientation->addWidget(PortImage);
    orientation->addWidget(LandImage);
    // Only PortBut's toggled signal is connected. The two buttons share a parent and are
    // auto-exclusive, so checking either one toggles PortBut.
    connect(PortBut, &QRadioButton::toggled, this, [this] { showOrientation(); });

    // The header and footer groups have the same shape, so one lambda builds both. It stores each
    // new widget through reference parameters into the caller's member pointers, and its font
    // parameter is a dialog member that outlives the group.
    auto textGroup = [this](const QString& title, QLineEdit*& text, QDoubleSpinBox*& margin, QRadioButton*& left,
                            QRadioButton*& centre, QRadioButton*& right, QPushButton*& fontBut, QFont& font) {
        auto* g = new QGroupBox(title, this);
        text = new QLineEdit(g);
        margin = lengthEdit(g);
        left = new QRadioButton(QStringLiteral("&Left"), g);
        centre = new QRadioButton(QStringLiteral("&Center"), g);
        right = new QRadioButton(QStringLiteral("&Right"), g);
        fontBut = new QPushButton(g);
        auto* lay = new QFormLayout(g);
        lay->addRow(QStringLiteral("Te&xt:"), text);
        lay->addRow(QStringLiteral("&Margin:"), margin);
        auto* align = new QHBoxLayout;
        align->addWidget(left);
        align->addWidget(centre);
        align->addWidget(right);
        lay->addRow(align);
        lay->addRow(fontBut);
        // The button is copied into a local so that the click handler captures the widget pointer
        // itself, not the reference parameter, which is gone once the lambda returns.
        QPushButton* b = fontBut;
        connect(b, &QPushButton::clicked, this, [this, b, &font] { chooseFont(font, b); });
        return g;
    };
    HeaderGroup = textGroup(QStringLiteral("Header Options"), HeaderEdit, HeaderMarginEdit, HeaderLeftBut,
                            HeaderCenterBut, HeaderRightBut, HeaderFontBut, HeaderFont);
    FooterGroup = textGroup(QStringLiteral("Footer Options"), FooterEdit, FooterMarginEdit, FooterLeftBut,
                            FooterCenterBut, FooterRightBut, FooterFontBut, FooterFont);

    PageNumGroup = new QGroupBox(QStringLiteral("Page Number Options"), this);
    PageNumEdit = new QLineEdit(PageNumGroup);
    PageNumBottomBut = new QRadioButton(QStringLiteral("&Bottom"), PageNumGroup);
    PageNumTopBut = new QRadioButton(QStringLiteral("&Top"), PageNumGroup);
    PageNumNoneBut = new QRadioButton(QStringLiteral("&None"), PageNumGroup);
    PageNumLeftBut = new QRadioButton(QStringLiteral("&Left"), PageNumGroup);
    PageNumCenterBut = new QRadioButton(QStringLiteral("&Center"), PageNumGroup);
    PageNumRightBut = new QRadioButton(QStringLiteral("&Right"), PageNumGroup);
    PageNumFontBut = new QPushButton(PageNumGroup);
    {
        auto* lay = new QFormLayout(PageNumGroup);
        // The buddy lets the label's mnemonic move focus to the edit. In the page-number text,
        // "%d" is later replaced by the page number.
        auto* label = new QLabel(QStringLiteral("Page &Number Text (%d = Page)"), PageNumGroup);
        label->setBuddy(PageNumEdit);
        lay->addRow(label, PageNumEdit);
        // Two rows of exclusive choices: each row in its own box.
        auto* position = new QWidget(PageNumGroup);
        auto* posLay = new QHBoxLayout(position);
        posLay->setContentsMargins(0, 0, 0, 0);
        // Moving the buttons into two separate parent widgets splits Qt's auto-exclusivity, so
        // position and alignment each keep one checked button instead of all six sharing one.
        PageNumBottomBut->setParent(position);
        PageNumTopBut->setParent(position);
        PageNumNoneBut->setParent(position);
        posLay->addWidget(PageNumBottomBut);
        posLay->addWidget(PageNumTopBut);
        posLay->addWidget(PageNumNoneBut);
        auto* align = new QWidget(PageNumGroup);
        auto* alignLay = new QHBoxLayout(align);
        alignLay->setContentsMargins(0, 0, 0, 0);
        PageNumLeftBut->setParent(align);
        PageNumCenterBut->setParent(align);
        PageNumRightBut->setParent(align);
        alignLay->addWidget(PageNumLeftBut);
        alignLay->addWidget(PageNumCenterBut);
        alignLay->addWidget(PageNumRightBut);
        lay->addRow(QStringLiteral("Position:"), position);
        lay->addRow(QStringLiteral("Alignment:"), align);
        lay->addRow(PageNumFontBut);
        connect(PageNumFontBut, &QPushButton::clicked, this, [this] { chooseFont(PageNumFont, PageNumFontBut); });
    }

    ElementsGroup = new QGroupBox(QStringLiteral("Elements"), this);
    ColumnsEdit = new QSpinBox(ElementsGroup);
    // At least one column and one row, which the printer requires before it lays out a sheet.
    ColumnsEdit->setRange(1, 1000);
    RowsEdit = new QSpinBox(ElementsGroup);
    RowsEdit->setRange(1, 1000);
    ColumnWidthEdit = lengthEdit(ElementsGroup);
    ColumnSpaceEdit = lengthEdit(ElementsGroup);
    RowHeightEdit = lengthEdit(ElementsGroup);
    RowSpaceEdit = lengthEdit(ElementsGroup);
    CropMarksCheck = new QCheckBox(QStringLiteral("Crop &Marks"), ElementsGroup);
    {
        auto* lay = new QFormLayout(ElementsGroup);
        lay->addRow(QStringLiteral("Col&umns:"), ColumnsEdit);
        lay->addRow(QStringLiteral("Column &Width:"), ColumnWidthEdit);
        lay->addRow(QStringLiteral("Column &Space:"), ColumnSpaceEdit);
        lay->addRow(QStringLiteral("R&ows:"), RowsEdit);
        lay->addRow(QStringLiteral("Row &Height:"), RowHeightEdit);
        lay->addRow(QStringLiteral("Row S&pace:"), RowSpaceEdit);
        lay->addRow(CropMarksCheck);
    }

    SetupBut = new QPushButton(QStringLiteral("Printer Set&up..."), this);
    // The prompter receives the pointer returned by Printer(), so any change it makes applies to
    // that printer directly, not to a copy held by the form.
    connect(SetupBut, &QPushButton::clicked, this,
            [this] { Prompter::instance().printerSetup(this, m_printer.Printer(), QString()); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkBtn = buttons->button(QDialogButtonBox::Ok);
    CancelBtn = buttons->button(QDialogButtonBox::Cancel);
    // accept is virtual, so this connection runs the form's own accept, which stores the settings
    // before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A two-column grid, with the page-number group spanning both columns in the last row.
    auto* grid = new QGridLayout;
    grid->addWidget(MarginsGroup, 0, 0);
    grid->addWidget(OrientationGroup, 0, 1);
    grid->addWidget(ElementsGroup, 1, 0);
    grid->addWidget(UnitsGroup, 1, 1);
    grid->addWidget(HeaderGroup, 2, 0);
    grid->addWidget(FooterGroup, 2, 1);
    grid->addWidget(PageNumGroup, 3, 0, 1, 2);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(SetupBut);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    main->addLayout(bottom);

    // Fills the controls once at construction; showEvent repeats this on every showing.
    loadControls();
}

// Copies the printer's options into the controls and shows only the groups the options allow. The
// three fonts go into members so that chooseFont can change them without touching the printer.
void TPageSetupForm::loadControls()
{
    const TTextOptions& o = m_printer.TextOptions();
    (m_printer.Units() == unCentimeters ? CmBut : InchBut)->setChecked(true);
    LeftEdit->setValue(o.MarginLeft);
    RightEdit->setValue(o.MarginRight);
    TopEdit->setValue(o.MarginTop);
    BotEdit->setValue(o.MarginBottom);
    // Orientation comes from the printer's page layout, not from the text options.
    const bool landscape = m_printer.Printer()->pageLayout().orientation() == QPageLayout::Landscape;
    (landscape ? LandBut : PortBut)->setChecked(true);
    // setChecked emits toggled only on a change, so the images are synchronised directly here as
    // well.
    showOrientation();
    HeaderEdit->setText(o.Header);
    HeaderMarginEdit->setValue(o.HeaderMargin);
    setAlignment(o.HeaderAlign, HeaderLeftBut, HeaderCenterBut, HeaderRightBut);
    HeaderFont = o.HeaderFont;
    HeaderFontBut->setText(FontCaption(HeaderFont));
    FooterEdit->setText(o.Footer);
    FooterMarginEdit->setValue(o.FooterMargin);
    setAlignment(o.FooterAlign, FooterLeftBut, FooterCenterBut, FooterRightBut);
    FooterFont = o.FooterFont;
    FooterFontBut->setText(FontCaption(FooterFont));
    PageNumEdit->setText(o.PageNumText);
    (o.PrintPageNumber == pnTop ? PageNumTopBut : o.PrintPageNumber == pnNone ? PageNumNoneBut : PageNumBottomBut)
        ->setChecked(true);
    setAlignment(o.PageNumAlign, PageNumLeftBut, PageNumCenterBut, PageNumRightBut);
    PageNumFont = o.PageNumFont;
    PageNumFontBut->setText(FontCaption(PageNumFont));
    ColumnsEdit->setValue(o.Columns);
    ColumnWidthEdit->setValue(o.ColumnWidth);
    ColumnSpaceEdit->setValue(o.ColumnSpace);
    RowsEdit->setValue(o.Rows);
    RowHeightEdit->setValue(o.RowHeight);
    RowSpaceEdit->setValue(o.RowSpace);
    CropMarksCheck->setChecked(o.CropMarks);

    // Hidden groups keep the values loaded above, and accept writes those values back unchanged.
    UnitsGroup->setVisible(o.AllowEditUnits);
    MarginsGroup->setVisible(o.AllowEditMargins);
    OrientationGroup->setVisible(o.AllowEditOrientation);
    PageNumGroup->setVisible(o.AllowEditPageNum);
    HeaderGroup->setVisible(o.AllowEditHeader);
    FooterGroup->setVisible(o.AllowEditFooter);
    ElementsGroup->setVisible(o.AllowEditElements);
    SetupBut->setVisible(o.AllowSetup);
}

// Reloading on every showing discards edits left over from an earlier cancelled run of the same
// form.
void TPageSetupForm::showEvent(QShowEvent* e)
{
    loadControls();
    QDialog::showEvent(e);
}

// One image is visible at a time, matching the checked orientation button.
void TPageSetupForm::showOrientation()
{
    PortImage->setVisible(PortBut->isChecked());
    LandImage->setVisible(!PortBut->isChecked());
}

// Starts from the current font. On cancel, both the font and the button caption stay as they were.
void TPageSetupForm::chooseFont(QFont& font, QPushButton* button)
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, font, this);
    if (ok) {
        font = f;
        button->setText(FontCaption(font));
    }
}

// Writes every control back, including those in hidden groups, and then closes with Accepted.
void TPageSetupForm::accept()
{
    TTextOptions& o = m_printer.TextOptions();
    m_printer.SetUnits(CmBut->isChecked() ? unCentimeters : unInches);
    o.MarginLeft = LeftEdit->value();
    o.MarginRight = RightEdit->value();
    o.MarginTop = TopEdit->value();
    o.MarginBottom = BotEdit->value();
    // Orientation goes to the printer's page layout, the same place loadControls reads it from.
    m_printer.Printer()->setPageOrientation(LandBut->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    o.Header = HeaderEdit->text();
    o.HeaderMargin = HeaderMarginEdit->value();
    o.HeaderAlign = alignmentOf(HeaderLeftBut, HeaderRightBut);
    o.HeaderFont = HeaderFont;
    o.Footer = FooterEdit->text();
    o.FooterMargin = FooterMarginEdit->value();
    o.FooterAlign = alignmentOf(FooterLeftBut, FooterRightBut);
    o.FooterFont = FooterFont;
    o.PageNumText = PageNumEdit->text();
    // Mirrors loadControls: top, then none, and bottom otherwise.
    o.PrintPageNumber = PageNumTopBut->isChecked() ? pnTop : PageNumNoneBut->isChecked() ? pnNone : pnBottom;
    o.PageNumAlign = alignmentOf(PageNumLeftBut, PageNumRightBut);
    o.PageNumFont = PageNumFont;
    o.Columns = ColumnsEdit->value();
    o.ColumnWidth = ColumnWidthEdit->value();
    o.ColumnSpace = ColumnSpaceEdit->value();
    o.Rows = RowsEdit->value();
    o.RowHeight = RowHeightEdit->value();
    o.RowSpace = RowSpaceEdit->value();
    o.CropMarks = CropMarksCheck->isChecked();
    // Called last, so the options are already stored when exec returns Accepted.
    QDialog::accept();
}
