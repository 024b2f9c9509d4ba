#include "Rtf.h"

#include "Codepage.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace rtf {

namespace {

// Where the RTF of `bytes` begins ("{\rtf"), past a UTF-8 byte-order mark
// and blanks; -1 when they are not RTF.
qsizetype rtfStart(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    const char* d = bytes.constData();
    // Example: "\xEF\xBB\xBF {\rtf1" skips the three mark bytes and one blank, so the result is 4.
    qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < n && (d[pos] == ' ' || d[pos] == '\t' || d[pos] == '\r' || d[pos] == '\n'))
        ++pos;
    // Only the five-byte prefix is checked, so "{\rtf" followed by anything is accepted. Fewer
    // than five remaining bytes is not RTF.
    return n - pos >= 5 && qstrncmp(d + pos, "{\\rtf", 5) == 0 ? pos : -1;
}

// A word longer than this becomes the empty word, which only uses up a pending fallback character.
constexpr int kMaxWordLength = 32;  // longer control words are unknown ones
// Example: "\fs99999999999" keeps the first ten digits, 9999999999, which is later clamped to
// INT32_MAX.
constexpr int kMaxDigits = 10;      // further digits of a parameter are ignored
constexpr int kMaxTableEntries = 4096;
constexpr int kMaxFontName = 256;
// Example: \li720 becomes a 48-pixel left margin.
constexpr int kTwipsPerPixel = 15;  // 1440 twips per inch, 96 pixels per inch
constexpr int kMaxTwips = 31680;    // 22 inches: any larger indent is nonsense

// The character state compared by text() to decide when the pending run must be flushed.
// halfPoints 24 is 12 points.
struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vertical = 0; // 1 superscript, -1 subscript
    int halfPoints = 24;
    int color = 0; // index into the colour table; 0 is the default colour
    // -1 means no \f was given, so charFormat uses the \deff font.
    int font = -1;
    bool hidden = false; // \v: text that is never shown
    bool operator==(const CharState&) const = default;
};

// The paragraph state applied to a block when that block's paragraph ends.
struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0, right = 0, first = 0, before = 0, after = 0; // twips
    QList<int> tabs; // tab stops, twips from the left margin of the page
};
constexpr int kMaxTabs = 64;

// Text goes to the document, Skip discards, and FontTable and ColorTable feed their tables through
// text().
enum class Dest { Text, Skip, FontTable, ColorTable };

struct Group {
    CharState ch;
    ParaState para;
    Dest dest = Dest::Text;
    int uc = 1;
};

struct Font {
    QString name;
    bool symbol = false;
};

struct Color {
    int r = 0, g = 0, b = 0;
    // False for an entry with no components, such as the leading empty entry of the table, so
    // charFormat leaves the foreground unset.
    bool set = false;
};

// Destinations whose content is not text of the document.
bool skippedDestination(const QByteArray& w)
{
    // Matched exactly and with case, against the word without its parameter.
    static const char* const names[] = {
        "stylesheet", "info",      "pict",       "object",      "header",     "headerl",   "headerr",
        "headerf",    "footer",    "footerl",    "footerr",     "footerf",    "footnote",  "annotation",
        "fldinst",    "xe",        "tc",         "themedata",   "colorschememapping",      "latentstyles",
        "datastore",  "listtable", "listoverridetable",         "revtbl",     "rsidtbl",   "generator",
        "userprops",  "bkmkstart", "bkmkend",    "shp",         "shpinst",    "nonshppict", "filetbl",
        "pgdsctbl",   "private",   "atnid",      "atnauthor",   "pn",         "template",  "docvar",
        "xmlnstbl",   "mmathPr",   "wgrffmtfilter", "blipuid",  "fchars",     "lchars",    "objdata",
    };
    for (const char* n : names)
        if (w == n)
            return true;
    return false;
}

// One Reader per read. m_data is a reference, so the bytes must outlive it. top() requires a
// non-empty stack: run() starts at '{' and stops once the outermost group closes.
class Reader {
public:
    Reader(const QByteArray& bytes, QTextDocument* doc, const Limits& limits)
        : m_data(bytes), m_doc(doc), m_cursor(doc), m_limits(limits)
    {
    }

    bool run(QString* error);

private:
    void controlWord(const QByteArray& word, bool hasParam, int param);
    void text(QChar c);
    void byteText(uint8_t b);
    void flush();
    void paragraph();
    QTextCharFormat charFormat(const CharState& s) const;
    QTextBlockFormat blockFormat(const ParaState& p) const;
    QString table(codepage::CodePage cp);

