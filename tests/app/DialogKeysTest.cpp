// Enter in the program's dialogs: each dialog has one default button, the
// one a user expects Enter to press, whichever field has the focus.
#include "About.h"
#include "Align.h"
#include "Choosesymbol.h"
#include "Config.h"
#include "Designwiz.h"
#include "Editlayout.h"
#include "Layouts.h"
#include "Margins.h"
#include "Pickpic.h"
#include "Picktext.h"
#include "Print.h"
#include "Printsetup.h"
#include "Prompter.h"
#include "Protection.h"
#include "Saveasgraphic.h"
#include "Saveastemp.h"
#include "Vartext.h"
#include "Productinfo.h"
#include "TestUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The buttons of a shown dialog that Enter would press.
QStringList defaultButtons(QDialog& d)
{
    // Collects the text of every visible default push button, with the '&' mnemonic markers
    // removed so a label like &OK compares equal to OK.
    QStringList out;
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisible())
            out << b->text().remove(QLatin1Char('&'));
    // Empty when no button is default; the tests compare the whole list, so no default and two
    // defaults both fail.
    return out;
}

} // namespace

TEST(DialogKeys, EveryDialogHasOneDefaultButton)
{
    ScriptedPrompter prompter;
    OptionsRecord options;
    DesignWizardData wizard;
    LayoutRecord layout;
    // The records are locals captured by reference in the factories below, so they outlive every
    // dialog built from them.
    layout.Rows = layout.Columns = 1;
    layout.Width = layout.Height = 100;
    MarginsRecord margins{0, 0, 0, 0};
    const ProductInfo info = FillProductInfo();
    // Each case names the dialog for failure messages, builds it only when its turn comes, and
    // gives the expected default button text without '&'.
    struct Case {
        const char* name;
        std::function<QDialog*()> make;
        QString button;
    };
    // All expect OK except the design wizard, whose default is Next, and About, whose default is
    // Close.
    const QList<Case> cases = {
        {"Options", [&] { return new TConfigForm(nullptr, &options); }, "OK"},
        {"Print", [] { return new TPrintForm(nullptr, 10, 0); }, "OK"},
        {"Layouts", [&] { return new TLayoutsForm(nullptr, false, &layout); }, "OK"},
        {"Edit layout", [&] { return new TEditLayoutForm(nullptr, false, &layout); }, "OK"},
        {"Margins", [&] { return new TMarginForm(nullptr, false, &margins); }, "OK"},
        {"Align", [] { return new TAlignForm(nullptr, 2); }, "OK"},
        {"Symbol", [] { return new TChooseSymbolForm(nullptr); }, "OK"},
        {"Protection", [] { return new TProtectionForm(nullptr); }, "OK"},
        {"Picture", [] { return new TPickPicForm(nullptr, true, false, QString()); }, "OK"},
        {"Custom text", [] { return new TPickTextForm(nullptr); }, "OK"},
        {"Variable text", [] { return new TVarTextForm(nullptr, {}); }, "OK"},
        {"Save as template", [] { return new TSaveAsTemplateForm(nullptr); }, "OK"},
        {"Save as graphic", [] { return new TSaveAsGraphicForm(nullptr); }, "OK"},
        {"Design wizard", [&] { return new TDesignWizardForm(nullptr, &wizard, false); }, "Next"},
        {"About", [&] { return new TAboutForm(nullptr, info); }, "Close"},
        {"Printer setup",
         [] {
             // Static so the printer outlives the lambda call: the dialog keeps its address, and a
             // local would be destroyed on return.
             static QPrinter printer(QPrinter::ScreenResolution);
             return new TPrinterSetupDialog(&printer, QStringLiteral("/tmp/x.pdf"));
         },
         "OK"},
    };
    for (const Case& c : cases) {
        // Dialogs are made without a parent, so the unique_ptr owns each one and deletes it at the
        // end of its iteration.
        std::unique_ptr<QDialog> d(c.make());
        d->show();
        // Lets the show and layout events run so visibility and the default state are settled
        // before the check.
        QCoreApplication::processEvents();
        EXPECT_EQ(defaultButtons(*d), QStringList{c.button}) << c.name;
        // And still so with the focus in a text field.
        for (QLineEdit* e : d->findChildren<QLineEdit*>()) {
            // Uses only the first visible, enabled line edit and skips the editor that an editable
            // combo box holds as its child; the break stops after one field.
            if (e->isVisible() && e->isEnabled() && !qobject_cast<QComboBox*>(e->parentWidget())) {
                e->setFocus();
                QCoreApplication::processEvents();
                EXPECT_EQ(defaultButtons(*d), QStringList{c.button}) << c.name << " in " << e->objectName().toStdString();
                break;
            }
        }
        d->hide();
    }
}

TEST(DialogKeys, EnterInPrinterSetupsFileFieldIsOk)
{
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    QPrinter printer(QPrinter::ScreenResolution);
    TPrinterSetupDialog d(&printer, dir.filePath("proposed.pdf"));
    d.PrinterCombo->setCurrentIndex(d.PrinterCombo->count() - 1); // Print to File (PDF)
    d.show();
    // Activates the dialog so the focus set next is the real keyboard focus when Return is sent.
    QApplication::setActiveWindow(&d);
    d.FileEdit->setFocus();
    // A path other than the proposed one, so the last check shows that the typed text reached the
    // printer.
    d.FileEdit->setText(dir.filePath("typed.pdf"));
    QTest::keyClick(d.FileEdit, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(prompter.log.isEmpty()) << prompter.log.join('|').toStdString(); // no Browse
    EXPECT_EQ(printer.outputFileName(), dir.filePath("typed.pdf"));
}

TEST(DialogKeys, SaveAsTemplateTakesATypedNameAndEnter)
{
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    const QString existing = dir.filePath("old.cct");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        QString typed;
        std::optional<QMessageBox::StandardButton> answer; // to "replace it?"
        bool accepted;
        QString name;
    };
    // A bare name is expected under the program folder's Template folder with .cct added, and a
    // full path gains .cct. Naming old, with or without .cct, asks whether to replace it, and a
    // missing folder is refused.
    const QList<Case> cases = {
        {"mine", {}, true, QDir::cleanPath(ProgramFolder() + "Template/mine.cct")},
        {dir.filePath("new"), {}, true, dir.filePath("new.cct")},
        {dir.filePath("old"), QMessageBox::No, false, QString()},
        {dir.filePath("old.cct"), QMessageBox::Yes, true, existing},
        {dir.filePath("no such folder/x"), {}, false, QString()},
    };
    for (const Case& c : cases) {
        prompter.log.clear();
        TSaveAsTemplateForm d(nullptr);
        d.show();
        QApplication::setActiveWindow(&d);
        d.FileEdit->setFocus();
        testutil::typeText(d.FileEdit, c.typed);
        // OK must be enabled by the typed text alone before Enter is tried.
        EXPECT_TRUE(d.OkBtn->isEnabled()) << c.typed.toStdString();
        // The answer is queued before Return, because the replace question is asked while the key
        // press is handled.
        if (c.answer)
            prompter.push(*c.answer);
        QTest::keyClick(d.FileEdit, Qt::Key_Return);
        EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted) << c.typed.toStdString();
        // One prompt is expected when the question is answered or the name is refused: the missing
        // folder case has no answer, is not accepted and logs one prompt, while mine and new log
        // none.
        EXPECT_EQ(prompter.log.size(), c.answer || !c.accepted ? 1 : 0) << c.typed.toStdString();
        if (c.accepted) {
            EXPECT_EQ(d.FileEdit->text(), c.name);
        }
    }
}
