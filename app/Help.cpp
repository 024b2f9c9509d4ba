/*
 * Loads a help folder of HTML pages and shows them in a single shared help window. HelpBook reads
 * contents.txt and every page, giving a contents list, a merged keyword index and a word search.
 * THelpForm shows these in its contents, index and search tabs beside a browser that follows only
 * links inside the help folder. Callers ask for a context number: ContextPages maps it to a page,
 * and HelpContextOf finds it from a widget's property, class name or object name. openWindow
 * reuses the one window g_window, moving it under the active modal window and back again through
 * OwnerWatch. The F1 filter ties this together application-wide.
 */
#include "Help.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace help {

namespace {

// The property that holds a window's (or a menu item's) help context.
const char* const kHelpContextProperty = "helpContext";

// This holds a folder set by SetHelpFolder. While it is empty, HelpFolder uses the "help" folder
// beside the executable.
QString g_folder;

// An unreadable file and an empty file both give an empty string. Callers treat empty as missing.
QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

} // namespace

// Entries are built once, on first use. A value may carry a "#fragment", which ShowPage splits off
// and scrolls to.
const QMap<int, QString>& ContextPages()
{
    static const QMap<int, QString> pages = {
        {MainWindow, QStringLiteral("main-window.html")},
        {DesignWindow, QStringLiteral("design-window.html")},
        {PropertyEditor, QStringLiteral("property-editor.html")},
        {DesignWizard, QStringLiteral("design-wizard.html")},
        {Layouts, QStringLiteral("layouts.html")},
        {LayoutEditor, QStringLiteral("layout-editor.html")},
        {Options, QStringLiteral("options.html")},
        {SaveAsGraphic, QStringLiteral("save-as-graphic.html")},
        {PickGraphic, QStringLiteral("pick-graphic.html")},
        {VariableText, QStringLiteral("variable-text.html")},
        {PickCustomText, QStringLiteral("pick-custom-text.html")},
        {ChooseSymbol, QStringLiteral("choose-symbol.html")},
        {Protection, QStringLiteral("protection.html")},
        {Margins, QStringLiteral("margins.html")},
        {Alignment, QStringLiteral("alignment.html")},
        {PrintPreview, QStringLiteral("print-preview.html")},
        {Print, QStringLiteral("print.html")},
        {PrinterSetup, QStringLiteral("printer-setup.html")},
        {About, QStringLiteral("about.html")},
        {NetMessages, QStringLiteral("net-messages.html")},
        {PersonalDatabase, QStringLiteral("personal-database.html")},
        {PersonalDatabaseImport, QStringLiteral("personal-database-import.html")},
        {OrderWizard, QStringLiteral("order-wizard.html")},
        {HelpWindow, QStringLiteral("using-help.html")},
        {Scanning, QStringLiteral("task-pictures.html#scanning")},
        {SaveAsTemplate, QStringLiteral("save-as-template.html")},
    };
    return pages;
}

// These keys are matched against both class names and object names by HelpContextOf, so a window
// is found either way. Namespaced classes are listed with their namespace, as className reports
// them.
const QMap<QString, int>& ClassContexts()
{
    static const QMap<QString, int> classes = {
        {QStringLiteral("TMainForm"), MainWindow},
        {QStringLiteral("TMDIChildForm"), DesignWindow},
        {QStringLiteral("TPropertyEditor"), PropertyEditor},
        {QStringLiteral("PreviewForm"), PrintPreview},
        {QStringLiteral("QPrintPreviewDialog"), PrintPreview},
        {QStringLiteral("QPrintDialog"), PrinterSetup},
        {QStringLiteral("QPageSetupDialog"), PrinterSetup},
        {QStringLiteral("TPageSetupForm"), PrinterSetup},
        {QStringLiteral("TPrinterSetupDialog"), PrinterSetup},
        {QStringLiteral("TAboutForm"), About},
        {QStringLiteral("TReadmeForm"), About},
        {QStringLiteral("TNetMsgForm"), NetMessages},
        {QStringLiteral("TOWMainForm"), OrderWizard},
        {QStringLiteral("TOWProgressForm"), OrderWizard},
        {QStringLiteral("TOWUpdateForm"), OrderWizard},
        {QStringLiteral("TOWHelpForm"), OrderWizard},
        {QStringLiteral("NetMsgForm"), NetMessages},
        {QStringLiteral("OWMainForm"), OrderWizard},
        {QStringLiteral("OWProgressForm"), OrderWizard},
        {QStringLiteral("OWUpdateForm"), OrderWizard},
        {QStringLiteral("OWHelpForm"), OrderWizard},
        {QStringLiteral("help::THelpForm"), HelpWindow},
        {QStringLiteral("sanedsm::SourceDialog"), Scanning},
        {QStringLiteral("sanedsm::ScanDialog"), Scanning},
    };
    return classes;
}