    Group& top() { return m_stack.back(); }

    const QByteArray& m_data;
    QTextDocument* m_doc;
    QTextCursor m_cursor;
    Limits m_limits;
    QList<Group> m_stack;
    // Needed because the stack is empty by the time the final block's format is set.
    ParaState m_lastPara; // of the closing group
    QString m_run;
    CharState m_runState;
    // Reset to 0 at every brace, so fallback characters never carry across a group boundary.
    int m_skip = 0; // \uc fallback characters still to drop
    codepage::CodePage m_codePage = codepage::CodePage::Ansi1252;
    QHash<codepage::CodePage, QString> m_tables;
    int m_defaultFont = -1;
    QHash<int, Font> m_fonts;
    int m_fontId = -1;     // the font being defined in the font table
    bool m_fontSymbol = false;
    QString m_fontName;
    QList<Color> m_colors;
    Color m_color;
};

// Decodes all 256 byte values once per code page and caches the result. If the decoder does not
// give exactly 256 characters, code page 1252 is used instead, so at(b) always has a character for
// every byte.
QString Reader::table(codepage::CodePage cp)
{
    auto it = m_tables.find(cp);
    if (it != m_tables.end())
        return *it;
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    QString t = codepage::decode(all, cp);
    if (t.size() != 256)
        t = codepage::decode(all, codepage::CodePage::Ansi1252);
    m_tables.insert(cp, t);
    return t;
}

QTextCharFormat Reader::charFormat(const CharState& s) const
{
    QTextCharFormat f;
    // Without its own \f, text uses the \deff font. A font that is unknown or has no name leaves
    // the family unset.
    const auto font = m_fonts.find(s.font >= 0 ? s.font : m_defaultFont);
    if (font != m_fonts.end() && !font->name.isEmpty())
        f.setFontFamilies({font->name});
    // Example: \fs21 gives 10.5 points.
    f.setFontPointSize(s.halfPoints / 2.0);
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setFontStrikeOut(s.strike);
    f.setVerticalAlignment(s.vertical > 0   ? QTextCharFormat::AlignSuperScript
                           : s.vertical < 0 ? QTextCharFormat::AlignSubScript
                                            : QTextCharFormat::AlignNormal);
    // Colour 0, an index past the table, or an entry with no components keeps the default
    // foreground.
    if (s.color > 0 && s.color < m_colors.size() && m_colors[s.color].set) {
        const Color& c = m_colors[s.color];
        f.setForeground(QColor(c.r, c.g, c.b));
    }
    return f;
}

QTextBlockFormat Reader::blockFormat(const ParaState& p) const
{
    QTextBlockFormat f;
    f.setAlignment(p.align);
    // Twips become pixels. Example: \li720 gives 48 and \fi-360 gives -24.
    f.setLeftMargin(p.left / double(kTwipsPerPixel));
    f.setRightMargin(p.right / double(kTwipsPerPixel));
    f.setTextIndent(p.first / double(kTwipsPerPixel));
    f.setTopMargin(p.before / double(kTwipsPerPixel));
    f.setBottomMargin(p.after / double(kTwipsPerPixel));
    if (!p.tabs.isEmpty()) {
        // The layout measures tab stops from where the first line starts.
        const int start = p.left + std::min(p.first, 0);
        QList<QTextOption::Tab> tabs;
        for (int t : p.tabs)
            if (t > start)
                tabs << QTextOption::Tab((t - start) / double(kTwipsPerPixel), QTextOption::LeftTab);
        f.setTabPositions(tabs);
    }
    return f;
}

// Inserts the pending run with the single format it was collected under.
void Reader::flush()
{
    if (m_run.isEmpty())
        return;
    m_cursor.insertText(m_run, charFormat(m_runState));
    m_run.clear();
}

