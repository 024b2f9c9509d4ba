/*
 * Builds the program's small dialogs and widgets directly and drives them as a user would: the
 * about box, the readme viewer with its load errors and its printing, the splash, the variable
 * text list, the symbol chooser, the password prompt and the rich edit control. A modal dialog is
 * handled by a testutil::onModal callback that is set up before the click that opens it, because
 * that click only returns once the dialog closes. Yes/no prompts are answered in order from a
 * ScriptedPrompter queue. Where unrtf or pdftotext is installed, its reading of the same file is
 * compared word by word with what the program shows.
 */
#include "About.h"
#include "Charmap.h"
#include "Choosesymbol.h"
#include "DDList.h"
#include "ExRichEd.h"
#include "Fontcombobox.h"
#include "Picktext.h"
#include "Productinfo.h"
#include "Prompter.h"
#include "Protection.h"
#include "Readme.h"
#include "Rtf.h"
#include "Splash.h"
#include "TestUtil.h"
#include "Urllabel.h"
#include "Vartext.h"
#include "Version.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

QString shipped(const char* name)
{
    // Gives the path of a file of that name in the build output folder, where the program's texts
    // are shipped.
    return QStringLiteral(QUIL_BIN_DIR) + QLatin1Char('/') + QLatin1String(name);
}

// Words of a text, so that line breaks and spacing of a PDF do not matter.
QStringList words(const QString& text)
{
    QString t = text;
    // Bullets (U+2022) and line separators (U+2028) become spaces before the split, so "a•b" gives
    // the words a and b.
    t.replace(QChar(0x2022), QLatin1Char(' ')).replace(QChar(0x2028), QLatin1Char(' '));
    return t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

TEST(SmallWindows, AboutShowsTheProgramVersionAndOpensTheShippedTexts)
{
    ProductInfo info = FillProductInfo();
    // Points the about box at the build output folder, where the license and readme files are
    // found.
    info.ProgramFolder = QStringLiteral(QUIL_BIN_DIR);
    TAboutForm about(nullptr, info);
    EXPECT_EQ(about.windowTitle(), "About " + info.ProductName);
    EXPECT_EQ(about.TitleLabel->text(), info.ProductName + " Version " + QStringLiteral(QUIL_VERSION_STRING));
    EXPECT_TRUE(QRegularExpression("^.+ Version \\d+\\.\\d+\\.\\d+\\.\\d+$").match(about.TitleLabel->text()).hasMatch());
    EXPECT_EQ(about.CopyrightLabel->text(), info.NoticeText);
    EXPECT_EQ(about.ProductURLLabel->text(), info.ProductHomePage);
    EXPECT_EQ(about.ProductURLLabel->URL, "http://" + info.ProductHomePage);
    // Everything reads in full, and the License and Readme buttons stand apart.
    about.show();
    QApplication::processEvents();
    // Joining the clipped captions into a string makes a failure name them. An empty string means
    // every caption fits.
    EXPECT_EQ(testutil::cutOffCaptions(&about).join("; ").toStdString(), "");
    // right() is the License button's last pixel, so this requires at least one free pixel between
    // the two buttons.
    EXPECT_GT(about.ReadmeBtn->x(), about.LicenseBtn->geometry().right() + 1);

    for (QPushButton* button : {about.LicenseBtn, about.ReadmeBtn}) {
        QString shown;
        // Set up before the click, because the click blocks while the readme viewer is open.
        testutil::onModal<TReadmeForm>([&shown](TReadmeForm* d) {
            shown = d->ViewRichEdit->toPlainText();
            d->CloseBtn->click();
        });
        button->click();
        EXPECT_FALSE(shown.isEmpty());
        // This line is what the viewer shows when the file could not be read.
        EXPECT_NE(shown, "Error Reading File.");
    }
    EXPECT_TRUE(QFile::exists(about.LicenseFile()));
    EXPECT_TRUE(QFile::exists(about.ReadmeFile()));
}

TEST(SmallWindows, TheReadmeViewerShowsTheFileOrTheErrorLine)
{
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("bad.rtf"), "{\\rtf1 " + QByteArray(300, '{') + "}");
    testutil::writeFile(dir.filePath("plain.txt"), "Just text\nTwo lines");
    struct Case { QString path; bool ok; QString text; };
    // Covers a missing file with an upper-case .RTF name, RTF with 300 unclosed groups, and a
    // plain text file. The plain file loads as text and the load reports success.
    const Case cases[] = {
        {dir.filePath("missing.RTF"), false, "Error Reading File."},
        {dir.filePath("bad.rtf"), false, "Error Reading File."},
        {dir.filePath("plain.txt"), true, "Just text\nTwo lines"},
    };
    for (const Case& c : cases) {
        TReadmeForm form(nullptr);
        EXPECT_EQ(form.LoadFile(c.path), c.ok) << qPrintable(c.path);
        EXPECT_EQ(form.ViewRichEdit->toPlainText(), c.text) << qPrintable(c.path);
        // The viewer stays read-only whether or not the load succeeded.
        EXPECT_TRUE(form.ViewRichEdit->isReadOnly());
    }

    // The shipped readme reads as an independent reader sees it.
    TReadmeForm form(nullptr);
    ASSERT_TRUE(form.LoadFile(shipped("Readme.RTF")));
    const QString text = form.ViewRichEdit->toPlainText();
    EXPECT_TRUE(text.contains("Getting started"));
    // The unrtf comparison runs only when unrtf is installed.
    if (testutil::haveProgram("unrtf")) {
        QString peer = QString::fromUtf8(testutil::runTool("unrtf", {"--text", shipped("Readme.RTF")}));
        // Skips past the dashed line that unrtf writes before the document text. 17 is that line's
        // length.
        peer = peer.mid(peer.indexOf("-----------------") + 17);
        // unrtf shows the bullets as another character; compare the words.
        QStringList ours = words(text), theirs = words(peer);
        // Bullets are single tokens that are neither letters nor digits, and are removed from both
        // word lists.
        const auto marks = [](const QString& w) { return w.size() == 1 && !w.at(0).isLetterOrNumber(); };
        ours.removeIf(marks);
        theirs.removeIf(marks);
        EXPECT_EQ(ours.join(' '), theirs.join(' ')) << qPrintable(ours.join(' ')) << "\n" << qPrintable(theirs.join(' '));
    }
}

