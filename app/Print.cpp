/*
 * Turns a design's layout record into the sheet geometry the print engine and the printer use, and
 * builds the print dialog that checks the start position and quantity. Layout lengths become
 * hundredths of an inch and then inches for the engine. ComputePrintSheet gives the PrintSheet
 * that both ApplyPrintSheet and ApplySheetToPrinter read. For double-sided jobs, PrintFaceRect
 * picks a folded card's face, MirrorElement finds the cell behind a position, and FrontJobNumber
 * finds which job element a front cell held. The caller reads the dialog's fields after accept();
 * OkBtnClick first rewrites a quantity of pages as elements.
 */
#include "Print.h"

#include "Help.h"
#include "PrevPrinter.h"
#include "Prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>
#include <algorithm>
#include <climits>

namespace {

// A layout length in 1/100 inch, exactly (a millimetre layout is not
// rounded to whole hundredths of an inch, so its columns do not drift).
double hundredthsOfInch(const LayoutRecord& l, int32_t v)
{
    // Metric values are divided by 25.4, so 2540 gives exactly 100 (one inch). The result stays a
    // double so that multiplying by Columns adds no rounding.
    return l.isMetric() ? v / 2.54 / 10.0 : static_cast<double>(v);
}

// Hundredths become inches for the engine: 150 gives 1.5.
double inches(const LayoutRecord& l, int32_t v) { return hundredthsOfInch(l, v) / 100.0; }

// The integer a field holds; false when it holds none.
bool fieldInteger(const QLineEdit* edit, int* value)
{
    bool ok = false;
    // Surrounding spaces are accepted. Empty text, decimals or values outside int range fail, and
    // then `*value` is left untouched.
    const int v = edit->text().trimmed().toInt(&ok);
    if (ok)
        *value = v;
    return ok;
}

// The width of the instruction memos, in pixels.
constexpr int kMemoWidth = 380;

const QString kSingleSideText = QStringLiteral(
    "Load the sheets into the printer so that the side you want to print on is the side your printer prints.");
const QString kTopFlipText = QStringLiteral(
    "The first side has been sent to the printer. When it has finished, turn the printed sheets over from top to "
    "bottom, so that the top edge becomes the bottom edge, and put them back into the printer the same way as "
    "before. Then click OK to print the second side.");
const QString kSideFlipText = QStringLiteral(
    "The first side has been sent to the printer. When it has finished, turn the printed sheets over from side to "
    "side, so that the left edge becomes the right edge, and put them back into the printer the same way as "
    "before. Then click OK to print the second side.");

} // namespace

double LayoutUsedWidth(const LayoutRecord& l)
{
    // There is one gap fewer than there are columns, and max stops zero or negative Columns from
    // subtracting a gap. Example: 3 columns 200 wide, a margin of 25 and a space of 10 give 600 +
    // 25 + 20 = 645.
    const double gaps = std::max(0, l.Columns - 1);
    return hundredthsOfInch(l, l.Width) * l.Columns + hundredthsOfInch(l, l.LeftMargin)
        + hundredthsOfInch(l, l.ColumnSpace) * gaps;
}

double LayoutUsedHeight(const LayoutRecord& l)
{
    // Works the same way as the width: rows, the top margin, and one row space fewer than there
    // are rows.
    const double gaps = std::max(0, l.Rows - 1);
    return hundredthsOfInch(l, l.Height) * l.Rows + hundredthsOfInch(l, l.TopMargin)
        + hundredthsOfInch(l, l.RowSpace) * gaps;
}

PrintSheet ComputePrintSheet(const LayoutRecord& l, bool setOrientation, bool printerLandscape)
{
    PrintSheet s;
    // The paper's code and its portrait size come from the layout's paper type.
    PaperSizeLookup(l.PaperType, &s.PaperCode, &s.PaperWidth, &s.PaperHeight);
    const double usedWidth = LayoutUsedWidth(l);
    // One rule turns both the paper and the margins computed from it.
    s.Landscape = setOrientation ? usedWidth > s.PaperWidth : printerLandscape;
    // In landscape the paper's sides exchange, so the right and bottom margins are measured
    // against the turned sheet. Example: paper 850 by 1100 with a used width of 1000 and
    // setOrientation on turns, and leaves a right margin of (1100 - 1000) / 100 = 1.0 inch.
    const double paperW = s.Landscape ? s.PaperHeight : s.PaperWidth;
    const double paperH = s.Landscape ? s.PaperWidth : s.PaperHeight;
    s.Rows = l.Rows;
    s.Columns = l.Columns;
    s.ColumnWidth = inches(l, l.Width);
    s.RowHeight = inches(l, l.Height);
    s.ColumnSpace = inches(l, l.ColumnSpace);
    s.RowSpace = inches(l, l.RowSpace);
    s.MarginLeft = inches(l, l.LeftMargin);
    s.MarginTop = inches(l, l.TopMargin);
    // The right and bottom margins are not layout fields; they are what the paper leaves past the
    // used area. A layout larger than the paper gives 0 rather than a negative margin.
    s.MarginRight = std::max(0.0, paperW - usedWidth) / 100.0;
    s.MarginBottom = std::max(0.0, paperH - LayoutUsedHeight(l)) / 100.0;
    return s;
}

