// The rich-text editor: its text and paragraph attributes, the line view,
// find and replace with their dialogs, undo names, conversion formats and
// the stream modes.
#include "ExRichEd.h"

#include "TestUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>
#include <gtest/gtest.h>

namespace {

// Collects the lines through the editor's own Lines view instead of the document's blocks, so each
// comparison checks what Lines reports. For an empty editor that is zero lines, not one empty
// line.
QStringList lines(const TExRichEdit& e)
{
    QStringList out;
    for (int i = 0; i < e.Lines.Count(); ++i)
        out << e.Lines.Get(i);
    return out;
}

// Puts the anchor at `from` and the cursor at `to`. When `to` is smaller the selection runs
// backwards, and equal values leave a bare cursor. The attribute objects read whatever cursor the
// editor holds at the time.
void select(TExRichEdit& e, int from, int to)
{
    QTextCursor c(e.document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
}

// Lets a test hand the editor pasted or dropped data directly.
struct PastingEdit : TExRichEdit {
    using TExRichEdit::insertFromMimeData;
};

} // namespace

TEST(ExRichEdit, SelectionAttributesApplyToTheSelectionOnly)
{
    TExRichEdit e;
    e.setPlainText("alpha beta gamma");
    // Positions 6 to 10 cover "beta" in "alpha beta gamma", with the blanks at 5 and 10 left out.
    select(e, 6, 10);
    e.SelAttributes.SetStyle(TExTextAttributes::fsBold | TExTextAttributes::fsItalic);
    e.SelAttributes.SetColor(Qt::red);
    e.SelAttributes.SetSize(17);
    e.SelAttributes.SetName("Courier");
    e.SelAttributes.SetUnderlineType(TExTextAttributes::utWave);
    e.SelAttributes.SetSubscriptStyle(TExTextAttributes::ssSuperscript);
    e.SelAttributes.SetLink("http://example.com/");
    e.SelAttributes.SetBackColor(Qt::yellow);

    EXPECT_EQ(e.SelAttributes.Style() & (TExTextAttributes::fsBold | TExTextAttributes::fsItalic),
              TExTextAttributes::fsBold | TExTextAttributes::fsItalic);
    EXPECT_EQ(e.SelAttributes.Color(), QColor(Qt::red));
    EXPECT_DOUBLE_EQ(e.SelAttributes.Size(), 17);
    EXPECT_EQ(e.SelAttributes.Name(), "Courier");
    EXPECT_EQ(e.SelAttributes.UnderlineType(), TExTextAttributes::utWave);
    EXPECT_EQ(e.SelAttributes.SubscriptStyle(), TExTextAttributes::ssSuperscript);
    EXPECT_EQ(e.SelAttributes.Link(), "http://example.com/");
    EXPECT_EQ(e.SelAttributes.BackColor(), QColor(Qt::yellow));
    // Height is the point size turned into device pixels at the editor's vertical DPI. At 96 DPI,
    // for example, 17 * 96 / 72 = 22.67, which rounds to 23.
    EXPECT_EQ(e.SelAttributes.Height(), qRound(17 * e.logicalDpiY() / 72.0));

    // The words around keep their plain look.
    for (int at : {0, 12}) {
        // Offsets 0 and 12 give "alph" and "amma", which lie wholly before and wholly after the
        // formatted word.
        select(e, at, at + 4);
        EXPECT_EQ(e.SelAttributes.Style(), 0) << at;
        EXPECT_TRUE(e.SelAttributes.Link().isEmpty()) << at;
        EXPECT_FALSE(e.SelAttributes.BackColor().isValid()) << at;
        EXPECT_EQ(e.SelAttributes.SubscriptStyle(), TExTextAttributes::ssNone) << at;
    }

    // The word at the cursor: the cursor inside "gamma", no selection.
    select(e, 14, 14);
    // With no selection, WordAttributes works on the whole word under the cursor. Here the cursor
    // is at 14 and the word is "gamma" at 11..16.
    e.WordAttributes.SetStyle(TExTextAttributes::fsStrikeOut);
    select(e, 11, 16);
    EXPECT_EQ(e.SelAttributes.Style(), TExTextAttributes::fsStrikeOut);
    select(e, 0, 5);
    EXPECT_EQ(e.SelAttributes.Style(), 0);

    // Without a selection the attributes are those of the text typed next.
    QTextCursor end(e.document());
    end.movePosition(QTextCursor::End);
    e.setTextCursor(end);
    e.SelAttributes.SetStyle(TExTextAttributes::fsUnderline);
    e.insertPlainText(" delta");
    // " delta" went in at 16..22, so 17..22 is "delta" without the leading blank.
    select(e, 17, 22);
    EXPECT_EQ(e.SelAttributes.Style(), TExTextAttributes::fsUnderline);

    // Default attributes reach the whole text; Assign copies.
    e.DefAttributes.SetColor(Qt::blue);
    select(e, 0, 5);
    EXPECT_EQ(e.SelAttributes.Color(), QColor(Qt::blue));
    EXPECT_EQ(e.DefAttributes.Color(), QColor(Qt::blue));
    // A second editor with a one-character selection receives the attributes of "beta" through
    // Assign.
    TExRichEdit other;
    other.setPlainText("x");
    select(other, 0, 1);
    select(e, 6, 10);
    other.SelAttributes.Assign(e.SelAttributes);
    EXPECT_EQ(other.SelAttributes.Name(), "Courier");
    EXPECT_DOUBLE_EQ(other.SelAttributes.Size(), 17);
    EXPECT_TRUE(other.SelAttributes.Style() & TExTextAttributes::fsBold);
}

TEST(ExRichEdit, ParagraphAttributesCoverEveryParagraphOfTheSelection)
{
    TExRichEdit e;
    e.setPlainText("one\ntwo\nthree");
    // Positions 1..5 run from inside "one" (0..3) across the break at 3 into "two" (4..7). That
    // touches paragraphs 0 and 1 but not "three".
    select(e, 1, 5); // "one" and "two"
    e.Paragraph.SetAlignment(TExParaAttributes::taCenter);
    e.Paragraph.SetLeftIndent(30);
    e.Paragraph.SetFirstIndent(-10);
    e.Paragraph.SetRightIndent(5);
    e.Paragraph.SetSpaceBefore(4);
    e.Paragraph.SetSpaceAfter(6);
    e.Paragraph.SetTabs({80, 40, 40, -3});
    for (int block : {0, 1}) {
        // Paragraph attributes are read here straight from each block's format. That proves they
        // were written to both paragraphs, not only to the one holding the cursor.
        const QTextBlockFormat f = e.document()->findBlockByNumber(block).blockFormat();
        EXPECT_EQ(f.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << block;
        EXPECT_DOUBLE_EQ(f.leftMargin(), 30) << block;
    }
    // The untouched third paragraph keeps the default left alignment.
    EXPECT_EQ(e.document()->findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    EXPECT_EQ(e.Paragraph.Alignment(), TExParaAttributes::taCenter);
    EXPECT_DOUBLE_EQ(e.Paragraph.FirstIndent(), -10);
    EXPECT_DOUBLE_EQ(e.Paragraph.RightIndent(), 5);
    EXPECT_DOUBLE_EQ(e.Paragraph.SpaceBefore(), 4);
    EXPECT_DOUBLE_EQ(e.Paragraph.SpaceAfter(), 6);
    // Tabs come back sorted, without duplicates or impossible positions.
    ASSERT_EQ(e.Paragraph.TabCount(), 2);
    EXPECT_DOUBLE_EQ(e.Paragraph.Tab(0), 40);
    EXPECT_DOUBLE_EQ(e.Paragraph.Tab(1), 80);
    // Index 5 is past the two stops. It reads as 0 rather than failing.
    EXPECT_DOUBLE_EQ(e.Paragraph.Tab(5), 0);
    // Negative indents and spacing are refused as zero.
    e.Paragraph.SetLeftIndent(-20);
    EXPECT_DOUBLE_EQ(e.Paragraph.LeftIndent(), 0);

    // The single, one-and-a-half and double rules carry no value of their own, so their expected
    // value is 0 even though a value is passed in. The other rules keep the value they are given.
    struct Spacing {
        TExParaAttributes::TLineSpacingRule rule;
        double value, expectedValue;
    };
    for (const Spacing& s : std::initializer_list<Spacing>{{TExParaAttributes::lsSingle, 0, 0},
                                                           {TExParaAttributes::lsOneAndHalf, 0, 0},
                                                           {TExParaAttributes::lsDouble, 0, 0},
                                                           {TExParaAttributes::lsAtLeast, 20, 20},
                                                           {TExParaAttributes::lsExactly, 14, 14},
                                                           {TExParaAttributes::lsMultiple, 2.5, 2.5}}) {
        e.Paragraph.SetLineSpacing(s.rule, s.value);
        EXPECT_EQ(e.Paragraph.LineSpacingRule(), s.rule) << s.rule;
        EXPECT_DOUBLE_EQ(e.Paragraph.LineSpacing(), s.expectedValue) << s.rule;
    }

    // The loop ends with nsNone, which must take the list off again. Because of that, the
    // plain-text check after it sees the paragraphs without list markers.
    for (auto n : {TExParaAttributes::nsBullet, TExParaAttributes::nsArabicNumbers, TExParaAttributes::nsLoCaseLetter,
                   TExParaAttributes::nsUpCaseLetter, TExParaAttributes::nsLoCaseRoman,
                   TExParaAttributes::nsUpCaseRoman, TExParaAttributes::nsNone}) {
        e.Paragraph.SetNumbering(n);
        EXPECT_EQ(e.Paragraph.Numbering(), n) << n;
        const bool listed = n != TExParaAttributes::nsNone;
        EXPECT_EQ(e.document()->findBlockByNumber(0).textList() != nullptr, listed) << n;
        EXPECT_EQ(e.document()->findBlockByNumber(1).textList() != nullptr, listed) << n;
        // The third paragraph lies outside the selection and must never join the list.
        EXPECT_EQ(e.document()->findBlockByNumber(2).textList(), nullptr) << n;
    }
    // Numbering only attaches a list. It must not add bullet or number characters to the text.
    EXPECT_EQ(e.toPlainText(), "one\ntwo\nthree");
}

TEST(ExRichEdit, LinesViewEditsParagraphs)
{
    TExRichEdit e;
    // An empty editor counts as zero lines. Get then returns an empty string, and Delete and Put
    // report failure rather than acting on the one empty block.
    EXPECT_EQ(e.Lines.Count(), 0);
    EXPECT_TRUE(e.Lines.Get(0).isEmpty());
    EXPECT_FALSE(e.Lines.Delete(0));
    EXPECT_FALSE(e.Lines.Put(0, "x"));
    EXPECT_EQ(e.Lines.Add("first"), 0);
    EXPECT_EQ(e.Lines.Add("third"), 1);
    // Insert at an index equal to the count would append. Here it inserts before "third".
    EXPECT_TRUE(e.Lines.Insert(1, "second"));
    EXPECT_TRUE(e.Lines.Insert(0, "zero"));
    EXPECT_EQ(lines(e), (QStringList{"zero", "first", "second", "third"}));
    // With four lines, 5 lies past the end and -1 before the start, so both inserts are refused.
    EXPECT_FALSE(e.Lines.Insert(5, "far"));
    EXPECT_FALSE(e.Lines.Insert(-1, "before"));
    EXPECT_TRUE(e.Lines.Put(2, "two\nlines"));
    // A line cannot hold a line break, so Put turns the "\n" into a blank and keeps a single line.
    EXPECT_EQ(e.Lines.Get(2), "two lines");

    struct Deletion {
        int index;
        QStringList after;
    };
    // Each step deletes from the result of the one before. Index 7 is out of range and leaves the
    // lines as they are, and the last step empties the editor.
    for (const Deletion& d : std::initializer_list<Deletion>{{3, {"zero", "first", "two lines"}},
                                                             {0, {"first", "two lines"}},
                                                             {7, {"first", "two lines"}},
                                                             {1, {"first"}},
                                                             {0, {}}}) {
        e.Lines.Delete(d.index);
        EXPECT_EQ(lines(e), d.after) << d.index;
    }
    EXPECT_EQ(e.Lines.Count(), 0);

    // A formatted line keeps its format when another line is inserted before it.
    e.Lines.SetText("a\nb");
    select(e, 2, 3);
    e.SelAttributes.SetStyle(TExTextAttributes::fsBold);
    e.Lines.Insert(1, "new");
    EXPECT_EQ(e.Lines.Text(), "a\nnew\nb");
    select(e, 6, 7);
    EXPECT_EQ(e.SelAttributes.Style(), TExTextAttributes::fsBold);
    // Position 2..3 now holds the first letter of "new", which must not have taken on the bold of
    // the line it was put before.
    select(e, 2, 3);
    EXPECT_EQ(e.SelAttributes.Style(), 0);
    e.Lines.Clear();
    EXPECT_EQ(e.Lines.Count(), 0);

    QTemporaryDir dir;
    e.Lines.SetText("saved\nlines");
    // The Lines view saves and loads through the editor's StreamFormat. Plain text writes no
    // trailing line break after the last line.
    e.StreamFormat = TExRichEdit::sfPlainText;
    ASSERT_TRUE(e.Lines.SaveToFile(dir.filePath("l.txt")));
    EXPECT_EQ(testutil::readFile(dir.filePath("l.txt")), "saved\nlines");
    TExRichEdit back;
    back.StreamFormat = TExRichEdit::sfPlainText;
    ASSERT_TRUE(back.Lines.LoadFromFile(dir.filePath("l.txt")));
    EXPECT_EQ(lines(back), (QStringList{"saved", "lines"}));
}

TEST(ExRichEdit, FindTextHonoursRangeCaseWordsAndDirection)
{
    TExRichEdit e;
    // Layout of the text: "Cat" 0..3, "catalog" 4..11, "cat" 12..15, "CAT" 16..19.
    e.setPlainText("Cat catalog cat CAT");
    struct Case {
        const char* what;
        int start, length, types;
        bool backwards;
        int expected;
    };
    // A length of -1 searches to the end of the text. A backward search returns the last match
    // inside the range.
    const Case cases[] = {
        {"cat", 0, -1, 0, false, 0},
        {"cat", 1, -1, 0, false, 4},
        {"cat", 1, -1, TExRichEdit::stMatchCase, false, 4},
        {"cat", 1, -1, TExRichEdit::stWholeWord, false, 12},
        {"cat", 0, -1, TExRichEdit::stWholeWord | TExRichEdit::stMatchCase, false, 12},
        {"CAT", 0, -1, TExRichEdit::stMatchCase, false, 16},
        {"cat", 1, 5, 0, false, -1},  // the match would run past the range
        {"cat", 1, 6, 0, false, 4},
        {"cat", 0, -1, 0, true, 16},
        {"cat", 0, 15, 0, true, 12},
        {"cat", 0, 15, TExRichEdit::stWholeWord, true, 12},
        {"dog", 0, -1, 0, false, -1},
        {"", 0, -1, 0, false, -1},
        {"cat", 500, -1, 0, false, -1},
        {"cat", -4, 3, 0, false, 0},
    };
    // Each case prints its inputs on failure, so a row that fails can be found in the table.
    for (const Case& c : cases)
        EXPECT_EQ(e.FindText(c.what, c.start, c.length, c.types, c.backwards), c.expected)
            << c.what << " " << c.start << " " << c.length << " " << c.types << " " << c.backwards;
}

TEST(ExRichEdit, FindNextReplaceAndReplaceAll)
{
    TExRichEdit e;
    QStringList notFound;
    e.OnTextNotFound = [&notFound](TExRichEdit*, const QString& t) { notFound << t; };
    e.setPlainText("one two one two one");
    // FindWhat is still empty, so FindNext fails without calling the not-found handler.
    EXPECT_FALSE(e.FindNext()); // nothing searched for yet
    EXPECT_TRUE(notFound.isEmpty());

    e.FindWhat = "one";
    std::vector<int> found;
    // Repeated FindNext moves through 0, 8 and 16, then fails once at the end and reports the
    // searched text.
    while (e.FindNext())
        found.push_back(e.textCursor().selectionStart());
    EXPECT_EQ(found, (std::vector<int>{0, 8, 16}));
    EXPECT_EQ(notFound, QStringList{"one"});

    e.FindBackwards = true;
    found.clear();
    // Searching backwards starts from the match at 16 that is still selected, so it finds 8 and
    // then 0.
    while (e.FindNext())
        found.push_back(e.textCursor().selectionStart());
    EXPECT_EQ(found, (std::vector<int>{8, 0}));
    e.FindBackwards = false;

    // Replace changes the selected match only, then moves to the next.
    select(e, 0, 0);
    ASSERT_TRUE(e.FindNext());
    // Replace acts only on the selected match and then selects the next one. "one" in "1 two one
    // two one" starts at 6.
    EXPECT_TRUE(e.Replace("1"));
    EXPECT_EQ(e.toPlainText(), "1 two one two one");
    EXPECT_EQ(e.textCursor().selectionStart(), 6);
    // A selection that is not a match is left alone.
    select(e, 2, 5);
    EXPECT_TRUE(e.Replace("X"));
    EXPECT_EQ(e.toPlainText(), "1 two one two one");

    // Replace All with a replacement holding the text itself ends, and is one undo step.
    EXPECT_EQ(e.ReplaceAll("one one"), 2);
    EXPECT_EQ(e.toPlainText(), "1 two one one two one one");
    // A single undo takes back both replacements, so ReplaceAll counts as one undo step.
    e.undo();
    EXPECT_EQ(e.toPlainText(), "1 two one two one");
    e.FindWhat = "zzz";
    // When nothing matches, ReplaceAll returns 0 and reports the text through OnTextNotFound.
    EXPECT_EQ(e.ReplaceAll("y"), 0);
    EXPECT_EQ(notFound.last(), "zzz");
    e.setReadOnly(true);
    e.FindWhat = "two";
    // A read-only editor replaces nothing and returns 0, even though "two" is present.
    EXPECT_EQ(e.ReplaceAll("2"), 0);
    EXPECT_EQ(e.toPlainText(), "1 two one two one");
}

TEST(ExRichEdit, FindAndReplaceDialogsDriveTheEditor)
{
    TExRichEdit e;
    e.setPlainText("Red red RED");
    e.show();
    int closed = 0;
    e.OnCloseFindDialog = [&closed](TExRichEdit*) { ++closed; };

    // A find dialog has no replace field. Calling FindDialog again while it is open returns the
    // same dialog.
    TExFindDialog* find = e.FindDialog("red");
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->ReplaceEdit, nullptr);
    EXPECT_EQ(e.FindDialog(), find); // one dialog at a time
    find->MatchCaseCheck->setChecked(true);
    // With case matching on, the search skips "Red" at 0 and selects "red" at 4. The dialog's
    // check box also updates FindOptions.
    find->FindNextButton->click();
    EXPECT_EQ(e.textCursor().selectionStart(), 4);
    EXPECT_EQ(e.FindOptions, TExRichEdit::stMatchCase);
    find->FindEdit->clear();
    // An empty search field disables Find Next.
    EXPECT_FALSE(find->FindNextButton->isEnabled());

    // Switching to the replace dialog closes the find dialog.
    TExFindDialog* replace = e.ReplaceDialog("red", "blue");
    EXPECT_EQ(closed, 1);
    ASSERT_NE(replace->ReplaceEdit, nullptr);
    EXPECT_EQ(replace->ReplaceEdit->text(), "blue");
    // Case matching from the find dialog still holds, so only the lowercase "red" is replaced and
    // "Red" and "RED" stay.
    replace->ReplaceAllButton->click();
    EXPECT_EQ(e.toPlainText(), "Red blue RED");
    e.CloseFindDialog();
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(e.ActiveFindDialog(), nullptr);
    // OnCloseFindDialog fires only when a dialog was actually open.
    e.CloseFindDialog(); // nothing open: no second report
    EXPECT_EQ(closed, 2);
    // An editor on a window that goes first, taking the open dialog with it.
    auto* window = new QWidget;
    // The editor is a child of the window. Deleting the window destroys the editor while its find
    // dialog is open, and the test passes when that ends without a crash.
    auto* inner = new TExRichEdit(window);
    window->show();
    inner->FindDialog("x");
    delete window;
}

TEST(ExRichEdit, UndoAndRedoNamesFollowTheSteps)
{
    TExRichEdit e;
    e.show();
    // Key clicks need a shown, exposed and focused editor so they are handled like real typing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    e.setFocus();
    EXPECT_EQ(e.UndoName(), TExRichEdit::uidUnknown);
    QTest::keyClicks(&e, "hello");
    EXPECT_EQ(e.UndoName(), TExRichEdit::uidTyping);
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.UndoName(), TExRichEdit::uidDelete);
    // Ctrl+X on the whole of "hell" leaves the text empty and records a cut step, and Ctrl+V
    // brings "hell" back as a paste step.
    e.selectAll();
    QTest::keyClick(&e, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(e.toPlainText(), "");
    EXPECT_EQ(e.UndoName(), TExRichEdit::uidCut);
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.toPlainText(), "hell");
    EXPECT_EQ(e.UndoName(), TExRichEdit::uidPaste);

    // After each undo, RedoName names the step just undone and UndoName the one below it.
    e.undo();
    EXPECT_EQ(e.RedoName(), TExRichEdit::uidPaste);
    EXPECT_EQ(e.UndoName(), TExRichEdit::uidCut);
    e.undo();
    EXPECT_EQ(e.RedoName(), TExRichEdit::uidCut);
    EXPECT_EQ(e.UndoName(), TExRichEdit::uidDelete);
    e.redo();
    EXPECT_EQ(e.UndoName(), TExRichEdit::uidCut);
    // A new step drops the undone ones.
    QTest::keyClicks(&e, "x");
    EXPECT_EQ(e.UndoName(), TExRichEdit::uidTyping);
    EXPECT_EQ(e.RedoName(), TExRichEdit::uidUnknown);
}

TEST(ExRichEdit, ConversionFormatsAndStreamModes)
{
    QTemporaryDir dir;
    exrichedit::Startup();
    // The flag registers "txt" as plain text. The ".UPR" entry has a leading dot and capitals, yet
    // the lookup for "x.upr" finds it, so extensions match without the dot and case does not
    // matter.
    exrichedit::RegisterConversionFormat("txt", true);
    exrichedit::RegisterConversionFormat(".UPR", false,
                                         {[](const QByteArray& b, QTextDocument& d) {
                                              // The reader refuses data without the "UP:" prefix,
                                              // so a failed conversion can be tested below.
                                              if (!b.startsWith("UP:"))
                                                  return false;
                                              d.setPlainText(QString::fromUtf8(b.mid(3)).toLower());
                                              return true;
                                          },
                                          [](const QTextDocument& d) { return "UP:" + d.toPlainText().toUpper().toUtf8(); }});
    ASSERT_NE(exrichedit::ConversionFormatFor("x.upr"), nullptr);

    TExRichEdit e;
    e.setHtml("<b>Bold</b> text");
    // A plain-text extension saves plain text even in the default stream format.
    ASSERT_TRUE(e.SaveToFile(dir.filePath("a.txt")));
    EXPECT_EQ(testutil::readFile(dir.filePath("a.txt")), "Bold text");
    ASSERT_TRUE(e.SaveToFile(dir.filePath("a.upr")));
    EXPECT_EQ(testutil::readFile(dir.filePath("a.upr")), "UP:BOLD TEXT");
    TExRichEdit back;
    ASSERT_TRUE(back.LoadFromFile(dir.filePath("a.upr")));
    EXPECT_EQ(back.toPlainText(), "bold text");
    testutil::writeFile(dir.filePath("bad.upr"), "nonsense");
    QString error;
    // The reader rejects "nonsense". The load fails with an error message, and the editor is left
    // empty rather than holding the old "bold text".
    EXPECT_FALSE(back.LoadFromFile(dir.filePath("bad.upr"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(back.toPlainText().isEmpty());
    // Shutdown removes the registered formats, so the lookup that succeeded before now returns
    // null.
    exrichedit::Shutdown();
    EXPECT_EQ(exrichedit::ConversionFormatFor("x.upr"), nullptr);

    // Selection mode: save writes the selection, load replaces it.
    e.setPlainText("keep CUT keep");
    // Positions 5..8 hold "CUT" in "keep CUT keep".
    select(e, 5, 8);
    e.StreamMode = TExRichEdit::smSelection;
    e.StreamFormat = TExRichEdit::sfPlainText;
    ASSERT_TRUE(e.SaveToFile(dir.filePath("sel.txt")));
    EXPECT_EQ(testutil::readFile(dir.filePath("sel.txt")), "CUT");
    testutil::writeFile(dir.filePath("in.txt"), "NEW");
    // In selection mode, loading replaces only the selected text and leaves the rest.
    ASSERT_TRUE(e.LoadFromFile(dir.filePath("in.txt")));
    EXPECT_EQ(e.toPlainText(), "keep NEW keep");
    // A file that cannot be read leaves the text as it is.
    EXPECT_FALSE(e.LoadFromFile(dir.filePath("missing.txt")));
    EXPECT_EQ(e.toPlainText(), "keep NEW keep");

    // Unicode mode writes and reads UTF-16.
    e.StreamMode = TExRichEdit::smUnicode;
    e.setPlainText(QString::fromUtf8("Grüße ☺"));
    ASSERT_TRUE(e.SaveToFile(dir.filePath("u.txt")));
    const QByteArray bytes = testutil::readFile(dir.filePath("u.txt"));
    // "Grüße ☺" is seven UTF-16 code units, so 7 * 2 = 14 bytes with no byte-order mark. The first
    // two bytes "G\0" show little-endian order.
    EXPECT_EQ(bytes.size(), 14);
    EXPECT_EQ(bytes.left(2), QByteArray("G\0", 2));
    TExRichEdit u;
    // The reading editor needs the same plain format and Unicode mode as the writer to read the
    // bytes back.
    u.StreamFormat = TExRichEdit::sfPlainText;
    u.StreamMode = TExRichEdit::smUnicode;
    ASSERT_TRUE(u.LoadFromFile(dir.filePath("u.txt")));
    EXPECT_EQ(u.toPlainText(), QString::fromUtf8("Grüße ☺"));
}

TEST(ExRichEdit, CharacterFlagsApplyToTheSelectionOnly)
{
    TExRichEdit e;
    e.setPlainText("alpha beta gamma");
    select(e, 6, 10);
    e.SelAttributes.SetCharset(204);
    e.SelAttributes.SetProtected(true);
    e.SelAttributes.SetHidden(true);
    e.SelAttributes.SetDisabled(true);
    e.SelAttributes.SetRevAuthor(3);
    // Each row selects a word and gives the flags it should read. Only "beta" at 6..10 carries
    // them.
    struct Case { int from, to; int charset; bool prot, hidden, disabled; int author; };
    const Case cases[] = {
        {6, 10, 204, true, true, true, 3},  // the selection
        {0, 5, 0, false, false, false, 0},  // before it
        {11, 16, 0, false, false, false, 0} // after it
    };
    for (const Case& c : cases) {
        select(e, c.from, c.to);
        SCOPED_TRACE(c.from);
        EXPECT_EQ(e.SelAttributes.Charset(), c.charset);
        EXPECT_EQ(e.SelAttributes.Protected(), c.prot);
        EXPECT_EQ(e.SelAttributes.Hidden(), c.hidden);
        EXPECT_EQ(e.SelAttributes.Disabled(), c.disabled);
        EXPECT_EQ(e.SelAttributes.RevAuthor(), c.author);
    }
    // Clearing a flag and copying all attributes to other text.
    select(e, 6, 10);
    // Clearing one flag must leave the others on the same text as they were.
    e.SelAttributes.SetHidden(false);
    EXPECT_FALSE(e.SelAttributes.Hidden());
    EXPECT_TRUE(e.SelAttributes.Protected());
    TExRichEdit other;
    other.setPlainText("word");
    select(other, 0, 4);
    // Assign copies the character set, the protected flag and the revision author along with the
    // style attributes.
    other.SelAttributes.Assign(e.SelAttributes);
    EXPECT_EQ(other.SelAttributes.Charset(), 204);
    EXPECT_TRUE(other.SelAttributes.Protected());
    EXPECT_EQ(other.SelAttributes.RevAuthor(), 3);
}

TEST(ExRichEdit, ProtectedTextRefusesEditsUnlessTheHandlerAllows)
{
    // Each case runs twice, once with the handler refusing and once allowing. Only edits that
    // reach "beta" at 6..10 may ask it.
    struct Case {
        const char* what;
        int from, to; // selection (cursor when equal) before the key
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool touches; // the edit reaches the protected "beta"
    };
    const Case cases[] = {
        {"typing inside", 8, 8, Qt::Key_X, Qt::NoModifier, true},
        {"typing over a selection reaching it", 3, 7, Qt::Key_X, Qt::NoModifier, true},
        {"backspace at its end", 10, 10, Qt::Key_Backspace, Qt::NoModifier, true},
        {"delete at its start", 6, 6, Qt::Key_Delete, Qt::NoModifier, true},
        {"cut of part of it", 7, 9, Qt::Key_X, Qt::ControlModifier, true},
        {"backspace before it", 5, 5, Qt::Key_Backspace, Qt::NoModifier, false},
        {"delete after it", 10, 10, Qt::Key_Delete, Qt::NoModifier, false},
        {"typing at its edge", 10, 10, Qt::Key_X, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        for (bool allow : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (allow ? " allowed" : " refused"));
            TExRichEdit e;
            e.setPlainText("alpha beta gamma");
            // "beta" is protected first, then the selection is moved to where the case's key acts.
            select(e, 6, 10);
            e.SelAttributes.SetProtected(true);
            std::vector<std::pair<int, int>> asked;
            int askedEx = 0;
            TExRichEdit::TUndoName exKind = TExRichEdit::uidUnknown;
            // OnProtectChange gets the range the edit would touch and sets whether it goes ahead.
            e.OnProtectChange = [&](TExRichEdit*, int s, int en, bool& ok) {
                asked.emplace_back(s, en);
                ok = allow;
            };
            // OnProtectChangeEx runs after OnProtectChange and gets the kind of edit along with
            // the answer given so far.
            e.OnProtectChangeEx = [&](TExRichEdit*, TExRichEdit::TUndoName kind, int, int, bool& ok) {
                ++askedEx;
                exKind = kind;
                EXPECT_EQ(ok, allow); // sees the first handler's answer
            };
            select(e, c.from, c.to);
            QTest::keyClick(&e, c.key, c.mods);
            const bool changed = e.toPlainText() != "alpha beta gamma";
            // An edit that reaches the protected text asks each handler exactly once, and the
            // handlers' answer alone decides whether the text changes.
            if (c.touches) {
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_EQ(askedEx, 1);
                EXPECT_NE(exKind, TExRichEdit::uidUnknown);
                EXPECT_EQ(changed, allow);
            } else {
                EXPECT_TRUE(asked.empty());
                EXPECT_TRUE(changed);
            }
        }
    }
}

TEST(ExRichEdit, ProtectedTextRefusesPasteAndReportsSelectionChanges)
{
    PastingEdit e;
    e.setPlainText("alpha beta gamma");
    select(e, 6, 10);
    e.SelAttributes.SetProtected(true);
    int selectionChanges = 0;
    e.OnSelectionChange = [&](TExRichEdit*) { ++selectionChanges; };
    // Moving the selection to 7..8, inside "beta", must report at least one selection change.
    select(e, 7, 8);
    EXPECT_GE(selectionChanges, 1);
    QMimeData data;
    data.setText("ZZ");
    // With no OnProtectChange handler, a paste over protected text is refused.
    e.insertFromMimeData(&data); // no handler: refused
    EXPECT_EQ(e.toPlainText(), "alpha beta gamma");
    select(e, 0, 1);
    // The selection 0..1 is the unprotected "a", so the paste replaces it and gives "ZZlpha".
    e.insertFromMimeData(&data);
    EXPECT_EQ(e.toPlainText(), "ZZlpha beta gamma");
}

TEST(ExRichEdit, PlainTextPastesWithoutFormatting)
{
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        PastingEdit e;
        // The data holds bold HTML and plain text. In plain-text mode the paste takes the text
        // without the bold; otherwise it keeps the bold.
        e.SetPlainText(plain);
        EXPECT_EQ(e.PlainText(), plain);
        QMimeData data;
        data.setHtml("<b>bold</b>");
        data.setText("bold");
        e.insertFromMimeData(&data);
        EXPECT_EQ(e.toPlainText(), "bold");
        select(e, 1, 2);
        EXPECT_EQ((e.SelAttributes.Style() & TExTextAttributes::fsBold) != 0, !plain);
    }
}

TEST(ExRichEdit, ResizeRequestFollowsTheTextsHeight)
{
    TExRichEdit e;
    // The requested height depends on layout at the shown editor's width.
    e.show(); // the text is laid out to the shown editor's width
    std::vector<QRect> requests;
    e.OnResizeRequest = [&](TExRichEdit*, const QRect& r) { requests.push_back(r); };
    e.setPlainText("one");
    ASSERT_FALSE(requests.empty());
    const int oneLine = requests.back().height();
    EXPECT_GT(oneLine, 0);
    // Each request starts at (0, 0) and gives the height the text needs.
    EXPECT_EQ(requests.back().topLeft(), QPoint(0, 0));
    e.Lines.Add("two");
    e.Lines.Add("three");
    ASSERT_FALSE(requests.empty());
    EXPECT_GT(requests.back().height(), oneLine);
    e.Lines.Delete(2);
    // After deleting back down to one line, the request returns to the one-line height.
    e.Lines.Delete(1);
    EXPECT_EQ(requests.back().height(), oneLine);
}

TEST(ExRichEdit, SaveClipboardAsksWhetherCopiedTextOutlivesTheEditor)
{
    // When the editor that owns the copied text is destroyed, OnSaveClipboard gets the object
    // count and character count. Its answer decides whether "hello" stays on the clipboard.
    for (bool keep : {true, false}) {
        auto* e = new TExRichEdit;
        e->setPlainText("hello world");
        select(*e, 0, 5);
        e->copy();
        ASSERT_EQ(QGuiApplication::clipboard()->text(), QString("hello"));
        int chars = -1;
        e->OnSaveClipboard = [&](TExRichEdit*, int objects, int n, bool& save) {
            EXPECT_EQ(objects, 0);
            chars = n;
            save = keep;
        };
        delete e;
        EXPECT_EQ(chars, 5);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), keep ? QString("hello") : QString()) << keep;
    }
    // Nothing is asked once something else owns the clipboard.
    auto* e = new TExRichEdit;
    e->setPlainText("abc");
    select(*e, 0, 3);
    e->copy();
    // Another owner has replaced the clipboard contents, so deleting the editor must neither ask
    // nor clear them.
    QGuiApplication::clipboard()->setText("other");
    bool asked = false;
    e->OnSaveClipboard = [&](TExRichEdit*, int, int, bool&) { asked = true; };
    delete e;
    EXPECT_FALSE(asked);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("other"));
}

