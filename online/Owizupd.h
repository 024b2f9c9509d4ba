#pragma once
// The notice that the order catalogue asks for a newer program, with the
// address of the update as a link.
#include <QDialog>

class QPushButton;
class TURLLabel;

class TOWUpdateForm : public QDialog {
    Q_OBJECT
public:
    explicit TOWUpdateForm(QWidget* owner = nullptr);

    TURLLabel* UpdateURLLabel = nullptr;
    QPushButton* OKBtn = nullptr;
};

// Shows the notice modally; the link is the address as it stands (no scheme
// is added).
void ShowUpdateNotice(QWidget* owner, const QString& updateUrl);
