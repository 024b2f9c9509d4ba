/*
 * Runs a folder browser through the Prompter and keeps the chosen folder and the status text
 * between runs. Execute builds a FolderBrowser on its stack and points m_browser at it only while
 * the prompter call lasts, which is how SetDirectory, SetStatusText and setOKButton reach the open
 * browser from the OnShow and OnSelect handlers. The pointer is cleared on every exit, including
 * an exception.
 */
#include "PathDialog.h"

#include "Prompter.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

TPathDialog::TPathDialog(QObject* owner) : QObject(owner) {}

TPathDialog::~TPathDialog() = default;

QWidget* TPathDialog::ownerWindow() const
{
    if (auto* w = qobject_cast<QWidget*>(parent()))
        return w->window();
    return QApplication::activeWindow();
}

void TPathDialog::SetDirectory(const QString& dir)
{
    // "/" and "C:\" keep their separator, while "C:\Data\" becomes "C:\Data".
    QString d = dir;
    // One trailing separator goes, but a root folder keeps its own.
    if ((d.endsWith(QLatin1Char('/')) || d.endsWith(QLatin1Char('\\'))) && d.size() > 1
        && !(d.size() == 3 && d[1] == QLatin1Char(':')))
        d.chop(1);
    if (d.isEmpty())
        d = QDir::currentPath();
    m_directory = d;
    if (m_browser && m_browser->select)
        m_browser->select(m_directory);
}

void TPathDialog::SetStatusText(const QString& text)
{
    m_statusText = text;
    if (m_browser && ShowStatus && m_browser->setStatus)
        m_browser->setStatus(text);
}

bool TPathDialog::Execute()
{
    FolderBrowser browser;
    browser.showStatus = ShowStatus;
    browser.statusText = m_statusText;
    // Selecting the start folder waits until the browser is shown, then the user's OnShow runs.
    browser.onShow = [this] {
        if (m_browser && m_browser->select && !m_directory.isEmpty())
            m_browser->select(m_directory);
        if (OnShow)
            OnShow(this);
    };
    browser.onSelect = [this](const QString& path) {
        if (OnSelect)
            OnSelect(this, path);
    };
    m_browser = &browser;
    QString chosen;
    try {
        chosen = Prompter::instance().existingDirectory(ownerWindow(), Title, m_directory, &browser);
    } catch (...) {
        m_browser = nullptr;
        throw;
    }
    m_browser = nullptr;
    if (chosen.isEmpty())
        return false;
    m_directory = chosen;
    return true;
}

bool TPathDialog::setOKButton(bool enable)
{
    if (!m_browser || !m_browser->enableOk)
        return false;
    m_browser->enableOk(enable);
    return true;
}