void Reader::text(QChar c)
{
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    Group& g = top();
    switch (g.dest) {
    case Dest::Text:
        if (g.ch.hidden)
            break;
        // Starts a new run when the format differs from the pending run's format.
        if (!m_run.isEmpty() && !(m_runState == g.ch))
            flush();
        m_runState = g.ch;
        m_run.append(c);
        break;
    case Dest::FontTable:
        // A ';' ends a font entry. It is stored only when a \f id was seen and fewer than 4096
        // fonts exist; a repeated id replaces the earlier entry.
        if (c == QLatin1Char(';')) {
            if (m_fontId >= 0 && m_fonts.size() < kMaxTableEntries)
                m_fonts.insert(m_fontId, Font{m_fontName.trimmed(), m_fontSymbol});
            m_fontName.clear();
        } else if (m_fontName.size() < kMaxFontName) {
            m_fontName.append(c);
        }
        break;
    case Dest::ColorTable:
        // Each ';' ends a colour, so the table's first, empty entry sits at index 0, the index
        // \cf0 uses for the default colour.
        if (c == QLatin1Char(';')) {
            if (m_colors.size() < kMaxTableEntries)
                m_colors << m_color;
            m_color = Color();
        }
        break;
    case Dest::Skip:
        break;
    }
}

// In a font with \fcharset2, byte b becomes private-use U+F000+b (0x41 gives U+F041) instead of
// going through the code page. Outside Text the code page table is always used.
void Reader::byteText(uint8_t b)
{
    const Group& g = top();
    const auto font = m_fonts.find(g.ch.font >= 0 ? g.ch.font : m_defaultFont);
    if (g.dest == Dest::Text && font != m_fonts.end() && font->symbol)
        text(QChar(char16_t(0xF000 + b)));
    else
        text(table(m_codePage).at(b));
}

void Reader::paragraph()
{
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    // A hidden paragraph mark is hidden text too: the paragraph runs on.
    if (top().dest != Dest::Text || top().ch.hidden)
        return;
    flush();
    // The block being ended gets the paragraph state in effect at its mark, and then a new block
    // is started.
    m_cursor.setBlockFormat(blockFormat(top().para));
    m_cursor.insertBlock();
}

void Reader::controlWord(const QByteArray& w, bool hasParam, int param)
{
    Group& g = top();
    // Destinations first: they change where what follows goes.
    if (w == "fonttbl") {
        g.dest = Dest::FontTable;
        return;
    }
    if (w == "colortbl") {
        g.dest = Dest::ColorTable;
        m_color = Color();
        return;
    }
    if (skippedDestination(w)) {
        g.dest = Dest::Skip;
        return;
    }
    if (w == "bin") {
        // The data is skipped by the caller; here it counts as one fallback character.
        if (m_skip > 0)
            --m_skip;
        return;
    }
    if (w == "u") {
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        int code = param < 0 ? param + 65536 : param;
        if (code > 0 && code <= 0xFFFF)
            text(QChar(char16_t(code)));
        m_skip = g.uc;
        return;
    }
    // Any other word during a fallback counts as one fallback character and is otherwise ignored.
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    // Example: \b turns bold on and \b0 turns it off.
    const bool on = !hasParam || param != 0;
    const int twips = std::clamp(param, -kMaxTwips, kMaxTwips);
    CharState& ch = g.ch;
    ParaState& para = g.para;

    // Inside the font table only \f (starting a new entry) and \fcharset are used; words such as
    // \froman are dropped.
    if (g.dest == Dest::FontTable) {
        if (w == "f") {
            m_fontId = param;
            m_fontSymbol = false;
            m_fontName.clear();
        } else if (w == "fcharset") {
            m_fontSymbol = param == 2;
        }
        return;
    }
    if (g.dest == Dest::ColorTable) {
        // Each component is clamped to 0..255 and marks the entry as set.
        if (w == "red")
            m_color.r = std::clamp(param, 0, 255), m_color.set = true;
        else if (w == "green")
            m_color.g = std::clamp(param, 0, 255), m_color.set = true;
        else if (w == "blue")
            m_color.b = std::clamp(param, 0, 255), m_color.set = true;
        return;
    }

    // Page, section and row ends also end a paragraph; \cell is written as a tab.
    if (w == "par" || w == "page" || w == "sect" || w == "row") {
        paragraph();
    } else if (w == "line") {
        text(QChar(0x2028));
    } else if (w == "tab" || w == "cell") {
        text(QLatin1Char('\t'));
    } else if (w == "b") {
        ch.bold = on;
    } else if (w == "i") {
        ch.italic = on;
    } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulwave"
               || w == "ulth") {
        ch.underline = on;
    } else if (w == "ulnone") {
        ch.underline = false;
    } else if (w == "strike") {
        ch.strike = on;
    } else if (w == "v") {
        ch.hidden = on;
    } else if (w == "super") {
        ch.vertical = 1;
    } else if (w == "sub") {
        ch.vertical = -1;
    } else if (w == "nosupersub") {
        ch.vertical = 0;
    } else if (w == "fs") {
        // A missing or non-positive size resets to 12 points. Sizes above 3276 half-points (1638
        // pt) are capped.
        ch.halfPoints = param > 0 ? std::min(param, 3276) : 24;
    } else if (w == "cf") {
        ch.color = std::max(param, 0);
    } else if (w == "f") {
        ch.font = param;
    } else if (w == "deff") {
        m_defaultFont = param;
    } else if (w == "plain") {
        // Also resets the font to -1, so the \deff font applies again.
        ch = CharState();
    } else if (w == "pard") {
        para = ParaState();
    } else if (w == "ql") {
        para.align = Qt::AlignLeft;
    } else if (w == "qc") {
        para.align = Qt::AlignHCenter;
    } else if (w == "qr") {
        para.align = Qt::AlignRight;
    } else if (w == "qj") {
        para.align = Qt::AlignJustify;
    } else if (w == "li") {
        para.left = twips;
    } else if (w == "ri") {
        para.right = twips;
    } else if (w == "fi") {
        para.first = twips;
    } else if (w == "tx") {
        // At most 64 stops are kept, and negative positions become 0.
        if (para.tabs.size() < kMaxTabs)
            para.tabs << std::max(twips, 0);
    } else if (w == "sb") {
        para.before = std::max(twips, 0);
    } else if (w == "sa") {
        para.after = std::max(twips, 0);
    } else if (w == "uc") {
        g.uc = std::clamp(param, 0, 8);
    } else if (w == "ansicpg") {
        // Only 437 and 850 are recognised; any other code page reads as 1252.
        m_codePage = param == 437   ? codepage::CodePage::Oem437
                     : param == 850 ? codepage::CodePage::Oem850
                                    : codepage::CodePage::Ansi1252;
    } else if (w == "pc") {
        m_codePage = codepage::CodePage::Oem437;
    } else if (w == "pca") {
        m_codePage = codepage::CodePage::Oem850;
    } else if (w == "emdash") {
        text(QChar(0x2014));
    } else if (w == "endash") {
        text(QChar(0x2013));
    } else if (w == "bullet") {
        text(QChar(0x2022));
    } else if (w == "lquote") {
        text(QChar(0x2018));
    } else if (w == "rquote") {
        text(QChar(0x2019));
    } else if (w == "ldblquote") {
        text(QChar(0x201C));
    } else if (w == "rdblquote") {
        text(QChar(0x201D));
    } else if (w == "emspace" || w == "enspace" || w == "qmspace") {
        text(QLatin1Char(' '));
    }
    // Anything else is a word this reader does not use.
}

