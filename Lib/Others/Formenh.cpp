/*
 * Attaches to a top-level widget as its child and watches it through an event filter. Move,
 * resize, state-change and show events record the window's normal rectangle and maximized flag,
 * which the destructor writes to the settings store through reg::RegIniFile. LoadPlacement reads
 * them back and fits the rectangle onto the screen that overlaps it most. With AcceptFiles on,
 * drags carrying local files are accepted and the dropped names go to OnDropFiles. The window's
 * size limits are its own ones from construction, overridden by each non-zero part of MinSize and
 * MaxSize.
 */
#include "Formenh.h"

#include "Registry.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace {

// Only URLs naming local files count. With no mime data or no URLs the list is empty, which the
// drag handling reads as nothing to accept.
QStringList localFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

} // namespace

// Starts without a parent so the scan of the form's children cannot find this object itself; the
// parent is set only once both checks pass.
TFormEnhance::TFormEnhance(QObject* owner) : QObject(nullptr)
{
    auto* form = qobject_cast<QWidget*>(owner);
    if (!form || !form->isWindow())
        throw EFormEnhanceError("Control parent must be a form!");
    for (QObject* child : form->children()) {
        if (qobject_cast<TFormEnhance*>(child))
            throw EFormEnhanceError("The form already contains a TFormEnhance component!");
    }
    setParent(form);
    m_form = form;
    // The form's own limits at construction are what zero parts of MinSize and MaxSize fall back
    // to.
    m_formMin = form->minimumSize();
    m_formMax = form->maximumSize();
    SaveKey = form->objectName() + QStringLiteral(" Placement");
    form->installEventFilter(this);
}

TFormEnhance::~TFormEnhance()
{
    // The owner may be going already: save what was last seen of it.
    if (SavePlacement && m_havePlacement) {
        // A destructor must not throw, so a store error is only logged.
        try {
            writePlacement();
        } catch (const std::exception& e) {
            qWarning("Window placement not saved: %s", e.what());
        }
    }
}

void TFormEnhance::SetAcceptFiles(bool accept)
{
    m_acceptFiles = accept;
    if (m_form && accept)
        m_form->setAcceptDrops(true);
    else if (m_form)
        m_form->setAcceptDrops(false);
}

void TFormEnhance::SetMaxSize(const QSize& size)
{
    m_maxSize = size;
    applySizeLimits();
}

void TFormEnhance::SetMinSize(const QSize& size)
{
    m_minSize = size;
    applySizeLimits();
}

void TFormEnhance::applySizeLimits()
{
    if (!m_form)
        return;
    // Example: a form maximum of 1000 x 800 with MaxSize (600, 0) gives a maximum of 600 x 800.
    QSize min = m_formMin;
    QSize max = m_formMax;
    if (m_minSize.width() > 0)
        min.setWidth(m_minSize.width());
    if (m_minSize.height() > 0)
        min.setHeight(m_minSize.height());
    if (m_maxSize.width() > 0)
        max.setWidth(m_maxSize.width());
    if (m_maxSize.height() > 0)
        max.setHeight(m_maxSize.height());
    m_form->setMinimumSize(min);
    m_form->setMaximumSize(max);
}

void TFormEnhance::Loaded()
{
    SetAcceptFiles(m_acceptFiles);
    if (SavePlacement)
        LoadPlacement();
}

QRect TFormEnhance::FitIntoArea(const QRect& rect, const QRect& area, const QMargins& frame)
{
    // With no area, as when no screen is found, the rectangle is returned as is.
    if (area.isEmpty())
        return rect;
    // The frame is added first so that the whole window, not only its client rectangle, is fitted.
    // Example: area (0, 0, 1920 x 1080) and a rect at x 1800 of width 300 with no frame: the right
    // edge 2100 passes 1920, so the left becomes 1620.
    QRect outer = rect.marginsAdded(frame);
    // A window larger than the area is made to fit.
    if (outer.width() > area.width())
        outer.setWidth(area.width());
    if (outer.height() > area.height())
        outer.setHeight(area.height());
    // Beyond the right or bottom edge: moved back by the excess.
    if (outer.left() + outer.width() > area.left() + area.width())
        outer.moveLeft(area.left() + area.width() - outer.width());
    if (outer.top() + outer.height() > area.top() + area.height())
        outer.moveTop(area.top() + area.height() - outer.height());
    // Beyond the left or top edge: moved in.
    if (outer.left() < area.left())
        outer.moveLeft(area.left());
    if (outer.top() < area.top())
        outer.moveTop(area.top());
    return outer.marginsRemoved(frame);
}

// Picks the screen whose available area overlaps the rectangle most; with no overlap the primary
// screen, and with no screen at all an empty rectangle.
static QRect visibleAreaFor(const QRect& rect)
{
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->availableGeometry().intersected(rect);
        const qint64 a = qint64(common.width()) * common.height();
        if (a > bestArea) {
            bestArea = a;
            best = s;
        }
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect();
}

