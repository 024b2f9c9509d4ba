// Stored tool-window positions, the hook registry, the sort and the screen
// helpers.
#include "Dockcmn.h"
#include "DockTestForm.h"
#include "platform/Inifile.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionTitleBar>
#include <QGuiApplication>
#include <QMap>
#include <QScreen>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <random>

namespace {

// A position store in memory that remembers the order values were written.
struct MemoryStore {
    // Maps a section to an ordered list of value name and data pairs; a list rather than a map
    // keeps the write order, so names() shows it and two stores compare equal only if they were
    // written in the same order.
    QMap<QString, QList<QPair<QString, QVariant>>> sections;

    // Returns an invalid QVariant when the section or value is absent; the readers in load turn
    // that into the caller's default.
    QVariant get(const QString& s, const QString& v) const
    {
        for (const auto& p : sections.value(s))
            if (p.first == v)
                return p.second;
        return QVariant();
    }
    void set(const QString& s, const QString& v, const QVariant& data)
    {
        // operator[] creates the section on its first write; an existing name is overwritten where
        // it stands, so it keeps its first position, and a new name is appended.
        auto& list = sections[s];
        for (auto& p : list)
            if (p.first == v) {
                p.second = data;
                return;
            }
        list.append({v, data});
    }
    QStringList names(const QString& s) const
    {
        QStringList n;
        for (const auto& p : sections.value(s))
            n << p.first;
        return n;
    }
    void save(QWidget* form)
    {
        // The integer and string writers share one list per section, so the recorded order covers
        // every value whatever its type.
        CustomSaveToolbarPositions(
            form, [this](const QString& s, const QString& v, int d) { set(s, v, d); },
            [this](const QString& s, const QString& v, const QString& d) { set(s, v, d); });
    }
    void load(QWidget* form)
    {
        CustomLoadToolbarPositions(
            form,
            [this](const QString& s, const QString& v, int def) {
                const QVariant x = get(s, v);
                bool ok = false;
                // Parses the text form, so an int and a digit string read back alike; a missing or
                // unparsable value gives def.
                const int i = x.toString().toInt(&ok);
                return ok ? i : def;
            },
            [this](const QString& s, const QString& v, const QString& def) {
                const QVariant x = get(s, v);
                return x.isValid() ? x.toString() : def;
            });
    }
};

TEST(DockPositions, SaveWritesEveryValueInOrder)
{
    // B docks to the left bar first so that bar becomes its last dock, then floats, so it stores
    // "+" as DockedTo and LeftDock as LastDock.
    DockTestForm f;
    f.b->setDockedTo(f.left);      // last dock LeftDock
    f.b->setFloatingPosition(QPoint(300, 200));
    f.b->setDockedTo(nullptr);     // floats
    f.bottom->setAllowDrag(false);
    f.c->setDockedTo(f.bottom);
    f.c->setVisible(false);
    MemoryStore store;
    store.save(f.form.get());

    // Each window writes all ten values in this order, including float coordinates while docked
    // and dock row and position while floating.
    const QStringList order = {"Rev", "Visible", "DockedTo", "LastDock", "DockRow", "DockPos",
                               "FloatLeft", "FloatTop", "ClientWidth", "ClientHeight"};
    for (const char* name : {"A", "B", "C"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(store.names(name), order);
        // Revision 3 is what the loader needs before it restores LastDock as well.
        EXPECT_EQ(store.get(name, "Rev").toInt(), 3);
    }
    EXPECT_EQ(store.get("A", "Visible").toInt(), 1);
    EXPECT_EQ(store.get("A", "DockedTo").toString(), "TopDock");
    EXPECT_EQ(store.get("A", "LastDock").toString(), "TopDock");
    EXPECT_EQ(store.get("A", "DockRow").toInt(), 0);
    EXPECT_EQ(store.get("A", "DockPos").toInt(), 0);
    EXPECT_EQ(store.get("A", "ClientWidth").toInt(), 100);
    EXPECT_EQ(store.get("A", "ClientHeight").toInt(), 22);
    EXPECT_EQ(store.get("B", "DockedTo").toString(), "+");
    EXPECT_EQ(store.get("B", "LastDock").toString(), "LeftDock");
    EXPECT_EQ(store.get("B", "FloatLeft").toInt(), f.b->FloatingPosition().x());
    EXPECT_EQ(store.get("B", "FloatTop").toInt(), f.b->FloatingPosition().y());
    // On a dock that does not allow dragging: not moved at the next start.
    EXPECT_EQ(store.get("C", "DockedTo").toString(), "");
    EXPECT_EQ(store.get("C", "Visible").toInt(), 0);

    // Saving twice from unchanged windows gives identical stores, in contents and order alike.
    MemoryStore again;
    again.save(f.form.get());
    EXPECT_EQ(again.sections, store.sections);
}

TEST(DockPositions, NameErrors)
{
    DockTestForm f;
    MemoryStore store;
    // With B unnamed, saving throws when it reaches B.
    f.b->setObjectName("");
    try {
        store.save(f.form.get());
        FAIL() << "no error";
    } catch (const DockPositionError& e) {
        EXPECT_STREQ(e.what(), "Cannot save tool window's position because Name property is not set");
    }
    // Windows before the failing one stay written.
    EXPECT_EQ(store.get("A", "Rev").toInt(), 3);
    f.b->setObjectName("B");
    // An unnamed top bar leaves A's DockedTo without a name, which raises a different message.
    f.top->setObjectName("");
    // The inner catch checks the text and rethrows, so EXPECT_THROW still sees DockPositionError.
    EXPECT_THROW(
        {
            try {
                store.save(f.form.get());
            } catch (const DockPositionError& e) {
                EXPECT_STREQ(e.what(),
                             "Cannot save tool window's position because DockedTo's Name property not set");
                throw;
            }
        },
        DockPositionError);

    // Loading stops at a window without name but leaves the docks working.
    f.top->setObjectName("TopDock");
    MemoryStore good;
    good.save(f.form.get());
    // A is sent to the right bar in the store, to show what the load does before it meets the
    // unnamed B.
    good.set("A", "DockedTo", "RightDock");
    f.b->setObjectName("");
    EXPECT_THROW(good.load(f.form.get()), DockPositionError);
    // A is handled before B, so its move to the right bar stays after the throw.
    EXPECT_EQ(f.a->DockedTo(), f.right);
    EXPECT_GT(f.right->width(), 100); // the dock laid out after the error
    f.top->ArrangeToolbars();
    EXPECT_EQ(f.top->height(), 26);   // its update counter is back at 0
}

TEST(DockPositions, RevisionDecidesWhatIsRestored)
{
    struct Case {
        const char* name;
        QVariant rev;
        bool restored;
        bool lastDockRestored;
    } cases[] = {
        {"missing", QVariant(), false, false},
        {"rev 1", 1, false, false},
        {"rev 4", 4, false, false},
        {"rev 2", 2, true, false},
        {"rev 3", 3, true, true},
    };
    // Only revisions 2 and 3 are read: a missing revision, 1 or 4 leaves A visible and on the top
    // bar, and 2 restores everything but LastDock.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DockTestForm f;
        MemoryStore store;
        store.set("A", "Visible", 0);
        store.set("A", "DockedTo", "+");
        store.set("A", "LastDock", "LeftDock");
        store.set("A", "FloatLeft", 200);
        store.set("A", "FloatTop", 150);
        store.set("A", "ClientWidth", 140);
        store.set("A", "ClientHeight", 90);
        if (c.rev.isValid())
            store.set("A", "Rev", c.rev);
        store.load(f.form.get());
        EXPECT_EQ(f.a->Visible(), !c.restored);
        EXPECT_EQ(f.a->Floating(), c.restored);
        if (c.restored) {
            EXPECT_EQ(f.a->FloatingPosition(), QPoint(200, 150));
            EXPECT_EQ(f.a->ClientAreaWidth(), 140);
            EXPECT_EQ(f.a->ClientAreaHeight(), 90);
            // Without "LastDock" the window keeps the dock it left.
            EXPECT_EQ(f.a->LastDock(), c.lastDockRestored ? f.left : f.top);
        } else {
            EXPECT_EQ(f.a->DockedTo(), f.top);
        }
    }
}

TEST(DockPositions, UnknownOrFixedDockChangesOnlyVisibility)
{
    // A dock name that matches none (names compare case-sensitively, so "topdock" fails) or a dock
    // that does not allow dragging discards the stored row and position, while Visible 0 still
    // hides A.
    for (const char* dockName : {"GoneDock", "topdock", "BottomDock"}) {
        SCOPED_TRACE(dockName);
        DockTestForm f;
        f.bottom->setAllowDrag(false);
        MemoryStore store;
        store.set("A", "Rev", 3);
        store.set("A", "Visible", 0);
        store.set("A", "DockedTo", dockName);
        store.set("A", "DockRow", 4);
        store.set("A", "DockPos", 50);
        store.load(f.form.get());
        EXPECT_FALSE(f.a->Visible());
        EXPECT_EQ(f.a->DockedTo(), f.top);
        EXPECT_EQ(f.a->DockRow(), 0);
        EXPECT_EQ(f.a->DockPos(), 0);
    }
}

TEST(DockPositions, RoundTripThroughSettingsStoreAndIniFile)
{
    const QString key = "Software\\VEK Development\\Corvane Series\\Quillane\\TS";
    QTemporaryDir dir;
    const QString iniName = dir.filePath("positions.ini");
    // The same save, check and load steps run once through the reg:: store and once through an ini
    // file in a temporary directory.
    for (bool registry : {true, false}) {
        SCOPED_TRACE(registry ? "registry" : "ini");
        QRect floatingRect;
        {
            // This form is destroyed at the end of the block, so the load below goes into a fresh
            // form with the default docking.
            DockTestForm f;
            f.b->setDockRow(1);
            f.c->setFloatingPosition(QPoint(250, 220));
            f.c->setDockedTo(nullptr);
            f.c->setClientAreaWidth(120);
            DockTestForm::settle();
            // Read after settle, so C's outer rectangle includes the 120 client width together
            // with its floating frame.
            floatingRect = DockTestForm::screenRect(f.c);
            if (registry)
                RegSaveToolbarPositions(f.form.get(), key);
            else
                IniSaveToolbarPositions(f.form.get(), iniName);
        }
        if (registry) {
            // Every value is a string value, integers in decimal.
            reg::Registry r;
            ASSERT_TRUE(r.openKey(key + "\\C", false));
            EXPECT_EQ(r.getDataType("Rev"), reg::ValueType::String);
            EXPECT_EQ(r.readString("Rev"), "3");
            EXPECT_EQ(r.readString("DockedTo"), "+");
            EXPECT_EQ(r.readString("LastDock"), "RightDock");
            EXPECT_EQ(r.readString("ClientWidth"), "120");
            EXPECT_EQ(r.readString("FloatLeft"), QString::number(floatingRect.left()));
        } else {
            EXPECT_EQ(ini::getProfileString("B", "DockRow", "?", iniName), "1");
        }
        DockTestForm g;
        if (registry)
            RegLoadToolbarPositions(g.form.get(), key);
        else
            IniLoadToolbarPositions(g.form.get(), iniName);
        DockTestForm::settle();
        EXPECT_EQ(g.a->DockedTo(), g.top);
        EXPECT_EQ(g.b->DockedTo(), g.top);
        // B returns to the top bar in row 1, and C floats with the right bar, where it docked when
        // first built, as its last dock.
        EXPECT_EQ(g.b->DockRow(), 1);
        EXPECT_TRUE(g.c->Floating());
        EXPECT_EQ(g.c->LastDock(), g.right);
        // C lands on the same screen rectangle, so FloatLeft and FloatTop restore its outer
        // corner.
        EXPECT_EQ(DockTestForm::screenRect(g.c), floatingRect);
        // Rows 0 and 1 have bar size 22 and are 26 thick each.
        EXPECT_EQ(g.top->height(), 26 * 2);
    }
}

TEST(DockPositions, ExFormsUseTheGivenRoot)
{
    const QString key = "Software\\VEK Development\\Corvane Series\\Quillane Ex\\TS";
    {
        DockTestForm f;
        f.b->setDockRow(1);
        DockTestForm::settle();
        // Saved only under the local-machine root, so the current user's root must not have the
        // key.
        RegSaveToolbarPositionsEx(f.form.get(), reg::Root::LocalMachine, key);
    }
    reg::Registry machine(reg::Root::LocalMachine);
    ASSERT_TRUE(machine.openKey(key + "\\B", false));
    EXPECT_EQ(machine.readString("DockRow"), "1");
    EXPECT_FALSE(reg::Registry(reg::Root::CurrentUser).keyExists(key));

    // Loading from a root without the key creates it and changes nothing.
    DockTestForm g;
    RegLoadToolbarPositionsEx(g.form.get(), reg::Root::ClassesRoot, key);
    EXPECT_TRUE(reg::Registry(reg::Root::ClassesRoot).keyExists(key));
    EXPECT_EQ(g.b->DockRow(), 0);
    // The local-machine root holds the saved rows, so this load moves B to row 1.
    RegLoadToolbarPositionsEx(g.form.get(), reg::Root::LocalMachine, key);
    DockTestForm::settle();
    EXPECT_EQ(g.b->DockRow(), 1);
    EXPECT_EQ(g.top->height(), 26 * 2);
    // The forms without a root read the current user's.
    RegLoadToolbarPositions(g.form.get(), key);
    EXPECT_TRUE(reg::Registry(reg::Root::CurrentUser).keyExists(key));
    // The current user's key was just created empty, so this load leaves B in row 1.
    EXPECT_EQ(g.b->DockRow(), 1);
}

TEST(DockPositions, BlankRowsAreStoredAsTheDockLeavesThem)
{
    // Rows 0 and 3 stored: the window of row 3 comes back in row 2, the
    // blank row 1 taking no space, and is stored so.
    DockTestForm f;
    MemoryStore store;
    store.save(f.form.get());
    store.set("B", "DockRow", 3);
    store.load(f.form.get());
    DockTestForm::settle();
    EXPECT_EQ(f.a->DockRow(), 0);
    EXPECT_EQ(f.b->DockRow(), 2);
    EXPECT_EQ(f.top->height(), 26 * 2);
    // QRect::bottom() is top + height - 1, so the + 1 makes the two rectangles touch with no gap.
    EXPECT_EQ(DockTestForm::screenRect(f.b).top(), DockTestForm::screenRect(f.a).bottom() + 1);
    MemoryStore saved;
    saved.save(f.form.get());
    EXPECT_EQ(saved.get("B", "DockRow").toInt(), 2);
}

TEST(DockPositions, DamagedValuesLeaveEveryWindowReachable)
{
    // Floating windows must at least overlap this area of the primary screen to count as
    // reachable.
    const QRect wa = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QString dockedTo;
        int row, pos, left, top, cw, ch;
    } cases[] = {
        {"huge row and position", "TopDock", 2000000000, 2000000000, 0, 0, 100, 22},
        {"negative row and position", "LeftDock", -7, -100000, 0, 0, 100, 22},
        {"floating far off every screen", "+", 0, 0, -90000, 90000, 100, 22},
        {"floating with empty client", "+", 0, 0, 100, 100, 0, 0},
        {"floating with a huge client", "+", 0, 0, 100, 100, 100000, 100000},
        {"floating with negative client", "+", 0, 0, 100, 100, -5, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DockTestForm f;
        MemoryStore store;
        store.set("A", "Rev", 3);
        // Rev 3 and Visible 1 mean every value is read, so each case tests how one damaged value
        // is brought back into range.
        store.set("A", "Visible", 1);
        store.set("A", "DockedTo", c.dockedTo);
        store.set("A", "DockRow", c.row);
        store.set("A", "DockPos", c.pos);
        store.set("A", "FloatLeft", c.left);
        store.set("A", "FloatTop", c.top);
        store.set("A", "ClientWidth", c.cw);
        store.set("A", "ClientHeight", c.ch);
        store.load(f.form.get());
        DockTestForm::settle();
        EXPECT_TRUE(f.a->isVisible());
        const QRect r = DockTestForm::screenRect(f.a);
        if (f.a->DockedTo()) {
            const QRect dock = DockTestForm::screenRect(f.a->DockedTo());
            EXPECT_TRUE(dock.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            EXPECT_GE(f.a->DockRow(), 0);
        } else {
            ASSERT_TRUE(f.a->Floating());
            EXPECT_TRUE(r.intersects(wa));
            EXPECT_GE(f.a->ClientAreaWidth(), 0);
            EXPECT_LE(f.a->width(), 32767);
        }
    }
}

TEST(DockPositions, OffscreenFloatingIsMovedPartlyVisibleStays)
{
    const QRect wa = QGuiApplication::primaryScreen()->availableGeometry();
    // Points far right, or far left and below, put the whole window off the area, and it must be
    // moved fully inside; at 20 by 10 pixels in from the bottom-right corner, part of the window
    // shows, so it stays where stored.
    struct Case {
        QPoint stored;
        bool moved;
    } cases[] = {
        {QPoint(wa.right() + 500, wa.top() + 50), true},
        {QPoint(wa.left() - 5000, wa.bottom() + 5000), true},
        {QPoint(wa.right() - 20, wa.bottom() - 10), false},
    };
    for (const auto& c : cases) {
        DockTestForm f;
        MemoryStore store;
        store.set("B", "Rev", 3);
        store.set("B", "DockedTo", "+");
        store.set("B", "FloatLeft", c.stored.x());
        store.set("B", "FloatTop", c.stored.y());
        store.load(f.form.get());
        DockTestForm::settle();
        const QRect r = DockTestForm::screenRect(f.b);
        if (c.moved) {
            EXPECT_TRUE(wa.contains(r));
        } else {
            // Compared with the stored point directly, so FloatLeft and FloatTop are the window's
            // outer top-left corner on the screen.
            EXPECT_EQ(r.topLeft(), c.stored);
        }
    }
}

// ---- sort -------------------------------------------------------------------

TEST(DockSort, QuicksortOrdersAndLeavesShortListsAlone)
{
    // Seed 7 gives the same inputs on each run; values lie in -25 to 24, so duplicates are common,
    // and n covers empty, one, two and three items besides larger lists.
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 10, 257}) {
        std::vector<int> v(static_cast<size_t>(n));
        for (auto& x : v)
            x = int(rng() % 50) - 25;
        auto expected = v;
        std::sort(expected.begin(), expected.end());
        // The comparator is three-way, returning negative, zero or positive, as a.first - b.first
        // does below.
        ListSortEx(v, [](int a, int b) { return a < b ? -1 : a > b ? 1 : 0; });
        EXPECT_EQ(v, expected) << n;
    }
    // Equal items: the quicksort's own order (it exchanges the two).
    std::vector<std::pair<int, char>> eq = {{1, 'a'}, {1, 'b'}};
    ListSortEx(eq, [](auto& a, auto& b) { return a.first - b.first; });
    EXPECT_EQ(eq[0].second, 'b');
    // A single item is not even compared.
    std::vector<int> one = {5};
    ListSortEx(one, [](int, int) -> int { throw std::logic_error("compared"); });
}

