/*
 * The label's colour follows the mouse events through setFontColor, which stores the colour and
 * writes it into the palette's WindowText. m_pressed ties a press to its release: openUrl runs
 * only when a release inside the label follows a press on it. OpenableUrl limits addresses to four
 * schemes, and OpenAddress opens them through the desktop or reports the failure with
 * Prompter::error.
 */
#include "Urllabel.h"

#include "Prompter.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QUrl>

TURLLabel::TURLLabel(QWidget* parent) : QLabel(parent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setFontColor(clBlue);
}

void TURLLabel::setFontColor(gdi::COLORREF c)
{
    m_fontColor = c;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, gdi::toQColor(c));
    setPalette(p);
}

QUrl TURLLabel::OpenableUrl(const QString& url)
{
    const QString text = url.trimmed();
    if (text.isEmpty())
        return QUrl();
    QUrl u(text, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty())
        u = QUrl::fromUserInput(text);
    static const QStringList schemes = {"http", "https", "ftp", "mailto"};
    if (!u.isValid() || !schemes.contains(u.scheme().toLower()))
        return QUrl();
    // Only mailto may lack a host; "http:" with nothing after it is refused.
    if (u.scheme().compare("mailto", Qt::CaseInsensitive) != 0 && u.host().isEmpty())
        return QUrl();
    return u;
}

void TURLLabel::OpenAddress(QWidget* parent, const QString& url)
{
    const QUrl u = OpenableUrl(url);
    // An address that is refused and one that fails to open give the same message, quoting the
    // text as it was given.
    if (u.isEmpty() || !QDesktopServices::openUrl(u))
        Prompter::error(parent, QStringLiteral("The address \"%1\" could not be opened.").arg(url));
}

void TURLLabel::openUrl()
{
    if (URL.isEmpty())
        return;
    OpenAddress(window(), URL);
}

void TURLLabel::mousePressEvent(QMouseEvent* e)
{
    m_pressed = true;
    setFontColor(ColorClick);
    e->accept();
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // The position is relative to the label, so a release outside it restores ColorNormal and
    // opens nothing.
    if (rect().contains(e->position().toPoint())) {
        setFontColor(ColorMoveOver);
        if (wasPressed)
            openUrl();
    } else {
        setFontColor(ColorNormal);
    }
}

void TURLLabel::enterEvent(QEnterEvent* e)
{
    // When the pointer comes back while the button is still held, ColorClick is shown again.
    setFontColor(m_pressed ? ColorClick : ColorMoveOver);
    QLabel::enterEvent(e);
}

void TURLLabel::leaveEvent(QEvent* e)
{
    setFontColor(ColorNormal);
    QLabel::leaveEvent(e);
}
