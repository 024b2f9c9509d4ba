// The frame's commands as a user meets them: the Window menu, the options
// reaching open designs, the zoom range, the pop-up menu and toolbars, the
// keyboard shortcuts and what the frame's caption and status bar show.
#include "Card.h"
#include "Config.h"
#include "Docfile.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Docktlbr.h"
#include "Dockctls.h"
#include "Main.h"
#include "Mdichild.h"
#include "Mscrlbox.h"
#include "Prevdlg.h"
#include "Print.h"
#include "Propedit.h"
#include "Prompter.h"
#include "Ruler.h"
#include "TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

LayoutRecord layoutNamed(const QByteArray& name)
{
    LayoutRecord l;
    l.Name = name;
    l.Rows = 5;
    l.Columns = 2;
    l.Width = 400;
    l.Height = 200;
    return l;
}

struct Fixture {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TMainForm frame;

    Fixture()
    {
        frame.Options.ShowDesignWizard = false;
        frame.Options.PromptOnDelete = false;
        frame.resize(1000, 800);
    }

    // Shows the frame as the active window, so window activation and
    // keyboard shortcuts work as on a desktop.
    void showActive()
    {
        frame.show();
        QApplication::setActiveWindow(&frame);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
    }

    TMDIChildForm* blank(const QByteArray& name = "Test layout")
    {
        const LayoutRecord l = layoutNamed(name);
        return frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &l);
    }

    // A design with one box placed with the box tool (so it is modified).
    TMDIChildForm* withBox()
    {
        TMDIChildForm* w = blank();
        frame.PressTool(DesignTool::Box);
        w->CardPanelMouseDown(nullptr, 10, 10);
        return w;
    }

    QString writeDesign(const QString& name, int zoom)
    {
        QWidget owner;
        auto* panel = new TGridPanel(&owner);
        Card card(&owner, panel);
        card.ChangeRegion(-1, -1, 0, 0, 100, {});
        const QString path = dir.filePath(name);
        EXPECT_TRUE(DocumentWriter(card, path, layoutNamed("Zoomed"), QString(), zoom, 0, 0, false));
        return path;
    }

    QMdiSubWindow* sub(TMDIChildForm* w)
    {
        for (QMdiSubWindow* s : frame.MdiArea->subWindowList())
            if (s->widget() == w)
                return s;
        return nullptr;
    }

    QMenu* windowMenu() { return frame.menuBar()->findChild<QMenu*>(QStringLiteral("WindowPM")); }
};

QStringList windowListTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        if (a->objectName().startsWith(QStringLiteral("WindowListMI")))
            out << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
    return out;
}

} // namespace

TEST(FrameCommands, WindowMenuListsTheOpenDesignsAndActivatesTheChosenOne)
{
    Fixture f;
    f.showActive();
    TMDIChildForm* one = f.blank();
    TMDIChildForm* two = f.blank();
    TMDIChildForm* three = f.blank();
    QMenu* menu = f.windowMenu();
    ASSERT_NE(menu, nullptr);

    emit menu->aboutToShow();
    EXPECT_EQ(windowListTexts(menu),
              (QStringList{"&1 Untitled 1", "&2 Untitled 2", "&3 Untitled 3 *"}));

    // Choosing an entry activates its design, also a minimised one.
    f.sub(one)->showMinimized();
    for (QAction* a : menu->actions())
        if (a->objectName() == QStringLiteral("WindowListMI1"))
            a->trigger();
    EXPECT_EQ(f.frame.ActiveDesign(), one);
    EXPECT_FALSE(f.sub(one)->isMinimized());

    // The list follows windows closing; it is not repeated on each showing.
    f.sub(two)->close();
    QCoreApplication::processEvents();
    emit menu->aboutToShow();
    emit menu->aboutToShow();
    EXPECT_EQ(windowListTexts(menu), (QStringList{"&1 Untitled 1 *", "&2 Untitled 3"}));
    (void)three;

    f.sub(one)->close();
    f.frame.MdiArea->subWindowList().first()->close();
    QCoreApplication::processEvents();
    emit menu->aboutToShow();
    EXPECT_TRUE(windowListTexts(menu).isEmpty());
}

