// Tool-window positions, the hook registry and the screen helpers.
#include "Dockcmn.h"

#include "Dockbar.h"
#include "Docktlwn.h"
#include "platform/Inifile.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

// ---- stored positions --------------------------------------------------------

namespace {

std::vector<TDockBar*> formDocks(QWidget* form)
{
    const auto found = form->findChildren<TDockBar*>();
    return std::vector<TDockBar*>(found.begin(), found.end());
}

// The tool windows of the form in the order they were made (docked ones and
// those floating in their hosts alike).
std::vector<TCustomToolWindow*> formToolWindows(QWidget* form)
{
    const auto found = form->findChildren<TCustomToolWindow*>();
    std::vector<TCustomToolWindow*> list(found.begin(), found.end());
    // Sorting by serial gives the same order on load and on save, whatever parent each window has
    // at the moment; the tree order of findChildren alone changes when a window is moved to
    // another parent.
    std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->serial() < b->serial(); });
    return list;
}

TDockBar* findDock(const std::vector<TDockBar*>& docks, const QString& name)
{
    for (auto* d : docks)
        if (d->objectName() == name) // exact, case-sensitive
            return d;
    return nullptr;
}

// Brings the docks' update counters back however loading ends.
struct DockUpdateGuard {
    std::vector<TDockBar*> docks;
    explicit DockUpdateGuard(std::vector<TDockBar*> d) : docks(std::move(d))
    {
        for (auto* dock : docks)
            dock->BeginUpdate();
    }
    // Runs on a normal return and also when loading throws for an unnamed window. It undoes the
    // BeginUpdate calls last-first, so nested updates unwind in the order they were taken.
    ~DockUpdateGuard()
    {
        for (auto it = docks.rbegin(); it != docks.rend(); ++it)
            (*it)->EndUpdate();
    }
};

} // namespace

void CustomLoadToolbarPositions(QWidget* form, const ReadIntProc& readInt, const ReadStringProc& readString)
{
    const auto docks = formDocks(form);
    // The docks stay in update mode across the whole loop, so every window is placed before any
    // dock is laid out again.
    DockUpdateGuard guard(docks);
    for (auto* tw : formToolWindows(form)) {
        const QString name = tw->objectName();
        // This check comes before anything is read. The throw leaves this window untouched, while
        // the windows handled before it keep what was restored.
        if (name.isEmpty())
            throw DockPositionError(dockmsg::NameNotSet);
        // A section that was never written reads Rev as 0 and is skipped whole. Only revisions 2
        // and 3 are understood, so a section in any other revision leaves the window as it is.
        const int rev = readInt(name, QStringLiteral("Rev"), 0);
        if (rev != 2 && rev != 3)
            continue;
        tw->setVisible(readInt(name, QStringLiteral("Visible"), tw->Visible() ? 1 : 0) != 0);
        const QString dockedTo = readString(name, QStringLiteral("DockedTo"), QString());
        // Saving writes an empty DockedTo for a window that is neither floating nor on a draggable
        // dock; such a window gets its visibility back and nothing else.
        if (dockedTo.isEmpty())
            continue;
        TDockBar* dock = nullptr;
        const bool floating = dockedTo == QLatin1String("+");
        if (!floating) {
            // If the named dock no longer exists or no longer allows dragging, the rest of the
            // window's values are left unread.
            dock = findDock(docks, dockedTo);
            if (!dock || !dock->AllowDrag())
                continue;
        }
        tw->setDockRow(readInt(name, QStringLiteral("DockRow"), tw->DockRow()));
        tw->setDockPos(readInt(name, QStringLiteral("DockPos"), tw->DockPos()));
        const int floatLeft = readInt(name, QStringLiteral("FloatLeft"), 0);
        const int floatTop = readInt(name, QStringLiteral("FloatTop"), 0);
        // The window's own data is read after the common values are set and before it is
        // reparented. DoneReadingPositionData runs only after the controls have been arranged in
        // their new place.
        tw->ReadPositionData(readInt, readString);
        tw->setFloatingPosition(QPoint(floatLeft, floatTop));
        if (dock) {
            tw->SetParentEx(dock);
        } else {
            // A floating window is parented to its form. Its host, if it has one, is moved to the
            // stored point before MoveOnScreen(true) runs, so that call starts from the restored
            // place.
            tw->SetParentEx(tw->form());
            if (auto* host = tw->floatingHost())
                host->move(floatLeft, floatTop);
            tw->MoveOnScreen(true);
            // Revision 2 sections carry no LastDock. An empty or unknown name leaves the window's
            // last dock as it was.
            if (rev >= 3 && tw->UseLastDock()) {
                const QString last = readString(name, QStringLiteral("LastDock"), QString());
                if (TDockBar* lastDock = last.isEmpty() ? nullptr : findDock(docks, last))
                    tw->setLastDock(lastDock);
            }
        }
        tw->ArrangeControls();
        tw->DoneReadingPositionData(readInt, readString);
    }
}