QString HelpFolder()
{
    if (!g_folder.isEmpty())
        return g_folder;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help"));
}

// This is a fixed relative path; it does not follow SetHelpFolder.
QString HelpFileName()
{
    return QStringLiteral("help/contents.txt");
}

void SetHelpFolder(const QString& folder)
{
    g_folder = folder;
}

// ---------------------------------------------------------------------------
// The book

QStringList HelpBook::Words(const QString& text)
{
    // Text is lower-cased and split on runs of non-word characters, with empty pieces dropped. For
    // example, "Zoom-In, 2x!" gives zoom, in and 2x. Queries and pages go through the same split,
    // so they compare alike.
    static const QRegularExpression nonWord(QStringLiteral("[^\\w]+"));
    return text.toLower().split(nonWord, Qt::SkipEmptyParts);
}

// All state is cleared first, so a reload never mixes two folders. The result is false when
// contents.txt is missing or empty, or when no page loads. Each failure is recorded in m_problems
// rather than stopping the load.
bool HelpBook::Load(const QString& folder)
{
    m_folder = folder;
    m_contents.clear();
    m_pages.clear();
    m_words.clear();
    m_problems.clear();
    const QDir dir(folder);
    const QString contents = readText(dir.filePath(QStringLiteral("contents.txt")));
    if (contents.isEmpty()) {
        m_problems << QStringLiteral("The help's table of contents is missing: ") + dir.filePath("contents.txt");
        return false;
    }

    // The title match is non-greedy and may span lines. The keywords match needs name="keywords"
    // before content in double quotes.
    static const QRegularExpression titleRe(QStringLiteral("<title>(.*?)</title>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression keywordsRe(
        QStringLiteral("<meta\\s+name=\"keywords\"\\s+content=\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    auto loadPage = [&](const QString& file) -> const Page* {
        // A page already loaded is returned as is. A page listed twice, or met again in the folder
        // scan, is read only once.
        if (const Page* p = FindPage(file))
            return p;
        // Pages are plain names of files in the help folder.
        if (file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')) || file.startsWith(QLatin1Char('.'))) {
            m_problems << QStringLiteral("Help page outside the help folder: ") + file;
            return nullptr;
        }
        const QString html = readText(dir.filePath(file));
        if (html.isEmpty()) {
            m_problems << QStringLiteral("Missing help page: ") + file;
            return nullptr;
        }
        Page page;
        page.file = file;
        QTextDocument doc;
        doc.setHtml(html);
        page.title = titleRe.match(html).captured(1).simplified();
        // A page without a title is still loaded; its contents entry then shows an empty title.
        if (page.title.isEmpty())
            m_problems << QStringLiteral("Help page without a title: ") + file;
        const QString keywords = keywordsRe.match(html).captured(1);
        // Keywords are split on ";", trimmed, with empty ones dropped. For example, "zoom; ; Zoom
        // level" gives "zoom" and "Zoom level".
        for (const QString& k : keywords.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!k.trimmed().isEmpty())
                page.keywords << k.trimmed();
        page.text = doc.toPlainText();
        // m_words[i] belongs to m_pages[i], since both are appended together. Search relies on
        // this parallel order.
        m_words.append(Words(page.title + QLatin1Char('\n') + page.text + QLatin1Char('\n') +
                             page.keywords.join(QLatin1Char(' '))));
        m_pages.append(page);
        return &m_pages.last();
    };

    // Blank lines are skipped. A line starting with "# " is a heading with no file. A line
    // indented by a space or tab in the raw text is level 1; any other is level 0. A page that
    // fails to load leaves no entry.
    for (const QString& raw : contents.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("# "))) {
            m_contents.append({line.mid(2).trimmed(), QString(), 0});
            continue;
        }
        const bool nested = raw.startsWith(QLatin1Char(' ')) || raw.startsWith(QLatin1Char('\t'));
        if (const Page* p = loadPage(line))
            m_contents.append({p->title, p->file, nested ? 1 : 0});
    }
    // Pages not in the contents still take part in the index and search.
    for (const QString& file : dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name))
        loadPage(file);
    return !m_pages.isEmpty();
}