int hexValue(char c)
{
    // The NUL check is needed because strchr finds the terminating NUL, which would give 16. The
    // result is 0..15, or -1 for a non-hex character.
    static const char digits[] = "0123456789abcdef";
    const char* at = c ? std::strchr(digits, std::tolower(static_cast<unsigned char>(c))) : nullptr;
    return at ? int(at - digits) : -1;
}

// ASCII letters only, independent of locale.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool Reader::run(QString* error)
{
    // Every failure leaves the document empty.
    const auto fail = [&](const QString& why) {
        m_doc->clear();
        if (error)
            *error = why;
        return false;
    };
    const qsizetype n = m_data.size();
    if (n > m_limits.maxBytes)
        return fail(QStringLiteral("The file is too large."));
    const char* d = m_data.constData();
    qsizetype pos = rtfStart(m_data);
    if (pos < 0)
        return fail(QStringLiteral("The file is not in rich text format."));

    // Undo is switched off during the load and then restored, so the load leaves no undo history.
    // The edit block groups all the inserts.
    m_doc->clear();
    const bool undo = m_doc->isUndoRedoEnabled();
    m_doc->setUndoRedoEnabled(false);
    m_cursor = QTextCursor(m_doc);
    m_cursor.beginEditBlock();
    m_stack.reserve(16);
    bool closed = false;
    while (pos < n && !closed) {
        const char c = d[pos];
        if (c == '{') {
            ++pos;
            // The depth is checked before pushing. The edit block and undo setting are restored
            // before failing, so the document is left in its normal state.
            if (int(m_stack.size()) >= m_limits.maxDepth) {
                m_cursor.endEditBlock();
                m_doc->setUndoRedoEnabled(undo);
                return fail(QStringLiteral("The groups of the file nest too deeply."));
            }
            m_skip = 0;
            m_stack.push_back(m_stack.isEmpty() ? Group() : top());
        } else if (c == '}') {
            ++pos;
            m_skip = 0;
            // The outermost group's paragraph state is saved before the pop, for the final block.
            if (m_stack.size() == 1)
                m_lastPara = top().para;
            m_stack.pop_back();
            // Reading stops at the brace that closes the outermost group; any bytes after it are
            // ignored.
            closed = m_stack.isEmpty();
        } else if (c == '\\') {
            ++pos;
            if (pos >= n)
                break;
            const char s = d[pos];
            if (isLetter(s)) {
                const qsizetype start = pos;
                while (pos < n && isLetter(d[pos]))
                    ++pos;
                const QByteArray word = pos - start <= kMaxWordLength ? QByteArray(d + start, pos - start)
                                                                      : QByteArray();
                bool negative = false;
                // A '-' is a sign only when a digit follows it. Otherwise it stays in the input
                // and is read as plain text.
                if (pos < n && d[pos] == '-' && pos + 1 < n && d[pos + 1] >= '0' && d[pos + 1] <= '9') {
                    negative = true;
                    ++pos;
                }
                bool hasParam = false;
                int64_t value = 0;
                int digits = 0;
                while (pos < n && d[pos] >= '0' && d[pos] <= '9') {
                    if (digits++ < kMaxDigits)
                        value = value * 10 + (d[pos] - '0');
                    hasParam = true;
                    ++pos;
                }
                // Only the maximum is clamped, so a negative parameter is at least -INT32_MAX.
                value = std::min<int64_t>(value, INT32_MAX);
                const int param = int(negative ? -value : value);
                // A single space is the word's delimiter and is consumed.
                if (pos < n && d[pos] == ' ')
                    ++pos;
                // The \bin length is skipped raw, limited to what is left in the input.
                if (word == "bin") {
                    // Binary data: skipped, never read past the end.
                    const qsizetype len = hasParam && param > 0 ? qsizetype(param) : 0;
                    pos += std::min(len, n - pos);
                }
                if (!word.isEmpty())
                    controlWord(word, hasParam, param);
                else if (m_skip > 0)
                    --m_skip;
            } else {
                ++pos;
                switch (s) {
                // Example: \'e9 gives byte 0xE9 through the code page. "\'eZ" consumes only the
                // 'e' and emits nothing; a non-hex first digit consumes nothing.
                case '\'': {
                    const int hi = pos < n ? hexValue(d[pos]) : -1;
                    const int lo = pos + 1 < n ? hexValue(d[pos + 1]) : -1;
                    if (hi >= 0 && lo >= 0) {
                        pos += 2;
                        byteText(uint8_t(hi * 16 + lo));
                    } else if (hi >= 0) {
                        ++pos; // a truncated escape yields nothing
                    }
                    break;
                }
                case '\\':
                case '{':
                case '}':
                    text(QLatin1Char(s));
                    break;
                case '~':
                    text(QChar(0x00A0));
                    break;
                case '_':
                    text(QChar(0x2011));
                    break;
                case '-':
                    if (m_skip > 0)
                        --m_skip;
                    break;
                // The rest of the group is dropped unless a known destination word follows, which
                // sets its own destination.
                case '*':
                    top().dest = Dest::Skip;
                    break;
                // A backslash before a line break is a paragraph mark.
                case '\r':
                case '\n':
                    paragraph();
                    break;
                default:
                    if (m_skip > 0)
                        --m_skip;
                    break;
                }
            }
        } else {
            ++pos;
            // Raw line breaks and NUL bytes in the text carry no content.
            if (c == '\r' || c == '\n')
                continue;
            if (c == '\0')
                continue;
            byteText(uint8_t(c));
        }
    }
    // A file that ends before its groups close is still accepted with what was read. Its last
    // block takes the innermost group's paragraph state.
    flush();
    if (!m_stack.isEmpty() || closed)
        m_cursor.setBlockFormat(blockFormat(closed ? m_lastPara : top().para));
    m_cursor.endEditBlock();
    m_doc->setUndoRedoEnabled(undo);
    return true;
}