void ApplyPrintSheet(const PrintSheet& s, bool cropMarks, TTextOptions& o)
{
    o.Rows = s.Rows;
    o.Columns = s.Columns;
    o.RowHeight = s.RowHeight;
    o.ColumnWidth = s.ColumnWidth;
    o.MarginLeft = s.MarginLeft;
    o.MarginTop = s.MarginTop;
    o.MarginRight = s.MarginRight;
    o.MarginBottom = s.MarginBottom;
    o.RowSpace = s.RowSpace;
    o.ColumnSpace = s.ColumnSpace;
    o.CropMarks = cropMarks;
}

QPageSize SheetPageSize(const PrintSheet& sheet)
{
    // Paper lengths are hundredths of an inch, so dividing by 100 gives inches. QPageSize::id(int)
    // reads the code as a Windows paper number. An unknown code, a custom id, or a standard paper
    // whose size in points differs from the exact size all fall back to the exact size.
    const QPageSize exact(QSizeF(sheet.PaperWidth / 100.0, sheet.PaperHeight / 100.0), QPageSize::Inch);
    const QPageSize standard(QPageSize::id(sheet.PaperCode));
    if (!standard.isValid() || standard.id() == QPageSize::Custom || standard.sizePoints() != exact.sizePoints())
        return exact;
    return standard;
}