// The search is linear and case-sensitive on the exact file name; the first match wins.
const Page* HelpBook::FindPage(const QString& file) const
{
    for (const Page& p : m_pages)
        if (p.file == file)
            return &p;
    return nullptr;
}

QVector<IndexEntry> HelpBook::Index() const
{
    QMap<QString, IndexEntry> entries; // by lower-case keyword
    for (const Page& p : m_pages) {
        for (const QString& k : p.keywords) {
            // Keywords are merged case-insensitively, and the first spelling met is shown. For
            // example, "Zoom" on a.html and "zoom" on b.html make one entry "Zoom" with both
            // files. QMap ordering sorts the index by lower-case keyword.
            IndexEntry& e = entries[k.toLower()];
            if (e.keyword.isEmpty())
                e.keyword = k;
            if (!e.files.contains(p.file))
                e.files << p.file;
        }
    }
    return QVector<IndexEntry>(entries.begin(), entries.end());
}

// A page is a hit only when every term prefixes at least one of its words. Each term scores its
// prefix matches among all words, plus 10 per title word and 5 per keyword word it prefixes. For
// example, 3 matches overall, one of them in the title and one among the keywords, give 3 + 10 + 5
// = 18. Title and keyword words are also part of the page's words.
QVector<SearchHit> HelpBook::Search(const QString& query) const
{
    const QStringList terms = Words(query);
    QVector<SearchHit> hits;
    if (terms.isEmpty())
        return hits;
    for (int i = 0; i < m_pages.size(); ++i) {
        const Page& p = m_pages[i];
        const QStringList titleWords = Words(p.title);
        const QStringList keywordWords = Words(p.keywords.join(QLatin1Char(' ')));
        int score = 0;
        bool all = true;
        for (const QString& term : terms) {
            int count = 0;
            for (const QString& w : m_words[i])
                if (w.startsWith(term))
                    ++count;
            if (count == 0) {
                all = false;
                break;
            }
            for (const QString& w : titleWords)
                if (w.startsWith(term))
                    count += 10;
            for (const QString& w : keywordWords)
                if (w.startsWith(term))
                    count += 5;
            score += count;
        }
        if (all)
            hits.append({p.file, p.title, score});
    }
    // The stable sort keeps pages with equal scores in load order.
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
    return hits;
}

QString HelpBook::HomePage() const
{
    for (const ContentsEntry& e : m_contents)
        if (!e.file.isEmpty())
            return e.file;
    // The first contents entry with a page wins. Without one, the first loaded page is used. With
    // no pages at all, the result is empty.
    return m_pages.isEmpty() ? QString() : m_pages.first().file;
}

// ---------------------------------------------------------------------------
// The window

