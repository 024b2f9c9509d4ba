/*
 * Builds the progress dialog: a bold title, a status line, a 0–100 bar and an Abort button. Abort
 * reports that it is stopping, disables the whole form and calls OnAbort when it is set.
 * ShowProgress enables the form again each time, so one form can serve transfer after transfer.
 */
#include "Owizprog.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TOWProgressForm::TOWProgressForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("OWProgressForm"));
    auto* box = new QVBoxLayout(this);
    TitleLabel = new QLabel(this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setAlignment(Qt::AlignCenter);
    QFont bold = TitleLabel->font();
    bold.setBold(true);
    TitleLabel->setFont(bold);
    box->addWidget(TitleLabel);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Status:"), this), 0, 0);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setMinimumWidth(320);
    grid->addWidget(StatusLabel, 0, 1);
    grid->setColumnStretch(1, 1);
    box->addLayout(grid);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    box->addWidget(ProgressBar);
    AbortBtn = new QPushButton(QStringLiteral("&Abort"), this);
    AbortBtn->setObjectName(QStringLiteral("AbortBtn"));
    // Not auto-default, so Enter never presses Abort.
    AbortBtn->setAutoDefault(false);
    box->addWidget(AbortBtn, 0, Qt::AlignHCenter);
    connect(AbortBtn, &QPushButton::clicked, this, &TOWProgressForm::AbortBtnClick);
}

void TOWProgressForm::SetTitle(const QString& text)
{
    TitleLabel->setText(text);
    // repaint() paints at once rather than queueing an update.
    repaint();
}

void TOWProgressForm::SetStatus(const QString& text)
{
    StatusLabel->setText(text);
    repaint();
}

void TOWProgressForm::AbortBtnClick()
{
    SetStatus(QStringLiteral("Aborting...  (This may take a minute)."));
    // reject() checks this disabled state, so a second Escape or close click cannot call OnAbort
    // again.
    setEnabled(false);
    if (OnAbort)
        OnAbort();
}

// QDialog::reject() is never called, so the form never hides itself. While Abort is hidden, Escape
// and the close box do nothing.
void TOWProgressForm::reject()
{
    // Once aborting, the form is disabled until the wizard hides it.
    if (isEnabled() && !AbortBtn->isHidden())
        AbortBtnClick();
}

void ShowProgress(TOWProgressForm* form, const QString& title, bool showBar, bool showAbort)
{
    form->setEnabled(true);
    form->setWindowTitle(title);
    form->ProgressBar->setVisible(showBar);
    form->AbortBtn->setVisible(showAbort);
    form->setModal(false);
    form->show();
    // Centred on the owner.
    if (QWidget* owner = form->parentWidget()) {
        // The form is resized first so that its width and height match the bar and button just
        // shown or hidden. For example, an owner centred at (500,400) and a 360×120 form put the
        // form's corner at (320,340).
        form->adjustSize();
        const QRect r = owner->frameGeometry();
        form->move(r.center() - QPoint(form->width() / 2, form->height() / 2));
    }
}
