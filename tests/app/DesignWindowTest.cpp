#include "Bytes.h"
#include "Card.h"
#include "Datareader.h"
#include "Docfile.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Historylist.h"
#include "Layouts.h"
#include "Main.h"
#include "Mdichild.h"
#include "Mscrlbox.h"
#include "Pdb.h"
#include "Pdbimp.h"
#include "Pickpic.h"
#include "Prevdlg.h"
#include "Prompter.h"
#include "Propedit.h"
#include "Strings.h"
#include "TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

namespace {

LayoutRecord layoutOf(uint8_t regionType, int width = 400, int height = 200, uint8_t units = 0,
                      uint8_t backPrintable = 0)
{
    LayoutRecord l;
    l.Name = "Test layout";
    l.Rows = 5;
    l.Columns = 2;
    l.Width = width;
    l.Height = height;
    l.RegionType = regionType;
    l.Units = units;
    l.BackPrintable = backPrintable;
    return l;
}

// Runs `act` on the picture dialog once it is open.
void whenPickPicShown(std::function<void(TPickPicForm*)> act)
{
    testutil::onModal<TPickPicForm>(act);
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

    TMDIChildForm* blank(const LayoutRecord& l) { return frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &l); }

    // A design file with a text on the front and a box on the back.
    QString writeDesign(const QString& name, const LayoutRecord& l, int zoom = 100)
    {
        QWidget owner;
        auto* panel = new TGridPanel(&owner);
        Card card(&owner, panel);
        card.ChangeRegion(-1, -1, 0, 0, 100, {});
        TPaintBox* t = card.CreateTextObject(0, 0);
        t->record()->Left = 10;
        t->record()->Top = 20;
        t->record()->Width = 120;
        t->record()->Height = 30;
        t->record()->showAtZoom(100);
        card.ChangeRegion(0, 0, 1, 0, 100, {});
        card.CreateBoxObject(5, 5);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(DocumentWriter(card, path, l, QString(), zoom, 1, 0, false));
        return path;
    }

    QList<QRect> storedBounds(TMDIChildForm* w)
    {
        QList<QRect> out;
        for (ObjectControl* c : ObjectControls(w->CardPanel))
            out << QRect(c->record()->Left, c->record()->Top, c->record()->Width, c->record()->Height);
        return out;
    }
};

const QString kNotAFile = QStringLiteral("It is not a file but a folder, pipe or device.");

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

TEST(DesignWindow, OpensADesignFileAtItsStoredZoom)
{
    Fixture f;
    const QString path = f.writeDesign("a.qul", layoutOf(0), 200);
    f.frame.OpenFile(path, true);
    TMDIChildForm* w = f.frame.ActiveDesign();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), path);
    EXPECT_EQ(w->Zoom, 200);
    EXPECT_EQ(w->CardPanel->size(), QSize(800, 400));
    ASSERT_EQ(ObjectControls(w->CardPanel).size(), 1);
    EXPECT_EQ(ObjectControls(w->CardPanel).first()->geometry(), QRect(20, 40, 240, 60));
    EXPECT_FALSE(w->Modified);
    EXPECT_EQ(f.frame.Status(1), QStringLiteral("200%"));
    EXPECT_EQ(f.frame.Status(2), QStringLiteral("Test layout"));

    // The same file again, in other letters, only brings the window forward.
    f.frame.OpenFile(path, true);
    EXPECT_EQ(f.frame.DesignWindows().size(), 1);
}