THelpForm::THelpForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" Help"));
    // The book is loaded before the widgets are built, so the browser's search path and the tabs
    // use it.
    m_book.Load(HelpFolder());

    auto* top = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    auto tool = [this, toolbar](const QString& text, const char* name) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setObjectName(QLatin1String(name));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        toolbar->addWidget(b);
        return b;
    };
    HomeBtn = tool(QStringLiteral("&Contents"), "HomeBtn");
    BackBtn = tool(QStringLiteral("< &Back"), "BackBtn");
    ForwardBtn = tool(QStringLiteral("&Forward >"), "ForwardBtn");
    toolbar->addStretch(1);
    top->addLayout(toolbar);

    auto* splitter = new QSplitter(this);
    Tabs = new QTabWidget(splitter);
    Tabs->setObjectName(QStringLiteral("HelpTabs"));

    ContentsTree = new QTreeWidget;
    ContentsTree->setObjectName(QStringLiteral("ContentsTree"));
    ContentsTree->setHeaderHidden(true);
    Tabs->addTab(ContentsTree, QStringLiteral("C&ontents"));

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    auto* indexLabel = new QLabel(QStringLiteral("&Type the first letters of a keyword:"), indexPage);
    IndexEdit = new QLineEdit(indexPage);
    IndexEdit->setObjectName(QStringLiteral("IndexEdit"));
    indexLabel->setBuddy(IndexEdit);
    IndexList = new QListWidget(indexPage);
    IndexList->setObjectName(QStringLiteral("IndexList"));
    indexLayout->addWidget(indexLabel);
    indexLayout->addWidget(IndexEdit);
    indexLayout->addWidget(IndexList, 1);
    Tabs->addTab(indexPage, QStringLiteral("&Index"));

    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    auto* searchLabel = new QLabel(QStringLiteral("Type the &words to find:"), searchPage);
    SearchEdit = new QLineEdit(searchPage);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    searchLabel->setBuddy(SearchEdit);
    auto* searchBtn = new QPushButton(QStringLiteral("&List Topics"), searchPage);
    searchBtn->setObjectName(QStringLiteral("SearchBtn"));
    SearchResults = new QListWidget(searchPage);
    SearchResults->setObjectName(QStringLiteral("SearchResults"));
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(SearchEdit, 1);
    searchRow->addWidget(searchBtn);
    searchLayout->addWidget(searchLabel);
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(SearchResults, 1);
    Tabs->addTab(searchPage, QStringLiteral("&Search"));

    Browser = new QTextBrowser(splitter);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links are never opened by the browser itself; every click goes through followLink.
    Browser->setOpenLinks(false);
    Browser->setOpenExternalLinks(false);
    Browser->setSearchPaths({m_book.Folder()});
    splitter->addWidget(Tabs);
    splitter->addWidget(Browser);
    // The browser, not the tabs, takes extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 560});
    top->addWidget(splitter, 1);
    resize(860, 600);

    fillContents();
    fillIndex();

    connect(HomeBtn, &QToolButton::clicked, this, [this] {
        ShowPage(m_book.HomePage());
        ShowContentsTab();
    });
    connect(BackBtn, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(ForwardBtn, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(Browser, &QTextBrowser::backwardAvailable, BackBtn, &QToolButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardBtn, &QToolButton::setEnabled);
    connect(Browser, &QTextBrowser::anchorClicked, this, &THelpForm::followLink);
    // historyChanged also fires for Back and Forward, so the contents tree and title follow those
    // moves too.
    connect(Browser, &QTextBrowser::historyChanged, this, [this] { pageChanged(); });
    BackBtn->setEnabled(false);
    ForwardBtn->setEnabled(false);
    // Headings carry an empty file and open nothing. pageChanged selects items with signals
    // blocked, so this handler does not fire back.
    connect(ContentsTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && !item->data(0, Qt::UserRole).toString().isEmpty())
            ShowPage(item->data(0, Qt::UserRole).toString());
    });
    // A tab chosen with its key or the mouse is ready for typing.
    connect(Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // Tab 1 is the index and tab 2 the search; the contents tab has no edit to focus.
        QLineEdit* edit = index == 1 ? IndexEdit : index == 2 ? SearchEdit : nullptr;
        if (edit) {
            edit->setFocus();
            edit->selectAll();
        }
    });
    connect(IndexEdit, &QLineEdit::textChanged, this, &THelpForm::indexTextChanged);
    connect(IndexEdit, &QLineEdit::returnPressed, this, [this] { openIndexItem(IndexList->currentItem()); });
    connect(IndexList, &QListWidget::itemActivated, this, &THelpForm::openIndexItem);
    connect(IndexList, &QListWidget::itemClicked, this, &THelpForm::openIndexItem);
    connect(SearchEdit, &QLineEdit::returnPressed, this, [this] { RunSearch(SearchEdit->text()); });
    connect(searchBtn, &QPushButton::clicked, this, [this] { RunSearch(SearchEdit->text()); });
    auto openHit = [this](QListWidgetItem* item) {
        if (item && !item->data(Qt::UserRole).toString().isEmpty())
            ShowPage(item->data(Qt::UserRole).toString());
    };
    connect(SearchResults, &QListWidget::itemActivated, this, openHit);
    connect(SearchResults, &QListWidget::itemClicked, this, openHit);

    // With no pages, the problems found while loading are shown in place of a page.
    if (m_book.Pages().isEmpty()) {
        Browser->setPlainText(QStringLiteral("The help could not be found.\n\n") + m_book.Problems().join('\n'));
    } else {
        ShowPage(m_book.HomePage());
    }
}

