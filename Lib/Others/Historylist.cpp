/*
 * Keeps a list of file or directory entries as actions inside a host menu, each showing a caption,
 * carrying its path in its data and status tip and calling OnClick with that path when chosen.
 * TDynamicMenuBase holds the store location, host menu and help context, and loads and saves
 * numbered file/name pairs through reg::RegIniFile, leaving list handling to the virtual GetCount,
 * Item, Filename, Caption, AddFilename and addLoaded. THistoryList appends a most-recently-used
 * list after a separator at the menu's end, newest first, with a disabled "(none)" entry while
 * empty. TBookmarks places entries between an "Add" action and a "Delete" submenu holding one twin
 * action per bookmark.
 */
#include "Historylist.h"

#include "Registry.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace {

const char* const kDefaultRegPath = "Company\\Program Name";
const char* const kCaptionProperty = "caption";
const char* const kHelpContextProperty = "helpContext";

// Menu texts take "&" as the mark of a shortcut letter.
QString menuText(const QString& caption)
{
    // The caption is copied so that the escaping leaves the caller's string alone; "A&B" becomes
    // "A&&B" and shows one literal ampersand.
    QString t = caption;
    return t.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// ---------------------------------------------------------------------------
// TDynamicMenuBase

TDynamicMenuBase::TDynamicMenuBase(QObject* owner) : QObject(owner) {}

TDynamicMenuBase::~TDynamicMenuBase() = default;

void TDynamicMenuBase::SetRegPath(const QString& path)
{
    m_regPath = path;
    LoadFromRegistry();
}

void TDynamicMenuBase::SetRegKey(const QString& key)
{
    m_regKey = key;
    LoadFromRegistry();
}

void TDynamicMenuBase::SetBaseMenu(QMenu* menu)
{
    // Only the first non-null menu is taken; later calls change nothing, so entries never move
    // between menus.
    if (m_baseMenu || !menu)
        return;
    m_baseMenu = menu;
    LoadFromRegistry();
}

void TDynamicMenuBase::SetHelpContext(int context)
{
    m_helpContext = context;
    // Entries added later get the current context in newItem.
    for (int i = 0; i < GetCount(); ++i) {
        if (QAction* a = Item(i))
            a->setProperty(kHelpContextProperty, context);
    }
}

QString TDynamicMenuBase::storeKey() const
{
    return QStringLiteral("\\Software\\") + m_regPath + QLatin1Char('\\') + m_regKey;
}

bool TDynamicMenuBase::storeUsable() const
{
    // Nothing is read or written while the path is empty or still equal to kDefaultRegPath.
    return !m_regPath.isEmpty() && m_regPath != QLatin1String(kDefaultRegPath);
}

void TDynamicMenuBase::LoadFromRegistry()
{
    // THistoryList keeps m_loadEnabled false until SetMaxItems, so the entries are not trimmed to
    // a limit that is not yet known.
    if (!m_loadEnabled || !m_baseMenu || !storeUsable())
        return;
    const reg::RegIniFile ini(storeKey());
    if (!ini.sectionExists(QString()))
        return;
    QStringList files, names;
    // Pairs are read as file0/name0, file1/name1 and so on, and reading stops at the first index
    // missing either value, so a gap hides every later pair.
    for (int i = 0;; ++i) {
        const QString file = m_filePrefix + QString::number(i);
        const QString name = m_namePrefix + QString::number(i);
        if (!ini.valueExists(QString(), file) || !ini.valueExists(QString(), name))
            break;
        files << ini.readString(QString(), file);
        names << ini.readString(QString(), name);
    }
    addLoaded(files, names);
}

void TDynamicMenuBase::SaveToRegistry()
{
    const int count = GetCount();
    // With no entries nothing is written unless m_saveEmpty is set, so stored pairs then stay as
    // they were.
    if ((count < 1 && !m_saveEmpty) || !m_baseMenu || !storeUsable())
        return;
    reg::RegIniFile ini(storeKey());
    for (int i = 0; i < count; ++i) {
        ini.writeString(QString(), m_filePrefix + QString::number(i), Filename(i));
        if (m_storeNames)
            ini.writeString(QString(), m_namePrefix + QString::number(i), Caption(i));
    }
    // Leftover pairs from a longer earlier list are removed: with 5 stored and 3 now, indices 3
    // and 4 go and the loop stops when deleting index 5 reports failure.
    for (int i = count;; ++i) {
        if (!ini.deleteKey(QString(), m_filePrefix + QString::number(i)))
            break;
        ini.deleteKey(QString(), m_namePrefix + QString::number(i));
    }
}

void TDynamicMenuBase::itemClicked(QAction* item)
{
    if (OnClick)
        OnClick(this, itemPath(item));
}

QAction* TDynamicMenuBase::newItem(const QString& caption, const QString& path)
{
    // The menu parents the action, but adding it to the menu is left to the caller.
    auto* a = new QAction(m_baseMenu);
    setItem(a, caption, path);
    a->setProperty(kHelpContextProperty, m_helpContext);
    connect(a, &QAction::triggered, this, [this, a] { itemClicked(a); });
    return a;
}

void TDynamicMenuBase::setItem(QAction* item, const QString& caption, const QString& path)
{
    item->setText(menuText(caption));
    // The unescaped caption is kept apart from the escaped text so that Caption returns what was
    // given.
    item->setProperty(kCaptionProperty, caption);
    item->setData(path);
    item->setStatusTip(path);
}

QString TDynamicMenuBase::itemPath(const QAction* item)
{
    return item ? item->data().toString() : QString();
}

QString TDynamicMenuBase::itemCaption(const QAction* item)
{
    return item ? item->property(kCaptionProperty).toString() : QString();
}

QString TDynamicMenuBase::captionOf(const QString& path)
{
    QString p = path;
    // Trailing slashes are dropped but a lone "/" is kept; "/home/docs/" gives "docs", and "/" has
    // no file name, so the whole path is returned.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const QString name = QFileInfo(p).fileName();
    return name.isEmpty() ? path : name;
}

// ---------------------------------------------------------------------------
// THistoryList

THistoryList::THistoryList(QObject* owner) : TDynamicMenuBase(owner)
{
    // Nothing is loaded until the most items are known.
    m_loadEnabled = false;
    // Loading is still off here, so this key change reads nothing.
    SetRegKey(QStringLiteral("MRUList"));
}

void THistoryList::SetBaseMenu(QMenu* menu)
{
    // The placeholder is added only to an empty menu, so that GetCount can treat a menu holding
    // just it as having no entries.
    if (!m_baseMenu && menu && menu->actions().isEmpty()) {
        m_placeholder = menu->addAction(QStringLiteral("(none)"));
        m_placeholder->setEnabled(false);
    }
    TDynamicMenuBase::SetBaseMenu(menu);
}

void THistoryList::SetMaxItems(int max)
{
    if (max < 1)
        max = kDefaultMaxItems;
    // Entries sit at the end of the menu, so trimming removes the last, oldest actions.
    while (GetCount() > max) {
        QAction* last = m_baseMenu->actions().constLast();
        m_baseMenu->removeAction(last);
        delete last;
    }
    m_maxItems = max;
    // Only the first call enables loading; later calls just trim.
    if (!m_loadEnabled) {
        m_loadEnabled = true;
        LoadFromRegistry();
    }
}

int THistoryList::GetCount() const
{
    // m_firstIndex is the menu position of the first entry, set when the first file is added;
    // until then no action is an entry.
    if (!m_baseMenu || m_firstIndex < 0)
        return 0;
    const QList<QAction*> actions = m_baseMenu->actions();
    if (actions.size() == 1 && m_placeholder && actions.first() == m_placeholder)
        return 0;
    return std::max(0, int(actions.size()) - m_firstIndex);
}

QAction* THistoryList::Item(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_baseMenu->actions().at(m_firstIndex + index);
}

QString THistoryList::Filename(int index) const
{
    return itemPath(Item(index));
}

QString THistoryList::Caption(int index) const
{
    return itemCaption(Item(index));
}

void THistoryList::AddFilename(const QString& fileName, const QString& /*name*/)
{
    if (fileName.isEmpty() || !m_baseMenu)
        return;
    const QFileInfo info(fileName);
    // Paths that do not exist as the wanted kind (directory when Directories is set, file
    // otherwise) are ignored, including stored ones on load.
    if (Directories ? !info.isDir() : !info.isFile())
        return;

    // On the first entry the lone placeholder is removed and a separator divides the entries from
    // any actions already in the menu.
    if (GetCount() == 0) {
        const QList<QAction*> actions = m_baseMenu->actions();
        if (actions.size() == 1 && m_placeholder && actions.first() == m_placeholder) {
            m_baseMenu->removeAction(m_placeholder);
            delete m_placeholder;
        }
        if (!m_baseMenu->actions().isEmpty())
            m_baseMenu->addSeparator();
        m_firstIndex = int(m_baseMenu->actions().size());
    }

    int pos = -1;
    for (int i = 0; i < GetCount(); ++i) {
        if (Filename(i) == fileName) {
            pos = i;
            break;
        }
    }
    // A new path takes a fresh slot while there is room; otherwise the last, oldest slot is
    // overwritten.
    if (pos < 0) {
        if (GetCount() < m_maxItems)
            m_baseMenu->addAction(newItem(QString(), QString()));
        pos = GetCount() - 1;
    }
    // Every entry above pos moves down one and the path goes to the top: with [A,B,C] and a limit
    // of 3, adding D gives [D,A,B]; adding B gives [B,A,C].
    for (int i = pos; i > 0; --i)
        setItem(Item(i), Caption(i - 1), Filename(i - 1));
    setItem(Item(0), captionOf(fileName), fileName);
}

void THistoryList::addLoaded(const QStringList& files, const QStringList& /*names*/)
{
    // From the oldest, so that the first entry ends at the top.
    for (qsizetype i = files.size() - 1; i >= 0; --i)
        AddFilename(files[i]);
}

// ---------------------------------------------------------------------------
// TBookmarks

TBookmarks::TBookmarks(QObject* owner) : TDynamicMenuBase(owner)
{
    // Deleting the last bookmark must reach the store too.
    m_saveEmpty = true;
    SetRegKey(QStringLiteral("Bookmarks"));
}

TBookmarks::~TBookmarks() = default;

static QString addHint(bool files)
{
    return files ? QStringLiteral("Add the current file to the bookmarks.")
                 : QStringLiteral("Add the current directory to the bookmarks.");
}

void TBookmarks::SetBaseMenu(QMenu* menu)
{
    // The Add action, separator and Delete submenu are built before the base call, because loading
    // adds bookmarks and AddFilename needs m_deleteMenu.
    if (m_baseMenu || !menu)
        return;
    m_addItem = new QAction(QStringLiteral("&Add"), menu);
    m_addItem->setStatusTip(addHint(m_fileBookmarks));
    m_addItem->setProperty(kHelpContextProperty, m_addHelp);
    connect(m_addItem, &QAction::triggered, this, [this] { AddClick(); });
    menu->addAction(m_addItem);
    m_separator = menu->addSeparator();
    m_deleteMenu = new QMenu(QStringLiteral("&Delete"), menu);
    m_deleteMenu->menuAction()->setStatusTip(QStringLiteral("Delete a bookmark"));
    m_deleteMenu->menuAction()->setProperty(kHelpContextProperty, m_delHelp);
    menu->addMenu(m_deleteMenu);
    updateDeleteMenu();
    TDynamicMenuBase::SetBaseMenu(menu);
}

void TBookmarks::SetFileBookmarks(bool files)
{
    m_fileBookmarks = files;
    if (m_addItem)
        m_addItem->setStatusTip(addHint(files));
}

void TBookmarks::SetAddHelpContext(int context)
{
    m_addHelp = context;
    if (m_addItem)
        m_addItem->setProperty(kHelpContextProperty, context);
}

void TBookmarks::SetDelHelpContext(int context)
{
    m_delHelp = context;
    if (m_deleteMenu)
        m_deleteMenu->menuAction()->setProperty(kHelpContextProperty, context);
}

int TBookmarks::GetCount() const
{
    return int(m_items.size());
}

QAction* TBookmarks::Item(int index) const
{
    // A deleted action yields null here.
    return index >= 0 && index < m_items.size() ? m_items[index].data() : nullptr;
}

QString TBookmarks::Filename(int index) const
{
    return itemPath(Item(index));
}

QString TBookmarks::Caption(int index) const
{
    return itemCaption(Item(index));
}

int TBookmarks::indexOf(const QString& path) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (itemPath(m_items[i]) == path)
            return i;
    }
    return -1;
}