TEST(DesignWindow, RefusedAndDamagedFilesLeaveNoWindow)
{
    Fixture f;
    const QString upper = f.writeDesign("CARD.QUL", layoutOf(0));
    f.frame.OpenFile(upper, true);
    EXPECT_TRUE(f.frame.DesignWindows().isEmpty());
    ASSERT_FALSE(f.prompter.log.isEmpty());
    EXPECT_TRUE(f.prompter.log.last().startsWith("message: Dropping a file here will open it for editing."));

    // Files that cannot be read are named, with what is wrong with them.
    const QByteArray good = testutil::readFile(f.writeDesign("good.qul", layoutOf(0)));
    QByteArray newer = good;
    newer[0] = 0x5A; // format 602
    const struct {
        const char* name;
        QByteArray content;
        int result;
        const char* reason;
    } cases[] = {
        {"bad.qul", QByteArray(600, 'x'), sidLoadBadVersion, "The file is not a design or template file."},
        {"cut.qul", good.left(560), sidLoadError, "The file is cut short: it ends after 560 bytes, inside its layout."},
        {"newer.qul", newer, sidLoadBadVersion,
         "The file is a design of format version 602, which this program cannot read (it reads version 600)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString damaged = f.dir.filePath(QLatin1String(c.name));
        testutil::writeFile(damaged, c.content);
        f.frame.OpenFile(damaged, true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.frame.DesignWindows().isEmpty());
        EXPECT_EQ(f.prompter.log.last(), "message: " + LoadStr(c.result) + "\n\nFile: " + damaged + "\n"
                                             + QLatin1String(c.reason));
        EXPECT_EQ(f.frame.HistoryList->GetCount(), 0);
    }
    // The program goes on: a good design opens after them.
    f.frame.OpenFile(f.dir.filePath("good.qul"), true);
    EXPECT_EQ(f.frame.DesignWindows().size(), 1);
}

TEST(DesignWindow, BlankTemplateAndImportWindows)
{
    Fixture f;
    TMDIChildForm* blank = f.blank(layoutOf(rtSideFoldTallCard, 1101, 850));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->windowTitle(), QStringLiteral("Untitled 1"));
    EXPECT_EQ(blank->CardPanel->size(), QSize(550, 850));
    EXPECT_EQ(f.frame.RegionCombo->count(), 3);
    EXPECT_EQ(blank->Card->ShownFace, 1); // "Inside" first

    // A template filled with the wizard's values is modified and untitled.
    QWidget owner;
    auto* panel = new TGridPanel(&owner);
    Card card(&owner, panel);
    card.ChangeRegion(-1, -1, 0, 0, 100, {});
    card.CreateTextObject(0, 0)->record()->Lines = {"NAME"};
    const QString tmpl = f.dir.filePath("t.cct");
    ASSERT_TRUE(DocumentWriter(card, tmpl, layoutOf(0), QString(), 100, 0, 0, true));
    DesignWizardData data;
    data.Texts = {"Ada"};
    TMDIChildForm* filled = f.frame.CreateDesignWindow(f.frame.NextUntitledNumber++, &data, tmpl, nullptr);
    ASSERT_NE(filled, nullptr);
    EXPECT_TRUE(filled->Modified);
    EXPECT_TRUE(filled->FileName.isEmpty());
    EXPECT_EQ(filled->windowTitle(), QStringLiteral("Untitled 2"));
    EXPECT_EQ(ObjectControls(filled->CardPanel).first()->record()->Lines, QList<QByteArray>{"Ada"});

    // A region too small or too large: the size message and no window.
    for (int size : {9, 1701}) {
        EXPECT_EQ(f.blank(layoutOf(0, size, 100)), nullptr) << size;
        EXPECT_EQ(f.prompter.log.last(),
                  QStringLiteral("message: The width and height or each region must be between 0.10 and 17.00 in"));
    }
    EXPECT_NE(f.blank(layoutOf(0, 1700, 1700)), nullptr);
    EXPECT_EQ(TMDIChildForm::RegionSizeMessage(true),
              QStringLiteral("The width and height or each region must be between 2.54 and 431.80 mm"));
}

TEST(DesignWindow, ZoomStepsNeverChangeStoredBounds)
{
    Fixture f;
    const QString path = f.writeDesign("z.qul", layoutOf(0));
    f.frame.OpenFile(path, true);
    TMDIChildForm* w = f.frame.ActiveDesign();
    ASSERT_NE(w, nullptr);
    const QList<QRect> before = f.storedBounds(w);
    for (int i = 0; i < 40; ++i)
        w->SetZoom(i % 3 == 0 ? -10 : 10, true);
    for (int z : {33, 125, 1000, 25, 77, 100})
        w->SetZoom(z, false);
    EXPECT_EQ(f.storedBounds(w), before);
    EXPECT_EQ(ObjectControls(w->CardPanel).first()->geometry(), QRect(10, 20, 120, 30));
    EXPECT_TRUE(w->Modified);

    // Relative steps never take the zoom below 25.
    w->SetZoom(35, false);
    EXPECT_EQ(w->SetZoom(-10, true), 25);
    w->SetZoom(34, false);
    EXPECT_EQ(w->SetZoom(-10, true), 34);
    EXPECT_EQ(w->SetZoom(10, true), 44);

    // Saved after zooming: the file holds the 100 % bounds.
    ASSERT_FALSE(w->SaveDesign(false).isEmpty());
    TMainForm& frame = f.frame;
    frame.CloseAllMIClick();
    QCoreApplication::processEvents();
    frame.OpenFile(path, true);
    EXPECT_EQ(f.storedBounds(frame.ActiveDesign()), before);
}

TEST(DesignWindow, RegionsOfEveryRegionTypeSwitchWithoutLosingObjects)
{
    for (uint8_t type = 0; type <= 4; ++type) {
        Fixture f;
        TMDIChildForm* w = f.blank(layoutOf(type, 800, 800, 0, 1));
        ASSERT_NE(w, nullptr);
        const int regions = f.frame.RegionCombo->count();
        EXPECT_EQ(regions, type == 0 ? 2 : 3);
        for (int i = 0; i < regions; ++i) {
            ASSERT_TRUE(w->SelectRegion(i));
            f.frame.PressTool(DesignTool::Box);
            w->CardPanelMouseDown(nullptr, 10 + 10 * i, 10);
        }
        for (int i = 0; i < regions; ++i) {
            ASSERT_TRUE(w->SelectRegion(i));
            ASSERT_EQ(ObjectControls(w->CardPanel).size(), 1) << int(type) << " region " << i;
            EXPECT_EQ(ObjectControls(w->CardPanel).first()->x(), 10 + 10 * i);
        }
    }
    // A flat layout without a printable back lists only the front.
    Fixture f;
    f.blank(layoutOf(0));
    EXPECT_EQ(f.frame.RegionCombo->count(), 1);
    EXPECT_EQ(f.frame.RegionCombo->itemText(0), QStringLiteral("Front"));
}

