#pragma once
// The progress window of a print job: the page on the way and a Cancel
// button. Cancel, Escape and closing the window ask the job to stop; the
// window then says that the job is being cancelled and stays until the job
// has ended (a file being written is only closed and removed then), and
// goes with the job.
#include <QProgressDialog>

class QCloseEvent;

class TPrintProgressForm : public QProgressDialog {
    Q_OBJECT
public:
    // A window for a job of `elements` elements, modal to `parent`'s window.
    TPrintProgressForm(int elements, QWidget* parent);

    // Whether the user asked the job to stop.
    bool CancelRequested() const { return m_cancelRequested; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void requestCancel();
    bool m_cancelRequested = false;
};