void ApplySheetToPrinter(const PrintSheet& sheet, bool setOrientation, QPrinter& printer)
{
    const QPageSize size = SheetPageSize(sheet);
    // The page size is replaced only when the printer's current paper is not equivalent, so a
    // matching paper already chosen is kept as it is.
    if (!printer.pageLayout().pageSize().isEquivalentTo(size))
        printer.setPageSize(size);
    // Without setOrientation the printer keeps the orientation it already has, which the caller
    // passes to ComputePrintSheet as printerLandscape.
    if (setOrientation)
        printer.setPageOrientation(sheet.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool ConfirmPrintFileReplace(QWidget* parent, const QPrinter& printer)
{
    const QString file = printer.outputFileName();
    // An empty output file name means the job prints to no named file, and a file that does not
    // exist yet needs no question.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return true;
    // Cancel is the default button, so pressing Enter does not replace the file; only Yes lets the
    // job go on.
    return Prompter::ask(parent,
                         QStringLiteral("The file %1 already exists.\n\nDo you want to replace it?")
                             .arg(QDir::toNativeSeparators(file)),
                         QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
        == QMessageBox::Yes;
}

QRect PrintFaceRect(const QRect& R, int regionType, int side, int face)
{
    int left = R.left();
    int top = R.top();
    // Right and bottom are one past the last pixel, not QRect::right(), so the halves keep whole
    // widths. Example: a width of 100 gives a = 50; face 0 of the front is x 0 to 50 and the other
    // face is x 50 to 100.
    int right = R.left() + R.width();
    int bottom = R.top() + R.height();
    const int a = R.width() / 2;
    const int b = R.height() / 2;
    // Side 1 is the back, which always takes the second half whatever `face` is.
    const bool back = side == 1;
    switch (regionType) {
    case rtSideFoldTallCard:
    case rtSideFoldWideCard:
        if (!back && face == 0)
            right -= a;
        else
            left += a;
        break;
    case rtTopFoldWideCard:
    case rtTopFoldTallCard:
        if (!back && face == 0)
            bottom -= b;
        else
            top += b;
        break;
    // Any other region type keeps the whole rectangle.
    default: break;
    }
    return QRect(left, top, right - left, bottom - top);
}

int MirrorElement(int element, int rows, int columns, int flip)
{
    // A degenerate grid returns the element unchanged, which also avoids dividing by zero.
    if (rows < 1 || columns < 1)
        return element;
    // Elements are numbered from 1 in row order. In a 2-by-3 grid element 4 is row 1, column 0:
    // flip 1 gives 3 + 2 + 1 = 6, and flip 0 gives 0 + 0 + 1 = 1.
    const int row = (element - 1) / columns;
    const int col = (element - 1) % columns;
    if (flip == 1)
        return row * columns + (columns - col - 1) + 1;
    // Any `flip` other than 1 mirrors by row.
    return (rows - row - 1) * columns + col + 1;
}

int FrontJobNumber(int sheet, int position, int rows, int columns, int start, int count)
{
    // Invalid grids, positions, starts or counts all give 0, meaning no front was printed there.
    if (rows < 1 || columns < 1 || count < 1)
        return 0;
    // long long keeps rows times columns, and sheet times cap below, from overflowing int.
    const long long cap = static_cast<long long>(rows) * columns;
    if (position < 1 || position > cap || start < 1 || start > cap || sheet < 0)
        return 0;
    // The first sheet holds the elements from `start` to the sheet's end, or fewer when `count` is
    // smaller. Example: a 2-by-3 grid (cap 6), start 4, count 10 gives first = 3. Sheet 0 position
    // 5 gives 2. Sheet 1 position 2 gives 3 + 0 + 2 = 5. Sheet 2 position 6 gives 15, which is
    // past 10, so 0. Positions before `start` on sheet 0 give 0.
    const long long first = std::min<long long>(count, cap - start + 1);
    long long n = 0;
    if (sheet == 0)
        n = position >= start ? position - start + 1 : 0;
    else
        n = first + (sheet - 1) * cap + position;
    return n >= 1 && n <= count ? static_cast<int>(n) : 0;
}

int MaxPrintQuantity(int elementsPerSheet)
{
    // Leaves room for the start position and for the whole sheets of the
    // back of a double-sided job.
    return INT_MAX - 2 * std::max(1, elementsPerSheet);
}

QString PrintFileProposal(const QString& designFile, const QString& untitledName, const QString& lastFolder)
{
    const QFileInfo design(designFile);
    QString base = designFile.isEmpty() ? untitledName : design.completeBaseName();
    // A name never holds a folder separator of its own.
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    // A name that is empty or only spaces, from either source, falls back to a fixed name.
    if (base.trimmed().isEmpty())
        base = QStringLiteral("Untitled");
    QString folder = lastFolder;
    if (folder.isEmpty() && !designFile.isEmpty())
        folder = design.absolutePath();
    if (folder.isEmpty())
        folder = QDir::homePath();
    // Example: design "/work/Badge.v2.lbl" with no last folder gives "/work/Badge.v2.pdf", because
    // completeBaseName keeps every suffix but the last.
    return QDir(folder).absoluteFilePath(base + QStringLiteral(".pdf"));
}

// ---------------------------------------------------------------------------
// The dialog

TPrintForm::TPrintForm(QWidget* owner, int32_t elementsPerSheet, int32_t recordCount)
    : QDialog(owner), ElementsPerSheet(elementsPerSheet), RecordCount(recordCount)
{
    setWindowTitle(QStringLiteral("Print"));
    // Removes the title bar's context-help button, so help is reached only through HelpBtn.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Sets the object name and returns the same pointer, so creating, naming and storing a control
    // happen in one expression.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    Panel2 = named(new QWidget, "Panel2");
    auto* panelLayout = new QVBoxLayout(Panel2);
    panelLayout->setContentsMargins(0, 0, 0, 0);

    OptionsGroup = named(new QGroupBox(QStringLiteral("Print Options")), "OptionsGroup");
    auto* og = new QGridLayout(OptionsGroup);
    StartEdit = named(new QLineEdit(QStringLiteral("1")), "StartEdit");
    StartUpDown = named(new QScrollBar(Qt::Vertical), "StartUpDown");
    // The scroll bar's range is the set of valid start positions. max keeps the range non-empty
    // when ElementsPerSheet is 0 or less.
    StartUpDown->setRange(1, std::max(1, elementsPerSheet));
    StartUpDown->setValue(1);
    StartUpDown->setSingleStep(1);
    StartUpDown->setPageStep(1);
    StartUpDown->setInvertedAppearance(true); // the upper arrow counts up
    StartUpDown->setInvertedControls(false);
    // The bar is as high as the field, so the pair reads as one spin control.
    StartUpDown->setFixedSize(16, StartEdit->sizeHint().height());
    auto* startLabel = new QLabel(QStringLiteral("&Start position on first page:"));
    startLabel->setBuddy(StartEdit);
    auto* startRow = new QHBoxLayout;
    startRow->setSpacing(0);
    startRow->addWidget(StartEdit);
    startRow->addWidget(StartUpDown);
    og->addWidget(startLabel, 0, 0);
    og->addLayout(startRow, 0, 1);

    QtyEdit = named(new QLineEdit(QStringLiteral("1")), "QtyEdit");
    auto* qtyLabel = new QLabel(QStringLiteral("&Quantity to print:"));
    qtyLabel->setBuddy(QtyEdit);
    og->addWidget(qtyLabel, 1, 0);
    og->addWidget(QtyEdit, 1, 1);
    IndividualRadio = named(new QRadioButton(QStringLiteral("&Elements")), "IndividualRadio");
    PagesRadio = named(new QRadioButton(QStringLiteral("&Pages")), "PagesRadio");
    IndividualRadio->setChecked(true);
    // The group keeps Elements and Pages mutually exclusive.
    auto* radios = new QButtonGroup(this);
    radios->addButton(IndividualRadio);
    radios->addButton(PagesRadio);
    auto* radioRow = new QHBoxLayout;
    radioRow->addWidget(IndividualRadio);
    radioRow->addWidget(PagesRadio);
    og->addLayout(radioRow, 2, 1);

    SidePanel = named(new QWidget, "SidePanel");
    auto* sideRow = new QHBoxLayout(SidePanel);
    sideRow->setContentsMargins(0, 0, 0, 0);
    SideCombo = named(new QComboBox, "SideCombo");
    SideCombo->addItems({QStringLiteral("Both Sides"), QStringLiteral("Side 1"), QStringLiteral("Side 2")});
    sideRow->addWidget(new QLabel(QStringLiteral("Side:")));
    sideRow->addWidget(SideCombo);
    og->addWidget(SidePanel, 3, 0, 1, 2);
    AllInDBBtn = named(new QPushButton(QStringLiteral("&All in DB File")), "AllInDBBtn");
    og->addWidget(AllInDBBtn, 4, 1);
    panelLayout->addWidget(OptionsGroup);

    FlipPanel = named(new QWidget, "FlipPanel");
    auto* flipRow = new QHBoxLayout(FlipPanel);
    flipRow->setContentsMargins(0, 0, 0, 0);
    FlipCheck = named(new QCheckBox(QStringLiteral("&Flip the paper the other way")), "FlipCheck");
    flipRow->addWidget(FlipCheck);
    // Hidden at first, so the first showing offers only the print options.
    FlipPanel->hide();
    panelLayout->addWidget(FlipPanel);

    InstructionsGroup = named(new QGroupBox(QStringLiteral("Instructions")), "InstructionsGroup");
    auto* ig = new QVBoxLayout(InstructionsGroup);
    auto memo = [&](const char* name, const QString& text) {
        auto* m = named(new QPlainTextEdit(text), name);
        m->setReadOnly(true);
        m->setFrameShape(QFrame::NoFrame);
        QPalette pal = m->palette();
        pal.setColor(QPalette::Text, Qt::red);
        // The base colour takes the window colour, so the read-only memo reads as a label with red
        // text.
        pal.setColor(QPalette::Base, pal.color(QPalette::Window));
        m->setPalette(pal);
        // The whole instruction shows at once: the memo is as high as its
        // text laid out at its width.
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setFixedWidth(kMemoWidth);
        QTextDocument laidOut;
        laidOut.setDefaultFont(m->font());
        laidOut.setDocumentMargin(m->document()->documentMargin());
        laidOut.setPlainText(text);
        // The text is laid out at the memo's width less its frame on both sides, which is the
        // width it wraps at.
        laidOut.setTextWidth(kMemoWidth - 2 * m->frameWidth());
        const QMargins margins = m->contentsMargins();
        // One font descent is added beyond the laid-out height and the margins, as room below the
        // last line.
        m->setFixedHeight(static_cast<int>(std::ceil(laidOut.size().height())) + margins.top() + margins.bottom()
                          + 2 * m->frameWidth() + QFontMetrics(m->font()).descent());
        ig->addWidget(m);
        return m;
    };
    SingleSideMemo = memo("SingleSideMemo", kSingleSideText);
    TopFlipMemo = memo("TopFlipMemo", kTopFlipText);
    SideFlipMemo = memo("SideFlipMemo", kSideFlipText);
    // At first only the single-sided text is shown; FlipCheckClick toggles the two turning texts.
    TopFlipMemo->hide();
    SideFlipMemo->hide();
    InstructionsGroup->hide();
    panelLayout->addWidget(InstructionsGroup);

    auto* buttons = new QDialogButtonBox;
    OkBtn = named(buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole), "OkBtn");
    CancelBtn = named(buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole), "CancelBtn");
    HelpBtn = named(buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole), "HelpBtn");
    help::SetHelpContext(this, help::Print, HelpBtn);

    auto* top = new QVBoxLayout(this);
    top->addWidget(Panel2);
    top->addWidget(buttons);
    // Made default once it is in the dialog, or the dialog picks a button of
    // its own for Enter when it is shown (the hidden "All in DB File").
    OkBtn->setDefault(true);
    // The dialog fits its layout exactly, and grows or shrinks as panels are shown or hidden; the
    // user cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);

    // The up-down control follows its field and sets it.
    connect(StartUpDown, &QScrollBar::valueChanged, this,
            [this](int v) { StartEdit->setText(QString::number(v)); });
    // textEdited fires only when the user types, not on setText, so the scroll bar's own update
    // does not loop back. The blocker stops the bar's valueChanged from rewriting the text being
    // typed (for example "07" into "7"). Text that is not a number, or is out of range, leaves the
    // bar where it was; OkBtnClick then rejects it.
    connect(StartEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (ok && v >= StartUpDown->minimum() && v <= StartUpDown->maximum()) {
            const QSignalBlocker block(StartUpDown);
            StartUpDown->setValue(v);
        }
    });
    connect(OkBtn, &QPushButton::clicked, this, &TPrintForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(AllInDBBtn, &QPushButton::clicked, this, &TPrintForm::AllInDBBtnClick);
    connect(FlipCheck, &QCheckBox::clicked, this, &TPrintForm::FlipCheckClick);

    // Shown over the middle of its owner's window.
    AllInDBBtn->setVisible(recordCount >= 1);
}

