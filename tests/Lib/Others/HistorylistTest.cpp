/*
 * Google Test checks for THistoryList and TBookmarks, menu-backed lists of recent paths that are
 * loaded from and saved to a registry-style store through reg::Registry. Before each HistoryList
 * test, the fixture deletes the stored History key and fills a fresh temporary directory with
 * empty files design0.qul to design7.qul, so no result depends on an earlier run. Each test drives
 * a list through its setters and AddFilename. It then compares the entries, read through Filename
 * and GetCount, and the menu's action texts against expected string lists. The storage tests also
 * write raw FileN/NameN pairs into the key or read them back directly. The Bookmarks test walks
 * one TBookmarks object through add, rename, choose, delete and reload.
 */
#include "Historylist.h"

#include "Registry.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// kRegPath is what the lists receive through SetRegPath, while kKey is the full key where that
// path plus the "History" key is stored; the tests use kKey to reset and inspect the store
// directly.
const QString kRegPath = QStringLiteral("VEK Development\\Corvane Series\\Quillane");
const QString kKey = QStringLiteral("\\Software\\VEK Development\\Corvane Series\\Quillane\\History");

class HistoryList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT in SetUp ends the test if the temporary directory could not be made, because
        // every file(i) path lies inside it.
        ASSERT_TRUE(dir.isValid());
        // Clearing the key first keeps entries from an earlier run from loading into a new list.
        reg::Registry().deleteKey(kKey);
        // The files are made empty but real because the list accepts only paths that exist;
        // indexes 0 to 7 cover every index the tests use.
        for (int i = 0; i < 8; ++i) {
            QFile f(file(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // For example, file(3) is "<temp dir>/design3.qul", and "design3.qul" is also the caption the
    // menu shows for it.
    QString file(int i) const { return dir.filePath(QStringLiteral("design%1.qul").arg(i)); }
    // Keeps the given order, so files({2, 1, 0}) is the expected newest-first list after adding 0,
    // 1 and 2.
    QStringList files(const QList<int>& indexes) const
    {
        QStringList out;
        for (int i : indexes)
            out << file(i);
        return out;
    }
    // A list set up the way the program's main window sets up its own.
    std::unique_ptr<THistoryList> makeList(QMenu* menu, int maxItems = 5)
    {
        auto h = std::make_unique<THistoryList>();
        h->SetRegPath(kRegPath);
        h->SetRegKey("History");
        h->SetBaseMenu(menu);
        h->SetMaxItems(maxItems);
        return h;
    }
    // Position 0 is the newest entry.
    static QStringList listed(const THistoryList& h)
    {
        QStringList out;
        for (int i = 0; i < h.GetCount(); ++i)
            out << h.Filename(i);
        return out;
    }
    // Separators become "-" so that a whole menu layout compares as one string list.
    static QStringList texts(const QMenu& menu)
    {
        QStringList out;
        for (QAction* a : menu.actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    // Writes name/value pairs straight into the key, bypassing THistoryList, so loading can be
    // tested on hand-made or incomplete data; deleting the key first leaves only the given pairs.
    static void storeEntries(const QList<std::pair<QString, QString>>& values)
    {
        reg::Registry r;
        r.deleteKey(kKey);
        ASSERT_TRUE(r.openKey(kKey, true));
        for (const auto& [name, value] : values)
            r.writeString(name, value);
    }
    // Gives an empty list when the key cannot be opened, so a missing key and an empty one compare
    // alike.
    static QStringList storedNames()
    {
        reg::Registry r;
        return r.openKeyReadOnly(kKey) ? r.getValueNames() : QStringList();
    }

    // A new directory is made for each test and is removed with its files when the fixture is
    // destroyed.
    QTemporaryDir dir;
};

} // namespace

TEST_F(HistoryList, NewestFirstWithoutDuplicates)
{
    struct Case {
        const char* name;
        int maxItems;
        QList<int> added;
        QList<int> expected;
    };
    // Trace for the second case: adding 0, 1, 2 and 3 gives 3, 2, 1, 0; adding 0 again takes it
    // out of position 3 and puts it first, giving 0, 3, 2, 1 with the count still 4.
    const Case cases[] = {
        {"newest at the top", 5, {0, 1, 2}, {2, 1, 0}},
        {"the one at position 3 moves to the top", 5, {0, 1, 2, 3, 0}, {0, 3, 2, 1}},
        {"the top one stays", 5, {0, 1, 1}, {1, 0}},
        {"a sixth file drops the oldest", 5, {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
        {"a full list reordered", 5, {0, 1, 2, 3, 4, 2}, {2, 4, 3, 1, 0}},
        {"no most items means 5", 0, {0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2}},
        {"one item", 1, {0, 1}, {1}},
    };
    // Each case gets its own menu and list so no state carries over, and the case name is streamed
    // into any failure message.
    for (const auto& c : cases) {
        QMenu menu;
        auto h = makeList(&menu, c.maxItems);
        for (int i : c.added)
            h->AddFilename(file(i));
        EXPECT_EQ(listed(*h), files(c.expected)) << c.name;
        EXPECT_EQ(h->GetCount(), c.expected.size()) << c.name;
    }
}

TEST_F(HistoryList, OnlyExistingFilesOrFolders)
{
    QMenu menu;
    auto h = makeList(&menu);
    // An empty path, a missing file and a folder are all refused while Directories is false, so
    // only the placeholder remains.
    h->AddFilename(QString());
    h->AddFilename(dir.filePath("missing.qul"));
    h->AddFilename(dir.path()); // a folder, not a file
    EXPECT_EQ(h->GetCount(), 0);
    EXPECT_EQ(texts(menu), QStringList{"(none)"});

    QMenu folders;
    auto d = makeList(&folders);
    // Setting Directories reverses the check: the file is refused and the folder is accepted, with
    // the folder's last path component as its caption.
    d->Directories = true;
    d->AddFilename(file(0));
    d->AddFilename(dir.path());
    EXPECT_EQ(listed(*d), QStringList{dir.path()});
    EXPECT_EQ(d->Caption(0), QFileInfo(dir.path()).fileName());
}

TEST_F(HistoryList, PlaceholderSeparatorAndItems)
{
    // An empty sub-menu shows one disabled "(none)", replaced by the first file.
    QMenu empty;
    auto h = makeList(&empty);
    // The placeholder is there right after makeList, before anything is added.
    ASSERT_EQ(empty.actions().size(), 1);
    EXPECT_EQ(empty.actions()[0]->text(), "(none)");
    EXPECT_FALSE(empty.actions()[0]->isEnabled());
    EXPECT_EQ(h->GetCount(), 0);
    h->AddFilename(file(1));
    h->AddFilename(file(2));
    EXPECT_EQ(texts(empty), (QStringList{"design2.qul", "design1.qul"}));
    // Each item: the name as caption, the full path as hint.
    EXPECT_EQ(h->Item(0)->statusTip(), file(2));
    EXPECT_EQ(h->Caption(1), "design1.qul");

    // A sub-menu with its own items: the files follow a separator.
    QMenu own;
    // An action that exists before SetBaseMenu is kept at the top.
    own.addAction("Clear");
    auto o = makeList(&own);
    o->AddFilename(file(3));
    EXPECT_EQ(texts(own), (QStringList{"Clear", "-", "design3.qul"}));
    EXPECT_EQ(o->GetCount(), 1);

    // "&" in a file name is shown, not taken as a shortcut mark.
    const QString amp = dir.filePath("A&B.qul");
    // The file is created so that the existence check accepts it.
    QFile(amp).open(QIODevice::WriteOnly);
    o->AddFilename(amp);
    // The action text doubles the "&" so that Qt does not read it as a mnemonic, while Caption
    // keeps the plain name.
    EXPECT_EQ(o->Item(0)->text(), "A&&B.qul");
    EXPECT_EQ(o->Caption(0), "A&B.qul");
}

TEST_F(HistoryList, ChoosingAnItemHandsOverItsPath)
{
    QMenu menu;
    auto h = makeList(&menu);
    for (int i : {0, 1, 2})
        h->AddFilename(file(i));
    // The help context is set after the three items exist and still reaches each one, as the
    // property check below shows.
    h->SetHelpContext(42);
    QObject* sender = nullptr;
    QString chosen;
    h->OnClick = [&](QObject* s, const QString& f) {
        sender = s;
        chosen = f;
    };
    // Item(1) is file(1) because the order is 2, 1, 0.
    h->Item(1)->trigger();
    // The handler receives the list itself as sender, not the QAction that was triggered.
    EXPECT_EQ(sender, h.get());
    EXPECT_EQ(chosen, file(1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(h->Item(i)->property("helpContext").toInt(), 42);
    // Without a handler nothing happens.
    h->OnClick = nullptr;
    // With a null handler, triggering must simply return; the test only needs this not to crash.
    h->Item(0)->trigger();
}

TEST_F(HistoryList, LoweringTheMostItemsDropsTheOldest)
{
    QMenu menu;
    auto h = makeList(&menu);
    for (int i : {0, 1, 2, 3, 4})
        h->AddFilename(file(i));
    // Lowering the cap from 5 to 2 trims at once, keeping the two newest and removing the other
    // three actions; the next add respects the new cap.
    h->SetMaxItems(2);
    EXPECT_EQ(listed(*h), files({4, 3}));
    EXPECT_EQ(menu.actions().size(), 2);
    h->AddFilename(file(5));
    EXPECT_EQ(listed(*h), files({5, 4}));
}

TEST_F(HistoryList, SavesAndLoadsThroughTheSettingsStore)
{
    {
        QMenu menu;
        auto h = makeList(&menu);
        for (int i : {0, 1, 2, 3})
            h->AddFilename(file(i));
        // Saving numbers the entries from the newest, with FileN as the path and NameN as the
        // caption: after adding 0 to 3, File0 holds design3's path and Name3 holds "design0.qul".
        h->SaveToRegistry();
    }
    EXPECT_EQ(reg::RegIniFile(kKey).readString("", "File0"), file(3));
    EXPECT_EQ(reg::RegIniFile(kKey).readString("", "Name3"), "design0.qul");
    {
        // Two items saved after four: no stale entries stay.
        QMenu menu;
        // Here the menu, the cap and the key are set before the path, so SetRegPath is the call
        // that finds everything in place and loads.
        auto h = std::make_unique<THistoryList>();
        h->SetBaseMenu(&menu);
        h->SetMaxItems(5);
        h->SetRegKey("History");
        h->SetRegPath(kRegPath); // loads the four
        EXPECT_EQ(listed(*h), files({3, 2, 1, 0}));
        // Saving only two after four were stored must leave no File2/Name2 or File3/Name3, so a
        // save replaces the key's contents rather than just overwriting names.
        h->SetMaxItems(2);
        h->SaveToRegistry();
    }
    QStringList names = storedNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"File0", "File1", "Name0", "Name1"}));
    reg::Registry r;
    ASSERT_TRUE(r.openKeyReadOnly(kKey));
    EXPECT_EQ(r.getDataType("File0"), reg::ValueType::String);
    EXPECT_EQ(r.readString("File1"), file(2));
}

TEST_F(HistoryList, LoadingKeepsTheStoredOrderAndSkipsWhatIsGone)
{
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> values;
        QStringList expected;
    };
    // In case one, File1 names a deleted file and is skipped, yet reading goes on to File2. In
    // case two, Name1 is missing, so reading stops after index 0 even though File2 and Name2
    // exist. In case three, the same path stored twice loads once.
    const Case cases[] = {
        {"File0 at the top, a missing file left out",
         {{"File0", file(2)}, {"Name0", "x"}, {"File1", dir.filePath("gone.qul")}, {"Name1", "gone.qul"},
          {"File2", file(0)}, {"Name2", "y"}},
         files({2, 0})},
        {"reading stops where a pair is incomplete",
         {{"File0", file(1)}, {"Name0", "a"}, {"File1", file(2)}, {"File2", file(3)}, {"Name2", "c"}},
         files({1})},
        {"duplicates merged", {{"File0", file(1)}, {"Name0", "a"}, {"File1", file(1)}, {"Name1", "a"}},
         files({1})},
    };
    for (const auto& c : cases) {
        storeEntries(c.values);
        QMenu menu;
        auto h = makeList(&menu);
        EXPECT_EQ(listed(*h), c.expected) << c.name;
    }
}

TEST_F(HistoryList, WhenNothingIsLoadedOrSaved)
{
    // One stored pair lets each block below tell whether a load took place.
    storeEntries({{"File0", file(1)}, {"Name0", "design1.qul"}});
    {
        // Not before the most items are set.
        QMenu menu;
        THistoryList h;
        h.SetRegPath(kRegPath);
        h.SetRegKey("History");
        h.SetBaseMenu(&menu);
        // Nothing loads while the cap is unset; SetMaxItems(5) is what triggers the load.
        EXPECT_EQ(h.GetCount(), 0);
        h.SetMaxItems(5);
        EXPECT_EQ(h.GetCount(), 1);
    }
    {
        // Not with the placeholder path, and a missing key changes nothing.
        QMenu menu;
        THistoryList h;
        h.SetRegKey("History");
        h.SetBaseMenu(&menu);
        h.SetMaxItems(5);
        // Without SetRegPath, nothing loads and SaveToRegistry writes nothing; a later path whose
        // key does not exist leaves the list as it was.
        EXPECT_EQ(h.GetCount(), 0);
        h.AddFilename(file(4));
        h.SaveToRegistry();
        h.SetRegPath("No Such Company\\No Program");
        EXPECT_EQ(listed(h), files({4}));
    }
    // The stored entry is still file(1), and no key was created for the unknown path.
    EXPECT_EQ(reg::RegIniFile(kKey).readString("", "File0"), file(1));
    EXPECT_FALSE(reg::Registry().keyExists("\\Software\\No Such Company"));
    {
        // An empty list writes nothing.
        reg::Registry().deleteKey(kKey);
        QMenu other;
        THistoryList empty;
        empty.SetRegPath(kRegPath);
        empty.SetRegKey("History");
        empty.SetBaseMenu(&other);
        empty.SetMaxItems(5);
        // Saving an empty list does not create the key.
        empty.SaveToRegistry();
        EXPECT_FALSE(reg::Registry().keyExists(kKey));
    }
}

// ---------------------------------------------------------------------------

namespace {
// No SetRegKey call is made below, yet TBookmarks stores under this "Bookmarks" key beneath
// kRegPath.
const QString kBookmarkKey = QStringLiteral("\\Software\\VEK Development\\Corvane Series\\Quillane\\Bookmarks");
}

TEST(Bookmarks, AddRenameAndDelete)
{
    reg::Registry().deleteKey(kBookmarkKey);
    QMenu menu;
    TBookmarks b;
    b.SetRegPath(kRegPath);
    b.SetBaseMenu(&menu);
    // SetBaseMenu builds Add, a separator and the Delete sub-menu.
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), "&Add");
    EXPECT_EQ(menu.actions()[0]->statusTip(), "Add the current file to the bookmarks.");
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_EQ(menu.actions()[2]->text(), "&Delete");
    EXPECT_EQ(menu.actions()[2]->statusTip(), "Delete a bookmark");
    // Turning file bookmarks off switches only Add's hint to the directory wording.
    b.SetFileBookmarks(false);
    EXPECT_EQ(menu.actions()[0]->statusTip(), "Add the current directory to the bookmarks.");

    struct Step {
        QString bookmark, name;
        QStringList paths, captions;
    };
    // Trace: "/data/labels/" is stored without its trailing slash; "/" is appended at the end;
    // adding "/data/labels" again renames it in place instead of adding a second entry; an empty
    // bookmark is ignored.
    const Step steps[] = {
        {"/data/labels/", "Labels", {"/data/labels"}, {"Labels"}},
        {"/", "Root", {"/data/labels", "/"}, {"Labels", "Root"}},
        {"/data/labels", "My labels", {"/data/labels", "/"}, {"My labels", "Root"}},
        {"", "Nothing", {"/data/labels", "/"}, {"My labels", "Root"}},
    };
    for (const auto& s : steps) {
        // Add asks this handler for the path and the name; the handler is reassigned on each step
        // so it captures that step's values.
        b.OnGetBookmark = [&](QObject*, QString& bookmark, QString& name) {
            bookmark = s.bookmark;
            name = s.name;
        };
        menu.actions()[0]->trigger();
        QStringList paths, captions, twins;
        for (int i = 0; i < b.GetCount(); ++i) {
            paths << b.Filename(i);
            captions << b.Caption(i);
        }
        // The Delete sub-menu mirrors the captions in the same order.
        for (QAction* a : b.DeleteMenu()->actions())
            twins << a->text();
        EXPECT_EQ(paths, s.paths) << qPrintable(s.bookmark);
        EXPECT_EQ(captions, s.captions) << qPrintable(s.bookmark);
        EXPECT_EQ(twins, s.captions) << qPrintable(s.bookmark);
    }
    // Bookmarks sit above "&Delete".
    EXPECT_EQ(menu.actions().size(), 5);
    // The layout is Add, separator, two bookmarks, Delete, so index 2 is the first bookmark and
    // index 3 the second.
    EXPECT_EQ(menu.actions()[2]->text(), "My labels");
    EXPECT_EQ(menu.actions().last()->text(), "&Delete");

    QString chosen;
    b.OnClick = [&](QObject*, const QString& f) { chosen = f; };
    menu.actions()[3]->trigger();
    EXPECT_EQ(chosen, "/");

    // Saved while both bookmarks exist, so the reload below sees two even after the deletion that
    // follows.
    b.SaveToRegistry();
    // Choosing a twin removes its bookmark.
    b.DeleteMenu()->actions()[0]->trigger();
    EXPECT_EQ(b.GetCount(), 1);
    EXPECT_EQ(b.Filename(0), "/");
    EXPECT_EQ(b.DeleteMenu()->actions().size(), 1);
    // Removing the bookmark also removes its item from the main menu.
    EXPECT_EQ(menu.actions().size(), 4);

    // Loaded back in the stored order.
    {
        QMenu again;
        TBookmarks c;
        c.SetRegPath(kRegPath);
        c.SetBaseMenu(&again);
        ASSERT_EQ(c.GetCount(), 2);
        EXPECT_EQ(c.Filename(0), "/data/labels");
        EXPECT_EQ(c.Caption(0), "My labels");
        EXPECT_EQ(c.Filename(1), "/");
    }
    // Deleting every bookmark clears the store as well.
    b.DeleteBookmark(0);
    // Deleting the last bookmark disables the Delete sub-menu.
    EXPECT_FALSE(b.DeleteMenu()->menuAction()->isEnabled());
    b.SaveToRegistry();
    reg::Registry r;
    ASSERT_TRUE(r.openKeyReadOnly(kBookmarkKey));
    // The key remains but holds no values, so no removed bookmark is loaded again.
    EXPECT_TRUE(r.getValueNames().isEmpty());
}