TEST(DesignWindow, LinkingADataFileMarksTheDesignModified)
{
    Fixture f;
    TMDIChildForm* w = f.blank(layoutOf(0));
    const QString csv = f.dir.filePath("people.csv");
    testutil::writeFile(csv, "Ann,Acme\r\nBob,Bolt\r\n");
    f.prompter.push(csv);
    EXPECT_TRUE(w->LinkDBFile());
    EXPECT_EQ(w->DataFileName, csv);
    EXPECT_TRUE(w->Modified);
    EXPECT_EQ(f.frame.DataFieldNames.size(), 2);

    // The same file again does nothing; another asks first.
    f.prompter.push(csv);
    EXPECT_FALSE(w->LinkDBFile());
    const QString missing = f.dir.filePath("missing.csv");
    f.prompter.push(missing);
    f.prompter.push(QMessageBox::Yes);
    EXPECT_FALSE(w->LinkDBFile());
    EXPECT_EQ(w->DataFileName, csv);
    EXPECT_EQ(f.prompter.log.last(), QStringLiteral("message: The selected file could not be opened.\n\nFile: ") + missing
                                         + QStringLiteral("\nThe file does not exist.\n\nPlease select a different file."));
}

TEST(DesignWindow, CloseQueryAnswers)
{
    struct Case { QList<ScriptedPrompter::Answer> answers; bool closes; bool fileWritten; };
    const QList<Case> cases = {
        {{QMessageBox::Cancel}, false, false},
        {{QMessageBox::No}, true, false},
        {{QMessageBox::Yes, QString()}, false, false}, // Save As cancelled
        {{QMessageBox::Yes, QStringLiteral("SAVED")}, true, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        TMDIChildForm* w = f.blank(layoutOf(0));
        f.frame.PressTool(DesignTool::Text);
        w->CardPanelMouseDown(nullptr, 5, 5);
        ASSERT_TRUE(w->Modified);
        const QString target = f.dir.filePath("saved.qul");
        for (auto a : c.answers) {
            if (auto* s = std::get_if<QString>(&a); s && *s == "SAVED")
                a = target;
            f.prompter.push(a);
        }
        QMdiSubWindow* sub = f.frame.MdiArea->subWindowList().first();
        sub->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.frame.DesignWindows().isEmpty(), c.closes);
        EXPECT_EQ(QFile::exists(target), c.fileWritten);
    }
    // A window without changes closes without a question.
    Fixture f;
    f.blank(layoutOf(0));
    f.frame.MdiArea->subWindowList().first()->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.frame.DesignWindows().isEmpty());
    EXPECT_TRUE(f.prompter.log.isEmpty());
}

TEST(Editing, EachToolPlacesItsObjectAndRecordsIt)
{
    Fixture f;
    f.frame.Options.SelectReturn = false;
    TMDIChildForm* w = f.blank(layoutOf(0, 800, 600));
    const struct { DesignTool tool; char kind; } tools[] = {
        {DesignTool::Text, okText}, {DesignTool::Line, okLine}, {DesignTool::Box, okBox},
        {DesignTool::RoundBox, okRoundBox}, {DesignTool::Ellipse, okEllipse},
    };
    int x = 10;
    for (const auto& t : tools) {
        f.frame.PressTool(t.tool);
        QTest::mouseClick(w->CardPanel, Qt::LeftButton, {}, QPoint(x, 40));
        const QList<ObjectControl*> sel = w->SelectedObjects();
        ASSERT_EQ(sel.size(), 1);
        EXPECT_EQ(sel.first()->record()->Kind, t.kind);
        EXPECT_EQ(sel.first()->pos(), QPoint(x, 40));
        EXPECT_EQ(f.frame.CurrentTool(), t.tool); // select-return off: the tool stays
        x += 130;
    }
    EXPECT_EQ(w->Card->Undo.UndoCount(), 5);
    EXPECT_TRUE(w->Modified);

    // A picture from a file.
    QImage img(40, 20, QImage::Format_RGB888);
    img.fill(Qt::red);
    const QString png = f.dir.filePath("p.png");
    img.save(png);
    f.frame.Options.GraphicFolder = f.dir.path();
    f.frame.PressTool(DesignTool::Graphic);
    // Cancelled, or closed without a picture: nothing is placed.
    whenPickPicShown([](TPickPicForm* d) { d->CancelBtn->click(); });
    QTest::mouseClick(w->CardPanel, Qt::LeftButton, {}, QPoint(10, 200));
    whenPickPicShown([](TPickPicForm* d) { d->OkBtn->click(); });
    QTest::mouseClick(w->CardPanel, Qt::LeftButton, {}, QPoint(10, 200));
    EXPECT_TRUE(w->SelectedObjects().isEmpty());
    EXPECT_EQ(w->Card->Undo.UndoCount(), 5);
    // Loaded in the picture dialog, which offers Clear for a new object.
    bool clearOffered = false;
    QString startFolder;
    whenPickPicShown([&](TPickPicForm* d) {
        clearOffered = d->ClearBtn->isVisible();
        f.prompter.push(png);
        d->LoadBtn->click();
        startFolder = d->GraphicOpenDialog->InitialDir;
        d->OkBtn->click();
    });
    QTest::mouseClick(w->CardPanel, Qt::LeftButton, {}, QPoint(10, 200));
    EXPECT_TRUE(clearOffered);
    EXPECT_EQ(startFolder, f.dir.path());
    ASSERT_EQ(w->SelectedObjects().size(), 1);
    EXPECT_EQ(w->SelectedObjects().first()->size(), QSize(100, 50));
    EXPECT_EQ(w->SelectedObjects().first()->pos(), QPoint(10, 200));
    EXPECT_EQ(w->Card->Undo.UndoCount(), 6);

    // With a creating tool pressed a click on an object creates another.
    f.frame.PressTool(DesignTool::Box);
    ObjectControl* first = ObjectControls(w->CardPanel).first();
    QTest::mouseClick(first, Qt::RightButton, {}, QPoint(3, 4));
    EXPECT_EQ(ObjectControls(w->CardPanel).size(), 7);
    EXPECT_EQ(ObjectControls(w->CardPanel).last()->pos(), first->pos() + QPoint(3, 4));

    // Saving ends the undo history.
    const QString path = f.dir.filePath("e.qul");
    f.prompter.push(path);
    ASSERT_FALSE(w->SaveDesign(true).isEmpty());
    EXPECT_FALSE(w->CanUndoChange());
}