void TPrintForm::OkBtnClick()
{
    int start = 0;
    // A start must lie on one sheet, 1 to ElementsPerSheet. On failure the dialog stays open with
    // the field focused.
    if (!fieldInteger(StartEdit, &start) || start < 1 || start > ElementsPerSheet) {
        Prompter::error(this, QStringLiteral("Please enter a starting position between 1 and %1.")
                                  .arg(ElementsPerSheet));
        StartEdit->setFocus();
        return;
    }
    int quantity = 0;
    const int limit = MaxPrintQuantity(ElementsPerSheet);
    const bool pages = PagesRadio->isChecked();
    // In pages mode the limit is divided by the elements per sheet, so the product written below
    // stays within the element limit. With 10 per sheet, pages may be at most (INT_MAX - 20) / 10.
    const bool valid = fieldInteger(QtyEdit, &quantity) && quantity >= 1
        && (pages ? quantity <= limit / std::max(1, ElementsPerSheet) : quantity <= limit);
    if (!valid) {
        Prompter::error(this, QStringLiteral("Please enter a valid quatity to print."));
        QtyEdit->setFocus();
        return;
    }
    if (pages) {
        // From here on the field counts elements; the dialog says so.
        QtyEdit->setText(QString::number(static_cast<long long>(ElementsPerSheet) * quantity));
        IndividualRadio->setChecked(true);
    }
    accept();
}

