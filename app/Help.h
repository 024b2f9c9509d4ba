#pragma once
// The program's help: topics written as HTML pages in the "help" folder of
// the program folder, a table of contents, a keyword index taken from the
// pages, and a full-text search, shown in the program's own help window (no
// web browser, no network).
//
// Windows name their topic by a help context number: a dialog sets it with
// SetHelpContext, which also wires its Help button; F1 anywhere opens the
// topic of the window that has the focus (InstallHelpKey). Windows without
// a number of their own are found by their class.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QAbstractButton;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace help {

// The help context numbers of the program's windows.
enum Context : int {
    MainWindow = 10,
    DesignWindow = 11,
    PropertyEditor = 12,
    DesignWizard = 100,
    Layouts = 101,
    LayoutEditor = 102,
    Options = 103,
    SaveAsGraphic = 104,
    PickGraphic = 105,
    VariableText = 106,
    PickCustomText = 107,
    ChooseSymbol = 108,
    Protection = 109,
    Margins = 110,
    Alignment = 111,
    PrintPreview = 112,
    Print = 113,
    PrinterSetup = 114,
    About = 115,
    NetMessages = 116,
    PersonalDatabase = 117,
    PersonalDatabaseImport = 118,
    OrderWizard = 119,
    HelpWindow = 120,
    Scanning = 121,
    SaveAsTemplate = 122,
};

// Every context number and the page that holds its topic.
const QMap<int, QString>& ContextPages();
// The context of windows that do not set one themselves, by class name (or,
// for a class of its own without meta-object, by object name).
const QMap<QString, int>& ClassContexts();

// The folder of the built help (inside the program folder) and the help
// file the program registers: the help's table of contents, relative to the
// program folder.
QString HelpFolder();
QString HelpFileName();
// Points the help at another folder (tests); empty restores the default.
void SetHelpFolder(const QString& folder);

// One page of the help.
struct Page {
    QString file;          // file name inside the help folder
    QString title;         // the page's <title>
    QStringList keywords;  // from <meta name="keywords" content="a; b; c">
    QString text;          // the page's plain text, for the search
};

// A line of the table of contents: a heading (file empty) or a page.
struct ContentsEntry {
    QString title;
    QString file;
    int level = 0; // 0 for headings and top-level pages, 1 for pages under a heading
};

// One keyword of the index and the pages it leads to.
struct IndexEntry {
    QString keyword;
    QStringList files;
};

// A page found by the search, best first.
struct SearchHit {
    QString file;
    QString title;
    int score = 0;
};

// The built help read from its folder.
class HelpBook {
public:
    // Reads "contents.txt" and every page it names or that lies in the
    // folder. Problems (a missing page, a page without a title) are
    // collected in Problems(); the book keeps what it could read.
    bool Load(const QString& folder);

    const QString& Folder() const { return m_folder; }
    const QVector<ContentsEntry>& Contents() const { return m_contents; }
    const QVector<Page>& Pages() const { return m_pages; }
    const Page* FindPage(const QString& file) const;
    // The keywords of all pages, sorted case-insensitively.
    QVector<IndexEntry> Index() const;
    // Pages that hold every word of `query` (each word matching the start of
    // a word of the page, case-insensitively), best first: the more often
    // the words appear, and in the title or the keywords, the better.
    QVector<SearchHit> Search(const QString& query) const;
    // The first page of the contents (the welcome page).
    QString HomePage() const;
    const QStringList& Problems() const { return m_problems; }

    // Lower-case words of a text, as the search sees them.
    static QStringList Words(const QString& text);

private:
    QString m_folder;
    QVector<ContentsEntry> m_contents;
    QVector<Page> m_pages;
    QVector<QStringList> m_words; // per page
    QStringList m_problems;
};

// The help window: contents, index and search on the left, the page on the
// right, Back and Forward above it.
class THelpForm : public QWidget {
    Q_OBJECT
public:
    explicit THelpForm(QWidget* parent = nullptr);

    // Shows `file` (a page of the book; an anchor may follow after "#").
    bool ShowPage(const QString& file);
    void ShowContentsTab();
    void ShowIndexTab();
    void ShowSearchTab();
    // Runs the search for `query` and lists the pages found.
    void RunSearch(const QString& query);
    // The page on show, without folder and anchor.
    QString CurrentPage() const;
    const HelpBook& Book() const { return m_book; }

    QTabWidget* Tabs = nullptr;
    QTreeWidget* ContentsTree = nullptr;
    QLineEdit* IndexEdit = nullptr;
    QListWidget* IndexList = nullptr;
    QLineEdit* SearchEdit = nullptr;
    QListWidget* SearchResults = nullptr;
    QTextBrowser* Browser = nullptr;
    QToolButton* BackBtn = nullptr;
    QToolButton* ForwardBtn = nullptr;
    QToolButton* HomeBtn = nullptr;

private:
    void fillContents();
    void fillIndex();
    void indexTextChanged(const QString& text);
    void openIndexItem(QListWidgetItem* item);
    void followLink(const QUrl& url);
    void pageChanged();

    HelpBook m_book;
};

// The help window, created on first use; nullptr when none was made yet.
THelpForm* CurrentHelpWindow();
// Opens the help on the topic of `context` (the help window's own topic
// when the context has none). `from` is the window asking: the help window
// stays usable above it, also when it is modal. Returns false when the
// topic's page does not exist.
bool ShowHelpContext(int context, QWidget* from);
// Opens the help on its contents, with the search at hand (Help Topics).
void ShowHelpTopics(QWidget* from);

// Gives `window` its help context and makes `helpButton` (when given) open
// that topic.
void SetHelpContext(QWidget* window, int context, QAbstractButton* helpButton = nullptr);
// The help context of `widget`: the nearest context set on it or one of its
// parents, else the context of the nearest one's class or name; 0 when none.
int HelpContextOf(const QWidget* widget);

// Makes F1 open the topic of the window that has the focus (or of the menu
// item under the mouse when a menu is open).
void InstallHelpKey();

} // namespace help
