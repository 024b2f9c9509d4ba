/*
 * Builds Setup's message box by hand on a QDialog: the icon in the first column, the text view
 * stretching in the second, and the button box across the row below. The answer starts as the
 * escape button, so Escape or the close button, which reject the dialog, leave it as it is. A
 * click on a button stores that button and accepts. SetupPrompter::message shows one box modally
 * and returns its answer.
 */
#include "Messagebox.h"

#include "Progressdlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTextEdit>

namespace setup {

namespace {

QStyle::StandardPixmap iconOf(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Information: return QStyle::SP_MessageBoxInformation;
    case Prompter::Icon::Warning: return QStyle::SP_MessageBoxWarning;
    case Prompter::Icon::Critical: return QStyle::SP_MessageBoxCritical;
    case Prompter::Icon::Question: return QStyle::SP_MessageBoxQuestion;
    case Prompter::Icon::None: break;
    }
    // This is never shown, because the constructor adds no icon for None.
    return QStyle::SP_CustomBase;
}

// What Escape and the window's close button answer: Cancel, Abort or No,
// as a standard message box has it, or the only button.
QMessageBox::StandardButton escapeOf(QMessageBox::StandardButtons buttons)
{
    // The first match in this order wins: Yes|No|Cancel answers Cancel, and Yes|No answers No.
    for (const QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::No})
        if (buttons & b)
            return b;
    // Otherwise only a single button is taken: Ok alone answers Ok, while Ok|Yes matches no single
    // bit and gives NoButton.
    for (int bit = 0; bit < 32; ++bit) {
        const auto b = QMessageBox::StandardButton(1u << bit);
        if (buttons == b)
            return b;
    }
    return QMessageBox::NoButton;
}

} // namespace

MessageDialog::MessageDialog(QWidget* parent, const QString& title, const QString& text, Prompter::Icon icon,
                             QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto* grid = new QGridLayout(this);
    if (icon != Prompter::Icon::None) {
        auto* picture = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        picture->setPixmap(style()->standardIcon(iconOf(icon), nullptr, this).pixmap(size, size));
        picture->setAlignment(Qt::AlignTop);
        grid->addWidget(picture, 0, 0);
    }
    m_text = TextLikeALabel(this);
    m_text->setPlainText(text);
    // Like a label: the buttons keep the keys; the mouse scrolls it; as
    // low as one line.
    m_text->setFocusPolicy(Qt::NoFocus);
    m_text->setMinimumHeight(m_text->fontMetrics().lineSpacing());
    grid->addWidget(m_text, 0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    // QDialogButtonBox's standard buttons share QMessageBox's flag values, so the int casts here
    // and below carry them across.
    auto* box = new QDialogButtonBox(QDialogButtonBox::StandardButtons(int(buttons)), this);
    grid->addWidget(box, 1, 0, 1, 2);
    m_answer = escapeOf(buttons);
    connect(box, &QDialogButtonBox::clicked, this, [this, box](QAbstractButton* b) {
        m_answer = QMessageBox::StandardButton(int(box->standardButton(b)));
        accept();
    });
    // button() gives null when the default is not among the buttons (NoButton, for example), and
    // then no button is made the default.
    if (QPushButton* b = box->button(QDialogButtonBox::StandardButton(int(defaultButton)))) {
        b->setDefault(true);
        b->setFocus();
    }
}

void MessageDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised box; only shows
    // from exec() or show() refit the box to its text.
    if (!event->spontaneous())
        FitToText(this, m_text);
}

QMessageBox::StandardButton SetupPrompter::message(QWidget* parent, const QString& title, const QString& text,
                                                   Icon icon, QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    MessageDialog box(parent, title, text, icon, buttons, defaultButton);
    box.exec();
    return box.answer();
}

} // namespace setup