// ---------------------------------------------------------------------------
// Writing

void appendEscaped(QByteArray& out, const QString& text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == 0x2028 || u == '\n' || u == 0x2029) {
            out += "\\line ";
        } else if (u == 0xA0) {
            out += "\\~";
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else if (u < 0x20) {
            // Other control characters carry nothing to keep.
        } else {
            bool exact = true;
            const QByteArray b = codepage::encode1252(QString(ch), &exact);
            if (exact && b.size() == 1 && (u < 0xF000 || u > 0xF0FF)) {
                out += "\\'";
                out += QByteArray::number(uint8_t(b[0]), 16).rightJustified(2, '0');
            } else {
                out += "\\u" + QByteArray::number(int(int16_t(u))) + '?';
            }
        }
    }
}

int twipsOf(double pixels)
{
    // Example: 48 pixels give 720 twips.
    return int(std::lround(pixels * kTwipsPerPixel));
}

} // namespace

bool IsRtf(const QByteArray& bytes)
{
    return rtfStart(bytes) >= 0;
}

bool Read(const QByteArray& bytes, QTextDocument* doc, QString* error, const Limits& limits)
{
    Reader reader(bytes, doc, limits);
    return reader.run(error);
}

bool ReadFile(const QString& path, QTextDocument* doc, QString* error, const Limits& limits)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        doc->clear();
        if (error)
            *error = f.errorString();
        return false;
    }
    if (f.size() > limits.maxBytes) {
        doc->clear();
        if (error)
            *error = QStringLiteral("The file is too large.");
        return false;
    }
    // At most maxBytes+1 bytes are read, so a file that grew after the size check is still
    // rejected by Read's own limit.
    return Read(f.read(limits.maxBytes + 1), doc, error, limits);
}

