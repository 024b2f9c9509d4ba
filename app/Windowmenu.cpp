#include "Windowmenu.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

namespace {

const char* const kListItem = "quilWindowListItem";

} // namespace

void FillWindowList(QMenu* menu, QMdiArea* area)
{
    for (QAction* a : menu->actions()) {
        if (a->property(kListItem).toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    }
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    QAction* sep = menu->addSeparator();
    sep->setProperty(kListItem, true);
    int number = 1;
    for (QMdiSubWindow* sub : windows) {
        const QString caption = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
        // "&&" keeps an ampersand of the caption from becoming a mnemonic.
        QString text = QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
        text = (number < 10 ? QStringLiteral("&%1 ").arg(number) : QStringLiteral("%1 ").arg(number)) + text;
        QAction* a = menu->addAction(text);
        a->setObjectName(QStringLiteral("WindowListMI%1").arg(number));
        a->setProperty(kListItem, true);
        a->setCheckable(true);
        a->setChecked(sub == area->activeSubWindow());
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
    int y = room.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized())
            continue;
        const QSize size = sub->size();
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
