/*
 * Lets the user pick a printer or a PDF file, a paper size and an orientation, and writes the
 * choice into a QPrinter when OK is pressed. The printer list carries each queue's real name as
 * item data and an empty string for printing to a file, and PrintToFile tells the two apart by
 * that. Changing the printer refills the paper list from what that printer supports, keeps the
 * chosen paper, and switches the file field on or off. The folder of the last PDF accepted is kept
 * for the whole process through RememberPrintFile and LastPrintFolder.
 */
#include "Printsetup.h"

#include "Prompter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Holds only the folder of the last accepted PDF, never a file name; empty until a file is
// remembered.
QString g_lastPrintFolder;

const QString kPrintToFile = QStringLiteral("Print to File (PDF)");

// Papers offered for PDF files, and for printers that name none.
const QPageSize::PageSizeId kFilePapers[] = {
    QPageSize::Letter, QPageSize::Legal,      QPageSize::Executive,  QPageSize::Tabloid,
    QPageSize::A3,     QPageSize::A4,         QPageSize::A5,         QPageSize::B5,
    QPageSize::Envelope10, QPageSize::EnvelopeDL, QPageSize::EnvelopeC5, QPageSize::EnvelopeMonarch,
};

} // namespace

QString LastPrintFolder() { return g_lastPrintFolder; }

void RememberPrintFile(const QString& path)
{
    // An empty path leaves the remembered folder as it was; a relative path is made absolute
    // against the current directory.
    if (!path.isEmpty())
        g_lastPrintFolder = QFileInfo(path).absolutePath();
}

