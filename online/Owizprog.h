#pragma once
// The order wizard's progress form: shown, not modal, while the wizard
// downloads the catalogue and the notice or sends an order. Its Abort button
// stops the transfer that is running (the wizard sets OnAbort); closing the
// form (Escape, its close box) is aborting too, and the form goes when the
// wizard has stopped.
#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class TOWProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TOWProgressForm(QWidget* owner = nullptr);

    // Sets the title or the status line and repaints the form at once.
    void SetTitle(const QString& text);
    void SetStatus(const QString& text);
    // Tells the user the transfer is being stopped, disables the form and
    // calls OnAbort.
    void AbortBtnClick();

    // Stops the owner's running transfer.
    std::function<void()> OnAbort;

    QLabel* TitleLabel = nullptr;
    QLabel* StatusLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* AbortBtn = nullptr;

protected:
    // Escape and the close box abort, where Abort is offered.
    void reject() override;
};

// Enables the form, sets its caption, shows or hides the bar and the Abort
// button and shows the form without making it modal.
void ShowProgress(TOWProgressForm* form, const QString& title, bool showBar, bool showAbort);
