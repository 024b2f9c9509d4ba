#pragma once
// The rich-text editor component: a text editor that loads and saves rich
// text (RTF, through the platform's reader and writer) or plain text, prints
// its text with a document title and reports clicks on links.
//
// Embedded objects do not exist here; the component holds text only.
#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QMimeData>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFormat>
#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTextDocument;
class TExRichEdit;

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

// A way of reading and writing files with a given extension. `read` fills the
// document from the file's bytes (false when they cannot be understood);
// `write` gives the bytes of the document.
struct TConversion {
    std::function<bool(const QByteArray&, QTextDocument&)> read;
    std::function<QByteArray(const QTextDocument&)> write;
};

// Registers a conversion for files ending in `extension` (without the dot,
// compared without case). A plain-text format is read and written as plain
// text; otherwise `conversion` does the work. A later registration of the
// same extension replaces the earlier one. Shutdown releases the table.
void RegisterConversionFormat(const QString& extension, bool plainText, TConversion conversion = {});
// The registration for the file's extension, or null when there is none.
struct TConversionFormat {
    QString extension;
    bool plainText = false;
    TConversion conversion;
};
const TConversionFormat* ConversionFormatFor(const QString& path);

// An address found in a paragraph's text: where it starts, how long it is
// and the address a link on it carries (a "www." address gets "http://" in
// front; any other is taken as written).
struct TFoundURL {
    int start = 0;
    int length = 0;
    QString address;
};
// The addresses in `text`: words beginning with http://, https://, ftp://,
// mailto:, www., file: or news: (in any case, not in the middle of another
// word) and running to the next blank, without trailing punctuation or a
// closing bracket that has no opening one in the address. A scheme with
// nothing after it is no address.
std::vector<TFoundURL> FindURLs(const QString& text);

} // namespace exrichedit

// Character attributes of the default text, of the selection (or, with no
// selection, of what is typed next) or of the word at the cursor, read and
// written through the editor.
class TExTextAttributes {
public:
    enum TAttributeType { atDefaultText, atSelected, atWord };
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    enum TUnderlineType { utNone, utSolid, utDash, utDot, utDashDot, utDashDotDot, utWave };
    enum TSubscriptStyle { ssNone, ssSubscript, ssSuperscript };

    TExTextAttributes(TExRichEdit* editor, TAttributeType type) : m_editor(editor), m_type(type) {}

    QString Name() const;
    void SetName(const QString& name);
    // Size in points; Height in pixels at the screen's resolution.
    double Size() const;
    void SetSize(double points);
    int Height() const;
    void SetHeight(int pixels);
    QColor Color() const;
    void SetColor(const QColor& c);
    // The text's background; invalid when the text has none.
    QColor BackColor() const;
    void SetBackColor(const QColor& c);
    // A combination of TFontStyle bits.
    int Style() const;
    void SetStyle(int style);
    TUnderlineType UnderlineType() const;
    void SetUnderlineType(TUnderlineType t);
    TSubscriptStyle SubscriptStyle() const;
    void SetSubscriptStyle(TSubscriptStyle s);
    // Vertical offset from the base line in points (positive raises).
    double Offset() const;
    void SetOffset(double points);
    bool FixedPitch() const;
    void SetFixedPitch(bool fixed);
    // The link address the text carries; empty for none.
    QString Link() const;
    void SetLink(const QString& address);
    // The character set number of the text (0 = ANSI, the default).
    int Charset() const;
    void SetCharset(int charset);
    // Protected text refuses edits unless OnProtectChange allows them.
    bool Protected() const;
    void SetProtected(bool on);
    bool Hidden() const;
    void SetHidden(bool on);
    bool Disabled() const;
    void SetDisabled(bool on);
    // The index of the revision author who wrote the text (0 = none).
    int RevAuthor() const;
    void SetRevAuthor(int author);

