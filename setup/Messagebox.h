#pragma once
// Setup's message boxes. Their texts name paths, which may be long: a
// message is shown whole, its lines wrapped where they must (a long path
// anywhere, not only at a blank), in a box as large as the screen lets it,
// and a longer text scrolls. Otherwise it is a message box as the desktop
// has it: the icon, the buttons, the default one taken by Return, and
// Escape or the window's close button answering Cancel, Abort or No (the
// only button when there is one).
#include <QDialog>
#include <QMessageBox>

#include "Prompter.h"

class QTextEdit;

namespace setup {

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    MessageDialog(QWidget* parent, const QString& title, const QString& text, Prompter::Icon icon,
                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
    // The button that answered; the escape button until one did.
    QMessageBox::StandardButton answer() const { return m_answer; }
    // The view that shows the text.
    QTextEdit* textView() const { return m_text; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTextEdit* m_text = nullptr;
    QMessageBox::StandardButton m_answer = QMessageBox::NoButton;
};

// The prompter of the Setup program: its messages in a MessageDialog, the
// rest as the default prompter has them. Installs itself while it lives.
class SetupPrompter : public Prompter {
public:
    SetupPrompter() { m_previous = Prompter::setInstance(this); }
    ~SetupPrompter() override { Prompter::setInstance(m_previous); }
    SetupPrompter(const SetupPrompter&) = delete;
    SetupPrompter& operator=(const SetupPrompter&) = delete;

    QMessageBox::StandardButton message(QWidget* parent, const QString& title, const QString& text, Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;

private:
    Prompter* m_previous = nullptr;
};

} // namespace setup
