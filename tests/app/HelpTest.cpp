// The help: every window's topic exists and opens from its Help button and
// F1, the built pages link only to each other, and the index and search
// lead to pages.
#include "About.h"
#include "Align.h"
#include "Bindata.h"
#include "Choosesymbol.h"
#include "Config.h"
#include "Datareader.h"
#include "Designwiz.h"
#include "Editlayout.h"
#include "Help.h"
#include "Layouts.h"
#include "Main.h"
#include "Mdichild.h"
#include "Propedit.h"
#include "Margins.h"
#include "Netmsg.h"
#include "Owizmain.h"
#include "Pdb.h"
#include "Pdbimp.h"
#include "Pickpic.h"
#include "Picktext.h"
#include "PrevPrinter.h"
#include "Prevform.h"
#include "Print.h"
#include "Printsetup.h"
#include "Productinfo.h"
#include "Prompter.h"
#include "Protection.h"
#include "Readme.h"
#include "Registry.h"
#include "Saveasgraphic.h"
#include "Saveastemp.h"
#include "TestUtil.h"
#include "Vartext.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString builtHelp()
{
    return QDir(QStringLiteral(QUIL_BIN_DIR)).filePath(QStringLiteral("help"));
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

QString page(const QString& title, const QString& keywords, const QString& body)
{
    return QStringLiteral("<html><head><title>%1</title><meta name=\"keywords\" content=\"%2\"></head>"
                          "<body>%3</body></html>")
        .arg(title, keywords, body);
}

// The page the help window shows.
QString shownPage()
{
    help::THelpForm* w = help::CurrentHelpWindow();
    return w ? w->CurrentPage() : QString();
}

// The Help button of a dialog: by name, or the help button of its button box.
QAbstractButton* helpButton(QWidget* dialog)
{
    if (auto* b = dialog->findChild<QAbstractButton*>(QStringLiteral("HelpBtn")))
        return b;
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::HelpRole)
                return b;
    return nullptr;
}

class HelpFixture : public ::testing::Test {
protected:
    void SetUp() override { help::SetHelpFolder(builtHelp()); }
    void TearDown() override
    {
        if (help::THelpForm* w = help::CurrentHelpWindow())
            w->hide();
        help::SetHelpFolder(QString());
    }
};

using HelpContexts = HelpFixture;
using HelpButtons = HelpFixture;
using HelpKey = HelpFixture;
using BuiltHelp = HelpFixture;

} // namespace

// Every context number the program uses, and the context of every window
// found by its class, opens its own page of the built help.
TEST_F(HelpContexts, EveryContextOpensAnExistingTopic)
{
    help::HelpBook book;
    ASSERT_TRUE(book.Load(builtHelp()));
    for (auto it = help::ContextPages().begin(); it != help::ContextPages().end(); ++it) {
        SCOPED_TRACE(it.key());
        const QString file = it.value().section(QLatin1Char('#'), 0, 0);
        ASSERT_NE(book.FindPage(file), nullptr) << qPrintable(it.value());
        EXPECT_FALSE(book.FindPage(file)->title.isEmpty());
        ASSERT_TRUE(help::ShowHelpContext(it.key(), nullptr));
        EXPECT_EQ(shownPage(), file);
    }
    for (auto it = help::ClassContexts().begin(); it != help::ClassContexts().end(); ++it)
        EXPECT_TRUE(help::ContextPages().contains(it.value())) << qPrintable(it.key());
    // The numbers the dialogs have always had.
    const std::pair<int, const char*> fixed[] = {
        {100, "design-wizard.html"}, {101, "layouts.html"},           {102, "layout-editor.html"},
        {104, "save-as-graphic.html"}, {113, "print.html"},           {117, "personal-database.html"},
        {118, "personal-database-import.html"}, {122, "save-as-template.html"},
    };
    for (const auto& [context, file] : fixed)
        EXPECT_EQ(help::ContextPages().value(context), QLatin1String(file)) << context;
}

// The help file the program registers at start names the built help: the
// value's name is the file within the folder the value holds.
TEST(HelpFile, TheRegisteredHelpFileIsTheBuiltHelp)
{
    ScriptedPrompter prompter;
    TMainForm frame;
    reg::Registry m(reg::Root::LocalMachine);
    ASSERT_TRUE(m.openKeyReadOnly(QStringLiteral("Software\\Microsoft\\Windows\\Help")));
    const QString folder = m.readString(help::HelpFileName());
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(help::HelpFileName())));
    EXPECT_EQ(QDir(folder).filePath(help::HelpFileName()),
              QDir(help::HelpFolder()).filePath(QStringLiteral("contents.txt")));
}

