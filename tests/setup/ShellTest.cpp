// Setup's windows: the main window's gradient, the wizard's pages and
// Cancel, the readme dialog, the progress dialog's Cancel, the messages.
#include "SetupFixture.h"

#include "Mainwnd.h"
#include "Messagebox.h"
#include "Progressdlg.h"
#include "Strings.h"
#include "Wizard.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <sys/stat.h>

using namespace setup;

namespace {
const QByteArray kMinimal = "[Info]\nName=Labeller\nDefaultDir=~/Labeller\nCaption=Labeller Setup\nSpaceKB=1\n";
}

TEST(SetupShell, GradientBandsAndTheFolderOffered)
{
    EXPECT_EQ(BandColour(0), QColor(0, 0, 173));
    EXPECT_EQ(BandColour(1), QColor(0, 0, 170));
    EXPECT_EQ(BandColour(63), QColor(0, 0, 15));
    EXPECT_EQ(BandHeight(600), 10);
    EXPECT_EQ(BandHeight(63), 1);
    struct Case {
        const char* chosen;
        const char* offered;
    } cases[] = {{"/", "/Labeller"}, {"/home/ann", "/home/ann/Labeller"}, {"/home/ann/", "/home/ann/Labeller"}};
    for (const Case& c : cases)
        EXPECT_EQ(FolderWithProduct(c.chosen, "Labeller"), c.offered) << c.chosen;
}

TEST_F(SetupTest, WizardShowsThePagesTheScriptAsksFor)
{
    struct Case {
        const char* options;
        QList<int> pages;
    } cases[] = {
        {"ShowStartMenu=0\n", {SetupWizard::WelcomePage, SetupWizard::DestinationPage}},
        {"ShowStartMenu=1\nShowOptions=1\n1.Text=A\n2.Text=B\n",
         {SetupWizard::WelcomePage, SetupWizard::IconsPage, SetupWizard::OptionsPage, SetupWizard::DestinationPage}},
    };
    for (const Case& c : cases) {
        script(kMinimal + "[Options]\n" + c.options);
        Installer inst(src);
        ASSERT_TRUE(inst.LoadSetupScript()) << c.options;
        EXPECT_EQ(inst.installFolder(), home + "/Labeller");
        SetupWizard wizard(inst, nullptr);
        EXPECT_EQ(wizard.pageIds(), c.pages) << c.options;
        // Without the Icons page both shortcut choices stay on.
        EXPECT_TRUE(inst.startMenu && inst.desktopIcon);
        // The Icons page speaks of the menu this desktop has.
        if (wizard.startMenuBox) {
            EXPECT_EQ(wizard.startMenuBox->text(), "Create shortcuts to the application in the applications menu");
        }
    }
}

TEST_F(SetupTest, WizardFinishPreparesTheFolderAndCancelAsks)
{
    script(kMinimal + "[Options]\nShowStartMenu=1\n");
    Installer inst(src);
    ASSERT_TRUE(inst.LoadSetupScript());
    ScriptedPrompter prompter;
    SetupWizard wizard(inst, nullptr);
    wizard.show();
    wizard.next(); // Icons
    wizard.desktopBox->setChecked(false);
    wizard.next(); // Destination
    EXPECT_FALSE(inst.desktopIcon);
    ASSERT_EQ(wizard.currentId(), SetupWizard::DestinationPage);
    EXPECT_EQ(wizard.folderEdit->text(), home + "/Labeller");

    // Cancel: No keeps the wizard, on the same page.
    prompter.push(QMessageBox::No);
    wizard.reject();
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(prompter.log.last(), "message: " + SetupString(IDS_CANCEL));

    // Finish with a folder that cannot be made stays on the page, told what
    // is in the way.
    write(home + "/file", "x");
    wizard.folderEdit->setText(home + "/file/Labeller");
    wizard.button(QWizard::FinishButton)->click();
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_TRUE(prompter.log.last().startsWith("message: " + home + "/file is not a folder.\n\n"))
        << prompter.log.last().toStdString();

    // "..." offers the chosen folder with the product's name.
    prompter.push(QString(home + "/apps"));
    wizard.currentPage()->findChild<QPushButton*>()->click();
    EXPECT_EQ(wizard.folderEdit->text(), home + "/apps/Labeller");
    prompter.push(QMessageBox::Ok);
    wizard.button(QWizard::FinishButton)->click();
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(inst.logPath(), home + "/apps/Labeller/DURUZOVE.DAT");
    EXPECT_TRUE(QFileInfo(home + "/apps/Labeller").isDir());
}