void CustomSaveToolbarPositions(QWidget* form, const WriteIntProc& writeInt, const WriteStringProc& writeString)
{
    for (auto* tw : formToolWindows(form)) {
        const QString name = tw->objectName();
        // Both checks run before this window's first value is written. A throw therefore leaves
        // its section as it was, while the earlier windows are already written.
        if (name.isEmpty())
            throw DockPositionError(dockmsg::NameNotSet);
        TDockBar* dock = tw->DockedTo();
        // Only a draggable dock needs a name, because a window on any other dock is saved with an
        // empty DockedTo.
        if (dock && dock->AllowDrag() && dock->objectName().isEmpty())
            throw DockPositionError(dockmsg::DockedToNameNotSet);
        writeInt(name, QStringLiteral("Rev"), toolbarPositionsRev);
        writeInt(name, QStringLiteral("Visible"), tw->Visible() ? 1 : 0);
        QString dockedTo;
        // Floating takes precedence over the dock. A floating window writes "+", one on a
        // draggable dock named TopDock writes TopDock, and one on a dock that does not allow
        // dragging writes an empty string.
        if (tw->Floating())
            dockedTo = QStringLiteral("+");
        else if (dock && dock->AllowDrag())
            dockedTo = dock->objectName();
        writeString(name, QStringLiteral("DockedTo"), dockedTo);
        // LastDock and the floating point are written whatever the window's current state, so a
        // docked window keeps its last floating place in the store.
        writeString(name, QStringLiteral("LastDock"), tw->LastDock() ? tw->LastDock()->objectName() : QString());
        writeInt(name, QStringLiteral("DockRow"), tw->DockRow());
        writeInt(name, QStringLiteral("DockPos"), tw->DockPos());
        writeInt(name, QStringLiteral("FloatLeft"), tw->FloatingPosition().x());
        writeInt(name, QStringLiteral("FloatTop"), tw->FloatingPosition().y());
        tw->WritePositionData(writeInt, writeString);
    }
}

void RegLoadToolbarPositionsEx(QWidget* form, reg::Root rootKey, const QString& baseRegistryKey)
{
    reg::Registry r(rootKey);
    // Creating the key first means a store that was never saved opens empty. Every read then
    // returns its default, Rev comes back as 0 and loading skips every window.
    r.createKey(baseRegistryKey);
    reg::RegIniFile ini(baseRegistryKey, rootKey);
    CustomLoadToolbarPositions(
        form, [&](const QString& s, const QString& v, int def) { return ini.readInteger(s, v, def); },
        [&](const QString& s, const QString& v, const QString& def) { return ini.readString(s, v, def); });
}

void RegSaveToolbarPositionsEx(QWidget* form, reg::Root rootKey, const QString& baseRegistryKey)
{
    reg::Registry r(rootKey);
    r.createKey(baseRegistryKey);
    reg::RegIniFile ini(baseRegistryKey, rootKey);
    CustomSaveToolbarPositions(
        form, [&](const QString& s, const QString& v, int data) { ini.writeInteger(s, v, data); },
        [&](const QString& s, const QString& v, const QString& data) { ini.writeString(s, v, data); });
}

void RegLoadToolbarPositions(QWidget* form, const QString& baseRegistryKey)
{
    RegLoadToolbarPositionsEx(form, reg::Root::CurrentUser, baseRegistryKey);
}

void RegSaveToolbarPositions(QWidget* form, const QString& baseRegistryKey)
{
    RegSaveToolbarPositionsEx(form, reg::Root::CurrentUser, baseRegistryKey);
}

void IniLoadToolbarPositions(QWidget* form, const QString& fileName)
{
    ini::IniFile ini(fileName);
    CustomLoadToolbarPositions(
        form, [&](const QString& s, const QString& v, int def) { return ini.readInteger(s, v, def); },
        [&](const QString& s, const QString& v, const QString& def) { return ini.readString(s, v, def); });
}