// Each dialog with a Help button has it enabled, and clicking it opens the
// dialog's topic; in the others F1 opens it.
TEST_F(HelpButtons, EveryDialogsHelpButtonOpensItsTopic)
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    OptionsRecord options;
    DesignWizardData wizardData;
    LayoutRecord layout;
    MarginsRecord margins{};
    TBinaryDataSet table;
    QPrinter printer;
    TPreviewPrinter previewPrinter;
    const ProductInfo product = FillProductInfo();
    // Button: its Help button opens the topic; Key: it has no Help button,
    // F1 opens the topic; OwnButton: its Help button does something of its
    // own (the order wizard's contact form), F1 opens the topic.
    enum How { Button, Key, OwnButton };
    struct Case {
        const char* name;
        std::function<QDialog*()> make;
        const char* page;
        How how;
    };
    const Case cases[] = {
        {"options", [&] { return new TConfigForm(nullptr, &options); }, "options.html", Button},
        {"print", [] { return new TPrintForm(nullptr, 30, 0); }, "print.html", Button},
        {"personal database", [&] { prompter.push(QMessageBox::No); return new TPDBForm(nullptr, dir.path()); },
         "personal-database.html", Button},
        {"import", [&] { return new TPDBImportForm(nullptr, table); }, "personal-database-import.html", Button},
        {"pick graphic", [&] { return new TPickPicForm(nullptr, true, false, dir.path()); }, "pick-graphic.html", Button},
        {"design wizard", [&] { return new TDesignWizardForm(nullptr, &wizardData, false, dir.path() + "/"); },
         "design-wizard.html", Button},
        {"save as graphic", [] { return new TSaveAsGraphicForm(nullptr); }, "save-as-graphic.html", Button},
        {"save as template", [] { return new TSaveAsTemplateForm(nullptr); }, "save-as-template.html", Button},
        {"symbol", [] { return new TChooseSymbolForm(nullptr); }, "choose-symbol.html", Button},
        {"variable text", [] { return new TVarTextForm(nullptr, {}); }, "variable-text.html", Button},
        {"protection", [] { return new TProtectionForm(nullptr); }, "protection.html", Button},
        {"layouts", [&] { return new TLayoutsForm(nullptr, false, &layout, dir.path() + "/"); }, "layouts.html", Button},
        {"layout editor", [&] { return new TEditLayoutForm(nullptr, false, &layout); }, "layout-editor.html", Key},
        {"margins", [&] { return new TMarginForm(nullptr, false, &margins); }, "margins.html", Key},
        {"alignment", [] { return new TAlignForm(nullptr, 2); }, "alignment.html", Key},
        {"custom text", [] { return new TPickTextForm(nullptr); }, "pick-custom-text.html", Key},
        {"print preview", [&] { return new TPreviewForm(&previewPrinter); }, "print-preview.html", Key},
        {"printer setup", [&] { return new TPrinterSetupDialog(&printer, QString()); }, "printer-setup.html", Key},
        {"about", [&] { return new TAboutForm(nullptr, product); }, "about.html", Key},
        {"readme", [] { return new TReadmeForm(nullptr); }, "about.html", Key},
        {"net messages", [&] { return new TNetMsgForm(nullptr, product); }, "net-messages.html", Key},
        {"order wizard", [] { return new TOWMainForm(nullptr); }, "order-wizard.html", OwnButton},
    };
    help::InstallHelpKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog(c.make());
        dialog->show();
        if (help::THelpForm* w = help::CurrentHelpWindow())
            w->ShowPage(QStringLiteral("welcome.html"));
        QAbstractButton* button = helpButton(dialog.get());
        if (c.how == Button) {
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            if (c.how == Key) {
                EXPECT_EQ(button, nullptr);
            }
            QApplication::setActiveWindow(dialog.get());
            QTest::keyClick(dialog.get(), Qt::Key_F1);
        }
        ASSERT_NE(help::CurrentHelpWindow(), nullptr);
        EXPECT_TRUE(help::CurrentHelpWindow()->isVisible());
        EXPECT_EQ(shownPage(), QLatin1String(c.page));
        help::CurrentHelpWindow()->hide();
        dialog.reset();
        // The help window outlives the dialog it was opened from.
        EXPECT_NE(help::CurrentHelpWindow(), nullptr);
    }
}

