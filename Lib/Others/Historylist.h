#pragma once
// Menus whose items are files kept in the settings store.
//
// THistoryList: the most-recently-used files (or folders) as items of a
// sub-menu, newest first; choosing one hands its path to OnClick.
// TBookmarks: named bookmarks of files or folders, with "&Add" and a
// "&Delete" sub-menu.
//
// Both keep their items under the current-user key
// "\Software\" + RegPath + "\" + RegKey as string values "File0", "File1", ...
// (the paths) and "Name0", "Name1", ... (the captions).
#include <QObject>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;

class TDynamicMenuBase : public QObject {
    Q_OBJECT
public:
    explicit TDynamicMenuBase(QObject* owner = nullptr);
    ~TDynamicMenuBase() override;

    // The settings path below "\Software\" and the key below it; setting
    // either loads the items.
    QString RegPath() const { return m_regPath; }
    void SetRegPath(const QString& path);
    QString RegKey() const { return m_regKey; }
    void SetRegKey(const QString& key);
    // The menu whose items the list fills. Once set it stays; setting it
    // loads the items.
    QMenu* BaseMenu() const { return m_baseMenu; }
    virtual void SetBaseMenu(QMenu* menu);
    // Given to every item (as the item's "helpContext" property).
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context);

    // An item was chosen: its full path.
    std::function<void(QObject* sender, const QString& fileName)> OnClick;

    // The number of items.
    virtual int GetCount() const = 0;
    // Puts a file into the menu.
    virtual void AddFilename(const QString& fileName, const QString& name) = 0;
    // Reads the items from the settings store (a missing key changes
    // nothing). Does nothing without a base menu or with RegPath empty or
    // "Company\Program Name".
    virtual void LoadFromRegistry();
    // Writes the items and removes values left from a longer list. Throws
    // reg::RegistryError when the store cannot be written.
    virtual void SaveToRegistry();

    // The full path of item `index` (0 the first), empty when there is none.
    virtual QString Filename(int index) const = 0;
    virtual QString Caption(int index) const = 0;
    // The menu item of item `index`.
    virtual QAction* Item(int index) const = 0;

protected:
    QString storeKey() const;
    bool storeUsable() const;
    void itemClicked(QAction* item);
    QAction* newItem(const QString& caption, const QString& path);
    static void setItem(QAction* item, const QString& caption, const QString& path);
    static QString itemPath(const QAction* item);
    static QString itemCaption(const QAction* item);
    // The caption of a path: its last part.
    static QString captionOf(const QString& path);
    // Puts the entries read from the store into the menu (File0 first).
    virtual void addLoaded(const QStringList& files, const QStringList& names) = 0;

    QPointer<QMenu> m_baseMenu;
    int m_firstIndex = -1; // the first item among the base menu's items, -1 until known
    bool m_storeNames = true;
    const QString m_filePrefix = QStringLiteral("File");
    const QString m_namePrefix = QStringLiteral("Name");

    bool m_loadEnabled = true;
    bool m_saveEmpty = false; // an empty menu still clears the stored entries

private:
    QString m_regPath = QStringLiteral("Company\\Program Name");
    QString m_regKey;
    int m_helpContext = 0;
};

class THistoryList : public TDynamicMenuBase {
    Q_OBJECT
public:
    explicit THistoryList(QObject* owner = nullptr);

    // A new base menu without items first gets a disabled "(none)".
    void SetBaseMenu(QMenu* menu) override;
    // The most items kept (below 1 means 5). Items beyond it are removed.
    // Loading from the store starts once this has been set.
    int MaxItems() const { return m_maxItems; }
    void SetMaxItems(int max);
    // The items are folders rather than files.
    bool Directories = false;

    int GetCount() const override;
    // Puts an existing file (or folder, with Directories) at the top: one
    // already listed moves up, a new one pushes the oldest off a full list.
    // `name` is not used.
    void AddFilename(const QString& fileName, const QString& name = QString()) override;
    QString Filename(int index) const override;
    QString Caption(int index) const override;
    QAction* Item(int index) const override;

    static constexpr int kDefaultMaxItems = 5;

protected:
    void addLoaded(const QStringList& files, const QStringList& names) override;

private:
    QPointer<QAction> m_placeholder;
    int m_maxItems = kDefaultMaxItems;
};

class TBookmarks : public TDynamicMenuBase {
    Q_OBJECT
public:
    explicit TBookmarks(QObject* owner = nullptr);
    ~TBookmarks() override;

    // The base menu gets "&Add", a separator and the "&Delete" sub-menu.
    void SetBaseMenu(QMenu* menu) override;
    // The bookmarks are files (true) or folders (false).
    bool FileBookmarks() const { return m_fileBookmarks; }
    void SetFileBookmarks(bool files);
    int AddHelpContext() const { return m_addHelp; }
    void SetAddHelpContext(int context);
    int DelHelpContext() const { return m_delHelp; }
    void SetDelHelpContext(int context);

    // "&Add" asks for the bookmark to add and its caption.
    std::function<void(QObject* sender, QString& bookmark, QString& name)> OnGetBookmark;

    int GetCount() const override;
    // Adds a bookmark (a folder loses its trailing separator unless it is
    // the root) or gives an existing one the new caption.
    void AddFilename(const QString& fileName, const QString& name) override;
    // Removes bookmark `index` with its twin in "&Delete".
    void DeleteBookmark(int index);
    QString Filename(int index) const override;
    QString Caption(int index) const override;
    QAction* Item(int index) const override;

    QAction* AddItem() const { return m_addItem; }
    QMenu* DeleteMenu() const { return m_deleteMenu; }

    // "&Add" chosen.
    void AddClick();

protected:
    void addLoaded(const QStringList& files, const QStringList& names) override;

private:
    int indexOf(const QString& path) const;
    void updateDeleteMenu();

    bool m_fileBookmarks = true;
    int m_addHelp = 0;
    int m_delHelp = 0;
    QPointer<QAction> m_addItem;
    QPointer<QAction> m_separator;
    QPointer<QMenu> m_deleteMenu;
    QList<QPointer<QAction>> m_items; // bookmark items in the base menu
    QList<QPointer<QAction>> m_twins; // their twins in "&Delete"
};
