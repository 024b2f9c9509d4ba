/*
 * Helpers for an MDI frame's Window menu and window layout. FillWindowList marks each action it
 * adds with the kListItem property; a later call uses that mark to find and remove them while
 * leaving the menu's own commands alone. ArrangeIcons and Cascade only move and resize
 * sub-windows, using the area's viewport rectangle as the room. They share no state and can be
 * called in any order.
 */
#include "Windowmenu.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <algorithm>

namespace {

const char* const kListItem = "quilWindowListItem";

} // namespace

void FillWindowList(QMenu* menu, QMdiArea* area)
{
    for (QAction* a : menu->actions()) {
        if (a->property(kListItem).toBool()) {
            menu->removeAction(a);
            // Each action is removed from the menu now and deleted later, once control returns to
            // the event loop.
            a->deleteLater();
        }
    }
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::CreationOrder);
    // With no windows the old list is gone and no separator is added.
    if (windows.isEmpty())
        return;
    QAction* sep = menu->addSeparator();
    sep->setProperty(kListItem, true);
    int number = 1;
    for (QMdiSubWindow* sub : windows) {
        const QString caption = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
        // "&&" keeps an ampersand of the caption from becoming a mnemonic.
        QString text = QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Only 1 to 9 get a mnemonic: "&3 Plan" versus "12 Plan".
        text = (number < 10 ? QStringLiteral("&%1 ").arg(number) : QStringLiteral("%1 ").arg(number)) + text;
        QAction* a = menu->addAction(text);
        a->setObjectName(QStringLiteral("WindowListMI%1").arg(number));
        a->setProperty(kListItem, true);
        a->setCheckable(true);
        a->setChecked(sub == area->activeSubWindow());
        // Guarded pointers make a stale item do nothing once its window or the area is destroyed.
        QPointer<QMdiSubWindow> target(sub);
        QPointer<QMdiArea> mdi(area);
        QObject::connect(a, &QAction::triggered, area, [target, mdi] {
            if (!target || !mdi)
                return;
            if (target->isMinimized())
                target->showNormal();
            mdi->setActiveSubWindow(target);
        });
        ++number;
    }
}

void ArrangeIcons(QMdiArea* area)
{
    const QRect room = area->viewport()->rect();
    int x = room.left();
    // y starts one below the bottom row, and each window is moved to y minus its height, so its
    // bottom edge sits on the area's bottom.
    int y = room.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized())
            continue;
        const QSize size = sub->size();
        // The first window of a row is always placed, even when wider than the room. Example: with
        // a room 300 wide and icons 160 wide, the second icon starts at x = 160; since 160 + 160 >
        // 300, it opens a new row above.
        if (x > room.left() && x + size.width() > room.right() + 1) {
            // The row is full: the next one goes above it.
            y -= rowHeight;
            x = room.left();
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, size.height());
        sub->move(x, y - size.height());
        x += size.width();
    }
}

void Cascade(QMdiArea* area)
{
    QList<QMdiSubWindow*> windows;
    // Stacking order runs back to front, so raising in this order leaves the front window on top.
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder))
        if (!sub->isMinimized() && !sub->isHidden())
            windows << sub;
    if (windows.isEmpty())
        return;
    const QRect room = area->viewport()->rect();
    QMdiSubWindow* first = windows.first();
    const int titleBar = first->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, first);
    // A 22-pixel title bar gives a step of 26.
    const int step = std::max(titleBar, 12) + 4;
    // The smallest a cascaded window may get: half the area, or what the
    // window itself needs when that is more (and never beyond the area).
    QSize least = first->minimumSizeHint().expandedTo(first->minimumSize());
    least = least.expandedTo(room.size() / 2).boundedTo(room.size());
    // How many windows one cascade holds before it starts again.
    const int roomX = (room.width() - least.width()) / step + 1;
    const int roomY = (room.height() - least.height()) / step + 1;
    // Example: room 800 x 600, least 400 x 300, step 26 gives roomX = 400 / 26 + 1 = 16 and roomY
    // = 300 / 26 + 1 = 12. Twenty windows then give 12 per cascade and a size of 800 - 11 * 26 =
    // 514 by 314; the 13th window starts over at the corner.
    const int perCascade = std::max(1, std::min({roomX, roomY, int(windows.size())}));
    const QSize size(std::max(least.width(), room.width() - (perCascade - 1) * step),
                     std::max(least.height(), room.height() - (perCascade - 1) * step));
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* sub = windows[i];
        // A maximised window is restored first so that setGeometry applies.
        if (sub->isMaximized())
            sub->showNormal();
        const int k = i % perCascade;
        sub->setGeometry(QRect(room.topLeft() + QPoint(k * step, k * step), size));
        sub->raise();
    }
}