// F1 opens the topic of the window the focus is in; the help window stays
// usable above a modal dialog and goes back to the window below when the
// dialog closes.
TEST_F(HelpKey, F1OpensTheTopicOfTheWindowInUse)
{
    help::InstallHelpKey();
    QWidget frame;
    frame.show();
    TPrintForm print(&frame, 30, 0);
    print.open(); // window-modal, as exec() shows it
    QApplication::setActiveWindow(&print);
    print.QtyEdit->setFocus();
    QTest::keyClick(print.QtyEdit, Qt::Key_F1);
    help::THelpForm* w = help::CurrentHelpWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("print.html"));
    EXPECT_EQ(w->parentWidget(), &print);
    EXPECT_TRUE(w->isWindow());
    // F1 in the help window itself explains the help.
    QTest::keyClick(w->Browser, Qt::Key_F1);
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("using-help.html"));

    print.reject();
    EXPECT_EQ(help::CurrentHelpWindow(), w);
    EXPECT_EQ(w->parentWidget(), &frame);
    EXPECT_TRUE(w->isVisible());
    w->hide();
}

// In the main window F1 opens the topic of the part in use; Help > Help
// Topics opens the contents.
TEST_F(HelpKey, F1InTheMainWindowAndHelpTopics)
{
    help::InstallHelpKey();
    ScriptedPrompter prompter;
    TMainForm frame;
    frame.Options.ShowDesignWizard = false;
    frame.show();
    QApplication::setActiveWindow(&frame);
    LayoutRecord l;
    l.Name = "Help";
    l.Rows = l.Columns = 1;
    l.Width = 300;
    l.Height = 200;
    TMDIChildForm* design = frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &l);
    ASSERT_NE(design, nullptr);
    const std::pair<QWidget*, const char*> cases[] = {
        {frame.MdiArea, "main-window.html"},
        {design, "design-window.html"},
        {frame.PropertyEditor->ObjectCombo, "property-editor.html"},
    };
    for (const auto& [widget, file] : cases) {
        SCOPED_TRACE(file);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_F1);
        EXPECT_EQ(shownPage(), QLatin1String(file));
    }

    QAction* topics = frame.action("HelpTopicsMI");
    frame.UpdateMenus();
    ASSERT_TRUE(topics->isEnabled());
    topics->trigger();
    help::THelpForm* w = help::CurrentHelpWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("welcome.html"));
    EXPECT_EQ(w->Tabs->currentIndex(), 0);
    w->hide();
}

