#pragma once
// The rich-text editor component: a text editor that loads and saves rich
// text (RTF, through the platform's reader and writer) or plain text, prints
// its text with a document title and reports clicks on links.
//
// Embedded objects do not exist here; the component holds text only.
#include <QString>
#include <QTextEdit>
#include <functional>

class QPrinter;

namespace exrichedit {

// The rich-edit library the program would load at start has no counterpart
// on this platform: Qt's text document is the editor. Start-up records the
// version the component then behaves as (2, the richer one) and registers the
// four clipboard format names; shut-down releases them.
void Startup();
void Shutdown();
int RichEditVersion();
// The names of the four clipboard formats registered at start, in the order
// "Embedded Object", "Link Source", "Rich Text Format", "Rich Text Format
// Without Objects"; empty before Startup and after Shutdown.
QStringList ClipboardFormats();

} // namespace exrichedit

class TExRichEdit : public QTextEdit {
    Q_OBJECT
public:
    enum TStreamFormat { sfDefault, sfRichText, sfPlainText };

    explicit TExRichEdit(QWidget* parent = nullptr);

    TStreamFormat StreamFormat = sfDefault;
    // The document name printing gives the job.
    QString Title;

    // Loads the file: RTF as rich text (sfDefault and sfRichText; sfDefault
    // falls back to plain text for a file that is not RTF), else plain text.
    // False, with the text left empty and `error` saying why, when it cannot
    // be read.
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    // Saves atomically as RTF (sfDefault, sfRichText) or plain text.
    bool SaveToFile(const QString& path, QString* error = nullptr);

    // Prints the whole text on `printer` with Title as the job's name.
    void Print(QPrinter* printer);

    // A link in the text was clicked (read-only view): gets its address.
    std::function<void(TExRichEdit*, const QString&)> OnURLClick;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};