TEST(FrameCommands, ArrangeIconsLinesUpMinimisedWindowsAndLeavesOthers)
{
    Fixture f;
    f.showActive();
    TMDIChildForm* normal = f.blank();
    TMDIChildForm* a = f.blank();
    TMDIChildForm* b = f.blank();
    for (TMDIChildForm* w : {normal, a, b})
        f.sub(w)->showNormal();
    f.sub(normal)->setGeometry(50, 40, 300, 200);
    f.sub(a)->showMinimized();
    f.sub(b)->showMinimized();
    f.sub(a)->move(200, 10);
    f.sub(b)->move(20, 150);

    f.frame.action("ArrangeIconsMI")->trigger();

    const QRect room = f.frame.MdiArea->viewport()->rect();
    const QRect ra = f.sub(a)->geometry();
    const QRect rb = f.sub(b)->geometry();
    EXPECT_EQ(ra.bottom(), room.bottom());
    EXPECT_EQ(rb.bottom(), room.bottom());
    EXPECT_EQ(ra.left(), room.left());
    EXPECT_EQ(rb.left(), ra.right() + 1);
    EXPECT_EQ(f.sub(normal)->geometry(), QRect(50, 40, 300, 200));
    EXPECT_TRUE(f.sub(a)->isMinimized());
}

TEST(FrameCommands, CascadeKeepsWindowsLargeAndTheActiveOneInFront)
{
    Fixture f;
    f.showActive();
    for (int count : {3, 14}) {
        while (f.frame.DesignWindows().size() < count)
            f.blank();
        TMDIChildForm* active = f.frame.ActiveDesign();
        f.frame.action("CascadeMI")->trigger();
        QCoreApplication::processEvents();

        const QRect room = f.frame.MdiArea->viewport()->rect();
        const QList<QMdiSubWindow*> stack = f.frame.MdiArea->subWindowList(QMdiArea::StackingOrder);
        ASSERT_EQ(stack.size(), count);
        EXPECT_EQ(stack.last()->widget(), active) << count;
        EXPECT_EQ(f.frame.ActiveDesign(), active) << count;
        QSet<QPoint> corners;
        for (QMdiSubWindow* sub : stack) {
            const QRect g = sub->geometry();
            EXPECT_FALSE(sub->isMaximized());
            EXPECT_TRUE(room.contains(g)) << count;
            EXPECT_GE(g.width(), room.width() / 2) << count;
            EXPECT_GE(g.height(), room.height() / 2) << count;
            EXPECT_EQ(g.size(), stack.first()->size());
            EXPECT_EQ(g.x() - room.x(), g.y() - room.y()) << "down and right alike";
            corners.insert(g.topLeft());
        }
        // Each window of a cascade lies further down than the one behind it,
        // so every title bar shows.
        EXPECT_GE(corners.size(), std::min(count, 3)) << count;
        if (count == 3) {
            const int step = stack[1]->y() - stack[0]->y();
            EXPECT_GE(step, 12);
            EXPECT_EQ(stack[2]->y() - stack[1]->y(), step);
            EXPECT_EQ(stack[0]->width(), room.width() - 2 * step);
            EXPECT_EQ(stack[0]->height(), room.height() - 2 * step);
        }
    }
}