// An RTF readme is recognised after a byte-order mark or blank lines, and
// a long one opens at its first line, its scroll bar at the top.
TEST_F(SetupTest, ReadmeOpensFormattedAtItsStart)
{
    QByteArray body = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 {\\b Terms} of use\\par";
    for (int i = 1; i <= 200; ++i)
        body += " Paragraph " + QByteArray::number(i) + " of the terms.\\par";
    body += "}";
    const struct {
        const char* what;
        QByteArray before;
    } cases[] = {{"as it is", ""},
                 {"after a byte-order mark", "\xEF\xBB\xBF"},
                 {"after a blank line", "\r\n"},
                 {"after a mark and blanks", "\xEF\xBB\xBF \n\t"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(src + "/README.rtf", c.before + body);
        ReadmeDialog dlg(src + "/README.rtf", nullptr);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        const auto* view = dlg.findChild<QTextEdit*>();
        // Once the view has laid the text out, its first line is at the top.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return view->verticalScrollBar()->maximum() > 0
                    && view->cursorForPosition(QPoint(2, 2)).blockNumber() == 0;
            },
            10000));
        EXPECT_TRUE(dlg.text().startsWith("Terms of use\nParagraph 1 of the terms."))
            << dlg.text().left(80).toStdString();
        EXPECT_TRUE(view->document()->begin().begin().fragment().charFormat().font().bold());
        ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(view->verticalScrollBar()->value(), 0);
        EXPECT_EQ(view->textCursor().position(), 0);
        EXPECT_EQ(view->cursorForPosition(QPoint(2, 2)).blockNumber(), 0);
    }
}

TEST_F(SetupTest, ReadmeAndProgressDialogs)
{
    // An RTF readme is shown formatted, a plain one as it is (braces and
    // backslashes included); a pipe is not waited on.
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* shown;
    } cases[] = {
        {"README.txt", "Terms.", "Terms."},
        {"README.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 {\\b Terms} of use\\par Caf\\'e9\\par}",
         "Terms of use\nCaf\u00e9"},
        {"plain.txt", "{\\b not rich} C:\\path", "{\\b not rich} C:\\path"},
    };
    for (const Case& c : cases) {
        write(src + "/" + c.file, c.bytes);
        ASSERT_EQ(ReadmeDialog(src + "/" + c.file, nullptr).text().trimmed(), QString::fromUtf8(c.shown)) << c.file;
    }
    ReadmeDialog rich(src + "/README.rtf", nullptr);
    EXPECT_TRUE(rich.findChild<QTextEdit*>()->document()->begin().begin().fragment().charFormat().font().bold());
    EXPECT_EQ(ReadmeDialog(src + "/missing.txt", nullptr).text(), "Error reading readme file.");
    ASSERT_EQ(mkfifo(QFile::encodeName(src + "/pipe.txt").constData(), 0600), 0);
    EXPECT_EQ(ReadmeDialog(src + "/pipe.txt", nullptr).text(), "Error reading readme file.");

    bool cancel = false;
    ProgressDialog progress(ProgressDialog::Kind::Install, nullptr, &cancel);
    progress.setStatus(rowFiles, "Done");
    EXPECT_EQ(progress.status(rowFiles), "Done");
    QPushButton* button = progress.findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "&Cancel");
    button->click();
    EXPECT_TRUE(cancel);
}

