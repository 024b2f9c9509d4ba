#pragma once
// The readme and licence viewer: a read-only rich-text view of a file with
// Print and Close.
#include <QDialog>
#include <QString>

class QPushButton;
class TExRichEdit;

class TReadmeForm : public QDialog {
    Q_OBJECT
public:
    explicit TReadmeForm(QWidget* owner);

    // Loads the file into the view; when it cannot be read the view shows
    // the one line "Error Reading File." instead. False in that case.
    bool LoadFile(const QString& path);
    // Runs the printer set-up and, on OK, prints the text as "Important
    // Information".
    void PrintBtnClick();

    TExRichEdit* ViewRichEdit;
    QPushButton* PrintBtn;
    QPushButton* CloseBtn;
};

// Shows the file in the viewer, modally.
void ShowReadme(QWidget* owner, const QString& path);