void TPrintForm::AllInDBBtnClick()
{
    // The record count is a count of elements, so Elements is checked before the field is filled.
    IndividualRadio->setChecked(true);
    QtyEdit->setText(QString::number(RecordCount));
}

void TPrintForm::FlipCheckClick()
{
    // isVisibleTo(InstructionsGroup) reads the memo's own shown state even while the group is
    // hidden, when isVisible would be false. Each memo's state is flipped separately.
    TopFlipMemo->setVisible(!TopFlipMemo->isVisibleTo(InstructionsGroup));
    SideFlipMemo->setVisible(!SideFlipMemo->isVisibleTo(InstructionsGroup));
}

namespace {

const QString kTopFlipPreviewText = QStringLiteral(
    "The preview of the first side is finished; nothing has been printed. Click OK to preview the second side as "
    "it prints on the sheets turned over from top to bottom, so that the top edge becomes the bottom edge.");
const QString kSideFlipPreviewText = QStringLiteral(
    "The preview of the first side is finished; nothing has been printed. Click OK to preview the second side as "
    "it prints on the sheets turned over from side to side, so that the left edge becomes the right edge.");

} // namespace

void TPrintForm::UsePreviewInstructions()
{
    // Only the two turning texts change; the single-side memo keeps its text.
    TopFlipMemo->setPlainText(kTopFlipPreviewText);
    SideFlipMemo->setPlainText(kSideFlipPreviewText);
}