    // Copies every attribute from another attribute object.
    void Assign(const TExTextAttributes& other);

private:
    QTextCharFormat read() const;
    QFont font() const;
    void merge(const QTextCharFormat& f);
    TExRichEdit* m_editor;
    TAttributeType m_type;
};

// Paragraph attributes of the paragraphs the selection touches (or the
// cursor's paragraph). Indents and spacing are in pixels.
class TExParaAttributes {
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter, taJustify };
    enum TNumberingStyle { nsNone, nsBullet, nsArabicNumbers, nsLoCaseLetter, nsUpCaseLetter, nsLoCaseRoman,
                           nsUpCaseRoman };
    enum TLineSpacingRule { lsSingle, lsOneAndHalf, lsDouble, lsAtLeast, lsExactly, lsMultiple };

    explicit TExParaAttributes(TExRichEdit* editor) : m_editor(editor) {}

    TAlignment Alignment() const;
    void SetAlignment(TAlignment a);
    TNumberingStyle Numbering() const;
    void SetNumbering(TNumberingStyle n);
    // First line's indent relative to LeftIndent (negative hangs).
    double FirstIndent() const;
    void SetFirstIndent(double pixels);
    double LeftIndent() const;
    void SetLeftIndent(double pixels);
    double RightIndent() const;
    void SetRightIndent(double pixels);
    double SpaceBefore() const;
    void SetSpaceBefore(double pixels);
    double SpaceAfter() const;
    void SetSpaceAfter(double pixels);
    // With lsAtLeast and lsExactly LineSpacing is a height in pixels; with
    // lsMultiple a factor (1.0 = single); otherwise it is not used.
    TLineSpacingRule LineSpacingRule() const;
    double LineSpacing() const;
    void SetLineSpacing(TLineSpacingRule rule, double value = 0);
    // Tab stops, positions in pixels, ascending.
    int TabCount() const;
    double Tab(int index) const;
    void SetTabs(const std::vector<double>& positions);

    void Assign(const TExParaAttributes& other);

private:
    QTextBlockFormat read() const;
    void merge(const QTextBlockFormat& f);
    TExRichEdit* m_editor;
};

// The editor's text as a list of lines (paragraphs).
class TRichEditStrings {
public:
    explicit TRichEditStrings(TExRichEdit* editor) : m_editor(editor) {}
    // An empty text has no lines.
    int Count() const;
    // The line's text; empty for an index out of range.
    QString Get(int index) const;
    // Replace, insert before or delete the line; false (nothing changed) for
    // an index out of range. Insert accepts Count() to append.
    bool Put(int index, const QString& s);
    bool Insert(int index, const QString& s);
    bool Delete(int index);
    // Appends a line; gives its index.
    int Add(const QString& s);
    void Clear();
    QString Text() const;
    void SetText(const QString& text);
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    bool SaveToFile(const QString& path, QString* error = nullptr);

private:
    TExRichEdit* m_editor;
};

// The find and find-and-replace dialog of the editor.
class TExFindDialog : public QDialog {
    Q_OBJECT
public:
    TExFindDialog(TExRichEdit* editor, bool replace);
    QLineEdit* FindEdit;
    QLineEdit* ReplaceEdit = nullptr;
    QCheckBox* MatchCaseCheck;
    QCheckBox* WholeWordCheck;
    QRadioButton* UpRadio;
    QRadioButton* DownRadio;
    QPushButton* FindNextButton;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* ReplaceAllButton = nullptr;

private:
    TExRichEdit* m_editor;
};

class TExRichEdit : public QTextEdit {
    Q_OBJECT
public:
    enum TStreamFormat { sfDefault, sfRichText, sfPlainText };
    // Bits of StreamMode. smSelection: loading replaces the selection and
    // saving writes the selection only. smUnicode: plain text is read and
    // written as UTF-16 (little-endian). smPlainRtf and smNoObjects are
    // accepted; the rich text written here never holds language-specific
    // keywords or objects anyway.
    enum TStreamModeBit { smSelection = 1, smPlainRtf = 2, smNoObjects = 4, smUnicode = 8 };
    enum TSearchType { stWholeWord = 1, stMatchCase = 2 };
    enum TUndoName { uidUnknown, uidTyping, uidDelete, uidDragDrop, uidCut, uidPaste };

