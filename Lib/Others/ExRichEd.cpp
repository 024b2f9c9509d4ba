/*
 * Extends QTextEdit with several features: loading and saving through registered conversions, RTF
 * or plain text; drawing detected web addresses as links; naming undo steps; guarding protected
 * text; find and replace with a non-modal dialog; a line-by-line view of the text; and character
 * and paragraph attributes read from and merged into the cursor's range. The module-level state
 * (version, clipboard format names, conversions) is set by Startup, cleared by Shutdown and
 * consulted by the file methods. Editing handlers set m_pendingAction before calling the base
 * handler and reset it afterwards, so each undo command the document adds while they run is
 * recorded under that name. Link drawing follows every content change, except while a file is
 * being read; then it runs once, when reading ends.
 */
#include "ExRichEd.h"

#include "Rtf.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QScreen>
#include <QGuiApplication>
#include <QStringConverter>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QVBoxLayout>
#include <QPrinter>
#include <QSaveFile>
#include <QStringList>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <memory>

namespace exrichedit {

namespace {
// Zero until Startup and again after Shutdown; RichEditVersion reports it unchanged.
int g_version = 0;
QStringList g_formats;
// Registered conversions, at most one per extension compared without case; the extension is kept
// without its leading dot.
std::vector<TConversionFormat> g_conversions;
} // namespace

// A leading dot is dropped, so ".abc" and "ABC" name the same format. Registering it again
// replaces the entry in place instead of adding a second one.
void RegisterConversionFormat(const QString& extension, bool plainText, TConversion conversion)
{
    const QString ext = extension.startsWith('.') ? extension.mid(1) : extension;
    for (TConversionFormat& f : g_conversions)
        if (f.extension.compare(ext, Qt::CaseInsensitive) == 0) {
            // The replaced entry keeps its place in the list, so the search order of the other
            // formats does not change.
            f = {ext, plainText, std::move(conversion)};
            return;
        }
    g_conversions.push_back({ext, plainText, std::move(conversion)});
}

// QFileInfo::suffix is the text after the last dot, so "a.b.txt" looks up "txt". A name without a
// suffix, or with an unregistered one, gives null.
const TConversionFormat* ConversionFormatFor(const QString& path)
{
    const QString ext = QFileInfo(path).suffix();
    if (ext.isEmpty())
        return nullptr;
    for (const TConversionFormat& f : g_conversions)
        if (f.extension.compare(ext, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Sets the version and the clipboard format names that ClipboardFormats hands out.
void Startup()
{
    // No library is loaded and no platform version is checked: Qt's own text
    // document stands in for the richer of the two editors.
    g_version = 2;
    g_formats = {QStringLiteral("Embedded Object"), QStringLiteral("Link Source"),
                 QStringLiteral("Rich Text Format"), QStringLiteral("Rich Text Format Without Objects")};
}

// Conversions are cleared too, so after a new Startup each format must be registered again before
// files can use it.
void Shutdown()
{
    g_formats.clear();
    g_conversions.clear();
    g_version = 0;
}

int RichEditVersion()
{
    return g_version;
}

QStringList ClipboardFormats()
{
    return g_formats;
}

namespace {
struct TUrlStart {
    QLatin1StringView prefix;
    bool needsScheme; // "www." addresses are given "http://"
};
// Tried in this order at each position; the first prefix that matches, ignoring case, is taken.
constexpr TUrlStart kUrlStarts[] = {
    {QLatin1StringView("http://"), false}, {QLatin1StringView("https://"), false},
    {QLatin1StringView("ftp://"), false},  {QLatin1StringView("mailto:"), false},
    {QLatin1StringView("www."), true},     {QLatin1StringView("file:"), false},
    {QLatin1StringView("news:"), false},
};

// Characters an address cannot hold: blanks, controls, embedded objects and
// the characters that commonly enclose an address.
bool endsAddress(QChar c)
{
    // The address scan stops at the first such character, so an address never crosses a blank or a
    // closing quote.
    return c.isSpace() || c.category() == QChar::Other_Control || c == QChar::ObjectReplacementCharacter ||
           c == u'<' || c == u'>' || c == u'"';
}

// Characters after which an address cannot begin (it would be inside a word,
// a host name, a path or a mail address).
bool continuesWord(QChar c)
{
    return c.isLetterOrNumber() || c == u'@' || c == u'.' || c == u'/' || c == u'-' || c == u'_';
}
} // namespace

std::vector<TFoundURL> FindURLs(const QString& text)
{
    std::vector<TFoundURL> found;
    const QStringView all(text);
    const qsizetype n = all.size();
    qsizetype i = 0;
    while (i < n) {
        const TUrlStart* start = nullptr;
        // Only the start of the text or a character that cannot continue a word allows an address
        // to begin here.
        if (i == 0 || !continuesWord(all[i - 1]))
            for (const TUrlStart& s : kUrlStarts)
                if (all.mid(i).startsWith(s.prefix, Qt::CaseInsensitive)) {
                    start = &s;
                    break;
                }
        if (!start) {
            ++i;
            continue;
        }
        // The body is the part after the prefix; bracket counts and trimming look only at it, so
        // the prefix itself is never trimmed.
        const qsizetype body = i + start->prefix.size();
        qsizetype end = body;
        // Brackets are counted once, so trimming stays linear however many
        // closing brackets the address ends with.
        int open[3] = {0, 0, 0}, close[3] = {0, 0, 0};
        static constexpr char16_t kOpen[] = u"([{", kClose[] = u")]}";
        while (end < n && !endsAddress(all[end])) {
            for (int k = 0; k < 3; ++k) {
                open[k] += all[end] == kOpen[k];
                close[k] += all[end] == kClose[k];
            }
            ++end;
        }
        while (end > body) {
            const QChar last = all[end - 1];
            // Sentence punctuation at the end belongs to the surrounding text, not the address.
            if (QStringView(u".,;:!?'").contains(last)) {
                --end;
                continue;
            }
            const int k = int(QStringView(kClose).indexOf(last));
            if (k >= 0 && close[k] > open[k]) {
                --close[k];
                --end;
                continue;
            }
            break;
        }
        if (end == body) {
            i = body;
            continue;
        }
        const QString shown = all.mid(i, end - i).toString();
        found.push_back({int(i), int(end - i), start->needsScheme ? QStringLiteral("http://") + shown : shown});
        // Scanning resumes after the address, so found addresses never overlap and come in
        // ascending order.
        i = end;
    }
    return found;
}

namespace {
// The addresses of the block, without those overlapping a link the text
// carries itself. Both lists are walked once, so a paragraph with very many
// addresses and formats takes linear time.
std::vector<TFoundURL> detectedLinks(const QTextBlock& b)
{
    // Offsets in the result are relative to the block's start, like the offsets of the block's own
    // anchors below.
    std::vector<TFoundURL> found = FindURLs(b.text());
    if (found.empty())
        return found;
    // Fragments are visited in document order, so these spans come out ascending and do not
    // overlap.
    std::vector<std::pair<int, int>> own; // [start, end) in the block, ascending
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor()) {
            const int at = it.fragment().position() - b.position();
            own.emplace_back(at, at + it.fragment().length());
        }
    if (own.empty())
        return found;
    std::vector<TFoundURL> kept;
    size_t k = 0;
    for (TFoundURL& u : found) {
        // Skips anchors that end at or before the address starts; k never moves back because the
        // addresses are ascending too.
        while (k < own.size() && own[k].second <= u.start)
            ++k;
        // The address is kept when no anchor is left or the next one starts at or after the
        // address ends. Example: anchor [3,8) and address [8,12) do not overlap, so the address is
        // kept.
        if (k == own.size() || own[k].first >= u.start + u.length)
            kept.push_back(std::move(u));
    }
    return kept;
}

// Draws the detected links of the blocks from `b` to `last` over the text
// as its layouts' extra formats (never part of the text, its undo steps or
// what is saved); with `on` false takes them away.
void drawLinks(QTextDocument* doc, QTextBlock b, const QTextBlock& last, bool on, const QColor& colour)
{
    // The span of changed blocks, from the first block whose formats changed to the end of the
    // last one; -1 while none changed.
    int from = -1, to = -1;
    for (; b.isValid(); b = b.next()) {
        // Left empty when on is false, so comparing and setting it below removes earlier link
        // formats.
        QList<QTextLayout::FormatRange> ranges;
        if (on)
            for (const TFoundURL& u : detectedLinks(b)) {
                QTextLayout::FormatRange r;
                r.start = u.start;
                r.length = u.length;
                r.format.setForeground(colour);
                r.format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
                r.format.setAnchor(true);
                r.format.setAnchorHref(u.address);
                ranges << r;
            }
        // Only blocks whose extra formats actually differ are set and marked dirty, so unchanged
        // paragraphs are not laid out again.
        if (b.layout()->formats() != ranges) {
            b.layout()->setFormats(ranges);
            if (from < 0)
                from = b.position();
            to = b.position() + b.length();
        }
        // The loop includes last itself and then stops; with on it stops anyway at the end of the
        // document.
        if (b == last)
            break;
    }
    // The dirty span is clamped to the document's character count before the document is told to
    // lay it out and repaint it.
    if (from >= 0)
        doc->markContentsDirty(from, std::min(to, doc->characterCount()) - from);
}
} // namespace

} // namespace exrichedit

TExRichEdit::TExRichEdit(QWidget* parent) : QTextEdit(parent)
{
    // Default size of a new editor, in pixels.
    resize(185, 89);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // The document sets no block limit: setting one, even none, would turn
    // undo off.
    setUndoRedoEnabled(true);
    // The strip starts on and takes SelectionBarWidth pixels as the viewport's left margin.
    SetSelectionBar(true);
    // Each undo command the document adds is recorded under the action pending at that moment; see
    // noteUndoStep.
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] { noteUndoStep(); });
    // Every change of the text, undo and redo included, redraws the links of
    // the paragraphs it touched.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        // While a file loads, the Loading guard in loadBytes redraws all links once, when loading
        // ends.
        if (!m_loading)
            drawLinks(position, position + added);
    });
    // Applies the font merging that m_langOptions asks for to the document's default font.
    applyFontFallback();
    // The request carries the laid-out document size rounded up, e.g. 120.2 x 40.0 becomes 121 x
    // 40. It is sent only when that size differs from the last one sent.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!OnResizeRequest)
            return;
        const QSizeF size = document()->size(); // lays the text out when needed
        const QRect needed(0, 0, int(std::ceil(size.width())), int(std::ceil(size.height())));
        if (needed != m_lastResizeRequest) {
            m_lastResizeRequest = needed;
            OnResizeRequest(this, needed);
        }
    });
    // The cursor moving reports a selection change even when no text is selected.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (OnSelectionChange)
            OnSelectionChange(this);
    });
}