void THelpForm::fillContents()
{
    ContentsTree->clear();
    QTreeWidgetItem* heading = nullptr;
    for (const ContentsEntry& e : m_book.Contents()) {
        QTreeWidgetItem* item;
        // Heading items are enabled but not selectable, so keyboard and mouse selection skip them.
        if (e.file.isEmpty()) {
            item = new QTreeWidgetItem(ContentsTree, {e.title});
            heading = item;
            item->setFlags(Qt::ItemIsEnabled);
        } else if (e.level > 0 && heading) {
            item = new QTreeWidgetItem(heading, {e.title});
        } else {
            item = new QTreeWidgetItem(ContentsTree, {e.title});
        }
        item->setData(0, Qt::UserRole, e.file);
        item->setToolTip(0, e.title);
    }
    ContentsTree->expandAll();
}

void THelpForm::fillIndex()
{
    IndexList->clear();
    for (const IndexEntry& e : m_book.Index()) {
        for (const QString& file : e.files) {
            const Page* p = m_book.FindPage(file);
            // There is one row per keyword and page. When a keyword has several pages, the page
            // title is added, e.g. "zoom, Zoom Levels", so rows can be told apart.
            const QString text = e.files.size() == 1 || !p ? e.keyword : e.keyword + QStringLiteral(", ") + p->title;
            auto* item = new QListWidgetItem(text, IndexList);
            item->setData(Qt::UserRole, file);
        }
    }
}

void THelpForm::indexTextChanged(const QString& text)
{
    const QString t = text.trimmed();
    for (int i = 0; i < IndexList->count(); ++i) {
        // The first row starting with the typed text is selected. Empty text matches row 0. With
        // no match, the current row stays unchanged.
        if (IndexList->item(i)->text().startsWith(t, Qt::CaseInsensitive)) {
            IndexList->setCurrentRow(i);
            IndexList->scrollToItem(IndexList->item(i), QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

void THelpForm::openIndexItem(QListWidgetItem* item)
{
    if (item)
        ShowPage(item->data(Qt::UserRole).toString());
}

void THelpForm::RunSearch(const QString& query)
{
    // Setting the edit text makes searches started from code show their query too.
    SearchEdit->setText(query);
    SearchResults->clear();
    const QVector<SearchHit> hits = m_book.Search(query);
    for (const SearchHit& h : hits) {
        auto* item = new QListWidgetItem(h.title, SearchResults);
        item->setData(Qt::UserRole, h.file);
    }
    // The "no topic" row carries no file, so openHit ignores it. It is shown only when the query
    // held at least one word.
    if (hits.isEmpty() && !HelpBook::Words(query).isEmpty())
        new QListWidgetItem(QStringLiteral("No topic holds all of these words."), SearchResults);
}

bool THelpForm::ShowPage(const QString& file)
{
    // "page.html#frag" splits into page and fragment. A page the book does not hold gives false
    // and changes nothing.
    const QString name = file.section(QLatin1Char('#'), 0, 0);
    if (name.isEmpty() || !m_book.FindPage(name))
        return false;
    QUrl url = QUrl::fromLocalFile(QDir(m_book.Folder()).filePath(name));
    const QString fragment = file.section(QLatin1Char('#'), 1);
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    // Asking for the page already shown, with no fragment, keeps its scroll position and adds no
    // history entry.
    if (Browser->source().adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment) &&
        url.fragment().isEmpty())
        return true;
    Browser->setSource(url);
    // pageChanged is called here as well, so the tree and title are right at once.
    pageChanged();
    return true;
}

void THelpForm::followLink(const QUrl& url)
{
    // Only pages of the help are followed; the help never leaves the
    // program (no web browser, no network).
    const QUrl target = Browser->source().resolved(url);
    if (!target.isLocalFile())
        return;
    const QFileInfo info(target.toLocalFile());
    if (QDir(info.absolutePath()) != QDir(m_book.Folder()))
        return;
    QString file = info.fileName();
    if (!target.fragment().isEmpty())
        file += QLatin1Char('#') + target.fragment();
    ShowPage(file);
}

QString THelpForm::CurrentPage() const
{
    if (Browser->source().isEmpty())
        return QString();
    // Only the file name is returned, with any fragment dropped, matching the names pageChanged
    // compares against.
    return QFileInfo(Browser->source().toLocalFile()).fileName();
}

void THelpForm::pageChanged()
{
    const QString page = CurrentPage();
    // The contents follow the page on show.
    const QSignalBlocker block(ContentsTree);
    // The first tree item for the page is selected; pages not in the contents leave the selection
    // as it was.
    for (QTreeWidgetItemIterator it(ContentsTree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == page) {
            ContentsTree->setCurrentItem(*it);
            break;
        }
    }
    if (const Page* p = m_book.FindPage(page))
        setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" Help - ") + p->title);
}

void THelpForm::ShowContentsTab()
{
    Tabs->setCurrentIndex(0);
}

void THelpForm::ShowIndexTab()
{
    Tabs->setCurrentIndex(1);
    IndexEdit->setFocus();
    IndexEdit->selectAll();
}

void THelpForm::ShowSearchTab()
{
    Tabs->setCurrentIndex(2);
    SearchEdit->setFocus();
    SearchEdit->selectAll();
}

// ---------------------------------------------------------------------------
// Opening the help

namespace {

// QPointer turns null if the window is ever deleted. WA_DeleteOnClose is off, so closing only
// hides it and the same window is reused.
QPointer<THelpForm> g_window;

// Keeps the help window usable above a modal window: while such a window is
// open the help window is its child; when it closes, the help window moves
// to the window below.
class OwnerWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Hiding or closing the current owner moves the help window to the owner's parent window,
        // or to the top level when there is none. Its geometry and visibility are kept. The filter
        // then detaches, and returning false lets the owner still handle the event.
        if ((e->type() == QEvent::Hide || e->type() == QEvent::Close) && g_window &&
            g_window->parentWidget() == watched) {
            auto* owner = static_cast<QWidget*>(watched);
            QWidget* below = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
            const bool visible = g_window->isVisible();
            const QRect geometry = g_window->geometry();
            g_window->setParent(below, Qt::Window);
            g_window->setGeometry(geometry);
            if (visible)
                g_window->show();
            owner->removeEventFilter(this);
        }
        return false;
    }
};