TEST(FrameCommands, CloseAllAsksAboutEveryChangedDesignAndStopsOnCancel)
{
    Fixture f;
    f.showActive();
    // Five windows, the changed ones between unchanged ones, so a list that
    // shrinks while it is walked would skip some of them.
    QList<TMDIChildForm*> windows;
    for (int i = 0; i < 5; ++i)
        windows << (i % 2 ? f.blank() : f.withBox());
    ASSERT_EQ(f.frame.DesignWindows().size(), 5);
    const QString question = QStringLiteral("message: Untitled %1\n\nThis design has changed.\n\nWould you like to "
                                            "save it?");

    // No, then Cancel on the third changed design: the two before it and the
    // unchanged one between are closed, the rest stay open.
    f.prompter.push(QMessageBox::No);
    f.prompter.push(QMessageBox::Cancel);
    f.frame.action("CloseAllMI")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.prompter.log, (QStringList{question.arg(1), question.arg(3)}));
    EXPECT_EQ(f.frame.DesignWindows(), (QList<TMDIChildForm*>{windows[2], windows[3], windows[4]}));

    // Again, answering No each time: every changed design is asked about and
    // every window closes.
    f.prompter.log.clear();
    f.prompter.push(QMessageBox::No);
    f.prompter.push(QMessageBox::No);
    f.frame.action("CloseAllMI")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.prompter.log, (QStringList{question.arg(3), question.arg(5)}));
    EXPECT_TRUE(f.frame.DesignWindows().isEmpty());
    EXPECT_FALSE(f.frame.action("CloseAllMI")->isEnabled());
}

TEST(FrameCommands, AFailedOpenLeavesTheActiveDesignActive)
{
    Fixture f;
    f.showActive();
    const QString good = f.writeDesign("good.qul", 100);
    const QString damaged = f.dir.filePath("damaged.qul");
    testutil::writeFile(damaged, QByteArray(40, 'x'));
    f.frame.OpenFile(good, true);
    TMDIChildForm* first = f.frame.ActiveDesign();
    f.blank();
    f.frame.MdiArea->setActiveSubWindow(f.sub(first));
    ASSERT_EQ(f.frame.ActiveDesign(), first);

    // The message is a real modal box: the window system makes it the
    // active window, and the frame again once it has closed.
    Prompter real;
    Prompter* scripted = Prompter::setInstance(&real);
    QString shown;
    TMainForm* frame = &f.frame;
    testutil::onModal<QMessageBox>([&shown, frame](QMessageBox* box) {
        shown = box->text();
        QApplication::setActiveWindow(box);
        box->accept();
        QApplication::setActiveWindow(frame);
    });
    f.frame.OpenFile(damaged, true);
    Prompter::setInstance(scripted);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("An error occurred loading the specified file."))) << shown.toStdString();

    EXPECT_EQ(f.frame.DesignWindows().size(), 2);
    EXPECT_EQ(f.frame.ActiveDesign(), first);
    EXPECT_EQ(f.frame.MdiArea->activeSubWindow(), f.sub(first));
}

TEST(FrameCommands, AfterSaveAsTheNextCommandActsOnTheSavedDesign)
{
    // The user types into the property editor's text box for a text of the
    // second design, saves it with Save As and chooses Print. The save
    // empties the selection, so the editor hides the box that had the
    // keyboard focus, while the file dialog is still the active window.
    // When the frame is active again, the focus and the active design must
    // be the saved design's, not those of the first design opened.
    struct FileDialogPrompter : ScriptedPrompter {
        QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                             QString* selected) override
        {
            // A window of its own that takes the focus, as the file dialog does.
            QDialog dialog(parent);
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            dialog.hide();
            return ScriptedPrompter::saveFileName(parent, caption, dir, filter, selected);
        }
    };
    Fixture f;
    f.showActive();
    // The first design's window comes next after the editor's controls in
    // the frame's focus order.
    f.blank();
    TMDIChildForm* second = f.blank();
    f.frame.PressTool(DesignTool::Text);
    second->CardPanelMouseDown(nullptr, 20, 20);
    f.frame.PressTool(DesignTool::Select);
    ASSERT_EQ(second->SelectedObjects().size(), 1);
    QWidget* textBox = f.frame.PropertyEditor->TextMemo;
    ASSERT_TRUE(textBox->isVisible());
    textBox->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), textBox);

    FileDialogPrompter prompter;
    const QString saved = f.dir.filePath("second.qul");
    prompter.push(saved);
    f.frame.action("SaveAsMI")->trigger();
    ASSERT_EQ(second->FileName, saved);
    // The window system hands the activation back to the frame.
    ASSERT_TRUE(testutil::runQueuedEvents());
    f.frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.frame));
    ASSERT_TRUE(testutil::runQueuedEvents());

    EXPECT_EQ(f.frame.ActiveDesign(), second);
    EXPECT_EQ(f.frame.MdiArea->activeSubWindow(), f.sub(second));
    EXPECT_TRUE(second->isAncestorOf(QApplication::focusWidget()));
    QWidget* printing = nullptr;
    testutil::onModal<TPrintForm>([&printing](TPrintForm* form) {
        printing = form->parentWidget();
        form->reject();
    });
    f.frame.action("PrintMI")->trigger();
    EXPECT_EQ(printing, second);
    EXPECT_EQ(f.frame.ActiveDesign(), second);
}