    explicit TExRichEdit(QWidget* parent = nullptr);
    ~TExRichEdit() override;

    TStreamFormat StreamFormat = sfDefault;
    int StreamMode = 0;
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

    // A link in the text was clicked: gets its address.
    std::function<void(TExRichEdit*, const QString&)> OnURLClick;

    // Addresses (see exrichedit::FindURLs) in the text show and act as
    // links: they are drawn in the link colour, underlined, report clicks
    // through OnURLClick and give their address as the text's Link. The
    // marks follow the text as it is typed, pasted, loaded, undone and
    // redone; they are a matter of display, so they are never an undo step
    // and neither saving, copying nor turning the detection off changes the
    // text. Links the text carries itself (SelAttributes.SetLink, pasted
    // HTML) take precedence. On by default.
    bool AutoURLDetect() const { return m_autoURLDetect; }
    void SetAutoURLDetect(bool on);

    // Language options, a combination of TLangOption bits; loAutoFont and
    // loDualFont by default.
    //  - loDualFont: characters the chosen font cannot show are drawn in a
    //    font that can (text of another script keeps its own font while the
    //    rest keeps the chosen one). Off, all text uses the chosen font alone.
    //  - loAutoFont: the typing font would follow a switch of the keyboard to
    //    another language. X11 tells a program of no such switch, so the flag
    //    is kept and reported but changes nothing here; the dual-font
    //    fallback covers the characters typed.
    //  - loAutoKeyboard: the keyboard would follow the language of the text
    //    at the cursor. The desktop owns the keyboard layout and Qt offers no
    //    way to change it, so the flag is kept and reported only.
    //  - loImeCancelComplete, loImeAlwaysSendNotify: what happens to an
    //    unfinished input-method composition when it is cancelled, and
    //    whether changes are reported while composing. The platform's input
    //    method settles a cancelled composition, and composing text is not
    //    part of the text until it is committed (a commit is reported as any
    //    other edit), so both are kept and reported only.
    enum TLangOption { loAutoKeyboard = 1, loAutoFont = 2, loImeCancelComplete = 4, loImeAlwaysSendNotify = 8,
                       loDualFont = 16 };
    int LangOptions() const { return m_langOptions; }
    void SetLangOptions(int options);

    TExTextAttributes DefAttributes{this, TExTextAttributes::atDefaultText};
    TExTextAttributes SelAttributes{this, TExTextAttributes::atSelected};
    TExTextAttributes WordAttributes{this, TExTextAttributes::atWord};
    TExParaAttributes Paragraph{this};
    TRichEditStrings Lines{this};

    // The position of the first match of `text` within the `length`
    // characters from `start` (a negative length searches to the end), or -1.
    // A search backwards (`backwards`) finds the last match in the range.
    int FindText(const QString& text, int start, int length, int searchTypes, bool backwards = false) const;

    // The find and replace dialogs (one at a time; a second call brings the
    // open one forward). `text` fills the find box when not empty.
    TExFindDialog* FindDialog(const QString& text = {});
    TExFindDialog* ReplaceDialog(const QString& text = {}, const QString& replacement = {});
    void CloseFindDialog();
    TExFindDialog* ActiveFindDialog() const { return m_findDialog; }
    // Searches again for the last text searched for, from the selection on in
    // the last direction, and selects the match. False when there is none
    // (OnTextNotFound is told) or nothing was searched for yet.
    bool FindNext();
    // Replaces the selection when it is a match of the find text, then finds
    // the next match. False when no further match follows.
    bool Replace(const QString& replacement);
    // Replaces every match in the whole text as one undo step; gives the count.
    int ReplaceAll(const QString& replacement);
    // The last search's text, options and direction (set by the dialogs too).
    QString FindWhat;
    int FindOptions = 0;
    bool FindBackwards = false;
    std::function<void(TExRichEdit*, const QString&)> OnTextNotFound;
    std::function<void(TExRichEdit*)> OnCloseFindDialog;