// ---- hook registry -------------------------------------------------------------

std::vector<std::pair<THookProcCode, QObject*>> g_seen;
// Two procedures with one body, so the registry counts each one separately while both append to
// g_seen.
void recordA(THookProcCode code, QObject* w, long long, long long) { g_seen.push_back({code, w}); }
void recordB(THookProcCode code, QObject* w, long long, long long) { g_seen.push_back({code, w}); }

TEST(DockHooks, CountsInstallAndRemoveObservers)
{
    // Counts are checked relative to these readings, not to zero.
    const int sendBefore = hookUseCount(HookKind::SendMessage);
    const int getBefore = hookUseCount(HookKind::GetMessage);
    // hookBit turns an event code into a mask bit, so one call can list several events; the
    // window-move event counts toward the SendMessage kind and the mouse move toward GetMessage.
    InstallHookProc(recordA, hookBit(hpSendWindowPosChanged) | hookBit(hpGetMessageMouseMove), false);
    EXPECT_EQ(hookProcUseCount(recordA), 1);
    EXPECT_EQ(hookUseCount(HookKind::SendMessage), sendBefore + 1);
    EXPECT_EQ(hookUseCount(HookKind::GetMessage), getBefore + 1);
    EXPECT_TRUE(hookInstalled(HookKind::GetMessage));
    // Again: the listed events count once more; a counting-only install
    // raises only the procedure's count.
    InstallHookProc(recordA, hookBit(hpPreDestroy), false);
    EXPECT_EQ(hookProcUseCount(recordA), 2);
    // hpPreDestroy also counts toward the GetMessage kind.
    EXPECT_EQ(hookUseCount(HookKind::GetMessage), getBefore + 2);
    InstallHookProc(recordB, hookBit(hpGetMessageMouseMove), true);
    EXPECT_EQ(hookProcUseCount(recordB), 1);
    EXPECT_EQ(hookUseCount(HookKind::GetMessage), getBefore + 2);

    UninstallHookProc(recordB);
    EXPECT_EQ(hookProcUseCount(recordB), 0);
    // recordA was installed twice, so it takes two uninstalls to bring its count to 0.
    UninstallHookProc(recordA);
    UninstallHookProc(recordA);
    EXPECT_EQ(hookProcUseCount(recordA), 0);
    EXPECT_EQ(hookUseCount(HookKind::SendMessage), sendBefore);
    EXPECT_EQ(hookUseCount(HookKind::GetMessage), std::max(0, getBefore - 1));
    if (hookUseCount(HookKind::GetMessage) == 0) {
        EXPECT_FALSE(hookInstalled(HookKind::GetMessage));
    }
    UninstallHookProc(recordA); // not listed: nothing happens
    EXPECT_GE(hookUseCount(HookKind::GetMessage), 0);
}