TEST(SmallWindows, PrintWritesTheReadmeTextWithItsTitle)
{
    if (!testutil::haveProgram("pdftotext"))
        GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("readme.pdf");
    ScriptedPrompter prompter;
    TReadmeForm form(nullptr);
    ASSERT_TRUE(form.LoadFile(shipped("Readme.RTF")));

    // The first answer is no, so printing is abandoned and no file is written.
    prompter.push(false);
    form.PrintBtn->click();
    EXPECT_FALSE(QFile::exists(pdf));

    // The printer setup hook sends the output to a PDF file in the temporary folder.
    prompter.onPrinterSetup = [&](QPrinter* p) {
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(pdf);
    };
    prompter.push(true);
    form.PrintBtn->click();
    ASSERT_TRUE(QFile::exists(pdf));
    const QString printed = QString::fromUtf8(testutil::runTool("pdftotext", {pdf, "-"}));
    const QString ours = words(form.ViewRichEdit->toPlainText()).join(' '), theirs = words(printed).join(' ');
    EXPECT_EQ(theirs, ours) << qPrintable(ours) << "\n" << qPrintable(theirs);
    const QString infoText = QString::fromUtf8(testutil::runTool("pdfinfo", {pdf}));
    // The title is checked in the PDF's document information reported by pdfinfo, not in the page
    // text.
    EXPECT_TRUE(infoText.contains("Important Information")) << qPrintable(infoText);
}

TEST(SmallWindows, TheSplashClosesByItselfAfterTwoSeconds)
{
    QElapsedTimer t;
    t.start();
    // ShowSplash returns only after the splash has closed, which should take about two seconds: at
    // least 1.9 s and well under 10 s.
    ShowSplash(FillProductInfo());
    EXPECT_GE(t.elapsed(), 1900);
    EXPECT_LT(t.elapsed(), 10000);
    TSplashForm form(nullptr, FillProductInfo());
    EXPECT_EQ(form.size(), QSize(312, 251));
    // The form's timer is not running until the splash is shown.
    EXPECT_EQ(form.Timer.interval(), 2000);
    EXPECT_FALSE(form.Timer.isActive());
}

TEST(SmallWindows, VariableTextButtonsFollowTheMemoAndTheSelection)
{
    TVarTextForm form(nullptr, {"Custom one", "Custom two"});
    EXPECT_EQ(form.Timer.interval(), 500);
    EXPECT_FALSE(form.AddBtn->isEnabled());
    EXPECT_FALSE(form.RemoveBtn->isEnabled());

    // One typed character enables Add at once.
    form.show();
    // Add follows the memo at once on a keystroke, without waiting for the 500 ms timer.
    QTest::keyClick(form.TextMemo, Qt::Key_A);
    EXPECT_TRUE(form.AddBtn->isEnabled());
    form.AddBtn->click();
    EXPECT_EQ(form.Lines(), QStringList{"a"});
    EXPECT_EQ(form.TextMemo->toPlainText(), "a");
    form.TextMemo->clear();
    EXPECT_FALSE(form.AddBtn->isEnabled());

    // Selecting an item enables Remove at the timer's next tick.
    form.SetLines({"one", "two\r\nlines", "three"});
    // A "\r\n" line break inside an item is shown as "\n".
    EXPECT_EQ(form.VarTextList->item(1)->text(), "two\nlines");
    EXPECT_FALSE(form.RemoveBtn->isEnabled());
    form.VarTextList->setCurrentRow(1);
    // Remove follows the selection only on the timer's tick, so the test waits up to the patience
    // limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.RemoveBtn->isEnabled(); }, testutil::kPatienceMs));
    form.RemoveBtn->click();
    EXPECT_EQ(form.Lines(), (QStringList{"one", "three"}));
    form.VarTextList->clearSelection();
    // UpdateButtons re-evaluates the buttons at once instead of waiting for the timer.
    form.UpdateButtons();
    EXPECT_FALSE(form.RemoveBtn->isEnabled());

    // Pick Text puts the chosen custom text into the memo; nothing chosen keeps it.
    form.TextMemo->setPlainText("kept");
    // Accepting the picker with nothing chosen leaves the memo as it was.
    testutil::onModal<TPickTextForm>([](TPickTextForm* d) { d->accept(); });
    form.PickTextBtn->click();
    EXPECT_EQ(form.TextMemo->toPlainText(), "kept");
    testutil::onModal<TPickTextForm>([](TPickTextForm* d) {
        // Row 1 is the second custom text passed to the form's constructor.
        d->TextList->setCurrentRow(1);
        d->accept();
    });
    form.PickTextBtn->click();
    EXPECT_EQ(form.TextMemo->toPlainText(), "Custom two");
}