TExRichEdit::~TExRichEdit()
{
    // The find dialog is deleted with the editor.
    delete m_findDialog;
    QClipboard* clip = QGuiApplication::clipboard();
    // Only when the clipboard still holds the data this editor last made for a copy.
    // OnSaveClipboard may set save to false, which empties the clipboard; without a handler the
    // data stays.
    if (m_copied && clip && clip->mimeData() == m_copied.data()) {
        bool save = true;
        if (OnSaveClipboard)
            OnSaveClipboard(this, 0, m_copiedChars, save);
        if (!save)
            clip->clear();
    }
}

// Called by the base class when it copies, cuts or drags. The data and the selection's character
// count are remembered for the destructor's clipboard check.
QMimeData* TExRichEdit::createMimeDataFromSelection() const
{
    QMimeData* data = QTextEdit::createMimeDataFromSelection();
    m_copied = data;
    // selectedText counts each paragraph break as one character.
    m_copiedChars = int(textCursor().selectedText().size());
    return data;
}


bool TExRichEdit::LoadFromFile(const QString& path, QString* error)
{
    // In selection mode the file's content replaces only the selection. In whole-document mode a
    // failure empties the editor.
    const bool selectionOnly = StreamMode & smSelection;
    QFile f(path);
    const rtf::Limits limits;
    // A file over the RTF reader's byte limit is refused before reading. isOpen then tells "too
    // large" apart from a failure to open.
    if (!f.open(QIODevice::ReadOnly) || f.size() > limits.maxBytes) {
        if (!selectionOnly)
            clear();
        if (error)
            *error = f.isOpen() ? QStringLiteral("The file is too large.") : f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    // A conversion is used only for a registered format that is not plain text and has a read
    // function; it takes precedence over RTF and plain text.
    const exrichedit::TConversionFormat* format = exrichedit::ConversionFormatFor(path);
    const exrichedit::TConversion* conv = format && !format->plainText && format->conversion.read
                                              ? &format->conversion
                                              : nullptr;
    // sfRichText forces RTF. sfDefault detects RTF from a leading "{\rtf" after leading blanks,
    // unless the extension is registered as plain text. Any other format reads plain text.
    bool rich = false;
    if (StreamFormat == sfRichText)
        rich = true;
    else if (StreamFormat == sfDefault && !(format && format->plainText))
        rich = bytes.trimmed().startsWith("{\\rtf");
    return loadBytes(bytes, rich, conv, error);
}

bool TExRichEdit::loadBytes(const QByteArray& bytes, bool rich, const exrichedit::TConversion* conv, QString* error)
{
    const bool selectionOnly = StreamMode & smSelection;
    // A file is read in many small pieces: its links are drawn once, after.
    struct Loading {
        TExRichEdit* editor;
        explicit Loading(TExRichEdit* e) : editor(e) { editor->m_loading = true; }
        ~Loading()
        {
            editor->m_loading = false;
            editor->drawLinks(0, editor->document()->characterCount());
        }
    } loading(this);
    // Scratch document for selection mode; the read goes here, and its content is then inserted at
    // the cursor.
    QTextDocument loaded;
    QTextDocument* target = selectionOnly ? &loaded : document();
    bool ok = true;
    if (conv) {
        // The conversion receives an empty target document to fill.
        target->clear();
        ok = conv->read(bytes, *target);
        if (!ok && error)
            *error = QStringLiteral("The file is not in a format that can be read.");
    } else if (rich) {
        ok = rtf::Read(bytes, target, error);
    } else {
        QString text;
        // smUnicode reads UTF-16 little-endian and skips a leading FF FE byte order mark;
        // otherwise the bytes are read in the local 8-bit encoding.
        if (StreamMode & smUnicode) {
            auto decode = QStringDecoder(QStringDecoder::Utf16LE);
            text = decode(bytes.startsWith("\xff\xfe") ? bytes.mid(2) : bytes);
        } else {
            text = QString::fromLocal8Bit(bytes);
        }
        target->setPlainText(text);
    }
    // A failed selection-mode read leaves the editor's text, modified flag and undo names as they
    // were.
    if (selectionOnly) {
        if (ok)
            textCursor().insertFragment(QTextDocumentFragment(&loaded));
        return ok;
    }
    // A failed whole-document read leaves the editor empty, not half loaded.
    if (!ok)
        clear();
    // A freshly loaded document counts as unmodified. Its undo names are forgotten and the cursor
    // goes to the start.
    document()->setModified(false);
    m_undoNames.clear();
    moveCursor(QTextCursor::Start);
    return ok;
}

// The format registered for the target path decides the output, after the StreamMode selection
// flag has picked what is written.
QByteArray TExRichEdit::saveBytes(const exrichedit::TConversionFormat* format) const
{
    QTextDocument selected;
    const QTextDocument* source = document();
    // Selection mode writes a scratch copy of the selection alone.
    if (StreamMode & smSelection) {
        QTextCursor(&selected).insertFragment(textCursor().selection());
        source = &selected;
    }
    // A registered, non-plain conversion with a write function wins over StreamFormat.
    if (format && !format->plainText && format->conversion.write)
        return format->conversion.write(*source);
    // Plain text for sfPlainText, or for sfDefault when the extension is registered as plain.
    // Every other case writes RTF.
    const bool plain = StreamFormat == sfPlainText || (StreamFormat == sfDefault && format && format->plainText);
    if (!plain)
        return rtf::Write(*source);
    const QString text = source->toPlainText();
    // UTF-16 little-endian without a byte order mark; loadBytes reads text both with and without
    // one.
    if (StreamMode & smUnicode) {
        auto encode = QStringEncoder(QStringEncoder::Utf16LE);
        return encode(text);
    }
    return text.toLocal8Bit();
}

bool TExRichEdit::SaveToFile(const QString& path, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile f(path);
    const QByteArray bytes = saveBytes(exrichedit::ConversionFormatFor(path));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Saving just the selection does not make the document count as saved.
    if (!(StreamMode & smSelection))
        document()->setModified(false);
    return true;
}

void TExRichEdit::Print(QPrinter* printer)
{
    // The print job carries the editor's Title as its document name.
    printer->setDocName(Title);
    // A copy laid out on the printer's page, so the pages carry the text
    // alone (no page numbers) within the printer's margins.
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->documentLayout()->setPaintDevice(printer);
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    copy->setPageSize(page.size());
    copy->setDocumentMargin(0);
    // Detected links live in the editor's layouts, not in the text, so they are drawn again on the
    // copy's own layouts.
    exrichedit::drawLinks(copy.get(), copy->begin(), copy->lastBlock(), m_autoURLDetect,
                          palette().color(QPalette::Link));
    copy->print(printer);
}

// Turning the strip off gives its width back to the viewport.
void TExRichEdit::SetSelectionBar(bool on)
{
    m_selectionBar = on;
    setViewportMargins(on ? SelectionBarWidth : 0, 0, 0, 0);
}

bool TExRichEdit::event(QEvent* e)
{
    // Presses in the strip reach the editor itself, not its viewport.
    if (m_selectionBar && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = me->position().toPoint();
        // Only a left press left of the viewport and not above it counts. cursorForPosition takes
        // viewport coordinates, hence x 0 and the y offset.
        if (me->button() == Qt::LeftButton && p.x() < viewport()->x() && p.y() >= viewport()->y()) {
            QTextCursor c = cursorForPosition(QPoint(0, p.y() - viewport()->y()));
            // A single click selects the visual line at that height; a double click selects the
            // whole paragraph.
            const bool paragraph = e->type() == QEvent::MouseButtonDblClick;
            c.movePosition(paragraph ? QTextCursor::StartOfBlock : QTextCursor::StartOfLine);
            c.movePosition(paragraph ? QTextCursor::EndOfBlock : QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
            setTextCursor(c);
            e->accept();
            return true;
        }
    }
    return QTextEdit::event(e);
}

void TExRichEdit::mousePressEvent(QMouseEvent* e)
{
    QTextEdit::mousePressEvent(e);
    // Taken after the base handler has placed the cursor, so it is the text position under the
    // press; -1 for other buttons.
    m_pressPosition = e->button() == Qt::LeftButton ? textCursor().position() : -1;
}

// With WordSelection on, a drag that leaves the pressed word selects whole words. Example "hello
// world": press at 2, drag to 8. The word spans 0 to 5 and 8 is beyond it, so the anchor goes to 0
// and the end to the end of "world" at 11.
void TExRichEdit::mouseMoveEvent(QMouseEvent* e)
{
    QTextEdit::mouseMoveEvent(e);
    if (!WordSelection || m_pressPosition < 0 || !(e->buttons() & Qt::LeftButton))
        return;
    QTextCursor c = textCursor();
    const int pos = c.position();
    QTextCursor w(document());
    w.setPosition(m_pressPosition);
    w.movePosition(QTextCursor::StartOfWord);
    const int wordStart = w.position();
    w.movePosition(QTextCursor::EndOfWord);
    // Kept no smaller than the press position, so the press always lies inside the word's range.
    const int wordEnd = std::max(w.position(), m_pressPosition);
    // Inside the pressed word the base class's character selection is left as it is.
    if (pos >= wordStart && pos <= wordEnd)
        return;
    QTextCursor to(document());
    to.setPosition(pos);
    // Dragging forward anchors at the word's start and ends at a word's end; dragging back anchors
    // at the word's end and ends at a word's start.
    if (pos > wordEnd) {
        to.movePosition(QTextCursor::EndOfWord);
        c.setPosition(wordStart);
    } else {
        to.movePosition(QTextCursor::StartOfWord);
        c.setPosition(wordEnd);
    }
    c.setPosition(to.position(), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void TExRichEdit::mouseReleaseEvent(QMouseEvent* e)
{
    // Cleared before the base handler, so a move arriving later no longer extends by words.
    if (e->button() == Qt::LeftButton)
        m_pressPosition = -1;
    QTextEdit::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !OnURLClick)
        return;
    const QPoint p = e->position().toPoint();
    // A real anchor in the text wins; detected addresses are looked up only when there is none.
    QString href = anchorAt(p);
    if (href.isEmpty() && m_autoURLDetect) {
        // The viewport point is turned into document coordinates by adding the scroll offsets.
        // Right to left, the horizontal offset is measured from the scroll bar's maximum.
        const int dx = isRightToLeft() ? horizontalScrollBar()->maximum() - horizontalScrollBar()->value()
                                       : horizontalScrollBar()->value();
        const int at = document()->documentLayout()->hitTest(p + QPoint(dx, verticalScrollBar()->value()),
                                                              Qt::ExactHit);
        if (at >= 0)
            href = detectedLinkAt(at);
    }
    if (!href.isEmpty())
        OnURLClick(this, href);
}

// ---- detected links and language options ---------------------------------

QString TExRichEdit::detectedLinkAt(int position) const
{
    // Positions run from 0 to characterCount minus 2; the last position is the document's closing
    // paragraph separator.
    if (!m_autoURLDetect || position < 0 || position >= document()->characterCount() - 1)
        return {};
    const QTextBlock b = document()->findBlock(position);
    const int at = position - b.position();
    // Uses the same detection as the drawing, so only the addresses shown as links are found,
    // never those inside an anchor of the text.
    for (const exrichedit::TFoundURL& u : exrichedit::detectedLinks(b))
        if (at >= u.start && at < u.start + u.length)
            return u.address;
    return {};
}

void TExRichEdit::drawLinks(int from, int to)
{
    QTextDocument* doc = document();
    // The closing separator's position lies inside the last block, so clamping both ends here
    // always gives valid blocks.
    const int last = doc->characterCount() - 1;
    exrichedit::drawLinks(doc, doc->findBlock(std::clamp(from, 0, last)), doc->findBlock(std::clamp(to, 0, last)),
                          m_autoURLDetect, palette().color(QPalette::Link));
}

void TExRichEdit::SetAutoURLDetect(bool on)
{
    m_autoURLDetect = on;
    // Redraws every paragraph; with detection off this removes all detected links.
    drawLinks(0, document()->characterCount());
}

void TExRichEdit::SetLangOptions(int options)
{
    // Bits outside the known options are dropped before they are stored.
    m_langOptions = options & (loAutoKeyboard | loAutoFont | loImeCancelComplete | loImeAlwaysSendNotify | loDualFont);
    applyFontFallback();
}

void TExRichEdit::applyFontFallback()
{
    QFont f = document()->defaultFont();
    const int strategy = f.styleStrategy();
    // loDualFont lets Qt merge in other fonts for characters the font lacks; without it merging is
    // turned off.
    const int wanted = m_langOptions & loDualFont ? strategy & ~QFont::NoFontMerging : strategy | QFont::NoFontMerging;
    // The default font is left alone when the strategy would not change, so there is no needless
    // relayout.
    if (wanted == strategy)
        return;
    f.setStyleStrategy(QFont::StyleStrategy(wanted));
    document()->setDefaultFont(f);
}

void TExRichEdit::changeEvent(QEvent* e)
{
    // The base class handles the change first.
    QTextEdit::changeEvent(e);
    // A new font of the editor becomes the text's default font; a new
    // palette brings a new link colour.
    if (e->type() == QEvent::FontChange)
        applyFontFallback();
    else if (e->type() == QEvent::PaletteChange)
        drawLinks(0, document()->characterCount());
}

// ---- undo names ----------------------------------------------------------

void TExRichEdit::noteUndoStep()
{
    // Steps undone before this one are gone for good.
    const int steps = document()->availableUndoSteps();
    // Entries at or above the new count belong to steps undone before this one.
    while (!m_undoNames.empty() && m_undoNames.back().first >= steps)
        m_undoNames.pop_back();
    m_undoNames.emplace_back(steps, m_pendingAction);
}

// The name of the step undo would take back: the last entry whose count does not exceed the
// current one. Example: entries (1, typing) and (3, paste) with 2 steps give typing. With no steps
// the name is uidUnknown.
TExRichEdit::TUndoName TExRichEdit::UndoName() const
{
    const int steps = document()->availableUndoSteps();
    if (steps <= 0)
        return uidUnknown;
    for (auto it = m_undoNames.rbegin(); it != m_undoNames.rend(); ++it)
        if (it->first <= steps)
            return it->second;
    return uidUnknown;
}

// The name of the step redo would bring back: the first entry above the current count, or
// uidUnknown when nothing can be redone.
TExRichEdit::TUndoName TExRichEdit::RedoName() const
{
    if (document()->availableRedoSteps() <= 0)
        return uidUnknown;
    const int steps = document()->availableUndoSteps();
    for (const auto& [after, name] : m_undoNames)
        if (after > steps)
            return name;
    return uidUnknown;
}

namespace {
// Custom character-format properties stored by the text attributes. Qt's layout ignores them;
// RangeProtected reads the protected one.
constexpr int kCharsetProperty = QTextFormat::UserProperty + 1;
constexpr int kProtectedProperty = QTextFormat::UserProperty + 2;
constexpr int kHiddenProperty = QTextFormat::UserProperty + 3;
constexpr int kDisabledProperty = QTextFormat::UserProperty + 4;
constexpr int kRevAuthorProperty = QTextFormat::UserProperty + 5;

// A cursor's format is that of the character before it, so position pos + 1 gives the format of
// the character at pos. Positions outside the text, the closing separator included, are never
// protected.
bool charProtected(const QTextDocument* doc, int pos)
{
    if (pos < 0 || pos >= doc->characterCount() - 1)
        return false;
    QTextCursor c(const_cast<QTextDocument*>(doc));
    c.setPosition(pos + 1);
    return c.charFormat().boolProperty(kProtectedProperty);
}
} // namespace

// The bounds may come in either order. A range is protected when any character in it is protected.
bool TExRichEdit::RangeProtected(int start, int end) const
{
    if (start > end)
        std::swap(start, end);
    // An empty range, the caret, is protected only inside a protected run, i.e. when both
    // neighbours are. Example: characters 3 and 4 protected: caret at 4 yes, at 5 no unless 5 is.
    if (start == end)
        return charProtected(document(), start - 1) && charProtected(document(), start);
    for (int i = start; i < end; ++i)
        if (charProtected(document(), i))
            return true;
    return false;
}

// Unprotected ranges are always allowed. For protected ones, allow starts false and
// OnProtectChange, then OnProtectChangeEx, may change it; the second handler sees the first one's
// answer.
bool TExRichEdit::allowEdit(TUndoName edit, int start, int end)
{
    if (!RangeProtected(start, end))
        return true;
    bool allow = false;
    if (OnProtectChange)
        OnProtectChange(this, start, end, allow);
    if (OnProtectChangeEx)
        OnProtectChangeEx(this, edit, start, end, allow);
    return allow;
}

void TExRichEdit::keyPressEvent(QKeyEvent* e)
{
    if (!isReadOnly()) {
        const QTextCursor c = textCursor();
        // The range checked is the selection. Delete and Backspace with no selection reach one
        // character forward or back, clamped to the text.
        int start = c.selectionStart(), end = c.selectionEnd();
        TUndoName edit = uidUnknown;
        if (e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste))
            edit = e->matches(QKeySequence::Cut) ? uidCut : uidPaste;
        else if (e->key() == Qt::Key_Delete || e->matches(QKeySequence::DeleteEndOfWord)) {
            edit = uidDelete;
            if (start == end)
                end = std::min(end + 1, document()->characterCount() - 1);
        } else if (e->key() == Qt::Key_Backspace || e->matches(QKeySequence::DeleteStartOfWord)) {
            edit = uidDelete;
            if (start == end)
                start = std::max(start - 1, 0);
        } else if (!e->text().isEmpty() && e->text().at(0).isPrint())
            edit = uidTyping;
        else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Tab)
            edit = uidTyping;
        // Cut with nothing selected changes nothing, so it is not checked. A refused key is
        // accepted here and never reaches the base class.
        if (edit != uidUnknown && !(edit == uidCut && start == end) && !allowEdit(edit, start, end)) {
            e->accept();
            return;
        }
    }
    // Names the undo step the base handler may add for this key. The name is set even when
    // read-only and reset as soon as the key is handled.
    if (e->matches(QKeySequence::Cut))
        m_pendingAction = uidCut;
    else if (e->matches(QKeySequence::Paste))
        m_pendingAction = uidPaste;
    else if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace || e->matches(QKeySequence::DeleteEndOfWord) ||
             e->matches(QKeySequence::DeleteStartOfWord))
        m_pendingAction = uidDelete;
    else if (!e->text().isEmpty())
        m_pendingAction = uidTyping;
    QTextEdit::keyPressEvent(e);
    m_pendingAction = uidUnknown;
}

