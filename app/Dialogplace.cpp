#include "Dialogplace.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

QRect PlaceDialog(const QRect& owner, QSize frameSize, const QRect& available)
{
    QRect r(QPoint(0, 0), frameSize.boundedTo(available.size()));
    r.moveCenter(owner.center());
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

TDialogPlacer::TDialogPlacer(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

TDialogPlacer::~TDialogPlacer()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void TDialogPlacer::Place(QWidget* dialog)
{
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (owner && !owner->isVisible())
        owner = nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame the window system puts around the dialog: known once it has
    // been shown, else the owner's is the best guess.
    QMargins margins;
    if (dialog->windowHandle() && dialog->testAttribute(Qt::WA_WState_Created))
        margins = dialog->windowHandle()->frameMargins();
    if (margins.isNull() && owner && owner->windowHandle())
        margins = owner->windowHandle()->frameMargins();
    const QSize frameSize = dialog->size().grownBy(margins);
    const QRect frame = PlaceDialog(owner ? owner->frameGeometry() : available, frameSize, available);
    // A dialog that cannot be made as small as the screen keeps its least size.
    const QSize client = frame.size().shrunkBy(margins).expandedTo(dialog->minimumSize());
    dialog->setGeometry(QRect(frame.topLeft() + QPoint(margins.left(), margins.top()), client));
}

bool TDialogPlacer::eventFilter(QObject* watched, QEvent* event)
{
    // Runs just before the dialog's own placing, which is skipped for a
    // window placed here.
    if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // A maximised or full-screen dialog keeps the place it asked for.
        if (w->isWindow() && qobject_cast<QDialog*>(w)
            && !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            Place(w);
    }
    return QObject::eventFilter(watched, event);
}