QByteArray Write(const QTextDocument& doc)
{
    // The tables first: every family and colour the text uses.
    QStringList fonts{doc.defaultFont().family()};
    QList<QColor> colors;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const QStringList families = f.fontFamilies().toStringList();
            if (!families.isEmpty() && !fonts.contains(families.first()))
                fonts << families.first();
            if (f.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor c = f.foreground().color();
                if (!colors.contains(c))
                    colors << c;
            }
        }
    }
    // No \fcharset is written, so the reader treats every font as non-symbol. The colour table
    // starts with an empty entry, so colour i of the list is written as \cf(i+1).
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil ";
        appendEscaped(out, fonts[i]);
        out += ";}";
    }
    out += "}\n{\\colortbl;";
    for (const QColor& c : colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
               + QByteArray::number(c.blue()) + ';';
    out += "}\n";

    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        out += "\\pard";
        // Left alignment writes nothing, because \pard already resets to left.
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignRight)
            out += "\\qr";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        const struct { const char* word; double px; } margins[] = {
            {"\\li", bf.leftMargin()}, {"\\ri", bf.rightMargin()}, {"\\fi", bf.textIndent()},
            {"\\sb", bf.topMargin()},  {"\\sa", bf.bottomMargin()},
        };
        // Zero values are omitted because \pard has already reset them.
        for (const auto& m : margins)
            if (const int t = twipsOf(m.px))
                out += m.word + QByteArray::number(t);
        // The space ends the last control word, so a letter at the start of the text cannot merge
        // with it.
        out += ' ';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            // Each fragment gets its own group that starts with \plain, so its formatting does not
            // carry over to the next fragment.
            out += "{\\plain";
            const QStringList families = f.fontFamilies().toStringList();
            out += "\\f" + QByteArray::number(families.isEmpty() ? 0 : int(fonts.indexOf(families.first())));
            // Without its own size the default font's size is used; if neither is positive, 12
            // points is written.
            const double pt = f.fontPointSize() > 0 ? f.fontPointSize() : doc.defaultFont().pointSizeF();
            out += "\\fs" + QByteArray::number(pt > 0 ? int(std::lround(pt * 2)) : 24);
            if (f.fontWeight() >= QFont::Bold)
                out += "\\b";
            if (f.fontItalic())
                out += "\\i";
            if (f.fontUnderline())
                out += "\\ul";
            if (f.fontStrikeOut())
                out += "\\strike";
            if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
                out += "\\super";
            else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
                out += "\\sub";
            if (f.hasProperty(QTextFormat::ForegroundBrush))
                out += "\\cf" + QByteArray::number(colors.indexOf(f.foreground().color()) + 1);
            out += ' ';
            appendEscaped(out, frag.text());
            out += '}';
        }
        // \par separates blocks and is not written after the last one, so reading the output back
        // gives the same number of blocks.
        if (b.next().isValid())
            out += "\\par";
        out += '\n';
    }
    out += "}\n";
    return out;
}

} // namespace rtf
