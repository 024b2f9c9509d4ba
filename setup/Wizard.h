#pragma once
// Setup's dialogs before the installation: the readme dialog ("I Agree" or
// "Exit") and the wizard with its Welcome, Icons, Options and Destination
// pages, which set the installer's choices and, on Finish, prepare the
// installation's folders.
#include <QDialog>
#include <QWizard>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTextEdit;

namespace setup {

class Installer;

class ReadmeDialog : public QDialog {
    Q_OBJECT
public:
    // Shows `file`: an RTF file formatted, any other as plain text.
    ReadmeDialog(const QString& file, QWidget* parent);
    QString text() const;

private:
    QTextEdit* m_view = nullptr;
};

// The picture on the left of every page.
QPixmap PagePicture(const QString& setupFolder);

// The folder the "..." button offers: the chosen folder followed by the
// product name, with one "/" between them.
QString FolderWithProduct(const QString& chosen, const QString& productName);

class SetupWizard : public QWizard {
    Q_OBJECT
public:
    // In the order the pages follow each other.
    enum PageId { WelcomePage = 1, IconsPage = 2, OptionsPage = 3, DestinationPage = 4 };

    SetupWizard(Installer& installer, QWidget* parent);

    // Cancel asks first.
    void reject() override;

    // The controls, for the tests.
    QCheckBox* startMenuBox = nullptr;
    QCheckBox* desktopBox = nullptr;
    QCheckBox* optionBox[2] = {nullptr, nullptr};
    QLineEdit* folderEdit = nullptr;

private:
    Installer& m_inst;
};

} // namespace setup
