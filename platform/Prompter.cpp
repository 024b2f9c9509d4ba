/*
 * Implements the real Prompter on Qt dialogs and a ScriptedPrompter that answers from a queue and
 * logs each prompt. The static short forms all go through instance(), which returns whatever
 * setInstance last installed, so a ScriptedPrompter alive in a test catches every prompt. The
 * folder prompt passes live controls to a FolderBrowser only while its dialog runs, and both
 * prompters clear those controls afterwards. ScriptedPrompter's answers are typed variants, and
 * each prompt consumes the front answer only when its type fits.
 */
#include "Prompter.h"

#include "Printsetup.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace {
Prompter g_default;
// g_current never becomes null, because setInstance maps nullptr back to the default object.
Prompter* g_current = &g_default;

QString appTitle()
{
    const QString name = QApplication::applicationDisplayName();
    // An empty display name falls back to a fixed title, so message boxes never have a blank
    // caption.
    return name.isEmpty() ? QStringLiteral("Quillane") : name;
}
} // namespace

Prompter& Prompter::instance() { return *g_current; }

Prompter* Prompter::setInstance(Prompter* p)
{
    Prompter* old = g_current;
    // Returning the old pointer lets installs nest: ScriptedPrompter's constructor saves it, and
    // its destructor puts it back.
    g_current = p ? p : &g_default;
    return old;
}

QMessageBox::StandardButton Prompter::message(QWidget* parent, const QString& title, const QString& text, Icon icon,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(parent);
    // Callers pass an empty title to get the application's title, as all the short forms do.
    box.setWindowTitle(title.isEmpty() ? appTitle() : title);
    box.setText(text);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    box.setStandardButtons(buttons);
    box.setDefaultButton(defaultButton);
    // exec() returns the StandardButton value of the button that closed the box, so the cast
    // recovers which one was pressed.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString Prompter::openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                               QString* selectedFilter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter);
}

QStringList Prompter::openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter, QString* selectedFilter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, selectedFilter);
}

QString Prompter::saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                               QString* selectedFilter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
}

