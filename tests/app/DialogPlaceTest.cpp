// Where the program's dialogs open: centred on their owner, inside the
// screen's available area, cut to it when they are larger.
#include "DDList.h"
#include "Dialogplace.h"
#include "Editlayout.h"
#include "Layouts.h"
#include "Main.h"
#include "Prompter.h"
#include "TestUtil.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Available geometry is the primary screen's area minus the parts the system reserves, such as a
// taskbar.
QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// frameGeometry includes the window frame, so the title bar must lie inside the area too.
bool inside(const QWidget* w) { return available().contains(w->frameGeometry()); }

} // namespace

TEST(DialogPlace, DialogsOpenCentredOnTheirOwnerAndInsideTheScreen)
{
    TDialogPlacer placer;
    const QRect screen = available();
    QWidget owner;
    owner.resize(400, 300);
    struct Case { QPoint ownerAt; QSize dialog; bool centred; };
    // Only the first owner leaves room to centre. The second sits 100 by 80 pixels short of the
    // bottom-right corner, the third lies above and left of the screen, and the last dialog is 200
    // by 300 pixels larger than the area.
    const QList<Case> cases = {
        {screen.center() - QPoint(200, 150), {200, 100}, true},        // room all round
        {screen.bottomRight() - QPoint(100, 80), {300, 200}, false},   // owner partly off the screen
        {screen.topLeft() - QPoint(300, 250), {300, 200}, false},
        {screen.topLeft(), {screen.width() + 200, screen.height() + 300}, false}, // larger than the screen
    };
    for (const Case& c : cases) {
        owner.move(c.ownerAt);
        owner.show();
        // A new dialog each pass, parented to the owner and destroyed at the end of the pass.
        QDialog d(&owner);
        d.resize(c.dialog);
        // Moved earlier (as a dialog shown before would be): placed afresh.
        d.move(screen.bottomRight() + QPoint(50, 50));
        d.show();
        QCoreApplication::processEvents();
        const QRect r = d.frameGeometry();
        EXPECT_TRUE(inside(&d)) << "owner at " << c.ownerAt.x() << "," << c.ownerAt.y() << ": dialog at " << r.x()
                                << "," << r.y() << " " << r.width() << "x" << r.height();
        if (c.centred) {
            // Up to two pixels of difference allows for rounding when odd sizes are halved.
            EXPECT_LE((d.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
        }
        d.hide();
    }
}

TEST(DialogPlace, TheLayoutEditorOpensWithItsButtonsOnTheScreen)
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    LayoutRecord l;
    l.Name = "Avery 5160";
    l.Rows = 10;
    l.Columns = 3;
    l.Width = 263;
    l.Height = 100;
    // A single layout of 10 rows by 3 columns, written into the temporary folder that the layout
    // list reads below.
    WriteLayoutFile(dir.filePath("Address.LYT"), {l.encoded()});

    TMainForm frame;
    frame.Options.ShowDesignWizard = false;
    frame.show();
    // The frame low on the screen, as after the user moved it there.
    frame.move(available().left() + 40, available().bottom() - 300);
    QCoreApplication::processEvents();

    TLayoutsForm layouts(&frame, false, nullptr, dir.path());
    layouts.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(inside(&layouts));

    bool checked = false;
    // The callback runs on the editor when it opens modally; it rejects the editor so the modal
    // call returns, and checked shows that it ran.
    testutil::onModal<TEditLayoutForm>([&checked](TEditLayoutForm* editor) {
        EXPECT_TRUE(inside(editor));
        auto* box = editor->findChild<QDialogButtonBox*>();
        EXPECT_NE(box, nullptr);
        if (box) {
            // The button box's own origin, mapped to screen coordinates, gives its rectangle on
            // the screen.
            const QRect buttons(box->mapToGlobal(QPoint(0, 0)), box->size());
            EXPECT_TRUE(available().contains(buttons));
        }
        checked = true;
        editor->reject();
    });
    // Selects the only layout so Edit has one to open.
    layouts.LayoutList->setCurrentRow(0);
    QTest::mouseClick(layouts.EditBtn, Qt::LeftButton);
    EXPECT_TRUE(checked);
}