void IniSaveToolbarPositions(QWidget* form, const QString& fileName)
{
    ini::IniFile ini(fileName);
    CustomSaveToolbarPositions(
        form, [&](const QString& s, const QString& v, int data) { ini.writeInteger(s, v, data); },
        [&](const QString& s, const QString& v, const QString& data) { ini.writeString(s, v, data); });
}

// ---- hook registry ---------------------------------------------------------------
//
// Qt has no per-thread message hooks; application-wide event filters stand in
// for them. The sent-message hook sees application activation changes
// (ApplicationStateChange) and window moves, resizes, showing and hiding of
// top-level widgets; the destruction hook sees a native window's surface
// about to be destroyed; the get-message hook sees mouse moves delivered to a
// window.

namespace {

// One registered procedure. The function pointer is its identity, useCount counts its installs,
// and events holds the set given at its first install.
struct HookEntry {
    THookProc proc;
    int useCount;
    THookProcCodes events;
};

std::vector<HookEntry>* g_hookList = nullptr;
bool g_lastActive = false;
// True while a deferred activation check is queued, so a burst of activate and deactivate events
// queues only one check.
bool g_activationCheckPending = false;

void dispatch(THookProcCode code, QObject* window, long long wParam, long long lParam)
{
    if (!g_hookList)
        return;
    // A procedure may install or remove procedures while it runs.
    const auto entries = *g_hookList;
    // Procedures are called in install order, each one only if its events include the code's bit.
    // A procedure removed by an earlier one during this pass is still called, because the pass
    // walks the copy.
    for (const auto& e : entries)
        if (e.events & hookBit(code))
            e.proc(code, window, wParam, lParam);
}

class HookObserver : public QObject {
public:
    explicit HookObserver(HookKind kind) : m_kind(kind) {}
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        switch (m_kind) {
        case HookKind::SendMessage:
            // The state change is sent to the application object itself. Recording the new state
            // here keeps the deferred check from reporting the same change a second time.
            if (ev->type() == QEvent::ApplicationStateChange && obj == qApp) {
                g_lastActive = ApplicationIsActive();
                dispatch(hpSendActivateApp, obj, g_lastActive ? 1 : 0, 0);
            } else if (ev->type() == QEvent::WindowActivate || ev->type() == QEvent::WindowDeactivate) {
                // The application's state may stay the same while its first
                // window becomes active (or its last one inactive): once the
                // activation has settled, a change is told as one.
                if (!g_activationCheckPending) {
                    g_activationCheckPending = true;
                    // The zero-delay timer runs once the pending events are handled. When focus
                    // passes from one of the application's windows to another, the deactivation
                    // and activation both arrive first; the timer then finds the application still
                    // active and reports nothing.
                    QTimer::singleShot(0, qApp, [] {
                        g_activationCheckPending = false;
                        const bool now = ApplicationIsActive();
                        if (now != g_lastActive) {
                            g_lastActive = now;
                            dispatch(hpSendActivateApp, qApp, now ? 1 : 0, 0);
                        }
                    });
                }
            } else if (ev->type() == QEvent::Move || ev->type() == QEvent::Resize || ev->type() == QEvent::Show ||
                       ev->type() == QEvent::Hide || ev->type() == QEvent::WindowStateChange) {
                auto* w = qobject_cast<QWidget*>(obj);
                if (w && w->isWindow())
                    dispatch(hpSendWindowPosChanged, obj, 0, 0);
            }
            break;
        case HookKind::Destroy:
            if (ev->type() == QEvent::PlatformSurface &&
                static_cast<QPlatformSurfaceEvent*>(ev)->surfaceEventType() ==
                    QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                dispatch(hpPreDestroy, obj, 0, 0);
            break;
        case HookKind::GetMessage:
            // Only moves sent to a QWindow are reported. The same move sent on to widgets is not,
            // so each move is dispatched once.
            if (ev->type() == QEvent::MouseMove && qobject_cast<QWindow*>(obj)) {
                const auto* me = static_cast<QMouseEvent*>(ev);
                const QPoint g = me->globalPosition().toPoint();
                // x goes in the high 32 bits and y in the low 32 bits as an unsigned value. For
                // the point (100, 200), lParam is 100 * 2^32 + 200 = 429496729800, and y comes
                // back by reading the low 32 bits as a signed int.
                const long long lParam = (static_cast<long long>(g.x()) << 32) | static_cast<uint32_t>(g.y());
                dispatch(hpGetMessageMouseMove, obj, static_cast<long long>(me->buttons().toInt()), lParam);
            }
            break;
        }
        return false;
    }

private:
    HookKind m_kind;
};

// count is the number of raises still outstanding for a kind. observer is non-null only while
// count is above 0, and only if an application existed when count rose from 0.
struct HookSlot {
    HookObserver* observer = nullptr;
    int count = 0;
};
HookSlot g_hooks[3];

void raiseHook(HookKind kind)
{
    auto& slot = g_hooks[int(kind)];
    // The observer is created only when the count leaves 0 and an application exists. A raise made
    // without an application still counts but installs nothing, and later raises install nothing
    // either until the count has fallen back to 0.
    if (slot.count++ == 0 && qApp) {
        slot.observer = new HookObserver(kind);
        qApp->installEventFilter(slot.observer);
    }
}

void lowerHook(HookKind kind)
{
    auto& slot = g_hooks[int(kind)];
    if (slot.count == 0)
        return; // never below 0, even for a procedure that was only counted
    if (--slot.count == 0) {
        if (qApp && slot.observer)
            qApp->removeEventFilter(slot.observer);
        delete slot.observer;
        slot.observer = nullptr;
    }
}

std::vector<HookKind> hooksFor(THookProcCodes events)
{
    std::vector<HookKind> kinds;
    // Both send-message codes share one observer. With hookBit values 1, 2, 4 and 8, an events set
    // of 9 (activation and mouse move) gives SendMessage and GetMessage, and a set of 3 gives
    // SendMessage once.
    if (events & (hookBit(hpSendActivateApp) | hookBit(hpSendWindowPosChanged)))
        kinds.push_back(HookKind::SendMessage);
    if (events & hookBit(hpPreDestroy))
        kinds.push_back(HookKind::Destroy);
    if (events & hookBit(hpGetMessageMouseMove))
        kinds.push_back(HookKind::GetMessage);
    return kinds;
}

// Removes the observers when the program ends.
struct HookFinaliser {
    // Runs when static objects are destroyed at program end. The application object may already be
    // gone by then, so a filter is removed only if one still exists; the observers and the list
    // are freed either way.
    ~HookFinaliser()
    {
        for (auto& slot : g_hooks) {
            if (slot.observer && QCoreApplication::instance())
                QCoreApplication::instance()->removeEventFilter(slot.observer);
            delete slot.observer;
            slot = HookSlot{};
        }
        delete g_hookList;
        g_hookList = nullptr;
    }
} g_hookFinaliser;

} // namespace

