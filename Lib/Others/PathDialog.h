#pragma once
// TPathDialog: asks the user for a folder through the prompter's folder
// browser, starting at Directory.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;
struct FolderBrowser;

enum TRootItem { riMyComputer, riDesktop };

class TPathDialog : public QObject {
    Q_OBJECT
public:
    using TSelectEvent = std::function<void(TPathDialog* sender, const QString& path)>;
    using TNotifyEvent = std::function<void(TPathDialog* sender)>;

    explicit TPathDialog(QObject* owner = nullptr);
    ~TPathDialog() override;

    QString Title;
    bool ShowStatus = false;
    // Where browsing starts. Both roots show the whole file system here (the
    // desktop folder is a folder of it).
    TRootItem RootItem = riMyComputer;
    int Tag = 0;
    TNotifyEvent OnShow;   // once the browser is open
    TSelectEvent OnSelect; // each selection change (empty for a non-folder item)

    QString Directory() const { return m_directory; }
    // One trailing separator is removed; an empty value takes the current
    // folder. While the browser is open it selects that folder.
    void SetDirectory(const QString& dir);
    QString StatusText() const { return m_statusText; }
    // Stored; shown at once while the browser is open with ShowStatus set.
    void SetStatusText(const QString& text);

    // Shows the browser; true when a folder was chosen (Directory then holds
    // it); false when cancelled, leaving Directory unchanged.
    bool Execute();
    // While the browser is open: enables or disables its OK button and
    // returns true; false when it is not open.
    bool setOKButton(bool enable);
    // Whether the browser is open.
    bool getVisible() const { return m_browser != nullptr; }

private:
    QWidget* ownerWindow() const;

    QString m_directory;
    QString m_statusText;
    FolderBrowser* m_browser = nullptr;
};