namespace {
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // Builds the event with both the widget-local and global positions and sends it at once. The
    // widget handles it before this returns, with no event loop.
    QMouseEvent ev(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}
} // namespace

TEST(ExRichEdit, SelectionBarAndWordSelectionFollowTheMouse)
{
    TExRichEdit e;
    EXPECT_TRUE(e.SelectionBar());
    EXPECT_TRUE(e.WordSelection);
    e.resize(400, 200);
    e.setPlainText("alpha beta gamma\nsecond line");
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    // The selection strip sits between the frame and the text, so the viewport starts at the
    // strip's width plus the frame.
    EXPECT_EQ(e.viewport()->x(), TExRichEdit::SelectionBarWidth + e.frameWidth());
    const auto pointAt = [&](int pos) {
        QTextCursor c(e.document());
        c.setPosition(pos);
        return e.cursorRect(c).center();
    };
    // A click in the strip beside the second paragraph selects its line; a
    // double click there the paragraph.
    const QPoint bar(e.frameWidth() + 2, e.viewport()->y() + pointAt(20).y());
    mouse(&e, QEvent::MouseButtonPress, bar, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(e.textCursor().selectedText(), QString("second line"));
    // The cursor is reset first, so the double click's selection cannot be left over from the
    // single click.
    e.setTextCursor(QTextCursor(e.document()));
    mouse(&e, QEvent::MouseButtonDblClick, bar, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(e.textCursor().selectedText(), QString("second line"));

    // Dragging from inside "alpha" into "beta": whole words, either way.
    struct Case {
        int from, to;
        bool words;
        const char* selected;
    } cases[] = {
        {2, 8, true, "alpha beta"},
        {8, 2, true, "alpha beta"},
        {2, 8, false, "pha be"},
    };
    for (const Case& c : cases) {
        e.WordSelection = c.words;
        e.setTextCursor(QTextCursor(e.document()));
        auto* vp = e.viewport();
        // Press, move and release go to the viewport, which takes the text mouse events, and not
        // to the frame.
        mouse(vp, QEvent::MouseButtonPress, pointAt(c.from), Qt::LeftButton, Qt::LeftButton);
        mouse(vp, QEvent::MouseMove, pointAt(c.to), Qt::NoButton, Qt::LeftButton);
        mouse(vp, QEvent::MouseButtonRelease, pointAt(c.to), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(e.textCursor().selectedText(), QString::fromLatin1(c.selected)) << c.from << "->" << c.to;
    }

    // Without the strip the text starts at the frame.
    e.SetSelectionBar(false);
    EXPECT_EQ(e.viewport()->x(), e.frameWidth());
}

// ---- detected links --------------------------------------------------------

TEST(ExRichEdit, FindURLsStopsAtBlanksAndTrailingPunctuation)
{
    struct Case {
        const char* text;
        QStringList found; // "shown text=address"
    };
    // Closing brackets are kept when they balance an opening one inside the address, as in
    // "A_(b)". A further ")" and any trailing punctuation are left out.
    const Case cases[] = {
        {"see http://example.com/a.", {"http://example.com/a=http://example.com/a"}},
        {"(www.example.com)", {"www.example.com=http://www.example.com"}},
        {"WWW.Example.COM!", {"WWW.Example.COM=http://WWW.Example.COM"}},
        {"http://x.org/wiki/A_(b)).", {"http://x.org/wiki/A_(b)=http://x.org/wiki/A_(b)"}},
        {"[http://x.org/a]", {"http://x.org/a=http://x.org/a"}},
        {"mail mailto:joe@example.com, then", {"mailto:joe@example.com=mailto:joe@example.com"}},
        {"HTTPS://X.ORG?", {"HTTPS://X.ORG=HTTPS://X.ORG"}},
        {"file:/tmp/a.txt;", {"file:/tmp/a.txt=file:/tmp/a.txt"}},
        {"news:comp.lang:", {"news:comp.lang=news:comp.lang"}},
        {"'ftp://f.org/x'", {"ftp://f.org/x=ftp://f.org/x"}},
        {"<http://x.org/>", {"http://x.org/=http://x.org/"}},
        {"say \"www.x.org\" now", {"www.x.org=http://www.x.org"}},
        {"http://x.org/?q=1&r=a.b#top...", {"http://x.org/?q=1&r=a.b#top=http://x.org/?q=1&r=a.b#top"}},
        {"a http://x.org\tb www.y.org", {"http://x.org=http://x.org", "www.y.org=http://www.y.org"}},
        // Not addresses: a scheme with nothing after it, or one inside a word.
        {"http:// x", {}},
        {"www. and www.!", {}},
        {"awww.x.org", {}},
        {"profile:x", {}},
        {"joe@www.x.org", {}},
        {"Good news: today", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        QStringList found;
        const QString text = QString::fromUtf8(c.text);
        for (const exrichedit::TFoundURL& u : exrichedit::FindURLs(text))
            found << text.mid(u.start, u.length) + "=" + u.address;
        EXPECT_EQ(found, c.found) << c.text;
    }
    // A long run of closing brackets is trimmed without going quadratic.
    const QString hostile = "http://x.org/" + QString(200000, u')');
    const auto found = exrichedit::FindURLs(hostile);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].length, 13);
}

namespace {
// The links the text shows, each as "text=address", in order: those the
// text carries and those drawn over it.
QStringList links(const TExRichEdit& e)
{
    // Walks each block and gathers links from two sources. Anchors stored in the text's character
    // formats are one; anchors in the block layout's added formats, which are drawn over the text
    // without changing it, are the other.
    QStringList out;
    for (QTextBlock b = e.document()->begin(); b.isValid(); b = b.next()) {
        std::vector<std::tuple<int, int, QString>> found;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor())
                found.emplace_back(it.fragment().position() - b.position(), it.fragment().length(), f.anchorHref());
        }
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (r.format.isAnchor())
                found.emplace_back(r.start, r.length, r.format.anchorHref());
        // Sorting by offset within the block puts both kinds of link in text order.
        std::sort(found.begin(), found.end());
        for (const auto& [start, length, href] : found)
            out << b.text().mid(start, length) + "=" + href;
    }
    return out;
}

// How the character at `position` is drawn: its format with the drawn-over
// formats on top.
QTextCharFormat shown(const TExRichEdit& e, int position)
{
    const QTextBlock b = e.document()->findBlock(position);
    // A cursor reports the format of the character before it, so it is placed at position + 1 to
    // read the character at position.
    QTextCursor c(b);
    c.setPosition(position + 1);
    QTextCharFormat f = c.charFormat();
    // Adds the format of every drawn-over range covering the character, so the result is what is
    // painted and not only what is stored.
    for (const QTextLayout::FormatRange& r : b.layout()->formats())
        if (position - b.position() >= r.start && position - b.position() < r.start + r.length)
            f.merge(r.format);
    return f;
}

// Also exposes createMimeDataFromSelection, so a test can look at what copying would put on the
// clipboard.
struct LinkEdit : PastingEdit {
    using TExRichEdit::createMimeDataFromSelection;
};
} // namespace

