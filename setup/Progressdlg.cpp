/*
 * Builds the "Installing..." and "UnInstalling..." dialogs and implements Progress on them. The
 * constructor makes one grid row per step, keyed by its Row id, then the progress text and bar,
 * and then either Cancel or a hidden closing-text view. The engines then drive the rows through
 * setMarker and setStatus, and the bar through setRange followed by stepIt. setResult shows the
 * closing text and sizes the dialog through FitToText, which ends with CenterOverParent. pump runs
 * pending events so the window repaints and Cancel can be clicked between steps.
 */
#include "Progressdlg.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace setup {

ProgressDialog::ProgressDialog(Kind kind, QWidget* parent, bool* cancelFlag) : QDialog(parent)
{
    const bool install = kind == Kind::Install;
    setWindowTitle(install ? QStringLiteral("Installing...") : QStringLiteral("UnInstalling..."));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // Rows appear top to bottom in list order. The uninstaller has no free-space row, so calls for
    // rowFreeSpace do nothing there.
    QList<QPair<Row, QString>> rows;
    if (install)
        rows = {{rowFreeSpace, QStringLiteral("Checking Free Space...")},
                {rowFiles, QStringLiteral("Copying Files...")},
                {rowRegistry, QStringLiteral("Updating Settings Data...")},
                {rowShortcuts, QStringLiteral("Creating Shortcut Icons...")},
                {rowExternal, QStringLiteral("Running External Programs...")}};
    else
        rows = {{rowExternal, QStringLiteral("Running External Programs...")},
                {rowFiles, QStringLiteral("Removing Files...")},
                {rowRegistry, QStringLiteral("Removing Settings Data...")},
                {rowShortcuts, QStringLiteral("Removing Shortcut Icons...")}};
    int r = 0;
    for (const auto& [row, text] : rows) {
        Line line{new QLabel(this), new QLabel(this)};
        // Both side columns are made at least as wide as their widest text plus 8 pixels, so they
        // keep their width when a marker or status appears.
        line.marker->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1String(kMarker)) + 8);
        line.status->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1String(kError)) + 8);
        grid->addWidget(line.marker, r, 0);
        grid->addWidget(new QLabel(text, this), r, 1);
        grid->addWidget(line.status, r, 2);
        m_rows.insert(row, line);
        ++r;
    }
    // Only the step-name column takes spare width.
    grid->setColumnStretch(1, 1);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(QStringLiteral("Progress:"), this));
    m_text = new QLabel(this);
    m_text->setMinimumWidth(280);
    textRow->addWidget(m_text, 1);
    layout->addLayout(textRow);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    if (install) {
        auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
        // The lambda holds the raw pointer and writes through it on each click, so the flag must
        // outlive the dialog. With no flag, Cancel does nothing.
        connect(cancel, &QPushButton::clicked, this, [cancelFlag] {
            if (cancelFlag)
                *cancelFlag = true;
        });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
    } else {
        // Read like a label, scrolled when it is longer than the screen.
        m_result = TextLikeALabel(this);
        m_result->hide();
        layout->addWidget(m_result, 1);
    }
}

void ProgressDialog::setMarker(Row row, bool running)
{
    // A row this dialog lacks is ignored, not added.
    if (m_rows.contains(row))
        m_rows[row].marker->setText(running ? QLatin1String(kMarker) : QString());
}

void ProgressDialog::setStatus(Row row, const QString& s)
{
    if (m_rows.contains(row))
        m_rows[row].status->setText(s);
}

QString ProgressDialog::status(Row row) const
{
    // Gives an empty string for a row this dialog lacks.
    return m_rows.contains(row) ? m_rows[row].status->text() : QString();
}

void ProgressDialog::setText(const QString& text)
{
    // Elided in the middle to the label's width at the moment of the call, so both ends of a long
    // path stay visible. The text is not elided again when the label is resized.
    m_text->setText(m_text->fontMetrics().elidedText(text, Qt::ElideMiddle, m_text->width()));
}