TEST(Editing, SelectionMoveUndoAndDelete)
{
    Fixture f;
    TMDIChildForm* w = f.blank(layoutOf(0, 800, 600));
    f.frame.Options.SelectReturn = true;
    f.frame.PressTool(DesignTool::Box);
    QTest::mouseClick(w->CardPanel, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(f.frame.CurrentTool(), DesignTool::Select);
    f.frame.PressTool(DesignTool::Box);
    QTest::mouseClick(w->CardPanel, Qt::LeftButton, {}, QPoint(300, 300));
    QList<ObjectControl*> objects = ObjectControls(w->CardPanel);
    ASSERT_EQ(objects.size(), 2);
    objects[1]->record()->Flags = ofLocked;

    // Clicking selects; Shift-click adds; a locked object alone locks the handle.
    w->ClearSelection();
    QTest::mousePress(objects[0], Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w->Handles, Qt::LeftButton, {}, w->Handles->mapFromGlobal(objects[0]->mapToGlobal(QPoint(5, 5))));
    EXPECT_EQ(w->SelectedObjects(), QList<ObjectControl*>{objects[0]});
    EXPECT_FALSE(w->Handles->Locked());
    QTest::mousePress(objects[1], Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    QTest::mouseRelease(w->Handles, Qt::LeftButton, Qt::ShiftModifier,
                        w->Handles->mapFromGlobal(objects[1]->mapToGlobal(QPoint(5, 5))));
    EXPECT_EQ(w->SelectedObjects().size(), 2);
    EXPECT_TRUE(w->Handles->Locked());
    // Select All holds the locked object too: locked.
    w->SelectAllObjects();
    EXPECT_TRUE(w->Handles->Locked());

    // Move by the handle at 150 %: one entry per moved object, at 100 %.
    objects[1]->record()->Flags = 0;
    w->SetZoom(150, false);
    w->SelectAllObjects();
    const int before = w->Card->Undo.UndoCount();
    const QPoint start = w->Handles->mapFromGlobal(objects[0]->mapToGlobal(QPoint(10, 10)));
    QTest::mousePress(w->Handles, Qt::LeftButton, {}, start);
    QTest::mouseMove(w->Handles, start + QPoint(30, 15));
    QTest::mouseRelease(w->Handles, Qt::LeftButton, {}, start + QPoint(30, 15));
    EXPECT_EQ(w->Card->Undo.UndoCount(), before + 2);
    const UndoEntry* e = w->Card->Undo.Recent(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Kind, ukMoved);
    EXPECT_EQ(e->NewBounds.Left - e->OldBounds.Left, 20); // 30 pixels at 150 %

    // The status bar shows 100 % positions, truncated.
    w->CardPanelMouseMove(100, 100);
    EXPECT_EQ(f.frame.Status(0), QStringLiteral("66 , 66"));

    // Delete records one entry per object; undo brings them back.
    w->DeleteSelectedObjects();
    EXPECT_TRUE(ObjectControls(w->CardPanel).isEmpty());
    EXPECT_EQ(w->Card->Undo.Recent(0)->Kind, ukDeleted);
    w->UndoChange();
    w->UndoChange();
    EXPECT_EQ(ObjectControls(w->CardPanel).size(), 2);
    w->UndoChange();
    w->UndoChange();
    const QList<ObjectControl*> back = ObjectControls(w->CardPanel);
    ASSERT_EQ(back.size(), 2);
    QList<int> lefts;
    for (ObjectControl* c : back)
        lefts << c->record()->Left;
    std::sort(lefts.begin(), lefts.end());
    EXPECT_EQ(lefts, (QList<int>{10, 300}));
}

TEST(Editing, ArrowKeyRunsRecordOneMovePerObject)
{
    Fixture f;
    TMDIChildForm* w = f.blank(layoutOf(0, 800, 600));
    f.frame.PressTool(DesignTool::Box);
    w->CardPanelMouseDown(nullptr, 100, 100);
    w->SetModified(false);
    const int before = w->Card->Undo.UndoCount();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(w->Handles, Qt::Key_Right);
    EXPECT_EQ(w->Card->Undo.UndoCount(), before + 1);
    EXPECT_TRUE(w->Modified);
    const UndoEntry* e = w->Card->Undo.Recent(0);
    EXPECT_EQ(e->NewBounds.Left - e->OldBounds.Left, 5);
    w->UndoChange();
    EXPECT_EQ(ObjectControls(w->CardPanel).first()->x(), 100);
}

TEST(Editing, ArrowKeysAfterAClickMoveTheSelectionAtEveryZoom)
{
    // Each press moves the selection by at least one stored position (the
    // design keeps positions at 100 %), shown as whole pixels of the zoom.
    struct Case {
        int zoom;
        int step; // stored positions per press
    } cases[] = {{100, 1}, {200, 1}, {150, 1}, {400, 1}, {75, 2}, {50, 2}, {25, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        Fixture f;
        f.frame.show();
        f.frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.frame));
        TMDIChildForm* w = f.blank(layoutOf(0, 800, 600));
        f.frame.PressTool(DesignTool::Box);
        w->CardPanelMouseDown(nullptr, 101, 77);
        w->SetZoom(c.zoom, false);
        ObjectControl* box = ObjectControls(w->CardPanel).first();
        ObjectRecord* r = box->record();
        w->SetModified(false);
        const int before = w->Card->Undo.UndoCount();

        // A click on the object; the keyboard focus stays with the design.
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(w->Handles, Qt::LeftButton, {}, w->Handles->mapFromGlobal(box->mapToGlobal(QPoint(2, 2))));
        ASSERT_EQ(w->SelectedObjects(), QList<ObjectControl*>{box});
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        const int scrolled = w->ScrollBox->horizontalScrollBar()->value();
        for (int i = 1; i <= 3; ++i) {
            const int shownBefore = box->x();
            QTest::keyClick(focus, Qt::Key_Right);
            EXPECT_EQ(r->Left, 101 + i * c.step) << i;
            EXPECT_GT(box->x(), shownBefore) << i;
            EXPECT_EQ(box->x(), int(int64_t(r->Left) * c.zoom / 100)) << i;
        }
        QTest::keyClick(focus, Qt::Key_Down);
        EXPECT_EQ(r->Top, 77 + c.step);
        EXPECT_EQ(w->ScrollBox->horizontalScrollBar()->value(), scrolled);
        // The presses of one run are one step to undo.
        EXPECT_EQ(w->Card->Undo.UndoCount(), before + 1);
        EXPECT_TRUE(w->Modified);
        w->UndoChange();
        r = ObjectControls(w->CardPanel).first()->record();
        EXPECT_EQ(r->Left, 101);
        EXPECT_EQ(r->Top, 77);
    }
}

TEST(Editing, ArrowKeysThatMoveNothingRecordNothing)
{
    Fixture f;
    TMDIChildForm* w = f.blank(layoutOf(0, 800, 600));
    f.frame.PressTool(DesignTool::Box);
    w->CardPanelMouseDown(nullptr, 100, 100);
    ObjectControl* box = ObjectControls(w->CardPanel).first();
    ObjectRecord* r = box->record();
    struct Case {
        const char* what;
        int32_t left;
        uint32_t flags;
        Qt::Key key;
    } cases[] = {
        {"locked", 100, ofLocked, Qt::Key_Left},
        {"at the far right", kMaxObjectBound, 0, Qt::Key_Right},
        {"at the far left", -kMaxObjectBound, 0, Qt::Key_Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->ClearSelection();
        r->Left = c.left;
        r->Flags = c.flags;
        r->showAtZoom(w->Zoom);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), box->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        w->OnMouseDownHandler(box, &press);
        w->SetModified(false);
        const int before = w->Card->Undo.UndoCount();
        QTest::keyClick(w->ScrollBox, c.key);
        QTest::keyClick(w->Handles, c.key);
        EXPECT_EQ(r->Left, c.left);
        EXPECT_EQ(box->x(), c.left);
        EXPECT_EQ(w->Card->Undo.UndoCount(), before);
        EXPECT_FALSE(w->Modified);
    }
}

TEST(Frame, MenusFollowTheDesignState)
{
    Fixture f;
    f.frame.UpdateMenus();
    for (const char* name : {"SaveMI", "SaveAsMI", "CloseMI", "UndoMI", "DeleteMI", "SelectAllMI", "ZoomInMI"})
        EXPECT_FALSE(f.frame.action(name)->isEnabled()) << name;
    EXPECT_TRUE(f.frame.action("NewMI")->isEnabled());
    EXPECT_TRUE(f.frame.action("OpenMI")->isEnabled());

    TMDIChildForm* w = f.blank(layoutOf(0, 800, 600));
    f.frame.UpdateMenus();
    EXPECT_FALSE(f.frame.action("SaveMI")->isEnabled());
    EXPECT_TRUE(f.frame.action("SaveAsMI")->isEnabled());
    EXPECT_FALSE(f.frame.action("SelectAllMI")->isEnabled());
    EXPECT_FALSE(f.frame.action("DeleteMI")->isEnabled());

    f.frame.PressTool(DesignTool::Box);
    w->CardPanelMouseDown(nullptr, 10, 10);
    f.frame.UpdateMenus();
    EXPECT_TRUE(f.frame.action("SaveMI")->isEnabled());
    EXPECT_TRUE(f.frame.action("UndoMI")->isEnabled());
    EXPECT_TRUE(f.frame.action("PMUndoMI")->isEnabled());
    EXPECT_TRUE(f.frame.action("DeleteMI")->isEnabled());
    EXPECT_TRUE(f.frame.action("SelectAllMI")->isEnabled());
    EXPECT_FALSE(f.frame.action("AlignGroupLeftBtn")->isEnabled());
    w->ClearSelection();
    f.frame.UpdateMenus();
    EXPECT_FALSE(f.frame.action("DeleteMI")->isEnabled());
    EXPECT_TRUE(f.frame.action("SelectAllMI")->isEnabled());
    w->UndoChange();
    f.frame.UpdateMenus();
    EXPECT_FALSE(f.frame.action("UndoMI")->isEnabled());
    EXPECT_TRUE(f.frame.action("RedoMI")->isEnabled());
}

TEST(Frame, ProtectedDesignsAskForThePasswordUntilRightOrCancelled)
{
    Fixture f;
    QWidget owner;
    auto* panel = new TGridPanel(&owner);
    Card card(&owner, panel);
    card.ChangeRegion(-1, -1, 0, 0, 100, {});
    card.SetProtectionPassword("abc");
    const QString path = f.dir.filePath("locked.qul");
    ASSERT_TRUE(DocumentWriter(card, path, layoutOf(0), QString(), 100, 0, 0, false));
    f.frame.OpenFile(path, true);
    ASSERT_NE(f.frame.ActiveDesign(), nullptr);

    QStringList answers = {"wrong", "ABC", "abc"};
    int asked = 0;
    f.frame.AskPassword = [&](QWidget*, QString* pw) {
        if (asked >= answers.size())
            return false;
        *pw = answers[asked++];
        return true;
    };
    EXPECT_TRUE(f.frame.CheckDesignUnlocked(false));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(f.prompter.log.count("message: Invalid Password.\n\nPlease enter the correct password."), 2);
    // Asked once per window.
    EXPECT_TRUE(f.frame.CheckDesignUnlocked(false));
    EXPECT_EQ(asked, 3);

    // Cancel refuses; a creating tool falls back to Select.
    f.frame.ActiveDesign()->EnteredPassword.clear();
    f.frame.AskPassword = [](QWidget*, QString*) { return false; };
    f.frame.ToolClick(DesignTool::Text);
    EXPECT_EQ(f.frame.CurrentTool(), DesignTool::Select);
}

TEST(DesignWindow, CdGuideLiesOverTheBackgroundWithoutHidingIt)
{
    Fixture f;
    for (uint8_t stock : {1, 2, 3}) {
        const QSize size = stock == 1 ? QSize(236, 335) : stock == 2 ? QSize(335, 236) : QSize(465, 465);
        LayoutRecord l = layoutOf(0, size.width(), size.height());
        l.StockType = stock;
        TMDIChildForm* w = f.blank(l);
        ASSERT_NE(w, nullptr);
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        w->CardPanel->SetBackImage(Graphic::fromImage(red));
        w->CardPanel->SetShowGrid(false);
        w->CardPanel->SetMarginLeft(8);
        w->CardPanel->SetMarginTop(8);
        w->CardPanel->SetMarginRight(8);
        w->CardPanel->SetMarginBottom(8);
        for (int zoom : {100, 200}) {
            w->SetZoom(zoom, false);
            const QImage shown = w->CardPanel->grab().toImage();
            ASSERT_EQ(shown.size(), size * zoom / 100);
            const int cx = shown.width() / 2, cy = shown.height() / 2;
            const std::string what = "stock " + std::to_string(stock) + " at " + std::to_string(zoom) + " %";
            // The margin frame's first dot, and the background between the
            // hub and the hole and near a corner.
            EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::black)) << what;
            EXPECT_EQ(shown.pixelColor(cx + 50 * zoom / 100, cy), QColor(Qt::red)) << what;
            EXPECT_EQ(shown.pixelColor(12, shown.height() - 12), QColor(Qt::red)) << what;
            // Inside the frame only the background and the guide's grey lines
            // show, and the lines are there.
            int grey = 0, other = 0;
            for (int y = 9; y < shown.height() - 9; ++y)
                for (int x = 9; x < shown.width() - 9; ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    if (c == QColor(160, 160, 160))
                        ++grey;
                    else if (c != QColor(Qt::red))
                        ++other;
                }
            EXPECT_GT(grey, 300 * zoom / 100) << what;
            EXPECT_EQ(other, 0) << what;
        }
        w->SetModified(false);
        w->close();
    }
}