TEST(ExRichEdit, TypedAddressBecomesALinkThatReportsClicks)
{
    TExRichEdit e;
    e.resize(400, 120);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    e.setFocus();
    EXPECT_TRUE(e.AutoURLDetect());
    QTest::keyClicks(&e, "see www.example.com/a, now");
    EXPECT_EQ(links(e), QStringList{"www.example.com/a=http://www.example.com/a"});
    // Detection while typing must not show up as a step of its own. The last undo step is still
    // the typing.
    EXPECT_EQ(e.UndoName(), TExRichEdit::uidTyping);
    // It looks like a link; the text around does not.
    const QColor linkColour = e.palette().color(QPalette::Link);
    EXPECT_EQ(shown(e, 6).foreground().color(), linkColour);
    EXPECT_EQ(shown(e, 6).underlineStyle(), QTextCharFormat::SingleUnderline);
    // Offset 2 is in "see", 21 is the comma and 23 is in "now", so all three look like ordinary
    // text.
    for (int at : {2, 21, 23}) {
        EXPECT_NE(shown(e, at).foreground().color(), linkColour) << at;
        EXPECT_EQ(shown(e, at).underlineStyle(), QTextCharFormat::NoUnderline) << at;
    }
    // The text's Link attribute names it too.
    select(e, 8, 12);
    EXPECT_EQ(e.SelAttributes.Link(), "http://www.example.com/a");
    // The cursor at 22 reads the character before it, the comma, which carries no link.
    select(e, 22, 22); // after the comma
    EXPECT_TRUE(e.SelAttributes.Link().isEmpty());

    QStringList clicked;
    e.OnURLClick = [&clicked](TExRichEdit*, const QString& url) { clicked << url; };
    const auto pointAt = [&](int pos) {
        QTextCursor c(e.document());
        c.setPosition(pos);
        return e.cursorRect(c).center();
    };
    QTest::mouseClick(e.viewport(), Qt::LeftButton, {}, pointAt(10));
    // Only the click at 10, inside the link, reports its address. The click at 2 in "see" reports
    // nothing.
    QTest::mouseClick(e.viewport(), Qt::LeftButton, {}, pointAt(2));
    EXPECT_EQ(clicked, QStringList{"http://www.example.com/a"});
}