TEST(SmallWindows, SymbolChooserAndPasswordPrompt)
{
    TChooseSymbolForm symbols(nullptr);
    EXPECT_TRUE(symbols.FontCombo->SymbolOnly());
    EXPECT_EQ(symbols.windowTitle(), "Choose Symbol");
    // If no symbol font is installed, the font checks are skipped and only the character round
    // trip below is tested.
    if (symbols.FontCombo->count() > 0) {
        EXPECT_EQ(symbols.FontCombo->currentIndex(), 0);
        symbols.FontCombo->setCurrentIndex(symbols.FontCombo->count() - 1);
        EXPECT_EQ(symbols.SymbolCombo->font().family(), symbols.FontCombo->currentText());
    }
    symbols.SymbolCombo->SetCharacter(0x41);
    EXPECT_EQ(symbols.ChosenCharacter(), 0x41);

    TProtectionForm prompt(nullptr);
    prompt.show();
    // Nine digits are typed and only eight are kept, so the password field holds at most 8
    // characters.
    QTest::keyClicks(prompt.PasswordEdit, "123456789");
    EXPECT_EQ(prompt.PasswordEdit->text(), "12345678");
    EXPECT_EQ(prompt.PasswordEdit->echoMode(), QLineEdit::Password);
}

TEST(SmallWindows, RichEditStartsUpLoadsSavesAndReportsLinks)
{
    // After startup the control reports version 2 and four clipboard format names. Shutdown clears
    // those names.
    exrichedit::Startup();
    EXPECT_EQ(exrichedit::RichEditVersion(), 2);
    EXPECT_EQ(exrichedit::ClipboardFormats(), (QStringList{"Embedded Object", "Link Source", "Rich Text Format",
                                                           "Rich Text Format Without Objects"}));
    exrichedit::Shutdown();
    EXPECT_TRUE(exrichedit::ClipboardFormats().isEmpty());

    QTemporaryDir dir;
    TExRichEdit edit;
    // Saving to RTF and loading the file back keeps the plain text, link included.
    edit.setHtml("<p><b>Bold</b> and <a href=\"http://example.com/x\">a link</a></p>");
    ASSERT_TRUE(edit.SaveToFile(dir.filePath("a.rtf")));
    TExRichEdit back;
    ASSERT_TRUE(back.LoadFromFile(dir.filePath("a.rtf")));
    EXPECT_EQ(back.toPlainText(), "Bold and a link");
    back.StreamFormat = TExRichEdit::sfPlainText;
    // In plain text mode the same file loads as its raw RTF source.
    ASSERT_TRUE(back.LoadFromFile(dir.filePath("a.rtf")));
    EXPECT_TRUE(back.toPlainText().startsWith("{\\rtf1"));
    back.StreamFormat = TExRichEdit::sfRichText;
    testutil::writeFile(dir.filePath("p.txt"), "plain");
    // In rich text mode a file that is not RTF fails to load, unlike the readme viewer, which
    // accepts plain text.
    EXPECT_FALSE(back.LoadFromFile(dir.filePath("p.txt")));

    // A click on a link in a read-only view reports its address.
    QString clicked;
    edit.setReadOnly(true);
    edit.resize(300, 100);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.OnURLClick = [&clicked](TExRichEdit*, const QString& url) { clicked = url; };
    QTextCursor c = edit.document()->find("a link");
    QTextCursor at(edit.document());
    // The click lands on the centre of the cursor two characters into the link text, which is
    // inside the link.
    at.setPosition(c.selectionStart() + 2);
    const QPoint p = edit.cursorRect(at).center();
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, p);
    EXPECT_EQ(clicked, "http://example.com/x");
}