void TFormEnhance::LoadPlacement()
{
    if (!m_form || SaveName.isEmpty() || SaveKey.isEmpty())
        return;
    const reg::RegIniFile ini(SaveName);
    // When nothing has been saved under the key, the window stays as it is.
    if (!ini.sectionExists(SaveKey))
        return;
    const QRect now = m_form->geometry();
    const int left = ini.readInteger(SaveKey, QStringLiteral("Left"), now.left());
    const int top = ini.readInteger(SaveKey, QStringLiteral("Top"), now.top());
    int width = now.width();
    int height = now.height();
    // Widths are worked out in 64 bits so a large stored Right cannot overflow. Only a result from
    // 1 to QWIDGETSIZE_MAX is used, so Left 100 with Right 50 keeps the current width.
    if (SaveSize) {
        const int right = ini.readInteger(SaveKey, QStringLiteral("Right"), now.left() + now.width());
        const int bottom = ini.readInteger(SaveKey, QStringLiteral("Bottom"), now.top() + now.height());
        // A rectangle turned inside out keeps the current size.
        if (qint64(right) - left > 0 && qint64(right) - left <= QWIDGETSIZE_MAX)
            width = right - left;
        if (qint64(bottom) - top > 0 && qint64(bottom) - top <= QWIDGETSIZE_MAX)
            height = bottom - top;
    }
    const bool maximized = ini.readBool(SaveKey, QStringLiteral("Maximized"), m_form->isMaximized());

    QRect want(left, top, width, height);
    QMargins frame;
    // Frame margins are only known for a shown window; a hidden one is fitted with no frame.
    if (m_form->isVisible()) {
        const QRect outer = m_form->frameGeometry();
        frame = QMargins(now.left() - outer.left(), now.top() - outer.top(), outer.right() - now.right(),
                         outer.bottom() - now.bottom());
    }
    want = FitIntoArea(want, visibleAreaFor(want.marginsAdded(frame)), frame);
    m_form->setGeometry(want);
    if (maximized)
        m_form->setWindowState(m_form->windowState() | Qt::WindowMaximized);
    // Recording the applied placement means the destructor saves it even when no move or resize
    // event follows.
    capturePlacement();
}

void TFormEnhance::capturePlacement()
{
    if (!m_form)
        return;
    const Qt::WindowStates state = m_form->windowState();
    QRect normal = m_form->geometry();
    // While the window is maximized or full-screen its geometry is the enlarged one, so the normal
    // geometry is used; when Qt has none, the last captured one stays.
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        const QRect n = m_form->normalGeometry();
        if (n.isValid())
            normal = n;
        else if (m_havePlacement)
            normal = m_normal;
    }
    m_normal = normal;
    m_maximized = state & Qt::WindowMaximized;
    m_havePlacement = true;
}

void TFormEnhance::writePlacement()
{
    if (SaveName.isEmpty() || SaveKey.isEmpty())
        return;
    reg::RegIniFile ini(SaveName);
    ini.writeInteger(SaveKey, QStringLiteral("Left"), m_normal.left());
    ini.writeInteger(SaveKey, QStringLiteral("Top"), m_normal.top());
    if (SaveSize) {
        // Right and Bottom are one past the last pixel, matching LoadPlacement, which takes the
        // width as Right minus Left.
        ini.writeInteger(SaveKey, QStringLiteral("Right"), m_normal.left() + m_normal.width());
        ini.writeInteger(SaveKey, QStringLiteral("Bottom"), m_normal.top() + m_normal.height());
    }
    ini.writeBool(SaveKey, QStringLiteral("Maximized"), m_maximized);
}

void TFormEnhance::DoSavePlacement()
{
    if (SaveName.isEmpty() || SaveKey.isEmpty())
        return;
    // Captures first so the values written are the window's current ones rather than those from
    // the last event.
    capturePlacement();
    writePlacement();
}

bool TFormEnhance::eventFilter(QObject* watched, QEvent* event)
{
    // Only the owner's events are handled. Every event returns false except accepted drags and
    // drops, so the window still sees its own moves and resizes.
    if (watched != m_form)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::Show:
        capturePlacement();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so both event types can be handled through
        // this cast.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (m_acceptFiles && !localFiles(e->mimeData()).isEmpty()) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
            return true;
        }
        return false; // left to the window itself
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QStringList files = localFiles(e->mimeData());
        if (!m_acceptFiles || files.isEmpty())
            return false;
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // The window is raised before the handler runs.
        if (BringToFront) {
            m_form->raise();
            m_form->activateWindow();
        }
        if (OnDropFiles)
            OnDropFiles(this, files, e->position().toPoint());
        return true;
    }
    default:
        break;
    }
    return false;
}