void ProgressDialog::setRange(int max, int step)
{
    // A negative max becomes 0. The step is kept for stepIt, and the bar restarts from 0.
    m_bar->setRange(0, std::max(max, 0));
    m_bar->setValue(0);
    m_step = step;
}

void ProgressDialog::stepIt()
{
    // The bar wraps to its start when it passes the end, as a stepped bar does.
    int v = m_bar->value() + m_step;
    // With max 100 and step 30, the value 90 gives 120, which wraps to 0 + 20 = 20.
    if (v > m_bar->maximum())
        v = m_bar->minimum() + (v - m_bar->maximum());
    m_bar->setValue(v);
}

void ProgressDialog::setResult(const QString& text)
{
    if (m_result) {
        m_result->setPlainText(text);
        m_result->show();
        FitToText(this, m_result);
    }
    // Runs even without a result view, so the window still repaints.
    pump();
}

QTextEdit* TextLikeALabel(QWidget* parent)
{
    auto* view = new QTextEdit(parent);
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette look = view->palette();
    // Uses the owner's window colour as the text background, so the view blends in like a label.
    look.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
    view->setPalette(look);
    return view;
}

void FitToText(QDialog* dialog, QTextEdit* view)
{
    // As wide as a long line asks and as high as the text, but no larger
    // than the screen (the text then scrolls), still over its owner.
    const QScreen* s = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    // Falls back to 800 by 600 when no screen is known.
    const QRect room = s ? s->availableGeometry() : QRect(0, 0, 800, 600);
    // The size of the window decorations: the frame minus the client area.
    const QSize frame = dialog->frameGeometry().size() - dialog->size();
    // Leaves 40 pixels of margin but never allows less than 200.
    const int maxWidth = std::max(room.width() - frame.width() - 40, 200);
    const int maxHeight = std::max(room.height() - frame.height() - 40, 200);
    QTextDocument probe;
    probe.setDefaultFont(view->font());
    probe.setPlainText(view->toPlainText());
    // The probe has no width limit, so its ideal width is the width of the longest unwrapped line.
    const int lineWidth = int(std::ceil(probe.idealWidth()));
    dialog->layout()->activate();
    // The part of the dialog's width that is not the text viewport.
    const int chrome = dialog->width() - view->viewport()->width();
    const int least = dialog->minimumSizeHint().width();
    const int w = std::clamp(
        std::max(dialog->width(), std::min(lineWidth + chrome, dialog->fontMetrics().averageCharWidth() * 100)), least,
        std::max(maxWidth, least));
    dialog->resize(w, dialog->height());
    // Activated again so the viewport has its new width before the text is wrapped to it.
    dialog->layout()->activate();
    QTextDocument* doc = view->document();
    doc->setTextWidth(view->viewport()->width());
    const int textHeight = int(std::ceil(doc->size().height())) + 2 * view->frameWidth();
    // The dialog's height outside the view plus the wrapped text's height, capped by the screen.
    // The text scrolls beyond that.
    const int h = std::min(dialog->height() - view->height() + textHeight, maxHeight);
    dialog->resize(w, std::max(h, dialog->minimumSizeHint().height()));
    CenterOverParent(dialog, dialog->parentWidget());
}

void ProgressDialog::pump()
{
    QCoreApplication::processEvents();
}

void CenterOverParent(QWidget* window, QWidget* parent)
{
    if (!window || !parent)
        return;
    const QRect p = parent->frameGeometry();
    const QSize size = window->frameGeometry().size();
    // Uses the parent's screen, or the window's own screen if the parent has none.
    const QRect screen = (parent->screen() ? parent->screen() : window->screen())->geometry();
    int x = p.left() + (p.width() - size.width()) / 2;
    int y = p.top() + (p.height() - size.height()) / 2 + 40;
    // The frame is kept between 0 and the screen's width and height less its size.
    x = std::max(0, std::min(x, screen.width() - size.width()));
    y = std::max(0, std::min(y, screen.height() - size.height()));
    window->move(x, y);
}

} // namespace setup