// Setup's messages show their text whole: a long path wrapped within the
// box (also one without a blank), the box on the screen, a text taller
// than the screen scrolled to. Return takes the default button; Escape and
// the window's close button answer Cancel, Abort or No, or the only button.
TEST_F(SetupTest, MessagesShowLongPathsWhole)
{
    const QString longPath = "/home/" + QString(300, 'd') + "/" + QString(40, 'e') + "/Uninstall Labeller.desktop";
    QString many;
    for (int i = 0; i < 10; ++i)
        many += QString("%1/%2 is a symbolic link to nothing.\n").arg(longPath).arg(i);
    const struct {
        const char* what;
        QString text;
        int scrolls; // 1: it scrolls, 0: it does not, -1: as the screen's size has it
    } texts[] = {
        {"a short message", SetupString(IDS_CANCEL), 0},
        {"a long path", SetupString(IDS_CANNOT_ACCESS, "words.txt") + "\n\n" + longPath + " cannot be read.", -1},
        {"ten long paths", many + "\nSetup cannot write a file or a folder at these paths.", 1},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.what);
        QWidget owner;
        owner.resize(800, 600);
        owner.show();
        MessageDialog box(&owner, "Labeller Setup", c.text, Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
        box.show();
        EXPECT_EQ(box.textView()->toPlainText(), c.text);
        ExpectShownWhole(box, box.textView(), c.scrolls);
    }

    const struct {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton byDefault, byEscape;
    } answers[] = {
        {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
        {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel},
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No},
        {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort, QMessageBox::Abort},
        {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Retry, QMessageBox::Abort},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(int(a.buttons));
        MessageDialog returned(nullptr, "Labeller Setup", "text", Prompter::Icon::Question, a.buttons, a.byDefault);
        returned.show();
        QTest::keyClick(&returned, Qt::Key_Return);
        EXPECT_EQ(returned.answer(), a.byDefault);
        MessageDialog escaped(nullptr, "Labeller Setup", "text", Prompter::Icon::Question, a.buttons, a.byDefault);
        escaped.show();
        QTest::keyClick(&escaped, Qt::Key_Escape);
        EXPECT_EQ(escaped.answer(), a.byEscape);
        MessageDialog closed(nullptr, "Labeller Setup", "text", Prompter::Icon::Question, a.buttons, a.byDefault);
        closed.show();
        closed.close();
        EXPECT_EQ(closed.answer(), a.byEscape);
        EXPECT_FALSE(closed.isVisible());
    }
}

// What Setup and the uninstaller say speaks of this system: its settings,
// its applications menu, the program a script names to run, the reason of
// a failure; not of a registry, a Control Panel, a TEMP variable or other
// applications to close.
TEST(SetupTexts, SpeakOfThisSystem)
{
    const QStringList foreign = {"registry", "Registry", "Control Panel", "TEMP", "Close all other applications",
                                 "Start Menu", "External Components"};
    QStringList texts;
    for (int id = IDS_UNINSTALL_ASK; id <= IDS_INSTALLED; ++id)
        texts << SetupString(id, "/home/ann/.config/Quillane");
    for (int id = IDS_BAD_SCRIPT; id <= IDS_LOG_FAILED; ++id)
        texts << SetupString(id, "words.txt");
    for (auto kind : {ProgressDialog::Kind::Install, ProgressDialog::Kind::Uninstall}) {
        ProgressDialog dialog(kind, nullptr);
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            texts << label->text();
    }
    for (const QString& text : texts)
        for (const QString& word : foreign)
            EXPECT_FALSE(text.contains(word)) << text.toStdString();
    // The messages that a reason follows say so.
    for (int id : {IDS_DIR_FAILED, IDS_CANNOT_ACCESS})
        EXPECT_TRUE(SetupString(id).contains("for the reason below")) << id;
}