void InstallHookProc(THookProc proc, THookProcCodes events, bool onlyIncrementCount)
{
    if (!g_hookList)
        g_hookList = new std::vector<HookEntry>;
    // Installing the same procedure again raises its count and reuses the events from its first
    // install, ignoring the ones passed now. Each install is therefore matched by one uninstall
    // that lowers the same hooks.
    auto it = std::find_if(g_hookList->begin(), g_hookList->end(), [proc](const auto& e) { return e.proc == proc; });
    if (it != g_hookList->end()) {
        ++it->useCount;
        events = it->events;
    } else {
        g_hookList->push_back({proc, 1, events});
    }
    if (!onlyIncrementCount)
        for (auto kind : hooksFor(events))
            raiseHook(kind);
}

void UninstallHookProc(THookProc proc)
{
    if (!g_hookList)
        return;
    auto it = std::find_if(g_hookList->begin(), g_hookList->end(), [proc](const auto& e) { return e.proc == proc; });
    if (it == g_hookList->end())
        return;
    const auto events = it->events;
    // The entry is removed only when its last install is undone, but the hooks are lowered on
    // every call, once per install.
    if (--it->useCount == 0)
        g_hookList->erase(it);
    for (auto kind : hooksFor(events))
        lowerHook(kind);
    if (g_hookList->empty()) {
        delete g_hookList;
        g_hookList = nullptr;
    }
}

int hookProcUseCount(THookProc proc)
{
    if (!g_hookList)
        return 0;
    for (const auto& e : *g_hookList)
        if (e.proc == proc)
            return e.useCount;
    return 0;
}