// Reached by paste from the keyboard or elsewhere and by drops; a drop arrives with uidDragDrop
// already pending. A refusal for the current selection inserts nothing.
void TExRichEdit::insertFromMimeData(const QMimeData* source)
{
    const TUndoName before = m_pendingAction;
    const QTextCursor c = textCursor();
    if (!allowEdit(before == uidDragDrop ? uidDragDrop : uidPaste, c.selectionStart(), c.selectionEnd()))
        return;
    if (m_pendingAction != uidDragDrop)
        m_pendingAction = uidPaste;
    QTextEdit::insertFromMimeData(source);
    // The caller's pending action is restored, so keyPressEvent or dropEvent resets it itself
    // afterwards.
    m_pendingAction = before;
}

void TExRichEdit::dropEvent(QDropEvent* e)
{
    // Makes insertFromMimeData check and name the dropped insert as drag and drop, not paste.
    m_pendingAction = uidDragDrop;
    QTextEdit::dropEvent(e);
    m_pendingAction = uidUnknown;
}

// ---- find and replace ----------------------------------------------------

int TExRichEdit::FindText(const QString& text, int start, int length, int searchTypes, bool backwards) const
{
    if (text.isEmpty())
        return -1;
    // The searchable text excludes the closing paragraph separator.
    const int size = document()->characterCount() - 1;
    start = std::clamp(start, 0, size);
    const int end = length < 0 ? size : std::min(size, start + length);
    QTextDocument::FindFlags flags;
    if (searchTypes & stMatchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (searchTypes & stWholeWord)
        flags |= QTextDocument::FindWholeWords;
    if (backwards) {
        QTextCursor from(document());
        from.setPosition(end);
        // A match found before the range's end still counts only when it lies wholly inside the
        // range.
        const QTextCursor hit = document()->find(text, from, flags | QTextDocument::FindBackward);
        return !hit.isNull() && hit.selectionStart() >= start && hit.selectionEnd() <= end ? hit.selectionStart() : -1;
    }
    QTextCursor from(document());
    from.setPosition(start);
    const QTextCursor hit = document()->find(text, from, flags);
    // The first match after start is the earliest one. When it ends beyond the range, every later
    // match does too.
    return !hit.isNull() && hit.selectionEnd() <= end ? hit.selectionStart() : -1;
}

bool TExRichEdit::FindNext()
{
    if (FindWhat.isEmpty())
        return false;
    const QTextCursor cur = textCursor();
    // Forward searches from the selection's end, so repeated calls step from match to match.
    // Backward searches [0, selection start).
    const int at = FindBackwards ? FindText(FindWhat, 0, cur.selectionStart(), FindOptions, true)
                                 : FindText(FindWhat, cur.selectionEnd(), -1, FindOptions);
    // When nothing is found, the selection stays as it was and OnTextNotFound is told.
    if (at < 0) {
        if (OnTextNotFound)
            OnTextNotFound(this, FindWhat);
        return false;
    }
    QTextCursor sel(document());
    sel.setPosition(at);
    sel.setPosition(at + int(FindWhat.size()), QTextCursor::KeepAnchor);
    setTextCursor(sel);
    return true;
}

bool TExRichEdit::Replace(const QString& replacement)
{
    QTextCursor cur = textCursor();
    if (cur.hasSelection() && !isReadOnly()) {
        const int start = cur.selectionStart();
        // Replaces only when the selection is exactly one match under the current options, as
        // FindNext leaves it; otherwise it just finds the next match.
        if (FindText(FindWhat, start, cur.selectionEnd() - start, FindOptions) == start &&
            cur.selectionEnd() - start == FindWhat.size()) {
            cur.insertText(replacement);
            // After insertText the cursor sits after the new text. Backward, it moves to the
            // replacement's start so the next search looks before it.
            if (FindBackwards) {
                cur.setPosition(start);
            }
            setTextCursor(cur);
        }
    }
    return FindNext();
}

int TExRichEdit::ReplaceAll(const QString& replacement)
{
    if (FindWhat.isEmpty() || isReadOnly())
        return 0;
    int count = 0;
    QTextCursor edit(document());
    // One edit block, so the whole run is a single undo step.
    edit.beginEditBlock();
    int from = 0;
    for (;;) {
        const int at = FindText(FindWhat, from, -1, FindOptions);
        if (at < 0)
            break;
        QTextCursor c(document());
        c.setPosition(at);
        c.setPosition(at + int(FindWhat.size()), QTextCursor::KeepAnchor);
        c.insertText(replacement);
        // Searching resumes after the replacement, so a replacement containing the searched text
        // is not matched again. Example: "a" by "aa" in "aba": replaced at 0 and at 3, giving
        // "aabaa" and count 2.
        from = at + int(replacement.size());
        ++count;
    }
    edit.endEditBlock();
    if (count == 0 && OnTextNotFound)
        OnTextNotFound(this, FindWhat);
    return count;
}

TExFindDialog* TExRichEdit::openFindDialog(bool replace, const QString& text, const QString& replacement)
{
    // A dialog of the other kind (the replace kind is the one with ReplaceEdit) is closed first.
    // Its reject runs the finished handler at once, which clears m_findDialog, so a new dialog is
    // made below.
    if (m_findDialog && (m_findDialog->ReplaceEdit != nullptr) != replace)
        CloseFindDialog();
    const bool opened = !m_findDialog;
    if (!m_findDialog) {
        m_findDialog = new TExFindDialog(this, replace);
        // However the dialog ends, it is deleted later, forgotten and reported to
        // OnCloseFindDialog; the null check makes a second finished do nothing.
        connect(m_findDialog, &QDialog::finished, this, [this] {
            if (!m_findDialog)
                return;
            m_findDialog->deleteLater();
            m_findDialog = nullptr;
            if (OnCloseFindDialog)
                OnCloseFindDialog(this);
        });
    }
    // An open dialog keeps what it holds unless a text is given.
    if (!text.isEmpty() || opened)
        m_findDialog->FindEdit->setText(text.isEmpty() ? FindWhat : text);
    if (replace && !replacement.isEmpty())
        m_findDialog->ReplaceEdit->setText(replacement);
    // Non-modal: the editor stays usable while the dialog is shown, raised and activated.
    m_findDialog->show();
    m_findDialog->raise();
    m_findDialog->activateWindow();
    return m_findDialog;
}

TExFindDialog* TExRichEdit::FindDialog(const QString& text)
{
    return openFindDialog(false, text, {});
}

TExFindDialog* TExRichEdit::ReplaceDialog(const QString& text, const QString& replacement)
{
    return openFindDialog(true, text, replacement);
}

void TExRichEdit::CloseFindDialog()
{
    if (m_findDialog)
        m_findDialog->reject();
}

// Parented to the editor's window so it stays with it. The direction controls start from
// FindBackwards and the check boxes from FindOptions.
TExFindDialog::TExFindDialog(TExRichEdit* editor, bool replace) : QDialog(editor->window()), m_editor(editor)
{
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    setModal(false);
    auto* grid = new QGridLayout;
    FindEdit = new QLineEdit;
    grid->addWidget(new QLabel(QStringLiteral("Fi&nd what:")), 0, 0);
    grid->addWidget(FindEdit, 0, 1);
    if (replace) {
        ReplaceEdit = new QLineEdit;
        grid->addWidget(new QLabel(QStringLiteral("Re&place with:")), 1, 0);
        grid->addWidget(ReplaceEdit, 1, 1);
    }
    WholeWordCheck = new QCheckBox(QStringLiteral("Match &whole word only"));
    MatchCaseCheck = new QCheckBox(QStringLiteral("Match &case"));
    UpRadio = new QRadioButton(QStringLiteral("&Up"));
    DownRadio = new QRadioButton(QStringLiteral("&Down"));
    DownRadio->setChecked(!editor->FindBackwards);
    UpRadio->setChecked(editor->FindBackwards);
    WholeWordCheck->setChecked(editor->FindOptions & TExRichEdit::stWholeWord);
    MatchCaseCheck->setChecked(editor->FindOptions & TExRichEdit::stMatchCase);
    auto* direction = new QGroupBox(QStringLiteral("Direction"));
    auto* dirLayout = new QHBoxLayout(direction);
    dirLayout->addWidget(UpRadio);
    dirLayout->addWidget(DownRadio);
    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    left->addWidget(WholeWordCheck);
    left->addWidget(MatchCaseCheck);
    // The direction box is made in both modes, so UpRadio and DownRadio always exist. Only the
    // find dialog shows it.
    if (!replace)
        left->addWidget(direction);
    else
        direction->hide();
    left->addStretch();

    auto* buttons = new QVBoxLayout;
    FindNextButton = new QPushButton(QStringLiteral("&Find Next"));
    buttons->addWidget(FindNextButton);
    if (replace) {
        ReplaceButton = new QPushButton(QStringLiteral("&Replace"));
        ReplaceAllButton = new QPushButton(QStringLiteral("Replace &All"));
        buttons->addWidget(ReplaceButton);
        buttons->addWidget(ReplaceAllButton);
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(buttons);
    FindNextButton->setDefault(true); // once it is in the dialog

    // Each button first copies the dialog's fields into the editor's search settings. A replace
    // dialog always searches forward.
    auto take = [this] {
        m_editor->FindWhat = FindEdit->text();
        m_editor->FindOptions = (WholeWordCheck->isChecked() ? TExRichEdit::stWholeWord : 0) |
                                (MatchCaseCheck->isChecked() ? TExRichEdit::stMatchCase : 0);
        m_editor->FindBackwards = ReplaceEdit == nullptr && UpRadio->isChecked();
    };
    // An empty search text disables every action, as FindNext and ReplaceAll do nothing for it.
    auto updateButtons = [this] {
        const bool any = !FindEdit->text().isEmpty();
        FindNextButton->setEnabled(any);
        if (ReplaceButton) {
            ReplaceButton->setEnabled(any);
            ReplaceAllButton->setEnabled(any);
        }
    };
    connect(FindEdit, &QLineEdit::textChanged, this, updateButtons);
    updateButtons();
    connect(FindNextButton, &QPushButton::clicked, this, [this, take] {
        take();
        m_editor->FindNext();
    });
    if (replace) {
        connect(ReplaceButton, &QPushButton::clicked, this, [this, take] {
            take();
            m_editor->Replace(ReplaceEdit->text());
        });
        connect(ReplaceAllButton, &QPushButton::clicked, this, [this, take] {
            take();
            m_editor->ReplaceAll(ReplaceEdit->text());
        });
    }
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- lines ---------------------------------------------------------------

int TRichEditStrings::Count() const
{
    // An empty document still holds one empty block, but it counts as no lines.
    const QTextDocument* doc = m_editor->document();
    return doc->isEmpty() ? 0 : doc->blockCount();
}

// Out-of-range indexes give an empty string.
QString TRichEditStrings::Get(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return m_editor->document()->findBlockByNumber(index).text();
}

// Line breaks in s become spaces, so the line count stays the same. An index outside the lines
// returns false.
bool TRichEditStrings::Put(int index, const QString& s)
{
    if (index < 0 || index >= Count())
        return false;
    const QTextBlock b = m_editor->document()->findBlockByNumber(index);
    QTextCursor c(b);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(QString(s).replace('\n', ' ').replace('\r', ' '));
    return true;
}

// index may equal Count to append. Into an empty document the text fills the single existing
// block.
bool TRichEditStrings::Insert(int index, const QString& s)
{
    const int n = Count();
    if (index < 0 || index > n)
        return false;
    const QString line = QString(s).replace('\n', ' ').replace('\r', ' ');
    QTextDocument* doc = m_editor->document();
    QTextCursor c(doc);
    c.beginEditBlock();
    if (n == 0) {
        c.insertText(line);
    } else if (index == n) {
        c.movePosition(QTextCursor::End);
        c.insertBlock();
        c.insertText(line);
    } else {
        // A new paragraph before the line; the line keeps its own format.
        c.setPosition(doc->findBlockByNumber(index).position());
        // Splitting at the line's start leaves an empty paragraph before it; the cursor moves into
        // it and takes the text with an empty character format.
        c.insertBlock();
        c.movePosition(QTextCursor::PreviousBlock);
        c.insertText(line, QTextCharFormat());
    }
    c.endEditBlock();
    return true;
}

// A line before the last is removed with the separator after it. The last line is removed with the
// separator before it. The only line is removed alone, leaving an empty document with Count 0.
bool TRichEditStrings::Delete(int index)
{
    const int n = Count();
    if (index < 0 || index >= n)
        return false;
    const QTextBlock b = m_editor->document()->findBlockByNumber(index);
    QTextCursor c(b);
    if (index < n - 1) {
        c.setPosition(b.next().position(), QTextCursor::KeepAnchor);
    } else if (index > 0) {
        // The last line takes the break before it.
        c.setPosition(b.position() - 1);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    } else {
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
    return true;
}

// Returns the new line's index, which is the line count before adding.
int TRichEditStrings::Add(const QString& s)
{
    const int n = Count();
    Insert(n, s);
    return n;
}

void TRichEditStrings::Clear()
{
    m_editor->clear();
}

QString TRichEditStrings::Text() const
{
    return m_editor->toPlainText();
}

// Replaces all text with plain text, dropping every format.
void TRichEditStrings::SetText(const QString& text)
{
    m_editor->setPlainText(text);
}

// Follows the editor's StreamFormat and StreamMode like a direct call.
bool TRichEditStrings::LoadFromFile(const QString& path, QString* error)
{
    return m_editor->LoadFromFile(path, error);
}

bool TRichEditStrings::SaveToFile(const QString& path, QString* error)
{
    return m_editor->SaveToFile(path, error);
}

// ---- character attributes ------------------------------------------------

QTextCharFormat TExTextAttributes::read() const
{
    // Default text uses the document's default font, merged with the first character's other
    // attributes. That character's font families are dropped, so the family stays the default
    // font's.
    if (m_type == atDefaultText) {
        QTextCharFormat f;
        f.setFont(m_editor->document()->defaultFont());
        QTextCursor first(m_editor->document());
        if (!m_editor->document()->isEmpty()) {
            first.movePosition(QTextCursor::NextCharacter);
            QTextCharFormat atStart = first.charFormat();
            atStart.clearProperty(QTextFormat::FontFamilies);
            f.merge(atStart);
        }
        return f;
    }
    QTextCursor c = m_editor->textCursor();
    // atWord looks at the word under the cursor instead of the selection.
    if (m_type == atWord)
        c.select(QTextCursor::WordUnderCursor);
    // With nothing selected, atSelected reads the typing format and atWord reads the format of the
    // character before the cursor.
    if (!c.hasSelection())
        return m_type == atWord ? c.charFormat() : m_editor->currentCharFormat();
    // The attributes of the first character of the range.
    QTextCursor first(m_editor->document());
    first.setPosition(c.selectionStart() + 1);
    return first.charFormat();
}

QFont TExTextAttributes::font() const
{
    // Attributes the format leaves unset are filled in from the document's default font.
    return read().font().resolve(m_editor->document()->defaultFont());
}

void TExTextAttributes::merge(const QTextCharFormat& f)
{
    QTextCursor c = m_editor->textCursor();
    switch (m_type) {
    // Default text changes in three places: the document's default font, every character's format,
    // and the typing format.
    case atDefaultText: {
        QTextCharFormat withFont;
        withFont.setFont(m_editor->document()->defaultFont());
        withFont.merge(f);
        m_editor->document()->setDefaultFont(withFont.font());
        QTextCursor all(m_editor->document());
        all.select(QTextCursor::Document);
        all.mergeCharFormat(f);
        QTextCharFormat typing = m_editor->currentCharFormat();
        typing.merge(f);
        m_editor->setCurrentCharFormat(typing);
        break;
    }
    // Without a selection the change applies to the text typed next.
    case atSelected:
        if (c.hasSelection()) {
            c.mergeCharFormat(f);
        } else {
            QTextCharFormat typing = m_editor->currentCharFormat();
            typing.merge(f);
            m_editor->setCurrentCharFormat(typing);
        }
        break;
    case atWord:
        c.select(QTextCursor::WordUnderCursor);
        // Without a word under the cursor nothing changes.
        if (c.hasSelection())
            c.mergeCharFormat(f);
        break;
    }
}

QString TExTextAttributes::Name() const
{
    return font().family();
}

void TExTextAttributes::SetName(const QString& name)
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{name});
    merge(f);
}

double TExTextAttributes::Size() const
{
    return font().pointSizeF();
}

void TExTextAttributes::SetSize(double points)
{
    // Zero and negative sizes are ignored.
    if (points <= 0)
        return;
    QTextCharFormat f;
    f.setFontPointSize(points);
    merge(f);
}

int TExTextAttributes::Height() const
{
    // Points to pixels at the editor's logical vertical DPI: 12 pt at 96 DPI gives 16 pixels.
    return qRound(Size() * m_editor->logicalDpiY() / 72.0);
}

void TExTextAttributes::SetHeight(int pixels)
{
    // The inverse of Height: 16 pixels at 96 DPI becomes 12 pt.
    SetSize(pixels * 72.0 / m_editor->logicalDpiY());
}

QColor TExTextAttributes::Color() const
{
    const QTextCharFormat f = read();
    // Text with no foreground brush is drawn in the palette's text colour, which is reported
    // instead.
    return f.foreground().style() == Qt::NoBrush ? m_editor->palette().color(QPalette::Text) : f.foreground().color();
}

void TExTextAttributes::SetColor(const QColor& c)
{
    QTextCharFormat f;
    f.setForeground(c);
    merge(f);
}

QColor TExTextAttributes::BackColor() const
{
    const QTextCharFormat f = read();
    // An invalid QColor stands for no background; SetBackColor takes it to clear the background.
    return f.background().style() == Qt::NoBrush ? QColor() : f.background().color();
}

void TExTextAttributes::SetBackColor(const QColor& c)
{
    QTextCharFormat f;
    f.setBackground(c.isValid() ? QBrush(c) : QBrush(Qt::NoBrush));
    merge(f);
}

int TExTextAttributes::Style() const
{
    const QFont f = font();
    return (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0) |
           (f.strikeOut() ? fsStrikeOut : 0);
}

void TExTextAttributes::SetStyle(int style)
{
    QTextCharFormat f;
    // Every one of the four flags is set, so a style without a flag turns that attribute off.
    f.setFontWeight(style & fsBold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(style & fsItalic);
    f.setFontUnderline(style & fsUnderline);
    f.setFontStrikeOut(style & fsStrikeOut);
    merge(f);
}

namespace {
// Maps each underline type to Qt's style; reading and writing take the first matching pair.
const std::pair<TExTextAttributes::TUnderlineType, QTextCharFormat::UnderlineStyle> kUnderlines[] = {
    {TExTextAttributes::utNone, QTextCharFormat::NoUnderline},
    {TExTextAttributes::utSolid, QTextCharFormat::SingleUnderline},
    {TExTextAttributes::utDash, QTextCharFormat::DashUnderline},
    {TExTextAttributes::utDot, QTextCharFormat::DotLine},
    {TExTextAttributes::utDashDot, QTextCharFormat::DashDotLine},
    {TExTextAttributes::utDashDotDot, QTextCharFormat::DashDotDotLine},
    {TExTextAttributes::utWave, QTextCharFormat::WaveUnderline},
};
} // namespace

TExTextAttributes::TUnderlineType TExTextAttributes::UnderlineType() const
{
    const QTextCharFormat f = read();
    const auto style = f.underlineStyle();
    for (const auto& [ours, qt] : kUnderlines)
        if (qt == style)
            return ours;
    // A Qt style missing from the table is reported as solid.
    return utSolid;
}

void TExTextAttributes::SetUnderlineType(TUnderlineType t)
{
    QTextCharFormat f;
    // A type missing from the table leaves the format empty, and the merge changes nothing.
    for (const auto& [ours, qt] : kUnderlines)
        if (ours == t)
            f.setUnderlineStyle(qt);
    merge(f);
}

TExTextAttributes::TSubscriptStyle TExTextAttributes::SubscriptStyle() const
{
    switch (read().verticalAlignment()) {
    case QTextCharFormat::AlignSubScript:
        return ssSubscript;
    case QTextCharFormat::AlignSuperScript:
        return ssSuperscript;
    default:
        return ssNone;
    }
}

void TExTextAttributes::SetSubscriptStyle(TSubscriptStyle s)
{
    QTextCharFormat f;
    f.setVerticalAlignment(s == ssSubscript     ? QTextCharFormat::AlignSubScript
                           : s == ssSuperscript ? QTextCharFormat::AlignSuperScript
                                                : QTextCharFormat::AlignNormal);
    merge(f);
}

// 25 percent of a 12 pt font is reported as 3 points.
double TExTextAttributes::Offset() const
{
    // The document keeps the offset as a percentage of the font's size.
    return read().baselineOffset() * Size() / 100.0;
}

void TExTextAttributes::SetOffset(double points)
{
    const double size = Size();
    // With no font size the percentage cannot be computed, so nothing changes. Otherwise 3 points
    // at 12 pt are stored as 25.
    if (size <= 0)
        return;
    QTextCharFormat f;
    f.setBaselineOffset(points * 100.0 / size);
    merge(f);
}

bool TExTextAttributes::FixedPitch() const
{
    return font().fixedPitch();
}

void TExTextAttributes::SetFixedPitch(bool fixed)
{
    QTextCharFormat f;
    f.setFontFixedPitch(fixed);
    merge(f);
}

QString TExTextAttributes::Link() const
{
    const QTextCharFormat f = read();
    // An anchor in the text, or the default text's own link, is reported as it stands.
    if (f.isAnchor() || m_type == atDefaultText)
        return f.anchorHref();
    // A detected address: the first character of the range, or the one
    // before the cursor (whose look typed text takes).
    QTextCursor c = m_editor->textCursor();
    if (m_type == atWord)
        c.select(QTextCursor::WordUnderCursor);
    // At the document's start the position before the cursor is -1, which gives no link.
    return m_editor->detectedLinkAt(c.hasSelection() ? c.selectionStart() : c.position() - 1);
}

void TExTextAttributes::SetLink(const QString& address)
{
    QTextCharFormat f;
    // An empty address turns the anchor off.
    f.setAnchor(!address.isEmpty());
    f.setAnchorHref(address);
    merge(f);
}

int TExTextAttributes::Charset() const
{
    // Zero when the property was never set.
    return read().intProperty(kCharsetProperty);
}

void TExTextAttributes::SetCharset(int charset)
{
    QTextCharFormat f;
    f.setProperty(kCharsetProperty, charset);
    merge(f);
}

bool TExTextAttributes::Protected() const
{
    // Also read by RangeProtected, which decides whether edits here need OnProtectChange's
    // consent.
    return read().boolProperty(kProtectedProperty);
}

void TExTextAttributes::SetProtected(bool on)
{
    QTextCharFormat f;
    f.setProperty(kProtectedProperty, on);
    merge(f);
}

bool TExTextAttributes::Hidden() const
{
    return read().boolProperty(kHiddenProperty);
}

void TExTextAttributes::SetHidden(bool on)
{
    QTextCharFormat f;
    f.setProperty(kHiddenProperty, on);
    merge(f);
}

bool TExTextAttributes::Disabled() const
{
    return read().boolProperty(kDisabledProperty);
}

void TExTextAttributes::SetDisabled(bool on)
{
    QTextCharFormat f;
    f.setProperty(kDisabledProperty, on);
    merge(f);
}

int TExTextAttributes::RevAuthor() const
{
    return read().intProperty(kRevAuthorProperty);
}

void TExTextAttributes::SetRevAuthor(int author)
{
    QTextCharFormat f;
    f.setProperty(kRevAuthorProperty, author);
    merge(f);
}

void TExTextAttributes::Assign(const TExTextAttributes& other)
{
    // Copies the other's attributes with its fully resolved font, so attributes it inherits from
    // its default font come along too.
    QTextCharFormat f = other.read();
    f.setFont(other.font());
    merge(f);
}

// ---- paragraph attributes ------------------------------------------------

QTextBlockFormat TExParaAttributes::read() const
{
    // The paragraph holding the selection's start stands for the whole selection.
    QTextCursor c = m_editor->textCursor();
    c.setPosition(c.selectionStart());
    return c.blockFormat();
}

void TExParaAttributes::merge(const QTextBlockFormat& f)
{
    // mergeBlockFormat applies to every paragraph the selection touches.
    m_editor->textCursor().mergeBlockFormat(f);
}

TExParaAttributes::TAlignment TExParaAttributes::Alignment() const
{
    // Only the horizontal part counts. Right is tested before center and center before justify.
    const Qt::Alignment a = read().alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight)
        return taRightJustify;
    if (a & Qt::AlignHCenter)
        return taCenter;
    if (a & Qt::AlignJustify)
        return taJustify;
    return taLeftJustify;
}

void TExParaAttributes::SetAlignment(TAlignment a)
{
    QTextBlockFormat f;
    f.setAlignment(a == taRightJustify ? Qt::AlignRight
                   : a == taCenter     ? Qt::AlignHCenter
                   : a == taJustify    ? Qt::AlignJustify
                                       : Qt::AlignLeft);
    merge(f);
}

namespace {
// Maps each numbering style to Qt's list style; the lookups take the first matching pair.
const std::pair<TExParaAttributes::TNumberingStyle, QTextListFormat::Style> kNumberings[] = {
    {TExParaAttributes::nsBullet, QTextListFormat::ListDisc},
    {TExParaAttributes::nsArabicNumbers, QTextListFormat::ListDecimal},
    {TExParaAttributes::nsLoCaseLetter, QTextListFormat::ListLowerAlpha},
    {TExParaAttributes::nsUpCaseLetter, QTextListFormat::ListUpperAlpha},
    {TExParaAttributes::nsLoCaseRoman, QTextListFormat::ListLowerRoman},
    {TExParaAttributes::nsUpCaseRoman, QTextListFormat::ListUpperRoman},
};
} // namespace

TExParaAttributes::TNumberingStyle TExParaAttributes::Numbering() const
{
    QTextCursor c = m_editor->textCursor();
    c.setPosition(c.selectionStart());
    const QTextList* list = c.currentList();
    if (!list)
        return nsNone;
    for (const auto& [ours, qt] : kNumberings)
        if (qt == list->format().style())
            return ours;
    return nsBullet;
}

void TExParaAttributes::SetNumbering(TNumberingStyle n)
{
    QTextCursor c = m_editor->textCursor();
    QTextDocument* doc = m_editor->document();
    const QTextBlock first = doc->findBlock(c.selectionStart());
    const QTextBlock last = doc->findBlock(c.selectionEnd());
    c.beginEditBlock();
    // Each selected paragraph leaves its list and has its indent reset to 0.
    if (n == nsNone) {
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (QTextList* l = b.textList()) {
                l->remove(b);
                QTextCursor bc(b);
                QTextBlockFormat bf = bc.blockFormat();
                bf.setIndent(0);
                bc.setBlockFormat(bf);
            }
            if (b == last)
                break;
        }
    } else {
        QTextListFormat lf;
        for (const auto& [ours, qt] : kNumberings)
            if (ours == n)
                lf.setStyle(qt);
        lf.setIndent(1);
        // When the first and last paragraphs share a list, the whole list takes the new style,
        // including its paragraphs outside the selection; otherwise the selection becomes a new
        // list.
        if (QTextList* l = first.textList(); l && l == last.textList())
            l->setFormat(lf);
        else
            c.createList(lf);
    }
    // The edit block makes the change a single undo step.
    c.endEditBlock();
}

double TExParaAttributes::FirstIndent() const
{
    return read().textIndent();
}

void TExParaAttributes::SetFirstIndent(double pixels)
{
    QTextBlockFormat f;
    f.setTextIndent(pixels);
    merge(f);
}

double TExParaAttributes::LeftIndent() const
{
    return read().leftMargin();
}

void TExParaAttributes::SetLeftIndent(double pixels)
{
    QTextBlockFormat f;
    f.setLeftMargin(std::max(0.0, pixels));
    merge(f);
}

double TExParaAttributes::RightIndent() const
{
    return read().rightMargin();
}

void TExParaAttributes::SetRightIndent(double pixels)
{
    QTextBlockFormat f;
    f.setRightMargin(std::max(0.0, pixels));
    merge(f);
}

double TExParaAttributes::SpaceBefore() const
{
    return read().topMargin();
}

void TExParaAttributes::SetSpaceBefore(double pixels)
{
    QTextBlockFormat f;
    f.setTopMargin(std::max(0.0, pixels));
    merge(f);
}

double TExParaAttributes::SpaceAfter() const
{
    return read().bottomMargin();
}

void TExParaAttributes::SetSpaceAfter(double pixels)
{
    QTextBlockFormat f;
    f.setBottomMargin(std::max(0.0, pixels));
    merge(f);
}

TExParaAttributes::TLineSpacingRule TExParaAttributes::LineSpacingRule() const
{
    const QTextBlockFormat f = read();
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // Proportional heights of 100, 150 and 200 percent have their own rules; any other
        // percentage, e.g. 120, is lsMultiple.
        return qFuzzyCompare(f.lineHeight(), 100.0)   ? lsSingle
               : qFuzzyCompare(f.lineHeight(), 150.0) ? lsOneAndHalf
               : qFuzzyCompare(f.lineHeight(), 200.0) ? lsDouble
                                                      : lsMultiple;
    case QTextBlockFormat::MinimumHeight:
        return lsAtLeast;
    case QTextBlockFormat::FixedHeight:
        return lsExactly;
    default:
        return lsSingle;
    }
}