TEST(DesignWindow, ObjectsOfUnknownKindAndLayoutBytesSurviveOpeningEditingAndSaving)
{
    Fixture f;
    // A design whose box record has become a record of a kind the program
    // does not know, with data of its own, and whose layout name field holds
    // older bytes after the name.
    const QString path = f.dir.filePath("other.qul");
    {
        QWidget owner;
        auto* panel = new TGridPanel(&owner);
        Card card(&owner, panel);
        card.ChangeRegion(-1, -1, 0, 0, 100, {});
        card.CreateTextObject(10, 10);
        card.CreateBoxObject(100, 50);
        ASSERT_TRUE(DocumentWriter(card, path, layoutOf(0, 800, 600), QString(), 100, 0, 0, false));
    }
    QByteArray bytes = testutil::readFile(path);
    const qsizetype box = bytes.size() - kDiskObjectHeaderSize;
    bytes[box] = 'Q';
    le::putI32(bytes.data() + box + kDiskObjectDataLengthOffset, 4);
    bytes[box + 40] = '\x5A';
    bytes += QByteArray("\x01\0\xFE\x7F", 4);
    le::put32(bytes.data() + kDesignRegionsOffset + 8, le::u32(bytes.constData() + kDesignRegionsOffset + 8) + 4);
    bytes.replace(kDesignLayoutOffset + 12, 5, QByteArray("old\0!", 5));
    testutil::writeFile(path, bytes);

    f.frame.OpenFile(path, false);
    EXPECT_TRUE(f.prompter.log.isEmpty()) << f.prompter.log.join('|').toStdString();
    TMDIChildForm* w = f.frame.ActiveDesign();
    ASSERT_NE(w, nullptr);
    const QList<ObjectControl*> shown = ObjectControls(w->CardPanel);
    ASSERT_EQ(shown.size(), 2);
    ObjectRecord* odd = shown[1]->record();
    EXPECT_EQ(odd->Kind, 'Q');

    // Chosen from the object list it shows its place and flags only, and
    // moves like any object.
    const int item = f.frame.ObjectCombo->findText(shown[1]->objectName());
    f.frame.ObjectCombo->setCurrentIndex(item);
    f.frame.ObjectComboChange(item);
    TPropertyEditor* e = f.frame.PropertyEditor;
    EXPECT_TRUE(e->PropertyPanel->isVisibleTo(e));
    for (auto page : {TPropertyEditor::pgText, TPropertyEditor::pgTextProp, TPropertyEditor::pgShape,
                      TPropertyEditor::pgGraphic})
        EXPECT_FALSE(e->PageVisible(page)) << page;
    QTest::keyClick(w->Handles, Qt::Key_Right);
    EXPECT_EQ(odd->Left, 101);
    ASSERT_EQ(w->SaveDesign(false), path);

    // Saved: the same bytes but the moved left edge.
    le::putI32(bytes.data() + box + 1, 101);
    EXPECT_EQ(testutil::readFile(path).toHex(), bytes.toHex());
}