// File > Exit with the help window open ends the program, the help with it.
TEST_F(HelpKey, ExitWithTheHelpOpenEndsTheProgram)
{
    ScriptedPrompter prompter;
    TMainForm frame;
    frame.Options.ShowDesignWizard = false;
    frame.show();
    LayoutRecord l;
    l.Name = "Help";
    l.Rows = l.Columns = 1;
    l.Width = 300;
    l.Height = 200;
    ASSERT_NE(frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &l), nullptr);
    frame.action("HelpTopicsMI")->trigger();
    help::THelpForm* w = help::CurrentHelpWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());

    // The program's event loop, as it runs: it ends when no window is left
    // to keep the program running. A limit stops a program that does not.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(testutil::kPatienceMs);
    QTimer::singleShot(0, &frame, [&frame] { frame.action("ExitMI")->trigger(); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the program goes on after Exit";
    limit.stop();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_FALSE(w->isVisible());
}

// A small book: the contents, the index and the search.
TEST(HelpBook, ContentsIndexAndSearch)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("contents.txt"), "a.html\n# Tasks\n  b.html\n  missing.html\n  ../a.html\n");
    writeFile(dir.filePath("a.html"), page("Printing labels", "Print; labels", "Print labels on a sheet. Printing."));
    writeFile(dir.filePath("b.html"), page("Bar codes", "print; bar code", "A bar code prints lines."));
    writeFile(dir.filePath("c.html"), page("Extra", "", "Only in the folder: crop marks, crop marks."));
    writeFile(dir.filePath("d.html"), page("Cutting", "crop marks", "Cut along the lines."));
    help::HelpBook book;
    ASSERT_TRUE(book.Load(dir.path()));
    EXPECT_EQ(book.Problems(),
              (QStringList{"Missing help page: missing.html", "Help page outside the help folder: ../a.html"}));
    EXPECT_EQ(book.HomePage(), QStringLiteral("a.html"));
    ASSERT_EQ(book.Contents().size(), 3);
    EXPECT_EQ(book.Contents()[1].title, QStringLiteral("Tasks"));
    EXPECT_TRUE(book.Contents()[1].file.isEmpty());
    EXPECT_EQ(book.Contents()[2].title, QStringLiteral("Bar codes"));
    EXPECT_EQ(book.Contents()[2].level, 1);
    EXPECT_NE(book.FindPage("c.html"), nullptr); // searchable though not in the contents
    EXPECT_EQ(book.Pages().size(), 4);

    // Keywords are merged whatever their case.
    const QVector<help::IndexEntry> index = book.Index();
    ASSERT_EQ(index.size(), 4);
    EXPECT_EQ(index[0].keyword, QStringLiteral("bar code"));
    EXPECT_EQ(index[1].keyword, QStringLiteral("crop marks"));
    EXPECT_EQ(index[3].keyword, QStringLiteral("Print"));
    EXPECT_EQ(index[3].files, (QStringList{"a.html", "b.html"}));

    struct Query {
        const char* words;
        QStringList files; // best first
    };
    const Query queries[] = {
        {"print", {"a.html", "b.html"}}, // a word's start matches; the title counts most
        {"PRINT bar", {"b.html"}},       // every word must be found
        {"crop", {"d.html", "c.html"}},  // a keyword counts more than the text
        {"lines", {"b.html", "d.html"}},
        {"lines labels", {}},
        {"  ", {}},
    };
    for (const Query& q : queries) {
        QStringList found;
        for (const help::SearchHit& h : book.Search(QString::fromUtf8(q.words)))
            found << h.file;
        EXPECT_EQ(found, q.files) << q.words;
    }
}

// Every link of the built help leads to a page or file of the help (and to
// an anchor there when it names one); every page is in the contents.
TEST_F(BuiltHelp, HasNoDeadLinksAndEveryPageIsInTheContents)
{
    help::HelpBook book;
    ASSERT_TRUE(book.Load(builtHelp()));
    EXPECT_TRUE(book.Problems().isEmpty()) << qPrintable(book.Problems().join('\n'));
    const QDir dir(builtHelp());
    QSet<QString> inContents;
    for (const help::ContentsEntry& e : book.Contents())
        if (!e.file.isEmpty())
            inContents << e.file;
    static const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    static const QRegularExpression anchor(QStringLiteral("(?:id|name)=\"([^\"]*)\""));
    int links = 0;
    for (const QString& file : dir.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        SCOPED_TRACE(qPrintable(file));
        EXPECT_TRUE(inContents.contains(file));
        const QString html = readAll(dir.filePath(file));
        EXPECT_FALSE(book.FindPage(file)->keywords.isEmpty());
        for (auto m = link.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            ++links;
            EXPECT_FALSE(target.contains(QLatin1Char(':'))) << qPrintable(target); // never leaves the help
            const QString name = target.section(QLatin1Char('#'), 0, 0);
            const QString fragment = target.section(QLatin1Char('#'), 1);
            const QString targetFile = name.isEmpty() ? file : name;
            ASSERT_TRUE(dir.exists(targetFile)) << qPrintable(target);
            if (!fragment.isEmpty()) {
                bool found = false;
                for (auto a = anchor.globalMatch(readAll(dir.filePath(targetFile))); a.hasNext();)
                    found = found || a.next().captured(1) == fragment;
                EXPECT_TRUE(found) << qPrintable(target);
            }
        }
    }
    EXPECT_GT(links, 0);
}

// The examples of the page on data files read as the page says they do:
// blanks inside a value need no quotes; commas and quotes inside one do.
TEST_F(BuiltHelp, DataFileExamplesReadAsThePageSays)
{
    const QString html = readAll(QDir(builtHelp()).filePath(QStringLiteral("task-address-labels.html")));
    static const QRegularExpression code(QStringLiteral("<code>([^<]*)</code>"));
    QList<QStringList> read;
    for (auto m = code.globalMatch(html); m.hasNext();) {
        QStringList values;
        for (const QByteArray& v : SplitCommaText(m.next().captured(1).toUtf8()))
            values << QString::fromUtf8(v);
        read << values;
    }
    EXPECT_EQ(read, (QList<QStringList>{{"Ann Lee", "12 Elm Street", "Springfield IL 62704"},
                                        {"Ann Lee", "Flat 3, Elm House", "The \"Old\" Mill"}}));
}