TPrinterSetupDialog::TPrinterSetupDialog(QPrinter* printer, const QString& fileProposal, QWidget* parent)
    : QDialog(parent), m_printer(printer), m_proposal(fileProposal)
{
    setWindowTitle(QStringLiteral("Print Setup"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* printerGroup = new QGroupBox(QStringLiteral("Printer"));
    auto* pf = new QFormLayout(printerGroup);
    PrinterCombo = new QComboBox;
    PrinterCombo->setObjectName(QStringLiteral("PrinterCombo"));
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        PrinterCombo->addItem(name == defaultPrinter ? QStringLiteral("%1 (default)").arg(name) : name, name);
    // Empty data marks this last item as the file choice; PrintToFile tests for exactly that.
    PrinterCombo->addItem(kPrintToFile, QString());
    pf->addRow(QStringLiteral("&Name:"), PrinterCombo);
    FileEdit = new QLineEdit;
    FileEdit->setObjectName(QStringLiteral("FileEdit"));
    FileEdit->setMinimumWidth(320);
    BrowseBtn = new QPushButton(QStringLiteral("&Browse..."));
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(FileEdit, 1);
    fileRow->addWidget(BrowseBtn);
    auto* fileLabel = new QLabel(QStringLiteral("&File:"));
    fileLabel->setBuddy(FileEdit);
    pf->addRow(fileLabel, fileRow);

    auto* paperGroup = new QGroupBox(QStringLiteral("Paper"));
    auto* gf = new QFormLayout(paperGroup);
    PaperCombo = new QComboBox;
    PaperCombo->setObjectName(QStringLiteral("PaperCombo"));
    gf->addRow(QStringLiteral("Si&ze:"), PaperCombo);

    auto* orientationGroup = new QGroupBox(QStringLiteral("Orientation"));
    auto* ov = new QVBoxLayout(orientationGroup);
    PortraitRadio = new QRadioButton(QStringLiteral("&Portrait"));
    PortraitRadio->setObjectName(QStringLiteral("PortraitRadio"));
    LandscapeRadio = new QRadioButton(QStringLiteral("Land&scape"));
    LandscapeRadio->setObjectName(QStringLiteral("LandscapeRadio"));
    auto* orientations = new QButtonGroup(this);
    orientations->addButton(PortraitRadio);
    orientations->addButton(LandscapeRadio);
    ov->addWidget(PortraitRadio);
    ov->addWidget(LandscapeRadio);

    auto* buttons = new QDialogButtonBox;
    OkBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    CancelBtn = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* lower = new QHBoxLayout;
    lower->addWidget(paperGroup, 1);
    lower->addWidget(orientationGroup);
    auto* top = new QVBoxLayout(this);
    top->addWidget(printerGroup);
    top->addLayout(lower);
    top->addWidget(buttons);
    // Made default once it is in the dialog: Enter in the File field is OK.
    OkBtn->setDefault(true);
    top->setSizeConstraint(QLayout::SetFixedSize);

    // The printer's present choice.
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat || !printer->outputFileName().isEmpty();
    // Starts at the file item, which is also kept when the printer's name is not among the listed
    // queues.
    int index = PrinterCombo->count() - 1;
    if (!toFile) {
        const int found = PrinterCombo->findData(printer->printerName());
        if (found >= 0)
            index = found;
    }
    PrinterCombo->setCurrentIndex(index);
    FileEdit->setText(printer->outputFileName());
    fillPapers(printer->pageLayout().pageSize());
    (printer->pageLayout().orientation() == QPageLayout::Landscape ? LandscapeRadio : PortraitRadio)
        ->setChecked(true);
    // Called directly because the signals are connected only below, so setting the initial index
    // above ran no handler.
    printerChanged();

    connect(PrinterCombo, &QComboBox::currentIndexChanged, this, [this] {
        // The paper now chosen is passed on, so a size the new printer also has stays selected.
        fillPapers(Paper());
        printerChanged();
    });
    connect(BrowseBtn, &QPushButton::clicked, this, &TPrinterSetupDialog::browse);
    connect(OkBtn, &QPushButton::clicked, this, &TPrinterSetupDialog::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool TPrinterSetupDialog::PrintToFile() const { return PrinterCombo->currentData().toString().isEmpty(); }

QPageSize TPrinterSetupDialog::Paper() const
{
    const QVariant v = PaperCombo->currentData();
    return v.canConvert<QPageSize>() ? v.value<QPageSize>() : QPageSize();
}

void TPrinterSetupDialog::printerChanged()
{
    const bool toFile = PrintToFile();
    FileEdit->setEnabled(toFile);
    BrowseBtn->setEnabled(toFile);
    // A name already in the field is kept; only an empty field gets the proposal.
    if (toFile && FileEdit->text().trimmed().isEmpty())
        FileEdit->setText(m_proposal);
}

void TPrinterSetupDialog::fillPapers(const QPageSize& keep)
{
    QList<QPageSize> sizes;
    if (!PrintToFile())
        sizes = QPrinterInfo::printerInfo(PrinterCombo->currentData().toString()).supportedPageSizes();
    if (sizes.isEmpty())
        for (QPageSize::PageSizeId id : kFilePapers)
            sizes << QPageSize(id);
    int index = -1;
    // isEquivalentTo compares the page size regardless of its name; with several matches the last
    // one is selected, because the loop does not stop.
    for (int i = 0; i < sizes.size() && keep.isValid(); ++i)
        if (sizes[i].isEquivalentTo(keep))
            index = i;
    if (index < 0 && keep.isValid()) {
        // A paper of its own (a label sheet's) stays on offer.
        sizes.prepend(keep);
        index = 0;
    }
    // Keeps currentIndexChanged from firing while the list is cleared and refilled.
    const QSignalBlocker block(PaperCombo);
    PaperCombo->clear();
    for (const QPageSize& s : sizes)
        PaperCombo->addItem(s.name(), QVariant::fromValue(s));
    // An invalid keep leaves the index at -1, so the first paper is chosen.
    PaperCombo->setCurrentIndex(std::max(index, 0));
}

void TPrinterSetupDialog::browse()
{
    const QString name = Prompter::instance().saveFileName(this, QStringLiteral("Print to File"),
                                                            FileEdit->text().trimmed(),
                                                            QStringLiteral("PDF files (*.pdf)"));
    // An empty result leaves the field as it was.
    if (!name.isEmpty())
        FileEdit->setText(name);
}

void TPrinterSetupDialog::OkBtnClick()
{
    const QPageSize paper = Paper();
    const QPageLayout::Orientation orientation =
        LandscapeRadio->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (PrintToFile()) {
        QString name = FileEdit->text().trimmed();
        const QFileInfo info(name);
        // Refused: an empty name, one ending in a separator such as "out/" (no file name), an
        // existing folder, or a file whose folder does not exist; the dialog stays open.
        if (name.isEmpty() || info.fileName().isEmpty() || info.isDir() || !QFileInfo(info.absolutePath()).isDir()) {
            Prompter::error(this, QStringLiteral("Please enter the name of a file in an existing folder."));
            FileEdit->setFocus();
            return;
        }
        // A name with no suffix gets ".pdf": "labels" becomes "labels.pdf", while "labels.txt" is
        // kept as typed.
        if (info.suffix().isEmpty())
            name += QStringLiteral(".pdf");
        // A relative name is resolved against the current directory now, so a later change of
        // directory does not move the output.
        name = QFileInfo(name).absoluteFilePath();
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(name);
        RememberPrintFile(name);
    } else {
        // PrinterQueueState treats the printer as sent to only when no output file name is set, so
        // the name is cleared here.
        m_printer->setOutputFileName(QString());
        m_printer->setOutputFormat(QPrinter::NativeFormat);
        m_printer->setPrinterName(PrinterCombo->currentData().toString());
    }
    // An invalid size from Paper() leaves the printer's page size as it was; the orientation is
    // always applied.
    if (paper.isValid())
        m_printer->setPageSize(paper);
    m_printer->setPageOrientation(orientation);
    accept();
}