TEST(DockHooks, DeliversWindowMovesAndMouseMoves)
{
    QWidget w;
    w.setGeometry(100, 100, 200, 100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The pointer starts away from where it is moved to below (an earlier
    // test may have left it there, and staying put is no move).
    QCursor::setPos(w.mapToGlobal(QPoint(w.width() - 5, w.height() - 5)));
    QCoreApplication::processEvents();
    g_seen.clear();
    // recordA listens for window moves and recordB for mouse moves.
    InstallHookProc(recordA, hookBit(hpSendWindowPosChanged), false);
    InstallHookProc(recordB, hookBit(hpGetMessageMouseMove), false);
    w.move(130, 120);
    // Each change is followed by processEvents so its event goes through the hook before the next
    // step.
    QCoreApplication::processEvents();
    QTest::mouseMove(&w, QPoint(20, 20));
    QCoreApplication::processEvents();
    UninstallHookProc(recordA);
    UninstallHookProc(recordB);
    const auto has = [](THookProcCode code) {
        return std::any_of(g_seen.begin(), g_seen.end(), [code](auto& s) { return s.first == code; });
    };
    EXPECT_TRUE(has(hpSendWindowPosChanged));
    EXPECT_TRUE(has(hpGetMessageMouseMove));
    EXPECT_FALSE(has(hpPreDestroy));
    // Once both are uninstalled, a further move must reach neither of them.
    g_seen.clear();
    w.move(150, 150);
    QCoreApplication::processEvents();
    EXPECT_TRUE(g_seen.empty());
}

// ---- screens ---------------------------------------------------------------

TEST(DockScreens, MoveOnScreen)
{
    const QRect wa(0, 0, 800, 600);
    struct Case {
        QRect in;
        bool onlyIfOff;
        QRect out;
    } cases[] = {
        {{790, 10, 100, 50}, false, {700, 10, 100, 50}},
        {{790, 10, 100, 50}, true, {790, 10, 100, 50}},
        {{900, 700, 100, 50}, true, {700, 550, 100, 50}},
        {{-500, -500, 100, 50}, true, {0, 0, 100, 50}},
        {{-10, 20, 1000, 50}, false, {0, 20, 1000, 50}}, // wider than the area: left edge wins
    };
    // Against the 800 x 600 area, (790, 10, 100, 50) overlaps the right edge: a forced move shifts
    // x to 700 so the right edge is 799, while onlyIfOff keeps it because part still shows; (900,
    // 700) is wholly off and moves to 700, 550.
    for (const auto& c : cases)
        EXPECT_EQ(moveRectOnScreen(c.in, wa, c.onlyIfOff), c.out) << c.in.x() << "," << c.in.y();
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    // A rectangle on no screen falls back to the primary screen's available area.
    EXPECT_EQ(GetRectOfMonitorContaining(QRect(-90000, -90000, 10, 10)), primary);
    EXPECT_EQ(GetRectOfMonitorContainingPoint(primary.center()), primary);
}

// A style whose title bars are 23 pixels high for tool windows, 31 for others.
class TitleBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override
    {
        // Only a title-bar option whose flags, masked to the window type, equal Qt::Tool gets 23;
        // any other option, or none, gets 31.
        if (m == PM_TitleBarHeight) {
            const auto* tb = qstyleoption_cast<const QStyleOptionTitleBar*>(opt);
            return tb && (tb->titleBarFlags & Qt::WindowType_Mask) == Qt::Tool ? 23 : 31;
        }
        return QProxyStyle::pixelMetric(m, opt, w);
    }
};

TEST(DockScreens, CaptionHeightIsTheStylesToolWindowTitle)
{
    const QString styleName = QApplication::style()->name();
    // The proxy wraps a fresh instance of the current style, so only the title-bar height changes;
    // the last statement puts back a plain instance for later tests.
    QApplication::setStyle(new TitleBarStyle(QStyleFactory::create(styleName)));
    EXPECT_EQ(GetSmallCaptionHeight(), 23);
    {
        DockTestForm f;
        f.a->setFloatingPosition(QPoint(200, 200));
        f.a->setDockedTo(nullptr);
        DockTestForm::settle();
        const int border = floatingBorderSize(true);
        EXPECT_EQ(f.a->contentsRect().top(), border + 23);
        // A's height adds a border on each side and the 23-pixel caption to its 22-pixel client
        // height.
        EXPECT_EQ(f.a->height(), 22 + 2 * border + 23);
        EXPECT_EQ(f.a->floatingCloseButtonRect().height(), 22);
    }
    QApplication::setStyle(QStyleFactory::create(styleName));
}

TEST(DockScreens, FramePaintingIsClippedToTheUpdateRegion)
{
    QWidget window;
    window.setGeometry(150, 120, 40, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    // Paints black through SelectNCUpdateRgn onto a white 40 x 30 image the size of the window,
    // and returns the black pixel count and whether (6, 4) was painted.
    auto paint = [&](const QRegion* region) {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        SelectNCUpdateRgn(&window, p, region);
        p.fillRect(img.rect(), Qt::black);
        p.end();
        int black = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                black += img.pixel(x, y) == qRgb(0, 0, 0);
        return std::make_pair(black, img.pixel(6, 4) == qRgb(0, 0, 0));
    };
    // The whole frame.
    EXPECT_EQ(paint(nullptr), std::make_pair(40 * 30, true));
    // A part given in screen coordinates: a 10 x 5 band at (5, 3) of the window.
    const QRegion band(QRect(origin + QPoint(5, 3), QSize(10, 5)));
    // The band covers 10 x 5 = 50 pixels, and (6, 4) lies inside it, since it starts at (5, 3).
    EXPECT_EQ(paint(&band), std::make_pair(50, true));
    const QRegion elsewhere(QRect(origin + QPoint(20, 20), QSize(4, 4)));
    // The screen region maps through the window's origin to a 4 x 4 block at (20, 20): 16 pixels,
    // which miss (6, 4).
    EXPECT_EQ(paint(&elsewhere), std::make_pair(16, false));
}

} // namespace