    // Plain text: pasting and dropping take the text without formatting.
    bool PlainText() const { return !acceptRichText(); }
    void SetPlainText(bool on) { setAcceptRichText(!on); }

    // The text's laid-out size changed: gets the rectangle (from 0, 0) the
    // whole text needs, so a window can fit the editor to its content.
    std::function<void(TExRichEdit*, const QRect&)> OnResizeRequest;

    // The selection (or the cursor) moved.
    std::function<void(TExRichEdit*)> OnSelectionChange;
    // An edit would change protected text in [start, end): the handler may
    // set `allowChange` (false by default) to let it through. The Ex form also
    // names the kind of edit. Both are asked when both are set.
    std::function<void(TExRichEdit*, int start, int end, bool& allowChange)> OnProtectChange;
    std::function<void(TExRichEdit*, TUndoName edit, int start, int end, bool& allowChange)> OnProtectChangeEx;
    // True when [start, end) holds protected text (an empty range: when it
    // lies inside protected text).
    bool RangeProtected(int start, int end) const;

    // The editor is going away while the clipboard still holds what it copied
    // or cut: gets the number of objects (always 0 here) and characters;
    // clearing `saveClipboard` (true by default) empties the clipboard.
    std::function<void(TExRichEdit*, int numObjects, int numChars, bool& saveClipboard)> OnSaveClipboard;

    // A strip along the left edge: a click there selects the line beside it,
    // a double click its paragraph.
    bool SelectionBar() const { return m_selectionBar; }
    void SetSelectionBar(bool on);
    static constexpr int SelectionBarWidth = 8;
    // Dragging the mouse past the word where it started selects whole words.
    bool WordSelection = true;

    // What undo or redo would take back or repeat.
    TUndoName UndoName() const;
    TUndoName RedoName() const;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class TExTextAttributes;
    // The address of the detected link over the character at `position`;
    // empty for none.
    QString detectedLinkAt(int position) const;
    // Draws (or, with the detection off, removes) the detected links of the
    // paragraphs holding [from, to].
    void drawLinks(int from, int to);
    void applyFontFallback();

    bool loadBytes(const QByteArray& bytes, bool rich, const exrichedit::TConversion* conv, QString* error);
    QByteArray saveBytes(const exrichedit::TConversionFormat* format) const;
    void noteUndoStep();
    // Asks the protect-change handlers about an edit of [start, end); true
    // when it may go ahead.
    bool allowEdit(TUndoName edit, int start, int end);
    TExFindDialog* openFindDialog(bool replace, const QString& text, const QString& replacement);

    // The dialog belongs to the editor's window, which may delete it first.
    QPointer<TExFindDialog> m_findDialog;
    bool m_selectionBar = false;
    // Where the cursor landed when the left button went down; -1 when up.
    int m_pressPosition = -1;
    // The data last put on the clipboard from this editor, and its length.
    mutable QPointer<QMimeData> m_copied;
    mutable int m_copiedChars = 0;
    TUndoName m_pendingAction = uidUnknown;
    // The rectangle OnResizeRequest was last given.
    QRect m_lastResizeRequest;
    // Each step's name with the document's undo count just after it (undone
    // steps included, until a new step replaces them).
    std::vector<std::pair<int, TUndoName>> m_undoNames;
    bool m_autoURLDetect = true;
    int m_langOptions = loAutoFont | loDualFont;
    // Set while a file is read, so its links are drawn once at the end.
    bool m_loading = false;
};