OwnerWatch* ownerWatch()
{
    // One filter object is created on first use and lives as long as the application.
    static OwnerWatch* watch = new OwnerWatch(qApp);
    return watch;
}

// The window the help window is to belong to when asked from `from`.
QWidget* ownerFor(QWidget* from)
{
    // Asked from the help window itself, the help window keeps its current owner. Otherwise an
    // open modal window wins, then the asking widget's window. With neither, the result is null, a
    // top-level window.
    QWidget* w = from ? from->window() : nullptr;
    if (w && w == g_window)
        return g_window->parentWidget();
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return w;
}

// Puts a new help window beside `owner` when the screen has room there, so
// that it does not hide the window it explains.
void placeBeside(QWidget* w, const QWidget* owner)
{
    // The window wants 860 x 600, cut to the screen. It starts at the screen's top right. It goes
    // beside the owner on the right when at least 480 is free there and no less than on the left,
    // else on the left with 480 free. Example: screen 0..1919, owner 100..1099 gives right 812 and
    // left 92, so width 812 starting at 1107. The top aligns with the owner, clamped to keep the
    // window on screen.
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const QSize wanted(std::min(860, avail.width()), std::min(600, avail.height()));
    QRect r(QPoint(avail.right() - wanted.width() + 1, avail.top()), wanted);
    if (owner && owner->isVisible()) {
        constexpr int gap = 8;
        constexpr int narrowest = 480;
        const QRect o = owner->frameGeometry();
        const int right = avail.right() - o.right() - gap;
        const int left = o.left() - avail.left() - gap;
        if (right >= narrowest && right >= left) {
            r.setWidth(std::min(wanted.width(), right));
            r.moveLeft(o.right() + gap);
        } else if (left >= narrowest) {
            r.setWidth(std::min(wanted.width(), left));
            r.moveLeft(o.left() - gap - r.width());
        }
        r.moveTop(std::clamp(o.top(), avail.top(), std::max(avail.top(), avail.bottom() - r.height() + 1)));
    }
    w->setGeometry(r);
    // The page keeps the larger part of a narrow window.
    if (auto* splitter = w->findChild<QSplitter*>())
        splitter->setSizes({r.width() * 2 / 5, r.width() * 3 / 5});
}

