#pragma once
// Services shared by the docking units:
//  - the store of tool-window positions: one section per tool window (named
//    after the window) holding its dock, row, position, floating place,
//    visibility and size, read and written through a pair of routines, so the
//    same core serves the settings store (RegLoad/RegSave...), INI files
//    (IniLoad/IniSave...) and tests;
//  - ListSortEx, the quicksort the dock bars order their windows with;
//  - the hook registry, through which components observe application
//    activation, window moves and destruction and mouse moves;
//  - work-area and screen helpers for floating windows.
#include "Dockcnst.h"
#include "platform/Registry.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QRegion;
class QWidget;

// ---- sorting -----------------------------------------------------------

// Sorts in place with a quicksort (pivot in the middle of each range); equal
// items keep no guaranteed order. compare returns <0, 0 or >0.
template <class List, class Compare>
void ListSortEx(List& list, Compare compare)
{
    if (list.size() < 2)
        return;
    std::function<void(int, int)> sort = [&](int l, int r) {
        int i;
        do {
            i = l;
            int j = r;
            const auto pivot = list[(l + r) / 2];
            do {
                while (compare(list[i], pivot) < 0)
                    ++i;
                while (compare(list[j], pivot) > 0)
                    --j;
                if (i <= j) {
                    std::swap(list[i], list[j]);
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (l < j)
                sort(l, j);
            l = i;
        } while (i < r);
    };
    sort(0, int(list.size()) - 1);
}

// ---- stored positions ----------------------------------------------------

// Reading and writing routines of a position store. A section is a tool
// window's name.
using ReadIntProc = std::function<int(const QString& toolbarName, const QString& value, int def)>;
using ReadStringProc = std::function<QString(const QString& toolbarName, const QString& value, const QString& def)>;
using WriteIntProc = std::function<void(const QString& toolbarName, const QString& value, int data)>;
using WriteStringProc = std::function<void(const QString& toolbarName, const QString& value, const QString& data)>;

// The current revision of the stored format.
constexpr int toolbarPositionsRev = 3;

// Restores every tool window among the form's components (the form's
// descendants, floating ones included). Throws DockPositionError for a
// window without name; windows handled before it stay restored and the docks
// are laid out either way.
void CustomLoadToolbarPositions(QWidget* form, const ReadIntProc& readInt, const ReadStringProc& readString);
// Writes every tool window's values. Throws DockPositionError for a window
// without name or one docked to a draggable dock without name.
void CustomSaveToolbarPositions(QWidget* form, const WriteIntProc& writeInt, const WriteStringProc& writeString);

// Through the settings store's string view: baseRegistryKey below the given
// root (the key is created when missing, for loading too). The forms without
// a root use the current user's.
void RegLoadToolbarPositionsEx(QWidget* form, reg::Root rootKey, const QString& baseRegistryKey);
void RegSaveToolbarPositionsEx(QWidget* form, reg::Root rootKey, const QString& baseRegistryKey);
void RegLoadToolbarPositions(QWidget* form, const QString& baseRegistryKey);
void RegSaveToolbarPositions(QWidget* form, const QString& baseRegistryKey);
// Through an INI file.
void IniLoadToolbarPositions(QWidget* form, const QString& fileName);
void IniSaveToolbarPositions(QWidget* form, const QString& fileName);

// ---- hook registry ---------------------------------------------------------

// The events a hook procedure can ask for.
enum THookProcCode { hpSendActivateApp, hpSendWindowPosChanged, hpPreDestroy, hpGetMessageMouseMove };
using THookProcCodes = unsigned; // bit (1 << THookProcCode)
constexpr THookProcCodes hookBit(THookProcCode c) { return 1u << unsigned(c); }

// A procedure told of an event with the window it concerns and, for a
// mouse move, the cursor position (wParam: buttons, lParam: global x, y).
using THookProc = void (*)(THookProcCode code, QObject* window, long long wParam, long long lParam);

// The three observers that stand in for the thread hooks: one for sent
// messages (activation and window moves), one for window destruction and one
// for mouse moves taken from the queue. Each is an application-wide event
// filter, installed when its use count rises from 0 and removed when it falls
// to 0.
enum class HookKind { SendMessage, Destroy, GetMessage };

void InstallHookProc(THookProc proc, THookProcCodes events, bool onlyIncrementCount);
void UninstallHookProc(THookProc proc);
// The registry's state, for the components' checks: a procedure's use count
// (0 when not listed) and whether an observer is installed and its count.
int hookProcUseCount(THookProc proc);
int hookUseCount(HookKind kind);
bool hookInstalled(HookKind kind);

// True when the application has an active window.
bool ApplicationIsActive();

// ---- screens -------------------------------------------------------------

// Height of a floating tool window's caption bar: the style's title-bar
// height for a tool window.
int GetSmallCaptionHeight();
// For painting a window's frame with dc, whose origin is the window's
// top-left: when region (the part of the frame to repaint, in screen
// coordinates) is given, it becomes dc's clip region, moved by minus the
// window's top-left on the screen; without one (the whole frame) the clip
// stays as it is.
void SelectNCUpdateRgn(const QWidget* window, QPainter& dc, const QRegion* region);
bool UsingMultipleMonitors();
// The work area of the screen nearest to the rectangle or point; the
// primary screen's work area without screens matching.
QRect GetRectOfMonitorContaining(const QRect& r, bool workArea = true);
QRect GetRectOfMonitorContainingPoint(const QPoint& p, bool workArea = true);
// Where a window at bounds ends up so that it lies on the work area: moved
// left when beyond the right edge, up when beyond the bottom, then right
// when before the left, down when above the top. With onlyIfFullyOffscreen a
// window that touches the work area stays.
QRect moveRectOnScreen(const QRect& bounds, const QRect& workArea, bool onlyIfFullyOffscreen);
// Dispatches the pending paint requests.
void ProcessPaintMessages();
