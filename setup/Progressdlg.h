#pragma once
// The two modeless progress dialogs, "Installing..." and "UnInstalling...":
// one row per step with its marker and status, the progress text and bar,
// and Cancel (installing) or the closing text (uninstalling). The closing
// text is shown whole: the dialog grows for it as far as the screen lets
// it, and a longer text scrolls; a long path wraps where it must.
#include <QDialog>
#include <QMap>

#include "Progress.h"

class QLabel;
class QProgressBar;
class QTextEdit;

namespace setup {

class ProgressDialog : public QDialog, public Progress {
    Q_OBJECT
public:
    enum class Kind { Install, Uninstall };
    // `cancelFlag`, when given, is set by Cancel (installing only).
    ProgressDialog(Kind kind, QWidget* parent, bool* cancelFlag = nullptr);

    void setMarker(Row row, bool running) override;
    void setStatus(Row row, const QString& status) override;
    void setText(const QString& text) override;
    void setRange(int max, int step) override;
    void stepIt() override;
    void setResult(const QString& text) override;
    void pump() override;

    QString status(Row row) const;

private:
    struct Line {
        QLabel* marker;
        QLabel* status;
    };
    QMap<int, Line> m_rows;
    QLabel* m_text = nullptr;
    QTextEdit* m_result = nullptr;
    QProgressBar* m_bar = nullptr;
    int m_step = 1;
};

// Moves `window` to the middle of `parent`, 40 pixels below it, kept on the screen.
void CenterOverParent(QWidget* window, QWidget* parent);

// A read-only view of a text in `parent` that reads like a label: no frame,
// the window's colour, lines wrapped at a blank or, where a word is too
// long, anywhere; it scrolls up and down.
QTextEdit* TextLikeALabel(QWidget* parent);
// Gives `dialog` the size that shows the text of `view`, one of its
// widgets, whole: as wide as its longest line asks (up to a readable
// width) and as high as the text, no larger than the screen (the text then
// scrolls); then centres it over its owner.
void FitToText(QDialog* dialog, QTextEdit* view);

} // namespace setup