THelpForm* openWindow(QWidget* from)
{
    QWidget* owner = ownerFor(from);
    if (!g_window) {
        g_window = new THelpForm(owner);
        g_window->setAttribute(Qt::WA_DeleteOnClose, false);
        placeBeside(g_window, owner);
    } else if (g_window->parentWidget() != owner) {
        // Geometry is restored only for a window on show. A hidden one takes whatever place the
        // reparenting gives.
        const bool placed = g_window->isVisible();
        const QRect geometry = g_window->geometry();
        g_window->setParent(owner, Qt::Window);
        if (placed)
            g_window->setGeometry(geometry);
    }
    if (owner) {
        // Removing before installing keeps the owner from holding the filter twice.
        owner->removeEventFilter(ownerWatch());
        owner->installEventFilter(ownerWatch());
    }
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

} // namespace

THelpForm* CurrentHelpWindow()
{
    return g_window;
}

bool ShowHelpContext(int context, QWidget* from)
{
    // An unknown context shows the page of the help window itself. The window opens even when the
    // page is missing; the result then is false.
    QString page = ContextPages().value(context);
    if (page.isEmpty())
        page = ContextPages().value(HelpWindow);
    THelpForm* w = openWindow(from);
    w->Browser->setFocus();
    return w->ShowPage(page);
}

void ShowHelpTopics(QWidget* from)
{
    // This opens the help at its home page, with the contents tab in front and focused.
    THelpForm* w = openWindow(from);
    w->ShowPage(w->Book().HomePage());
    w->ShowContentsTab();
    w->ContentsTree->setFocus();
}

void SetHelpContext(QWidget* window, int context, QAbstractButton* helpButton)
{
    window->setProperty(kHelpContextProperty, context);
    if (!helpButton)
        return;
    helpButton->setEnabled(true);
    // The window is the connection's context, so the connection ends when the window is destroyed.
    QObject::connect(helpButton, &QAbstractButton::clicked, window,
                     [window, context] { ShowHelpContext(context, window); });
}

int HelpContextOf(const QWidget* widget)
{
    // The walk goes from the widget up through its parents. For each one it checks the context
    // property, then the class name, then the object name. The first positive value wins; 0 means
    // none was found.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kHelpContextProperty);
        if (v.isValid() && v.toInt() > 0)
            return v.toInt();
        const int byClass = ClassContexts().value(QString::fromLatin1(w->metaObject()->className()));
        if (byClass > 0)
            return byClass;
        const int byName = w->objectName().isEmpty() ? 0 : ClassContexts().value(w->objectName());
        if (byName > 0)
            return byName;
    }
    return 0;
}

namespace {

class HelpKey : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The filter sits on the whole application, so it sees events for every object. Only key
        // presses on widgets are considered.
        if (e->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        // Only plain F1 counts; the keypad flag alone is ignored.
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // The key goes to the widget with the focus, or to the window when
        // none has it: that widget's window is the one in use.
        int context = 0;
        QWidget* from = static_cast<QWidget*>(watched);
        // With a menu open, the highlighted item's own context comes first. The popup is closed,
        // and the focus widget left behind becomes the source.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            if (auto* menu = qobject_cast<QMenu*>(popup))
                if (QAction* a = menu->activeAction())
                    context = a->property(kHelpContextProperty).toInt();
            popup->close();
            if (QWidget* focus = QApplication::focusWidget())
                from = focus;
        }
        if (context <= 0)
            context = HelpContextOf(from);
        if (context <= 0)
            context = MainWindow;
        ShowHelpContext(context, from);
        // Returning true consumes F1, so no widget handles it as well.
        return true;
    }
};

} // namespace

void InstallHelpKey()
{
    // The filter is installed once; later calls do nothing.
    static HelpKey* key = nullptr;
    if (!key) {
        key = new HelpKey(qApp);
        qApp->installEventFilter(key);
    }
}

} // namespace help