int hookUseCount(HookKind kind) { return g_hooks[int(kind)].count; }
bool hookInstalled(HookKind kind) { return g_hooks[int(kind)].observer != nullptr; }

bool ApplicationIsActive() { return QApplication::activeWindow() != nullptr; }

// ---- screens ---------------------------------------------------------------------

int GetSmallCaptionHeight()
{
    QStyleOptionTitleBar opt;
    opt.titleBarFlags = Qt::Tool;
    opt.fontMetrics = QFontMetrics(QApplication::font());
    return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt);
}

void SelectNCUpdateRgn(const QWidget* window, QPainter& dc, const QRegion* region)
{
    if (!region)
        return;
    // Moving by minus the window's screen origin turns screen coordinates into window coordinates.
    // For a window at (100, 50), a region rectangle at (110, 60) of 20 by 10 becomes (10, 10) of
    // 20 by 10.
    dc.setClipRegion(region->translated(-window->mapToGlobal(QPoint(0, 0))));
}

bool UsingMultipleMonitors() { return QGuiApplication::screens().size() > 1; }

namespace {
QRect screenRect(QScreen* s, bool workArea) { return workArea ? s->availableGeometry() : s->geometry(); }

QRect primaryRect(bool workArea)
{
    if (auto* s = QGuiApplication::primaryScreen())
        return screenRect(s, workArea);
    return QRect(0, 0, 640, 480);
}
} // namespace

QRect GetRectOfMonitorContaining(const QRect& r, bool workArea)
{
    // The screen the rectangle overlaps most, else the nearest one.
    QScreen* best = nullptr;
    long long bestArea = 0;
    long long bestDist = -1;
    // Overlap is measured against each screen's full geometry whatever workArea says; workArea
    // only decides what is returned. A screen must have a strictly larger area to win, so on a tie
    // the screen listed first stays.
    for (auto* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const QRect i = g.intersected(r.normalized());
        // The product is taken in 64 bits so that large rectangles cannot overflow int. An empty
        // overlap counts as 0, so a rectangle that touches no screen leaves best null.
        const long long area = i.isEmpty() ? 0 : 1LL * i.width() * i.height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    if (!best) {
        // With no overlap, the screen nearest to the rectangle's centre is taken. Nearness is the
        // squared distance to the screen's closest point, which is 0 for a centre inside the
        // screen.
        const QPoint c = r.center();
        for (auto* s : QGuiApplication::screens()) {
            const QRect g = s->geometry();
            // For a centre at (-50, 100) and a screen from (0, 0) to (1919, 1079), dx is 50 and dy
            // is 0, so d is 2500.
            const long long dx = c.x() < g.left() ? g.left() - c.x() : c.x() > g.right() ? c.x() - g.right() : 0;
            const long long dy = c.y() < g.top() ? g.top() - c.y() : c.y() > g.bottom() ? c.y() - g.bottom() : 0;
            const long long d = dx * dx + dy * dy;
            if (bestDist < 0 || d < bestDist) {
                bestDist = d;
                best = s;
            }
        }
    }
    return best ? screenRect(best, workArea) : primaryRect(workArea);
}

QRect GetRectOfMonitorContainingPoint(const QPoint& p, bool workArea)
{
    return GetRectOfMonitorContaining(QRect(p, QSize(1, 1)), workArea);
}

QRect moveRectOnScreen(const QRect& bounds, const QRect& wa, bool onlyIfFullyOffscreen)
{
    if (onlyIfFullyOffscreen && bounds.intersects(wa))
        return bounds;
    // Right and bottom are handled before left and top, so a rectangle wider or taller than the
    // work area ends up aligned with its left or top edge. For a work area of (0, 0, 1000, 800)
    // and bounds of (900, 100, 300, 200), the right edge 1199 passes 999, so the rectangle moves
    // to (700, 100, 300, 200).
    QRect r = bounds;
    if (r.right() > wa.right())
        r.moveRight(wa.right());
    if (r.bottom() > wa.bottom())
        r.moveBottom(wa.bottom());
    if (r.left() < wa.left())
        r.moveLeft(wa.left());
    if (r.top() < wa.top())
        r.moveTop(wa.top());
    return r;
}

// Only posted update requests are delivered, for every receiver, so pending repaints happen now
// rather than at the next pass of the event loop.
void ProcessPaintMessages() { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); }
