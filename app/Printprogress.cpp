#include "Printprogress.h"

#include <QCloseEvent>
#include <QPushButton>

TPrintProgressForm::TPrintProgressForm(int elements, QWidget* parent)
    : QProgressDialog(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0, elements, parent)
{
    setWindowTitle(QStringLiteral("Print"));
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(0);
    setAutoClose(false);
    setAutoReset(false);
    // The toolkit's own cancel hides the window at once, while the job still
    // runs to its end: the request goes to the job instead.
    disconnect(this, &QProgressDialog::canceled, this, nullptr);
    connect(this, &QProgressDialog::canceled, this, &TPrintProgressForm::requestCancel);
}

void TPrintProgressForm::requestCancel()
{
    if (m_cancelRequested)
        return;
    m_cancelRequested = true;
    setLabelText(QStringLiteral("Cancelling..."));
    if (auto* button = findChild<QPushButton*>())
        button->setEnabled(false);
    // Shown now: the job ends without another look at the window's events.
    repaint();
}

// Escape.
void TPrintProgressForm::reject() { requestCancel(); }

void TPrintProgressForm::closeEvent(QCloseEvent* e)
{
    requestCancel();
    e->ignore();
}