QString Prompter::openFileDialog(QFileDialog& dialog)
{
    // The dialog outlives this call: the completion list of a typed name
    // closes with it, or it stays on screen and takes the next click.
    const QMetaObject::Connection closing = QObject::connect(&dialog, &QDialog::finished, &dialog, [&dialog] {
        for (QCompleter* c : dialog.findChildren<QCompleter*>())
            if (c->popup() && c->popup()->isVisible())
                c->popup()->hide();
    });
    const int result = dialog.exec();
    // The dialog belongs to the caller and may be run again. Disconnecting stops a second
    // connection from being added on each call.
    QObject::disconnect(closing);
    if (result != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with nothing selected still reads as cancelled.
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString Prompter::existingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                    FolderBrowser* browser)
{
    // Without a browser, the static convenience dialog is enough, because nobody needs live access
    // to it.
    if (!browser)
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    QFileDialog dlg(parent, caption, dir);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    dlg.setOption(QFileDialog::DontUseNativeDialog); // the status line and OK button live in our own dialog
    QLabel* status = nullptr;
    if (browser->showStatus) {
        // The status label goes in a new full-width row below the dialog's grid. If the layout is
        // not a QGridLayout, the label is created but never placed.
        status = new QLabel(browser->statusText, &dlg);
        if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
            grid->addWidget(status, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // The controls capture the local dialog by reference, so they work only during exec(). They
    // are reset after it, so the caller cannot reach the destroyed dialog through them.
    browser->select = [&dlg](const QString& path) {
        dlg.setDirectory(path);
        dlg.selectFile(path);
    };
    // status is null when showStatus is false, and setStatus then does nothing.
    browser->setStatus = [status](const QString& text) {
        if (status)
            status->setText(text);
    };
    browser->enableOk = [&dlg](bool enable) {
        // Every button with the accept role in the dialog's own button box is toggled; with no
        // button box the call does nothing.
        if (auto* box = dlg.findChild<QDialogButtonBox*>()) {
            for (auto* b : box->buttons())
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    b->setEnabled(enable);
        }
    };
    QObject::connect(&dlg, &QFileDialog::currentChanged, &dlg, [browser](const QString& path) {
        if (browser->onSelect)
            browser->onSelect(QFileInfo(path).isDir() ? path : QString());
    });
    // A zero-delay timer fires once exec()'s event loop runs, that is, once the dialog is open.
    // This lets onShow already use select and enableOk.
    QTimer::singleShot(0, &dlg, [browser] {
        if (browser->onShow)
            browser->onShow();
    });
    const bool ok = dlg.exec() == QDialog::Accepted;
    browser->select = nullptr;
    browser->setStatus = nullptr;
    browser->enableOk = nullptr;
    const QStringList chosen = dlg.selectedFiles();
    // Both acceptance and a non-empty selection are needed; otherwise the result reads as
    // cancelled.
    return ok && !chosen.isEmpty() ? chosen.first() : QString();
}

bool Prompter::textInput(QWidget* parent, const QString& title, const QString& label, bool password, QString* text)
{
    bool ok = false;
    // *text supplies the initial text, and a null pointer starts the field empty.
    const QString r = QInputDialog::getText(parent, title, label, password ? QLineEdit::Password : QLineEdit::Normal,
                                            text ? *text : QString(), &ok);
    // On cancel, *text keeps its previous contents.
    if (ok && text)
        *text = r;
    return ok;
}

bool Prompter::printDialog(QWidget* parent, QPrinter* printer, int minPage, int maxPage)
{
    QPrintDialog dlg(printer, parent);
    // The range is offered only when both limits are valid. The defaults (0, 0) leave the dialog
    // without a page range.
    if (minPage >= 1 && maxPage >= minPage) {
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dlg.setMinMax(minPage, maxPage);
        // Presetting from/to before exec() makes the dialog start with the whole range, such as
        // pages 1 to 5 of 5.
        printer->setFromTo(minPage, maxPage);
    }
    return dlg.exec() == QDialog::Accepted;
}

bool Prompter::printerSetup(QWidget* parent, QPrinter* printer, const QString& fileProposal)
{
    TPrinterSetupDialog dlg(printer, fileProposal, parent);
    // The dialog applies the choice to the printer itself on OK, so only the result is passed on.
    return dlg.exec() == QDialog::Accepted;
}

void Prompter::info(QWidget* parent, const QString& text)
{
    // The short forms call instance() rather than the default, so a scripted prompter answers them
    // too.
    instance().message(parent, QString(), text, Icon::Information, QMessageBox::Ok, QMessageBox::Ok);
}

void Prompter::error(QWidget* parent, const QString& text)
{
    instance().message(parent, QString(), text, Icon::Critical, QMessageBox::Ok, QMessageBox::Ok);
}

void Prompter::warning(QWidget* parent, const QString& text)
{
    instance().message(parent, QString(), text, Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton Prompter::ask(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
    return instance().message(parent, QString(), text, Icon::Question, buttons, defaultButton);
}

template <typename T>
bool ScriptedPrompter::take(T* out)
{
    // An empty queue reports false and leaves *out untouched, so each caller's preset default
    // becomes the answer.
    if (answers.empty())
        return false;
    // The front answer is consumed only when its type matches T. With the queue [true, "a.txt"],
    // an openFileName returns empty and leaves both answers queued.
    if (auto* v = std::get_if<T>(&answers.front())) {
        *out = *v;
        answers.pop_front();
        return true;
    }
    return false;
}

QMessageBox::StandardButton ScriptedPrompter::message(QWidget*, const QString&, const QString& text, Icon,
                                                      QMessageBox::StandardButtons, QMessageBox::StandardButton def)
{
    log << QStringLiteral("message: ") + text;
    // NoButton as the default becomes Ok, so an unscripted message still returns a real button.
    QMessageBox::StandardButton b = def == QMessageBox::NoButton ? QMessageBox::Ok : def;
    take(&b);
    return b;
}

QString ScriptedPrompter::openFileName(QWidget*, const QString& caption, const QString& dir, const QString&,
                                       QString*)
{
    log << QStringLiteral("open: ") + caption;
    lastFileStart = dir;
    QString s;
    take(&s);
    return s;
}

QStringList ScriptedPrompter::openFileNames(QWidget*, const QString& caption, const QString& dir, const QString&,
                                            QString*)
{
    log << QStringLiteral("open: ") + caption;
    lastFileStart = dir;
    QStringList l;
    // Either a QStringList answer or a single QString is accepted. An empty string gives an empty
    // list, which means cancelled.
    if (!take(&l)) {
        QString s;
        if (take(&s) && !s.isEmpty())
            l << s;
    }
    return l;
}

QString ScriptedPrompter::saveFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter,
                                       QString* selectedFilter)
{
    log << QStringLiteral("save: ") + caption;
    lastFileStart = dir;
    lastFileFilter = filter;
    QString s;
    take(&s);
    // A filter choice is consumed only when the prompt was answered with a name and the caller
    // asked for the selected filter.
    if (!s.isEmpty() && selectedFilter && !filterChoices.empty()) {
        *selectedFilter = filterChoices.front();
        filterChoices.pop_front();
    }
    return s;
}

QString ScriptedPrompter::openFileDialog(QFileDialog& dialog)
{
    // The dialog's window title stands in for the caption that the other file prompts take as a
    // parameter.
    log << QStringLiteral("open: ") + dialog.windowTitle();
    QString s;
    take(&s);
    return s;
}

QString ScriptedPrompter::existingDirectory(QWidget*, const QString& caption, const QString& dir,
                                            FolderBrowser* browser)
{
    log << QStringLiteral("folder: ") + caption;
    lastFolderStart = dir;
    QString s;
    // The answer is taken before the browser callbacks run, so onSelect can receive it.
    take(&s);
    if (browser) {
        // The controls log instead of acting. As in the real prompter, they exist only around
        // onShow and onSelect and are cleared afterwards.
        browser->select = [this](const QString& path) { log << QStringLiteral("folder select: ") + path; };
        browser->setStatus = [this](const QString& text) { log << QStringLiteral("folder status: ") + text; };
        browser->enableOk = [this](bool enable) { log << QStringLiteral("folder ok: ") + (enable ? "on" : "off"); };
        if (browser->showStatus)
            log << QStringLiteral("folder status: ") + browser->statusText;
        if (browser->onShow)
            browser->onShow();
        // An empty answer means cancelled, so onSelect is not called with it.
        if (!s.isEmpty() && browser->onSelect)
            browser->onSelect(s);
        browser->select = nullptr;
        browser->setStatus = nullptr;
        browser->enableOk = nullptr;
    }
    return s;
}

bool ScriptedPrompter::textInput(QWidget*, const QString&, const QString& label, bool, QString* text)
{
    log << QStringLiteral("input: ") + label;
    QString s;
    // With no string queued the prompt counts as cancelled, and *text keeps its value.
    if (!take(&s))
        return false;
    if (text)
        *text = s;
    return true;
}

bool ScriptedPrompter::printDialog(QWidget*, QPrinter* printer, int minPage, int maxPage)
{
    log << QStringLiteral("print dialog");
    printMinPage = minPage;
    printMaxPage = maxPage;
    bool ok = false;
    // An unanswered or false dialog leaves the printer to the hook untouched, because the hook
    // does not run.
    take(&ok);
    if (ok && onPrintDialog)
        onPrintDialog(printer);
    return ok;
}

bool ScriptedPrompter::printerSetup(QWidget*, QPrinter* printer, const QString& fileProposal)
{
    log << QStringLiteral("printer setup");
    lastPrintFileProposal = fileProposal;
    bool ok = false;
    take(&ok);
    // As with the print dialog, the hook runs only for a true answer.
    if (ok && onPrinterSetup)
        onPrinterSetup(printer);
    return ok;
}