// A named pipe, a folder or a device chosen where the program reads a file
// the user names: each command refuses it at once with a message that names
// it and says why, and the design it was chosen for is still there to save.
TEST(SpecialFiles, EveryCommandRefusesWhatIsNotARegularFileAndTheDesignCanBeSaved)
{
    // A command: the extension it reads, and a run on a design window that
    // chooses `path` where the command asks for a file. Each is expected to
    // show `message(path)` and nothing else.
    struct Command {
        const char* what;
        const char* suffix;
        std::function<void(Fixture&, TMDIChildForm*, const QString&)> run;
        std::function<QString(const QString&)> message;
    };
    const auto linkMessage = [](const QString& path) {
        return QStringLiteral("The selected file could not be opened.\n\nFile: ") + shown(path) + QLatin1Char('\n')
            + kNotAFile + QStringLiteral("\n\nPlease select a different file.");
    };
    const auto link = [](Fixture& f, TMDIChildForm* w, const QString& path) {
        f.prompter.push(path);
        EXPECT_FALSE(w->LinkDBFile());
    };
    const auto pictureMessage = [](const QString& path) {
        return QStringLiteral("The picture file \"%1\" could not be read.\n\n").arg(shown(path)) + kNotAFile;
    };
    // The picture dialog as Pick Graphic (no Clear) and as Background shows it.
    const auto pickPicture = [](bool background) {
        return [background](Fixture& f, TMDIChildForm* w, const QString& path) {
            TPickPicForm form(w, background, false, f.dir.path());
            form.show();
            f.prompter.push(path);
            form.LoadBtn->click();
            EXPECT_TRUE(form.Picture().isEmpty());
        };
    };
    const QList<Command> commands = {
        {"Linked DB File", ".csv", link, linkMessage},
        {"Linked DB File", ".txt", link, linkMessage},
        {"Linked DB File", ".dat", link, linkMessage},
        {"Linked DB File", ".dbf", link, linkMessage},
        {"File > Import", ".mrb",
         [](Fixture& f, TMDIChildForm*, const QString& path) {
             const int before = int(f.frame.DesignWindows().size());
             f.prompter.push(path);
             f.frame.ImportMIClick();
             EXPECT_EQ(int(f.frame.DesignWindows().size()), before);
         },
         [](const QString& path) { return LoadFailureMessage(sidImportError, path, kNotAFile); }},
        {"File > Open", ".qul",
         [](Fixture& f, TMDIChildForm*, const QString& path) {
             const int before = int(f.frame.DesignWindows().size());
             f.frame.OpenFile(path, true);
             EXPECT_EQ(int(f.frame.DesignWindows().size()), before);
         },
         [](const QString& path) { return LoadFailureMessage(sidLoadError, path, kNotAFile); }},
        {"Pick Graphic > Load", ".bmp", pickPicture(false), pictureMessage},
        {"Pick Graphic > Load", ".wmf", pickPicture(false), pictureMessage},
        {"Background > Load", ".png", pickPicture(true), pictureMessage},
        {"Personal Database > Import", ".csv",
         [](Fixture& f, TMDIChildForm* w, const QString& path) {
             TBinaryDataSet table;
             TPDBImportForm form(w, table);
             EXPECT_FALSE(form.ChooseFile(path));
             EXPECT_TRUE(form.FileNameEdit->text().isEmpty());
             (void)f;
         },
         [](const QString& path) { return QStringLiteral("Could not read %1.\n\n").arg(shown(path)) + kNotAFile; }},
    };
    for (const Command& c : commands) {
        Fixture f;
        TMDIChildForm* w = f.blank(layoutOf(0));
        ASSERT_NE(w, nullptr);
        for (const testutil::SpecialFile& s : testutil::makeSpecialFiles(f.dir.path(), QLatin1String(c.suffix))) {
            f.prompter.log.clear();
            EXPECT_TRUE(testutil::endsWithoutPipeWriter(s.path, [&] { c.run(f, w, s.path); }))
                << c.what << " (" << c.suffix << ") waited on " << s.kind;
            const QStringList messages = f.prompter.log.filter(QRegularExpression(QStringLiteral("^message: ")));
            EXPECT_EQ(messages, QStringList{QStringLiteral("message: ") + c.message(s.path)})
                << c.what << " (" << c.suffix << "), " << s.kind;
        }
        // The design is still there, unchanged, and can be saved.
        EXPECT_EQ(f.frame.DesignWindows(), QList<TMDIChildForm*>{w}) << c.what;
        EXPECT_TRUE(w->DataFileName.isEmpty()) << c.what;
        const QString saved = f.dir.filePath("saved.qul");
        f.prompter.push(saved);
        EXPECT_EQ(w->SaveDesign(true), saved) << c.what;
        EXPECT_TRUE(QFileInfo(saved).isFile()) << c.what;
    }
}