TEST(ExRichEdit, UndoAndRedoTakeAnEditTogetherWithItsLinks)
{
    struct Case {
        const char* what;
        const char* text;
        int cursor;
        Qt::Key key;
        QStringList after;
    };
    // Each case loads text, places the cursor and presses one key, then checks the links after the
    // edit.
    const Case cases[] = {
        {"typing extends a link", "www.example.co", 14, Qt::Key_M, {"www.example.com=http://www.example.com"}},
        {"typing makes a link", "wwwexample.com", 3, Qt::Key_Period, {"www.example.com=http://www.example.com"}},
        {"a blank after a link", "see http://x.org", 16, Qt::Key_Space, {"http://x.org=http://x.org"}},
        {"a full stop after a link", "www.x.org", 9, Qt::Key_Period, {"www.x.org=http://www.x.org"}},
        {"backspace shortens a link", "http://x.org/ab", 15, Qt::Key_Backspace, {"http://x.org/a=http://x.org/a"}},
        {"a letter before it ends a link", "www.x.org", 0, Qt::Key_A, {}},
        {"delete joins two links", "www.a.org www.b.org", 9, Qt::Key_Delete,
         {"www.a.orgwww.b.org=http://www.a.orgwww.b.org"}},
        {"a blank splits a link", "http://x.org/ab", 14, Qt::Key_Space, {"http://x.org/a=http://x.org/a"}},
        {"a new paragraph splits a link", "http://x.org/ab", 13, Qt::Key_Return, {"http://x.org/=http://x.org/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TExRichEdit e;
        e.Lines.SetText(QString::fromUtf8(c.text));
        const QString text = e.toPlainText();
        const QStringList before = links(e);
        // Loading marks without adding an undo step or changing the text.
        EXPECT_EQ(e.document()->availableUndoSteps(), 0);
        EXPECT_FALSE(e.document()->isModified());
        select(e, c.cursor, c.cursor);
        QTest::keyClick(&e, c.key);
        const QString edited = e.toPlainText();
        ASSERT_NE(edited, text);
        EXPECT_EQ(links(e), c.after);

        QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(e.toPlainText(), text);
        EXPECT_EQ(links(e), before);
        // No undo steps remain after one undo, so the edit and its link change were recorded as a
        // single step.
        EXPECT_EQ(e.document()->availableUndoSteps(), 0); // one step held both
        // Ctrl+Shift+Z redoes, restoring both the edit and the links that came with it.
        QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(e.toPlainText(), edited);
        EXPECT_EQ(links(e), c.after);
        e.undo();
        EXPECT_EQ(links(e), before);
    }

    // Typing an address character by character: each undo leaves the links
    // the text had at that point, never a stale one.
    TExRichEdit e;
    QTest::keyClicks(&e, "go www.ab.org");
    std::vector<std::pair<QString, QStringList>> states;
    // Walks back through every undo step, recording the text and links each time, until none
    // remain.
    while (e.document()->availableUndoSteps() > 0) {
        states.emplace_back(e.toPlainText(), links(e));
        e.undo();
    }
    for (const auto& [text, found] : states) {
        QStringList expected;
        // FindURLs run on the same text gives the expected links, so any link left over from a
        // later state shows up as a difference.
        for (const exrichedit::TFoundURL& u : exrichedit::FindURLs(text))
            expected << text.mid(u.start, u.length) + "=" + u.address;
        EXPECT_EQ(found, expected) << text.toStdString();
    }
}

TEST(ExRichEdit, PastedAndLoadedAddressesBecomeLinks)
{
    LinkEdit e;
    e.Lines.SetText("start");
    select(e, 5, 5);
    QMimeData data;
    data.setText(" visit https://x.org/p, ok\nand mailto:a@b.c");
    e.insertFromMimeData(&data);
    EXPECT_EQ(links(e), (QStringList{"https://x.org/p=https://x.org/p", "mailto:a@b.c=mailto:a@b.c"}));
    EXPECT_EQ(e.UndoName(), TExRichEdit::uidPaste);
    // Undoing the paste takes away its links with the text, and redo brings both back.
    e.undo();
    EXPECT_EQ(e.toPlainText(), "start");
    EXPECT_TRUE(links(e).isEmpty());
    e.redo();
    EXPECT_EQ(links(e).size(), 2);

    // A link that came with the pasted text keeps its own address.
    QMimeData html;
    html.setHtml("<a href=\"http://elsewhere.org/\">www.shown.org</a>");
    select(e, 0, 0);
    e.insertFromMimeData(&html);
    EXPECT_EQ(links(e).first(), "www.shown.org=http://elsewhere.org/");

    // Copying leaves the detected links out, so they paste as plain text.
    LinkEdit copying;
    copying.Lines.SetText("at www.x.org now");
    copying.selectAll();
    std::unique_ptr<QMimeData> copied(copying.createMimeDataFromSelection());
    EXPECT_EQ(copied->text(), "at www.x.org now");
    EXPECT_FALSE(copied->html().contains("href"));
    EXPECT_TRUE(copied->html().contains("www.x.org"));

    // Text put in by setPlainText, without an undo step.
    TExRichEdit set;
    set.setPlainText("see http://later.org");
    // setPlainText also detects links, still without an undo step.
    EXPECT_EQ(links(set), QStringList{"http://later.org=http://later.org"});
    EXPECT_EQ(set.document()->availableUndoSteps(), 0);

    // Files: plain and rich text alike, as no undo step; the saved file holds
    // no trace of the marks.
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("a.txt"), "read www.file.org\n");
    e.StreamFormat = TExRichEdit::sfPlainText;
    ASSERT_TRUE(e.LoadFromFile(dir.filePath("a.txt")));
    EXPECT_EQ(links(e), QStringList{"www.file.org=http://www.file.org"});
    EXPECT_EQ(e.document()->availableUndoSteps(), 0);
    EXPECT_FALSE(e.document()->isModified());
    e.StreamFormat = TExRichEdit::sfRichText;
    testutil::writeFile(dir.filePath("a.rtf"), "{\\rtf1\\ansi {\\b bold} ftp://x.org/f.\\par}");
    ASSERT_TRUE(e.LoadFromFile(dir.filePath("a.rtf")));
    EXPECT_EQ(links(e), QStringList{"ftp://x.org/f=ftp://x.org/f"});
    EXPECT_EQ(e.document()->availableUndoSteps(), 0);
    ASSERT_TRUE(e.SaveToFile(dir.filePath("on.rtf")));
    e.SetAutoURLDetect(false);
    ASSERT_TRUE(e.SaveToFile(dir.filePath("off.rtf")));
    // The file saved with detection on equals the one saved with it off, so detected links never
    // reach saved output.
    EXPECT_EQ(testutil::readFile(dir.filePath("on.rtf")), testutil::readFile(dir.filePath("off.rtf")));
}

TEST(ExRichEdit, TurningDetectionOffRemovesOnlyTheDetectedLinks)
{
    TExRichEdit e;
    e.SetAutoURLDetect(false);
    EXPECT_FALSE(e.AutoURLDetect());
    e.Lines.SetText("red www.red.org and own link and www.b.org");
    EXPECT_TRUE(links(e).isEmpty());
    // Some of the text is red, and some carries a link of its own.
    select(e, 0, 15);
    e.SelAttributes.SetColor(Qt::red);
    select(e, 20, 28);
    e.SelAttributes.SetLink("http://own.org/");
    // The undo count and a cleared modified flag are taken as a baseline. The toggling below must
    // leave both as they are.
    const int steps = e.document()->availableUndoSteps();
    e.document()->setModified(false);

    for (bool on : {true, false, true, false}) {
        SCOPED_TRACE(on);
        e.SetAutoURLDetect(on);
        // Turning detection off removes only the detected links. The link set by SetLink stays in
        // every pass.
        const QStringList expected = on ? QStringList{"www.red.org=http://www.red.org", "own link=http://own.org/",
                                                      "www.b.org=http://www.b.org"}
                                        : QStringList{"own link=http://own.org/"};
        EXPECT_EQ(links(e), expected);
        EXPECT_EQ(shown(e, 5).foreground().color(), on ? e.palette().color(QPalette::Link) : QColor(Qt::red));
        EXPECT_EQ(shown(e, 34).underlineStyle(),
                  on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
        // The text itself is untouched: no undo step, not modified.
        EXPECT_EQ(e.document()->availableUndoSteps(), steps);
        EXPECT_FALSE(e.document()->isModified());
    }
    // Addresses typed while detection is off stay text.
    e.moveCursor(QTextCursor::End);
    QTest::keyClicks(&e, " http://typed.org");
    EXPECT_EQ(links(e), QStringList{"own link=http://own.org/"});
    select(e, 46, 50);
    EXPECT_TRUE(e.SelAttributes.Link().isEmpty());
    // A new link colour reaches the links drawn.
    e.SetAutoURLDetect(true);
    QPalette p = e.palette();
    p.setColor(QPalette::Link, QColor(0, 128, 0));
    e.setPalette(p);
    // After detection is turned on, the typed address is detected too, and a palette change alters
    // the colour the links are drawn in.
    EXPECT_EQ(shown(e, 46).foreground().color(), QColor(0, 128, 0));
}

TEST(ExRichEdit, LangOptionsKeepTheirFlagsAndDualFontPicksFallbackFonts)
{
    TExRichEdit e;
    EXPECT_EQ(e.LangOptions(), TExRichEdit::loAutoFont | TExRichEdit::loDualFont);
    // 0x4000 is not one of the named options, so it is dropped and only the two named flags are
    // kept.
    e.SetLangOptions(TExRichEdit::loAutoKeyboard | TExRichEdit::loImeCancelComplete | 0x4000);
    EXPECT_EQ(e.LangOptions(), TExRichEdit::loAutoKeyboard | TExRichEdit::loImeCancelComplete);

    // A check mark the chosen font lacks: the text's font draws it from
    // another font only with dual-font on, also after the editor's font
    // changes.
    const auto families = [&] {
        // The cursor at 1 reads the format of "a". The layout uses that one font for the whole
        // text, so any second family in the glyph runs must come through that font.
        QTextCursor c(e.document());
        c.setPosition(1);
        QTextLayout layout(e.toPlainText(), c.charFormat().font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList out;
        for (const QGlyphRun& run : layout.glyphRuns())
            out << run.rawFont().familyName();
        out.removeDuplicates();
        return out;
    };
    e.setFont(QFont("Liberation Sans", 14));
    e.setPlainText(QString::fromUtf8("a\u2713b"));
    // Without the dual-font flag, the check mark U+2713 is drawn from Liberation Sans alone, as
    // one family.
    EXPECT_EQ(families(), QStringList{"Liberation Sans"});
    e.SetLangOptions(TExRichEdit::loDualFont);
    // With dual-font on, the same text's glyphs come from more than one family.
    EXPECT_GT(families().size(), 1);
    // With all options cleared and a new editor font, the text goes back to a single family.
    e.SetLangOptions(0);
    e.setFont(QFont("Liberation Sans", 12));
    EXPECT_EQ(families(), QStringList{"Liberation Sans"});
}