TEST(FrameCommands, FilePromptsStartInTheDocumentsFolder)
{
    // Open, Import, Save As and Linked DB File start in the Documents
    // folder of the options. Left empty, as it is installed, it means the
    // user's documents folder as the desktop's settings name it, or the
    // home folder when there is none; never the folder the program was
    // started in (for a menu entry, the installation folder).
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString papers = home.filePath("Papers");
    const QString chosen = home.filePath("Labels");
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_TRUE(QDir().mkpath(home.filePath(".config")));
    testutil::writeFile(home.filePath(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    struct Environment {
        QList<std::pair<const char*, std::optional<QByteArray>>> kept;
        void set(const char* name, const QString& value)
        {
            kept.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            qputenv(name, value.toLocal8Bit());
        }
        ~Environment()
        {
            for (const auto& [name, value] : kept)
                value ? qputenv(name, *value) : qunsetenv(name);
        }
    } environment;
    environment.set("HOME", home.path());
    environment.set("XDG_CONFIG_HOME", home.filePath(".config"));

    Fixture f;
    TMDIChildForm* w = f.blank();
    struct Case {
        const char* what;
        QString option;
        bool papersThere;
        QString start;
    } cases[] = {
        {"the option's folder", chosen, true, chosen},
        {"the documents folder", QString(), true, papers},
        {"the home folder", QString(), false, home.path()},
    };
    // Folders compared by their real paths; a prompt given none reads as "".
    const auto folder = [](const QString& path) {
        return path.isEmpty() ? std::string() : QFileInfo(path).canonicalFilePath().toStdString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.papersThere)
            ASSERT_TRUE(QDir().mkpath(papers));
        else
            ASSERT_TRUE(QDir(papers).removeRecursively());
        f.frame.Options.FavoritesFolder = c.option;
        // Every prompt is cancelled.
        f.frame.OpenMIClick();
        ASSERT_NE(f.frame.CardOpenDialog, nullptr);
        EXPECT_EQ(folder(f.frame.CardOpenDialog->directory().path()), folder(c.start));
        f.prompter.lastFileStart.clear();
        f.frame.ImportMIClick();
        EXPECT_EQ(folder(f.prompter.lastFileStart), folder(c.start));
        f.prompter.lastFileStart.clear();
        EXPECT_TRUE(w->SaveDesign(true).isEmpty());
        EXPECT_EQ(folder(f.prompter.lastFileStart), folder(c.start));
        f.prompter.lastFileStart.clear();
        EXPECT_FALSE(w->LinkDBFile());
        EXPECT_EQ(folder(f.prompter.lastFileStart), folder(c.start));
    }
    EXPECT_EQ(f.prompter.log.filter("open: Open").size(), 3);
}

TEST(FrameCommands, ConfirmedOptionsReachEveryOpenDesignAtOnce)
{
    Fixture f;
    TMDIChildForm* one = f.blank();
    TMDIChildForm* two = f.blank();
    struct Step { bool metric; bool snap; const char* unit; TRulerMeasure measure; int handleGrid; };
    for (const Step& s : {Step{true, true, "CM", rmCentimeter, 8}, Step{false, false, "I", rmInch, 1}}) {
        testutil::onModal<TConfigForm>([s](TConfigForm* d) {
            d->MetricUnitsCheck->setChecked(s.metric);
            d->SnapToGridCheck->setChecked(s.snap);
            d->GridSizeEdit->setText(QStringLiteral("8"));
            d->OkBtn->click();
        });
        f.frame.OptionsMIClick();
        for (TMDIChildForm* w : {one, two}) {
            EXPECT_EQ(w->UnitPanel->text(), QString::fromLatin1(s.unit));
            EXPECT_EQ(w->HorzRuler->Measure(), s.measure);
            EXPECT_EQ(w->VertRuler->Measure(), s.measure);
            EXPECT_EQ(w->CardPanel->GridX(), 8);
            EXPECT_EQ(w->Handles->GridX(), s.handleGrid);
        }
    }
    // Cancel changes nothing.
    testutil::onModal<TConfigForm>([](TConfigForm* d) {
        d->MetricUnitsCheck->setChecked(true);
        d->CancelBtn->click();
    });
    f.frame.OptionsMIClick();
    EXPECT_EQ(one->UnitPanel->text(), QStringLiteral("I"));
}

TEST(FrameCommands, ZoomStaysWithinTheZoomListsRangeTypedOrStored)
{
    Fixture f;
    TMDIChildForm* w = f.blank();
    // A typed zoom from 25 to 1000 is applied; anything else is refused with
    // a message, and the box shows the design's zoom again.
    struct Case { QString typed; int zoom; bool refused; };
    for (const Case& c : QList<Case>{{"1200", 100, true}, {"350", 350, false}, {"1001", 350, true},
                                     {"24", 350, true}, {"abc", 350, true}, {"", 350, true}, {"25", 25, false},
                                     {"1000", 1000, false}}) {
        f.prompter.log.clear();
        f.frame.ZoomCombo->setCurrentText(c.typed);
        f.frame.action("ZoomBtn")->trigger();
        EXPECT_EQ(w->Zoom, c.zoom) << c.typed.toStdString();
        EXPECT_EQ(f.frame.ZoomCombo->currentText(), QString::number(c.zoom)) << c.typed.toStdString();
        EXPECT_EQ(f.prompter.log.size(), c.refused ? 1 : 0) << c.typed.toStdString();
    }
    // Zoom In stops at the largest zoom.
    f.frame.action("ZoomInMI")->trigger();
    EXPECT_EQ(w->Zoom, 1000);
    w->SetZoom(995, false);
    f.frame.action("ZoomInMI")->trigger();
    EXPECT_EQ(w->Zoom, 1000);

    // Saved and read back the same; a file holding more reads as the largest.
    const QString saved = f.dir.filePath("saved.qul");
    f.prompter.push(saved);
    ASSERT_EQ(w->SaveDesign(true), saved);
    const QString big = f.writeDesign("big.qul", 5000);
    const QString small = f.writeDesign("small.qul", 10);
    struct Stored { QString file; int zoom; };
    for (const Stored& s : QList<Stored>{{saved, 1000}, {big, 1000}, {small, 100}}) {
        QWidget owner;
        Card card(&owner, new TGridPanel(&owner));
        LayoutRecord l;
        QString data;
        int zoom = 0;
        ASSERT_EQ(DocumentReader(card, s.file, &l, &data, &zoom, {}), 1);
        EXPECT_EQ(zoom, s.zoom) << s.file.toStdString();
    }
}

TEST(FrameCommands, PopupItemsAndToolbarButtonsAreEnabledOnlyWithTheirMenuCommands)
{
    Fixture f;
    TMDIChildForm* w = f.blank();
    f.frame.PressTool(DesignTool::Box);
    w->CardPanelMouseDown(nullptr, 10, 10);
    f.frame.PressTool(DesignTool::Box);
    w->CardPanelMouseDown(nullptr, 150, 10);
    QList<QAction*> popup;
    std::function<void(QMenu*)> collect = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->menu())
                collect(a->menu());
            else if (!a->isSeparator())
                popup << a;
        }
    };
    collect(f.frame.ObjectPopup);
    ASSERT_EQ(popup.size(), 15);

    const QList<ObjectControl*> objects = ObjectControls(w->CardPanel);
    ASSERT_EQ(objects.size(), 2);
    for (int selected : {0, 1, 2}) {
        w->ClearSelection();
        for (int i = 0; i < selected; ++i)
            w->Handles->Attach(objects[i]);
        f.frame.UpdateMenus();
        ASSERT_EQ(w->SelectedObjects().size(), selected);
        for (QAction* a : popup) {
            const QString twin = a->objectName().mid(2); // "PMCutMI" -> "CutMI"
            ASSERT_NE(f.frame.action(twin), nullptr) << twin.toStdString();
            EXPECT_EQ(a->isEnabled(), f.frame.action(twin)->isEnabled())
                << a->objectName().toStdString() << " with " << selected;
        }
        // The alignment buttons align only where the Align command does.
        for (TToolbarButton* b : f.frame.AlignmentBar->findChildren<TToolbarButton*>()) {
            if (!f.frame.action("AlignMI")->isEnabled()) {
                EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString() << " with " << selected;
            }
        }
    }
    EXPECT_EQ(f.frame.AlignmentBar->findChildren<TToolbarButton*>().size(), 14);
}

