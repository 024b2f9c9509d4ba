/*
 * Drives TPrinterSetupDialog against a real QPrinter. A printer set to PDF output opens the dialog
 * in print-to-file mode with the proposed name filled in. Unwritable names are refused with
 * exactly one message. OK writes file name, paper and orientation to the printer and records
 * LastPrintFolder, while Cancel leaves the printer untouched. The second test needs a
 * testutil::CupsServer with two PDF queues; it is skipped when the server is not running. It
 * checks the printer list, the switch from printer to file, and that the chosen queue reaches the
 * QPrinter.
 */
#include "CupsServer.h"
#include "Printsetup.h"
#include "Prompter.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns the index of the first combo entry whose text matches exactly, or -1; passing -1 to
// setCurrentIndex clears the selection.
int entryFor(const QComboBox* combo, const QString& text)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i) == text)
            return i;
    return -1;
}

// Matches papers by the QPageSize stored as item data, using isEquivalentTo, so entries are found
// by size rather than by their shown name; returns -1 when no entry matches.
int paperEntry(const QComboBox* combo, QPageSize::PageSizeId id)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).value<QPageSize>().isEquivalentTo(QPageSize(id)))
            return i;
    return -1;
}

TEST(PrinterSetup, PrintToFileProposesAFileAndChecksIt)
{
    QTemporaryDir dir;
    // The test reads prompter.log to count the messages the dialog raises.
    ScriptedPrompter prompter;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    const QString proposal = dir.filePath("design.pdf");

    {
        TPrinterSetupDialog setup(&printer, proposal);
        EXPECT_TRUE(setup.PrintToFile());
        EXPECT_EQ(setup.FileEdit->text(), proposal);
        EXPECT_TRUE(setup.FileEdit->isEnabled());
        EXPECT_TRUE(setup.Paper().isEquivalentTo(QPageSize(QPageSize::Letter)));
        EXPECT_TRUE(setup.PortraitRadio->isChecked());
        // Files that cannot be written are refused, and the dialog stays.
        for (const QString& bad : {QString(), dir.filePath("missing/design.pdf"), dir.path() + "/"}) {
            prompter.log.clear();
            setup.FileEdit->setText(bad);
            // OkBtnClick is called directly, and the dialog must not be accepted.
            setup.OkBtnClick();
            EXPECT_NE(setup.result(), QDialog::Accepted) << bad.toStdString();
            EXPECT_EQ(prompter.log.size(), 1) << bad.toStdString();
        }
        // A name without extension becomes a PDF file; paper and
        // orientation go to the printer.
        setup.FileEdit->setText(dir.filePath("sheet"));
        setup.PaperCombo->setCurrentIndex(paperEntry(setup.PaperCombo, QPageSize::A4));
        setup.LandscapeRadio->setChecked(true);
        setup.OkBtnClick();
        EXPECT_EQ(setup.result(), QDialog::Accepted);
    }
    EXPECT_EQ(printer.outputFileName(), dir.filePath("sheet.pdf"));
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_TRUE(printer.pageLayout().pageSize().isEquivalentTo(QPageSize(QPageSize::A4)));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // The folder of the accepted file is remembered as the last print folder.
    EXPECT_EQ(LastPrintFolder(), dir.path());

    // Cancel leaves the printer as it was; the chosen file is kept in view.
    {
        TPrinterSetupDialog setup(&printer, proposal);
        // The printer's current output file wins over the proposal passed in.
        EXPECT_EQ(setup.FileEdit->text(), dir.filePath("sheet.pdf"));
        setup.PaperCombo->setCurrentIndex(paperEntry(setup.PaperCombo, QPageSize::Legal));
        setup.PortraitRadio->setChecked(true);
        setup.CancelBtn->click();
    }
    // Legal and portrait were chosen but cancelled, so A4 landscape from the first dialog remains.
    EXPECT_TRUE(printer.pageLayout().pageSize().isEquivalentTo(QPageSize(QPageSize::A4)));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);

    // A label sheet's own paper stays on offer.
    const QPageSize own(QSizeF(4.0, 6.0), QPageSize::Inch, QStringLiteral("Postcard sheet"));
    printer.setPageSize(own);
    TPrinterSetupDialog setup(&printer, proposal);
    EXPECT_TRUE(setup.Paper().isEquivalentTo(own));
}

TEST(PrinterSetup, ChoosesAmongThePrintersAndTheirPapers)
{
    testutil::CupsServer cups;
    // Without a running print server there are no queues to list, so the test is skipped with the
    // server's reason.
    if (!cups.running())
        GTEST_SKIP() << cups.reason().toStdString();
    const QString a4 = cups.addPdfQueue(QStringLiteral("A4"));
    const QString letter = cups.addPdfQueue(QStringLiteral("Letter"));
    ASSERT_FALSE(letter.isEmpty());
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(a4);
    // Confirms that QPrinter accepted the new queue before the dialog reads it.
    ASSERT_EQ(printer.printerName(), a4);
    {
        TPrinterSetupDialog setup(&printer, dir.filePath("design.pdf"));
        // Both printers, then printing to a file.
        ASSERT_GE(entryFor(setup.PrinterCombo, a4), 0);
        ASSERT_GE(entryFor(setup.PrinterCombo, letter), 0);
        // The file choice is always the last entry, after the printers.
        EXPECT_EQ(setup.PrinterCombo->itemText(setup.PrinterCombo->count() - 1), QStringLiteral("Print to File (PDF)"));
        EXPECT_EQ(setup.PrinterCombo->currentText(), a4);
        // The file name field stays disabled while a printer is chosen.
        EXPECT_FALSE(setup.FileEdit->isEnabled());
        setup.PrinterCombo->setCurrentIndex(entryFor(setup.PrinterCombo, letter));
        // Looked up after switching to the Letter queue, so Legal must be among the papers offered
        // for that queue.
        const int legal = paperEntry(setup.PaperCombo, QPageSize::Legal);
        ASSERT_GE(legal, 0);
        setup.PaperCombo->setCurrentIndex(legal);
        setup.LandscapeRadio->setChecked(true);
        setup.OkBtn->click();
        EXPECT_EQ(setup.result(), QDialog::Accepted);
    }
    EXPECT_EQ(printer.printerName(), letter);
    EXPECT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
    // Accepting with a printer chosen leaves the printer with no output file name.
    EXPECT_TRUE(printer.outputFileName().isEmpty());
    EXPECT_TRUE(printer.pageLayout().pageSize().isEquivalentTo(QPageSize(QPageSize::Legal)));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_TRUE(prompter.log.isEmpty()) << prompter.log.join('\n').toStdString();

    // From a printer to a file: the proposal shows.
    TPrinterSetupDialog setup(&printer, dir.filePath("design.pdf"));
    // Choosing the last entry switches to file output; since the printer has no file name, the
    // proposal is shown, and the Legal paper from before is kept.
    setup.PrinterCombo->setCurrentIndex(setup.PrinterCombo->count() - 1);
    EXPECT_TRUE(setup.FileEdit->isEnabled());
    EXPECT_EQ(setup.FileEdit->text(), dir.filePath("design.pdf"));
    EXPECT_TRUE(setup.Paper().isEquivalentTo(QPageSize(QPageSize::Legal)));
}

} // namespace