// The help window: links, contents, index and search open pages.
TEST_F(BuiltHelp, WindowFollowsLinksIndexAndSearch)
{
    help::ShowHelpTopics(nullptr);
    help::THelpForm* w = help::CurrentHelpWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("welcome.html"));
    EXPECT_EQ(w->Tabs->currentIndex(), 0);
    EXPECT_GT(w->ContentsTree->topLevelItemCount(), 3);

    // A link is followed inside the window, and Back returns.
    w->Browser->setFocus();
    emit w->Browser->anchorClicked(QUrl(QStringLiteral("print.html")));
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("print.html"));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("Printing a design")));
    QTest::mouseClick(w->BackBtn, Qt::LeftButton);
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("welcome.html"));
    // Links out of the help are not followed.
    emit w->Browser->anchorClicked(QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("welcome.html"));

    // Every item of the contents and of the index opens a page.
    for (QTreeWidgetItemIterator it(w->ContentsTree); *it; ++it) {
        const QString file = (*it)->data(0, Qt::UserRole).toString();
        if (file.isEmpty())
            continue;
        w->ContentsTree->setCurrentItem(*it);
        EXPECT_EQ(w->CurrentPage(), file);
    }
    ASSERT_GT(w->IndexList->count(), 50);
    for (int i = 0; i < w->IndexList->count(); ++i) {
        const QString file = w->IndexList->item(i)->data(Qt::UserRole).toString();
        ASSERT_NE(w->Book().FindPage(file), nullptr) << qPrintable(w->IndexList->item(i)->text());
    }
    // Typing in the index goes to the keyword; Enter opens its page.
    w->ShowIndexTab();
    QTest::keyClicks(w->IndexEdit, QStringLiteral("start pos"));
    ASSERT_NE(w->IndexList->currentItem(), nullptr);
    EXPECT_TRUE(w->IndexList->currentItem()->text().startsWith(QStringLiteral("start pos"), Qt::CaseInsensitive));
    QTest::keyClick(w->IndexEdit, Qt::Key_Return);
    EXPECT_EQ(w->CurrentPage(), w->IndexList->currentItem()->data(Qt::UserRole).toString());

    // The search finds the pages that hold the words.
    struct Query {
        const char* words;
        const char* page; // expected among the pages found
    };
    const Query queries[] = {
        {"crop marks", "options.html"},
        {"acquire scanner", "pick-graphic.html"},
        {"flip paper", "print.html"},
        {"counter digits", "task-counters-lists.html"},
        {"zip code postnet", "task-bar-codes.html"},
        {"UTF-8 byte-order mark", "task-address-labels.html"},
    };
    // Typed as a user does: the tab, the words, Enter.
    w->ShowSearchTab();
    QTest::keyClicks(w->SearchEdit, QStringLiteral("start position"));
    QTest::keyClick(w->SearchEdit, Qt::Key_Return);
    ASSERT_GT(w->SearchResults->count(), 0);
    EXPECT_EQ(w->SearchResults->item(0)->data(Qt::UserRole).toString(), QStringLiteral("task-used-sheet.html"));
    for (const Query& q : queries) {
        w->RunSearch(QString::fromUtf8(q.words));
        QStringList found;
        for (int i = 0; i < w->SearchResults->count(); ++i)
            found << w->SearchResults->item(i)->data(Qt::UserRole).toString();
        EXPECT_TRUE(found.contains(QLatin1String(q.page))) << q.words << ": " << qPrintable(found.join(' '));
    }
    w->RunSearch(QStringLiteral("xylophone"));
    ASSERT_EQ(w->SearchResults->count(), 1);
    EXPECT_TRUE(w->SearchResults->item(0)->data(Qt::UserRole).toString().isEmpty());
    w->RunSearch(QStringLiteral("bar code"));
    ASSERT_GT(w->SearchResults->count(), 0);
    QTest::mouseClick(w->SearchResults->viewport(), Qt::LeftButton, {},
                      w->SearchResults->visualItemRect(w->SearchResults->item(0)).center());
    EXPECT_EQ(w->CurrentPage(), w->SearchResults->item(0)->data(Qt::UserRole).toString());
}