TEST(SpecialFiles, LayoutFilesAndThePersonalDatabaseAreReadOnlyFromRegularFiles)
{
    QTemporaryDir dir;
    for (const testutil::SpecialFile& s : testutil::makeSpecialFiles(dir.path(), QStringLiteral(".LYT"))) {
        QString error;
        EXPECT_TRUE(testutil::endsWithoutPipeWriter(s.path, [&] {
            try {
                ReadLayoutFile(s.path);
            } catch (const ELayoutFileError& e) {
                error = QString::fromStdString(e.what());
            }
        })) << s.kind;
        EXPECT_EQ(error, QStringLiteral("Cannot open file \"%1\". %2").arg(shown(s.path), kNotAFile)) << s.kind;
    }

    // The personal database's own file made a pipe: the dialog asks, as for
    // a damaged file, and makes a new table when the user agrees.
    QTemporaryDir folder;
    const QString table = PersonalDataFileName(folder.path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(table).constData(), 0600), 0);
    ScriptedPrompter prompter;
    prompter.push(QMessageBox::Yes);
    bool active = false;
    EXPECT_TRUE(testutil::endsWithoutPipeWriter(table, [&] {
        TPDBForm form(nullptr, folder.path());
        active = form.Table.Active();
    }));
    EXPECT_TRUE(active);
    EXPECT_EQ(prompter.log, QStringList{"message: Could not open " + table
                                        + "\n\nThe file is missing or corrupt.\n\nWould you like to create a new "
                                          "(blank) file?"});
    EXPECT_TRUE(QFileInfo(table).isFile());
}
