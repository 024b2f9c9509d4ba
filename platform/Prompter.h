#pragma once
// Every message box and every file, folder, print and text prompt of the
// program goes through the one Prompter, so tests can script the answers.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <variant>

class QFileDialog;
class QWidget;
class QPrinter;

// Live contact with an open folder prompt, for callers that follow the
// user's choice while the prompt is open. The caller sets the inputs; the
// prompter sets the controls while the prompt is open and clears them after.
struct FolderBrowser {
    // inputs
    bool showStatus = false;
    QString statusText;
    std::function<void()> onShow;                   // once the prompt is open
    std::function<void(const QString&)> onSelect;   // each folder the user selects
    // controls, set only while the prompt is open
    std::function<void(const QString&)> select;     // selects a folder
    std::function<void(const QString&)> setStatus;  // changes the status line
    std::function<void(bool)> enableOk;             // enables or disables OK
};

class Prompter {
public:
    enum class Icon { None, Information, Warning, Critical, Question };

    virtual ~Prompter() = default;

    // A modal message box; returns the button pressed.
    virtual QMessageBox::StandardButton message(QWidget* parent, const QString& title, const QString& text,
                                                Icon icon, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton);
    // File dialogs; an empty string means cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter, QString* selectedFilter = nullptr);
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter, QString* selectedFilter = nullptr);
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter, QString* selectedFilter = nullptr);
    // Runs an open dialog the caller has set up (with panes of its own) and
    // returns the chosen file; empty when cancelled.
    virtual QString openFileDialog(QFileDialog& dialog);
    // A folder prompt; `browser`, when given, follows the prompt while it is open.
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                      FolderBrowser* browser = nullptr);
    // A line of text (a password when `password` is set); false when cancelled.
    virtual bool textInput(QWidget* parent, const QString& title, const QString& label, bool password,
                           QString* text);
    // The printer dialog; false when cancelled. With maxPage >= minPage >= 1 the
    // dialog offers a page range between the two (printer->fromPage()/toPage()
    // give the choice).
    virtual bool printDialog(QWidget* parent, QPrinter* printer, int minPage = 0, int maxPage = 0);
    // The printer set-up dialog (printer or file, paper, orientation);
    // false when cancelled. `fileProposal` is the file offered for printing
    // to a file.
    virtual bool printerSetup(QWidget* parent, QPrinter* printer, const QString& fileProposal);

    // The prompter in use (a real one until a test installs its own).
    static Prompter& instance();
    // Installs `p` (not owned) and returns the previous one; nullptr restores the default.
    static Prompter* setInstance(Prompter* p);

    // Short forms used all over the program.
    static void info(QWidget* parent, const QString& text);
    static void error(QWidget* parent, const QString& text);
    static void warning(QWidget* parent, const QString& text);
    static QMessageBox::StandardButton ask(QWidget* parent, const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::Yes);
};

// A prompter for tests: answers come from a queue, and every prompt is logged.
// An empty queue answers the default button, an empty file name, false.
class ScriptedPrompter : public Prompter {
public:
    using Answer = std::variant<QMessageBox::StandardButton, QString, QStringList, bool>;

    ScriptedPrompter() { m_previous = Prompter::setInstance(this); }
    ~ScriptedPrompter() override { Prompter::setInstance(m_previous); }

    void push(Answer a) { answers.push_back(std::move(a)); }

    std::deque<Answer> answers;
    QStringList log; // "message: <text>", "open: <caption>", ...
    QString lastFolderStart; // the folder the last folder prompt started at
    // The folder the last open or save prompt was given, and the filter the
    // last save prompt was given.
    QString lastFileStart;
    QString lastFileFilter;
    // The filter entry the user picks in each answered save prompt, in turn;
    // when none is queued the caller's selection stays as it was.
    std::deque<QString> filterChoices;
    // Called with the printer when a print dialog is answered with true.
    std::function<void(QPrinter*)> onPrintDialog;
    // The page limits the last print dialog offered.
    int printMinPage = 0;
    int printMaxPage = 0;
    // Called with the printer when a printer set-up is answered with true,
    // and the file the last one proposed.
    std::function<void(QPrinter*)> onPrinterSetup;
    QString lastPrintFileProposal;

    QMessageBox::StandardButton message(QWidget*, const QString& title, const QString& text, Icon,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton def) override;
    QString openFileName(QWidget*, const QString& caption, const QString&, const QString&, QString*) override;
    QStringList openFileNames(QWidget*, const QString& caption, const QString&, const QString&, QString*) override;
    QString saveFileName(QWidget*, const QString& caption, const QString&, const QString&, QString*) override;
    // Answers for the dialog without showing it (logged as "open: <title>").
    QString openFileDialog(QFileDialog& dialog) override;
    // With a browser: its onShow runs, then its onSelect with the answer when
    // there is one, while the controls are set (they record into `log`).
    QString existingDirectory(QWidget*, const QString& caption, const QString& dir,
                              FolderBrowser* browser = nullptr) override;
    bool textInput(QWidget*, const QString& title, const QString& label, bool, QString* text) override;
    bool printDialog(QWidget*, QPrinter* printer, int minPage = 0, int maxPage = 0) override;
    bool printerSetup(QWidget*, QPrinter* printer, const QString& fileProposal) override;

private:
    template <typename T>
    bool take(T* out);
    Prompter* m_previous = nullptr;
};