double TExParaAttributes::LineSpacing() const
{
    const QTextBlockFormat f = read();
    switch (LineSpacingRule()) {
    case lsAtLeast:
    case lsExactly:
        return f.lineHeight();
    case lsMultiple:
        // A multiple is given in lines, so 120 percent reads as 1.2.
        return f.lineHeight() / 100.0;
    default:
        return 0;
    }
}

void TExParaAttributes::SetLineSpacing(TLineSpacingRule rule, double value)
{
    QTextBlockFormat f;
    switch (rule) {
    case lsSingle:
        f.setLineHeight(0, QTextBlockFormat::SingleHeight);
        break;
    case lsOneAndHalf:
        f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        break;
    case lsDouble:
        f.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
        break;
    case lsAtLeast:
    case lsExactly:
        // Zero and negative values are ignored for the rules that take a value.
        if (value <= 0)
            return;
        f.setLineHeight(value, rule == lsAtLeast ? QTextBlockFormat::MinimumHeight : QTextBlockFormat::FixedHeight);
        break;
    case lsMultiple:
        if (value <= 0)
            return;
        // 1.5 lines are stored as 150 percent and so read back as lsOneAndHalf.
        f.setLineHeight(value * 100.0, QTextBlockFormat::ProportionalHeight);
        break;
    }
    merge(f);
}

int TExParaAttributes::TabCount() const
{
    return int(read().tabPositions().size());
}

double TExParaAttributes::Tab(int index) const
{
    const QList<QTextOption::Tab> tabs = read().tabPositions();
    return index >= 0 && index < tabs.size() ? tabs[index].position : 0.0;
}

void TExParaAttributes::SetTabs(const std::vector<double>& positions)
{
    std::vector<double> sorted;
    // Positions at or below zero are dropped and the rest are sorted and made unique, e.g. {72, 0,
    // 36, 72} becomes 36 and 72. All are left tabs.
    for (double p : positions)
        if (p > 0)
            sorted.push_back(p);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<QTextOption::Tab> tabs;
    for (double p : sorted)
        tabs.append(QTextOption::Tab(p, QTextOption::LeftTab));
    QTextBlockFormat f;
    f.setTabPositions(tabs);
    merge(f);
}

void TExParaAttributes::Assign(const TExParaAttributes& other)
{
    QTextBlockFormat f = other.read();
    merge(f);
    // List membership is not part of the block format, so the numbering is copied separately after
    // the merge.
    SetNumbering(other.Numbering());
}