TEST(FrameCommands, StandardKeysRunTheirCommandsBesideTheClassicOnes)
{
    Fixture f;
    struct Keys { const char* action; QList<QKeySequence> keys; };
    for (const Keys& k : QList<Keys>{
             {"NewMI", {Qt::Key_F3, QKeySequence(Qt::CTRL | Qt::Key_N)}},
             {"OpenMI", {Qt::Key_F8, QKeySequence(Qt::CTRL | Qt::Key_O)}},
             {"SaveMI", {Qt::Key_F2, QKeySequence(Qt::CTRL | Qt::Key_S)}},
             {"DeleteMI", {QKeySequence(Qt::CTRL | Qt::Key_Delete), Qt::Key_Delete}},
             {"PropertiesMI", {QKeySequence(Qt::CTRL | Qt::Key_P)}},
         }) {
        EXPECT_EQ(f.frame.action(k.action)->shortcuts(), k.keys) << k.action;
    }

    // Plain Delete, typed on the design, deletes the selection.
    f.showActive();
    TMDIChildForm* w = f.withBox();
    ASSERT_EQ(w->SelectedObjects().size(), 1);
    f.frame.UpdateMenus();
    w->ScrollBox->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_TRUE(ObjectControls(w->CardPanel).isEmpty());

    // Ctrl+S saves the design (as Save As, untitled).
    const QString target = f.dir.filePath("keyed.qul");
    f.prompter.push(target);
    f.frame.UpdateMenus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFile::exists(target));
}

TEST(FrameCommands, CaptionAndStatusBarShowPlainNames)
{
    // No application name is added to the frame's caption by the window
    // system: the frame names the product itself.
    const QString before = QGuiApplication::applicationDisplayName();
    {
        Fixture f;
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        EXPECT_EQ(f.frame.windowTitle(), f.frame.Product.ProductName);

        // The status bar shows a layout's name without its note.
        f.blank("Avery 5160<>30 per sheet");
        EXPECT_EQ(f.frame.Status(2), QStringLiteral("Avery 5160"));
        f.blank("Plain");
        EXPECT_EQ(f.frame.Status(2), QStringLiteral("Plain"));
    }
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), before);
}