void TBookmarks::AddClick()
{
    // Without a handler Add does nothing; an empty path from the handler is ignored by
    // AddFilename.
    if (!OnGetBookmark)
        return;
    QString bookmark, name;
    OnGetBookmark(this, bookmark, name);
    AddFilename(bookmark, name);
}

void TBookmarks::AddFilename(const QString& fileName, const QString& name)
{
    if (fileName.isEmpty() || !m_baseMenu || !m_deleteMenu)
        return;
    QString path = fileName;
    // For directory bookmarks trailing slashes are dropped, so "/a/b/" and "/a/b" count as the
    // same bookmark.
    if (!m_fileBookmarks) {
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
    }
    const QString caption = name.isEmpty() ? captionOf(path) : name;
    const int existing = indexOf(path);
    // A known path keeps its place; only the captions of the entry and its twin change.
    if (existing >= 0) {
        setItem(m_items[existing], caption, path);
        setItem(m_twins[existing], caption, path);
        return;
    }
    QAction* item = newItem(caption, path);
    // New bookmarks go just before the Delete submenu, after the earlier ones.
    m_baseMenu->insertAction(m_deleteMenu->menuAction(), item);
    auto* twin = new QAction(m_deleteMenu);
    setItem(twin, caption, path);
    twin->setProperty(kHelpContextProperty, HelpContext());
    connect(twin, &QAction::triggered, this, [this, twin] {
        // The index is looked up when triggered, since deletions shift the positions of later
        // twins.
        for (int i = 0; i < m_twins.size(); ++i) {
            if (m_twins[i] == twin) {
                DeleteBookmark(i);
                return;
            }
        }
    });
    m_deleteMenu->addAction(twin);
    // m_items and m_twins stay parallel: the twin at index i deletes the bookmark at index i.
    m_items << item;
    m_twins << twin;
    updateDeleteMenu();
}

void TBookmarks::DeleteBookmark(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // takeAt removes the pair from both lists so they stay parallel.
    QPointer<QAction> item = m_items.takeAt(index);
    QPointer<QAction> twin = m_twins.takeAt(index);
    // A twin may be the action whose signal is being delivered.
    if (item) {
        m_baseMenu->removeAction(item);
        item->deleteLater();
    }
    if (twin) {
        m_deleteMenu->removeAction(twin);
        twin->deleteLater();
    }
    updateDeleteMenu();
}

void TBookmarks::updateDeleteMenu()
{
    // The Delete submenu is disabled while there is nothing to delete.
    if (m_deleteMenu)
        m_deleteMenu->menuAction()->setEnabled(!m_items.isEmpty());
}

void TBookmarks::addLoaded(const QStringList& files, const QStringList& names)
{
    for (qsizetype i = 0; i < files.size(); ++i)
        AddFilename(files[i], names.value(i));
}
