/*
 * Tests copy, cut and paste of design objects and pictures, and the switch of a design to another
 * layout, by driving a real main frame. Session builds a frame with the design wizard, delete
 * prompts and snapping turned off, and empties the system clipboard so earlier contents cannot
 * leak in. Objects are placed by pressing a tool and clicking the card panel. Each test then
 * checks two views of the same object: the stored record bounds, which stay the same at any zoom,
 * and the control geometry, which is scaled by the window's zoom.
 */
#include "Card.h"
#include "Clipblock.h"
#include "Clipboard.h"
#include "Datareader.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Main.h"
#include "Mdichild.h"
#include "Prompter.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The clipboard format name for design objects, which tests use to ask whether a copy went out as
// objects or as a picture.
const QString kObjects = QString::fromLatin1(kObjectsClipboardFormat);

// Builds a one-by-one layout of the given page size, so each test can make a design surface of a
// known width and height.
LayoutRecord layoutOf(const char* name, int32_t width, int32_t height)
{
    LayoutRecord l;
    l.Name = name;
    l.Rows = l.Columns = 1;
    l.Width = width;
    l.Height = height;
    return l;
}

// A frame plus the scripted prompter that answers and logs its dialogs; the prompter is declared
// first, so it exists before the frame is built.
struct Session {
    ScriptedPrompter prompter;
    TMainForm frame;

    // Turns off the wizard, delete prompt and grid snapping so a click places an object exactly
    // where the test says, then clears the clipboard.
    Session()
    {
        frame.Options.ShowDesignWizard = false;
        frame.Options.PromptOnDelete = false;
        frame.Options.SnapToGrid = false;
        frame.resize(1200, 900);
        QGuiApplication::clipboard()->clear();
    }

    // Each call takes the frame's next untitled number, so the windows of one session get rising
    // captions.
    TMDIChildForm* window(const char* name = "Clip")
    {
        const LayoutRecord l = layoutOf(name, 800, 600);
        return frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &l);
    }

    // Returns the first selected object after the click, or null if the click made nothing, which
    // is why callers assert on the result.
    static ObjectControl* place(Session& s, TMDIChildForm* w, DesignTool tool, QPoint at)
    {
        s.frame.PressTool(tool);
        QTest::mouseClick(w->CardPanel, Qt::LeftButton, {}, at);
        return w->SelectedObjects().value(0);
    }

    // Reads the record rather than the widget, so the rectangle is free of zoom and can be
    // compared across windows with different zooms.
    static QRect bounds(const ObjectControl* c)
    {
        const ObjectRecord* r = c->record();
        return QRect(r->Left, r->Top, r->Width, r->Height);
    }
};

// A solid one-colour picture, so a test can find the picture again by its size and by one pixel's
// colour.
QImage picture(int width, int height, QColor colour)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// Collects each control's kind in panel order, so a test can check both which kinds were pasted
// and their order.
QList<char> kinds(const QList<ObjectControl*>& controls)
{
    QList<char> out;
    for (const ObjectControl* c : controls)
        out << c->record()->Kind;
    return out;
}

} // namespace

// Box and text copied from a 150% window should land in a 75% window with unchanged record bounds
// and controls scaled to the new zoom.
TEST(Clipboard, ObjectsCopiedAt150PercentPasteAt75PercentWithTheirSizesAt100)
{
    Session s;
    TMDIChildForm* from = s.window();
    from->SetZoom(150, false);
    ObjectControl* box = Session::place(s, from, DesignTool::Box, {150, 90});
    ObjectControl* text = Session::place(s, from, DesignTool::Text, {300, 210});
    ASSERT_TRUE(box && text);
    from->SelectAllObjects();
    CopyToClipboard(*from);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime->hasFormat(kObjects));
    // Copying objects puts no image on the clipboard, so a later paste cannot mistake the
    // selection for a bitmap.
    EXPECT_FALSE(mime->hasImage());

    TMDIChildForm* to = s.window();
    to->SetZoom(75, false);
    // The undo count is taken before the paste so the test can require exactly one undo entry per
    // pasted object.
    const int undo = to->Card->Undo.UndoCount();
    EXPECT_EQ(PasteFromClipboard(*to), 2);
    const QList<ObjectControl*> pasted = to->SelectedObjects();
    ASSERT_EQ(pasted.size(), 2);
    EXPECT_EQ(kinds(pasted), (QList<char>{okBox, okText}));
    // The box was clicked at (150, 90) at 150%, which stores 100, 60; its 120 by 30 on-screen size
    // stores as 80 by 20.
    EXPECT_EQ(Session::bounds(pasted[0]), QRect(100, 60, 80, 20));
    EXPECT_EQ(Session::bounds(pasted[0]), Session::bounds(box));
    EXPECT_EQ(Session::bounds(pasted[1]), Session::bounds(text));
    // At 75% the stored (100, 60, 80, 20) is drawn at 100×0.75 = 75, 60×0.75 = 45, with a size of
    // 60 by 15.
    EXPECT_EQ(pasted[0]->geometry(), QRect(75, 45, 60, 15));
    EXPECT_EQ(pasted[1]->record()->Lines, text->record()->Lines);
    // One undo entry per object, and the target window is flagged modified, though nothing was
    // typed into it.
    EXPECT_EQ(to->Card->Undo.UndoCount(), undo + 2);
    EXPECT_TRUE(to->Modified);
}

// Pasted objects get fresh names that carry on from the target's own text count, and each one gets
// its own creation entry in undo.
TEST(Clipboard, EachPastedObjectIsNamedOnSelectedAndRecordedOnce)
{
    Session s;
    TMDIChildForm* from = s.window();
    for (QPoint at : {QPoint(20, 20), QPoint(20, 80), QPoint(20, 140)})
        Session::place(s, from, DesignTool::Text, at);
    from->SelectAllObjects();
    CopyToClipboard(*from);

    TMDIChildForm* to = s.window();
    // The target already holds a text and an ellipse, so names and undo entries must start after
    // the existing objects.
    Session::place(s, to, DesignTool::Text, {400, 400});
    Session::place(s, to, DesignTool::Ellipse, {400, 300});
    const int textCount = to->Card->TextCount;
    // Clearing undo leaves only the paste's entries to count.
    to->Card->Undo.ClearUndo();
    EXPECT_EQ(PasteFromClipboard(*to), 3);
    const QList<ObjectControl*> pasted = to->SelectedObjects();
    ASSERT_EQ(pasted.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pasted[i]->objectName(), QStringLiteral("Text%1").arg(textCount + i));
    ASSERT_EQ(to->Card->Undo.UndoCount(), 3);
    for (int back = 0; back < 3; ++back) {
        const UndoEntry* e = to->Card->Undo.Recent(back);
        EXPECT_EQ(e->Kind, ukCreated);
        // The newest entry is for the last pasted object, so entry 0 matches pasted[2], entry 1
        // matches pasted[1] and so on.
        EXPECT_EQ(e->Object, pasted[2 - back]->record()->id());
    }
    // Undoing the paste takes the three away again.
    for (int i = 0; i < 3; ++i)
        to->UndoChange();
    // Only the two objects made before the paste remain once its three creations are undone.
    EXPECT_EQ(ObjectControls(to->CardPanel).size(), 2);
}

// A box copied near the bottom-right of an 800 by 600 design must not fall off a 300 by 200 one.
TEST(Clipboard, PastedObjectsStayInsideTheSurface)
{
    Session s;
    TMDIChildForm* from = s.window();
    ObjectControl* box = Session::place(s, from, DesignTool::Box, {700, 550});
    ASSERT_TRUE(box);
    from->SelectAllObjects();
    CopyToClipboard(*from);
    const LayoutRecord small = layoutOf("Small", 300, 200);
    TMDIChildForm* to = s.frame.CreateDesignWindow(s.frame.NextUntitledNumber++, nullptr, QString(), &small);
    ASSERT_EQ(PasteFromClipboard(*to), 1);
    const ObjectControl* pasted = to->SelectedObjects().value(0);
    // Pasting moves the 120 by 30 box back so that its right and bottom edges sit 25 pixels
    // inside: 300−120−25 = 155 and 200−30−25 = 145.
    EXPECT_EQ(pasted->geometry(), QRect(300 - 120 - 25, 200 - 30 - 25, 120, 30));
    EXPECT_EQ(Session::bounds(pasted), QRect(155, 145, 120, 30));
}

// A single selected picture is copied as an image instead of as objects, and a pasted image is
// scaled so its longer side is 100 pixels.
TEST(Clipboard, OnePictureGoesAsItsPictureAndComesBackAHundredPixelsLong)
{
    Session s;
    TMDIChildForm* w = s.window();
    // The picture object is made directly and attached to the handles by hand, so only it is
    // selected when the copy runs.
    TImage* img = w->Card->CreateGraphicObject(nullptr, 50, 50, true);
    img->setPicture(Graphic::fromImage(picture(200, 50, Qt::red)));
    w->Handles->Attach(img);
    CopyToClipboard(*w);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    EXPECT_FALSE(mime->hasFormat(kObjects));
    const QImage onClipboard = qvariant_cast<QImage>(mime->imageData());
    // The clipboard image keeps the picture's own 200 by 50 size, whatever size the object has on
    // the card.
    ASSERT_EQ(onClipboard.size(), QSize(200, 50));
    EXPECT_EQ(onClipboard.pixelColor(0, 0), QColor(Qt::red));

    EXPECT_EQ(PasteFromClipboard(*w), 1);
    const ObjectControl* pasted = w->SelectedObjects().value(0);
    ASSERT_TRUE(pasted);
    // The longer side, 200, becomes 100, and the shorter side keeps the ratio: 50×100/200 = 25;
    // the record still keeps the full 200 by 50 picture.
    EXPECT_EQ(pasted->geometry(), QRect(10, 10, 100, 25));
    EXPECT_EQ(pasted->record()->Picture.size(), QSize(200, 50));
    EXPECT_EQ(w->Card->Undo.Recent(0)->Kind, ukCreated);

    // A metafile goes as one, and pastes as one.
    TImage* drawing = w->Card->CreateGraphicObject(nullptr, 50, 200, true);
    // A base image from the frame serves as the metafile, so the bytes on the clipboard can be
    // compared with the bytes of its source.
    drawing->setPicture(s.frame.BaseImage(3));
    w->ClearSelection();
    w->Handles->Attach(drawing);
    CopyToClipboard(*w);
    const QMimeData* emf = QGuiApplication::clipboard()->mimeData();
    // The metafile goes out as its raw bytes under the EMF type, with no bitmap and no objects
    // block beside it.
    EXPECT_EQ(emf->data("image/x-emf"), s.frame.BaseImage(3).bytes());
    EXPECT_FALSE(emf->hasImage());
    EXPECT_FALSE(emf->hasFormat(kObjects));
    EXPECT_EQ(PasteFromClipboard(*w), 1);
    EXPECT_EQ(w->SelectedObjects().value(0)->record()->Picture, s.frame.BaseImage(3));
}

// When the clipboard offers an objects block, a bitmap and text together, paste uses the bitmap
// and ignores the other two.
TEST(Clipboard, ABitmapIsTakenBeforeTheObjectsAndText)
{
    Session s;
    TMDIChildForm* w = s.window();
    Session::place(s, w, DesignTool::Box, {100, 100});
    w->SelectAllObjects();
    // Starts from a real objects block taken from the selection, then adds an image and text to
    // that same mime data.
    QMimeData* mime = SelectionMimeData(*w);
    mime->setImageData(picture(40, 80, Qt::blue));
    mime->setText(QStringLiteral("words"));
    QGuiApplication::clipboard()->setMimeData(mime);
    // The count of 1 shows that the selected box was not pasted as well as the picture.
    EXPECT_EQ(PasteFromClipboard(*w), 1);
    const ObjectControl* pasted = w->SelectedObjects().value(0);
    EXPECT_EQ(pasted->record()->Kind, okPicture);
    // The 40 by 80 bitmap's longer side, 80, becomes 100, and 40×100/80 = 50.
    EXPECT_EQ(pasted->geometry(), QRect(10, 10, 50, 100));
}

TEST(Clipboard, TextBecomesOneTextObjectInTheProgramsCodePage)
{
    Session s;
    TMDIChildForm* w = s.window();
    // Each case pairs clipboard text with the single stored line expected from it, held as bytes
    // in the program's code page.
    const struct {
        QString text;
        QByteArray line;
    } cases[] = {
        {QStringLiteral("Grüße – 5 €"), QByteArray("Gr\xFC\xDF" "e \x96 5 \x80")},
        {QString(5000, QLatin1Char('x')), QByteArray(1023, 'x')},
        {QStringLiteral("a\tb"), QByteArray("a\tb")},
    };
    // Each case puts new mime data on the clipboard, so no earlier case's content affects the
    // next.
    for (const auto& c : cases) {
        auto* mime = new QMimeData;
        mime->setText(c.text);
        QGuiApplication::clipboard()->setMimeData(mime);
        // Pasted text is placed at (10, 10), just as pasted pictures are.
        ASSERT_EQ(PasteFromClipboard(*w), 1);
        const ObjectControl* t = w->SelectedObjects().value(0);
        EXPECT_EQ(t->record()->Kind, okText);
        // The 5000-character case expects a single line of 1023 bytes, so long text is cut short
        // rather than refused, and a tab stays inside the line.
        EXPECT_EQ(t->record()->Lines, QList<QByteArray>{c.line});
        EXPECT_EQ(t->pos(), QPoint(10, 10));
    }
}

// Each broken or unreadable offer must paste nothing, leave no undo entry, leave the target
// unmodified, and show exactly one message.
TEST(Clipboard, RefusedPastesMakeNothingAndSayWhy)
{
    Session s;
    TMDIChildForm* from = s.window();
    Session::place(s, from, DesignTool::Text, {20, 20});
    Session::place(s, from, DesignTool::Box, {20, 80});
    from->SelectAllObjects();
    QMimeData* copied = SelectionMimeData(*from);
    // A real objects block is taken from the selection's mime data, and the mime data is then
    // deleted, since it was never handed to the clipboard.
    const QByteArray block = copied->data(kObjects);
    delete copied;

    TMDIChildForm* to = s.window();
    to->Modified = false;
    // Clears the prompter log first, so each case must show exactly one message of its own.
    const auto pasteNothing = [&](QMimeData* mime, const QString& message, const std::string& what) {
        s.prompter.log.clear();
        QGuiApplication::clipboard()->setMimeData(mime);
        EXPECT_EQ(PasteFromClipboard(*to), 0) << what;
        EXPECT_TRUE(ObjectControls(to->CardPanel).isEmpty()) << what;
        EXPECT_TRUE(to->SelectedObjects().isEmpty()) << what;
        EXPECT_FALSE(to->Card->Undo.CanUndo()) << what;
        EXPECT_FALSE(to->Modified) << what;
        EXPECT_EQ(s.prompter.log, QStringList{"message: " + message}) << what;
    };
    // The message text comes from the block codec itself, so the test follows any change to that
    // wording.
    const QString damaged = ClipBlockMessage(ClipBlockStatus::Damaged);
    // Every proper prefix of the block is tried, from empty up to one byte short of the whole.
    for (qsizetype n = 0; n < block.size(); ++n) {
        auto* mime = new QMimeData;
        mime->setData(kObjects, block.left(n));
        // Prefixes shorter than 12 bytes expect the lock message, while longer ones are reported
        // as damaged data.
        pasteNothing(mime, n < 12 ? "ERROR: Cannot Lock Data" : damaged, "cut at " + std::to_string(n));
    }
    QByteArray wrong = block;
    // Only the first byte is changed, so the rest of the block stays intact and the version check
    // alone must reject it.
    wrong[0] = 0x59; // 601
    auto* version = new QMimeData;
    version->setData(kObjects, wrong);
    pasteNothing(version, "ERROR: Wrong version", "version");
    auto* png = new QMimeData;
    png->setData("image/png", "not a picture");
    // Data under a picture type that is not a valid picture gives the general paste error, not a
    // crash or an empty object.
    pasteNothing(png, "Error pasting clipboard data.", "bitmap");
    auto* emf = new QMimeData;
    emf->setData("image/x-emf", QByteArray(40, '\x01'));
    pasteNothing(emf, "Error pasting clipboard data.", "metafile");
}

// On a password-protected design, Cut goes ahead only when the password prompt gives the right
// password.
TEST(Clipboard, CutOnALockedDesignNeedsItsPassword)
{
    Session s;
    TMDIChildForm* w = s.window();
    Session::place(s, w, DesignTool::Box, {100, 100});
    // Protection is set after the box is placed, so the box exists before any locked command is
    // tried.
    w->Card->SetProtectionPassword("abc");
    auto* before = new QMimeData;
    before->setText(QStringLiteral("kept"));
    QGuiApplication::clipboard()->setMimeData(before);
    // A refused password prompt must leave both the clipboard and the design untouched.
    s.frame.AskPassword = [](QWidget*, QString*) { return false; };
    s.frame.CutMIClick();
    // The earlier text is still on the clipboard, so Cut wrote nothing before the password check
    // failed.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(ObjectControls(w->CardPanel).size(), 1);

    s.frame.AskPassword = [](QWidget*, QString* pw) {
        *pw = QStringLiteral("abc");
        return true;
    };
    // This time the prompt gives the matching password, so Cut puts the objects on the clipboard
    // and removes them from the design.
    s.frame.CutMIClick();
    EXPECT_TRUE(ObjectControls(w->CardPanel).isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(kObjects));
    // A cut is recorded in undo as a deletion.
    EXPECT_EQ(w->Card->Undo.Recent(0)->Kind, ukDeleted);
    // Paste brings it back, and Undo takes the paste away.
    s.frame.PasteMIClick();
    EXPECT_EQ(ObjectControls(w->CardPanel).size(), 1);
    s.frame.UndoMIClick();
    EXPECT_TRUE(ObjectControls(w->CardPanel).isEmpty());
}

// Checks the enabled state of each clipboard command, and that of its popup-menu twin, against the
// window, the selection and the clipboard contents.
TEST(Clipboard, TheCommandsAreEnabledExactlyWhenTheyCanWork)
{
    Session s;
    const auto enabled = [&](const char* name) { return s.frame.action(name)->isEnabled(); };
    // With no design window, Paste stays off even while the clipboard holds text.
    s.frame.UpdateMenus();
    QGuiApplication::clipboard()->setText(QStringLiteral("text"));
    EXPECT_FALSE(enabled("PasteMI")) << "no design window";
    EXPECT_FALSE(enabled("SwitchLayoutMI"));

    TMDIChildForm* w = s.window();
    // Emptying the clipboard first means that Paste is off here because there is nothing to paste,
    // not because no window exists.
    QGuiApplication::clipboard()->clear();
    s.frame.UpdateMenus();
    for (const char* name : {"CutMI", "PMCutMI", "CopyMI", "PMCopyMI", "PasteMI", "PMPasteMI"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(enabled("SwitchLayoutMI"));

    // Placing a box leaves it selected, which turns on Cut and Copy in both menus.
    Session::place(s, w, DesignTool::Box, {100, 100});
    for (const char* name : {"CutMI", "PMCutMI", "CopyMI", "PMCopyMI"})
        EXPECT_TRUE(enabled(name)) << name;
    // The clipboard changing under the frame refreshes Paste.
    const struct {
        const char* format;
        QByteArray data;
        bool paste;
    } offers[] = {
        {"VEK Objects", EncodeClipBlock({}), true}, {"text/plain", "t", true},  {"image/png", "p", true},
        {"image/x-emf", "m", true},                 {"image/x-wmf", "m", true}, {"application/x-other", "o", false},
    };
    // Each offer replaces the clipboard without calling UpdateMenus, so the frame must react to
    // the clipboard's change by itself; an empty objects block still counts.
    for (const auto& o : offers) {
        auto* mime = new QMimeData;
        mime->setData(o.format, o.data);
        QGuiApplication::clipboard()->setMimeData(mime);
        EXPECT_EQ(enabled("PasteMI"), o.paste) << o.format;
        EXPECT_EQ(enabled("PMPasteMI"), o.paste) << o.format;
    }

    // Each twin runs the command.
    w->SelectAllObjects();
    // UpdateMenus is called before each popup action is triggered, so the action is enabled when
    // it runs.
    s.frame.UpdateMenus();
    s.frame.action("PMCopyMI")->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(kObjects));
    s.frame.UpdateMenus();
    s.frame.action("PMPasteMI")->trigger();
    EXPECT_EQ(ObjectControls(w->CardPanel).size(), 2);
    s.frame.action("PMCutMI")->trigger();
    EXPECT_EQ(ObjectControls(w->CardPanel).size(), 1);
}

// Switching to another layout builds a new design with the same objects, bounds and background,
// and leaves the first design as it was.
TEST(Clipboard, SwitchLayoutCarriesTheRegionOnShowToANewDesign)
{
    Session s;
    TMDIChildForm* w = s.window("First");
    Session::place(s, w, DesignTool::Box, {100, 100});
    Session::place(s, w, DesignTool::Text, {200, 60});
    TImage* img = w->Card->CreateGraphicObject(nullptr, 300, 300, true);
    img->setPicture(Graphic::fromImage(picture(30, 30, Qt::green)));
    img->resize(90, 45);
    const Graphic background = Graphic::fromImage(picture(8, 8, Qt::yellow));
    w->CardPanel->SetBackImage(background);
    // The source is marked unmodified, so the test can show that the switch does not mark it
    // modified.
    w->Modified = false;
    QList<QRect> before;
    for (ObjectControl* c : ObjectControls(w->CardPanel)) {
        // Each record takes its control's bounds at the current zoom first, so the picture's
        // widget resize is in the record before it is read.
        c->record()->takeControlBounds(w->Zoom);
        before << Session::bounds(c);
    }

    const LayoutRecord other = layoutOf("Second", 700, 500);
    // The switch returns the new window, or null on failure, which the assert guards.
    TMDIChildForm* n = SwitchLayout(s.frame, *w, other);
    ASSERT_TRUE(n);
    EXPECT_NE(n, w);
    EXPECT_EQ(QByteArray(n->Layout.Name), QByteArray("Second"));
    // The new design takes the next untitled number, just as a newly created window does.
    EXPECT_EQ(n->Caption(), QStringLiteral("Untitled 2"));
    EXPECT_EQ(n->CardPanel->Background(), background);
    QList<QRect> after;
    for (ObjectControl* c : ObjectControls(n->CardPanel))
        after << Session::bounds(c);
    // Bounds and kinds must match in order: box, text, then picture.
    EXPECT_EQ(after, before);
    EXPECT_EQ(kinds(ObjectControls(n->CardPanel)), (QList<char>{okBox, okText, okPicture}));
    EXPECT_TRUE(n->SelectedObjects().isEmpty());
    EXPECT_TRUE(n->Modified);

    // The first design is as it was; the objects stay on the clipboard.
    EXPECT_EQ(s.frame.DesignWindows().size(), 2);
    EXPECT_EQ(ObjectControls(w->CardPanel).size(), 3);
    EXPECT_TRUE(w->SelectedObjects().isEmpty());
    EXPECT_FALSE(w->Modified);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(kObjects));

    // A second switch from the same source makes yet another design with the next number, so
    // switches do not reuse an earlier window.
    TMDIChildForm* third = SwitchLayout(s.frame, *w, other);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Caption(), QStringLiteral("Untitled 3"));
}

// The new design opens the same data file and sets up the same field names as the design it came
// from.
TEST(Clipboard, SwitchLayoutKeepsTheLinkedDataFile)
{
    // The CSV file lives in a temporary folder that is removed when the test ends.
    QTemporaryDir dir;
    const QString data = dir.filePath("people.csv");
    QFile csv(data);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("Ann,Oslo\r\nBo,Rome\r\nCy,Lima\r\n");
    csv.close();

    Session s;
    TMDIChildForm* w = s.window();
    // The queued path answers the file prompt that LinkDBFile shows.
    s.prompter.push(data);
    ASSERT_TRUE(w->LinkDBFile());
    // A text holding a merge field marker, so the carried object depends on the data fields.
    TPaintBox* merged = w->Card->CreateTextObject(50, 50);
    merged->record()->Lines = {"{-TEXTFIELD-0-}"};

    TMDIChildForm* n = SwitchLayout(s.frame, *w, layoutOf("Other", 700, 500));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->DataFileName, data);
    ASSERT_TRUE(n->Reader->IsOpen());
    EXPECT_EQ(n->Reader->RecordCount(), 3); // what the print dialog's "All in DB File" offers
    // Two columns in the CSV give two field names, numbered from 0.
    EXPECT_EQ(s.frame.DataFieldNames, (QStringList{"TEXTFIELD-0", "TEXTFIELD-1"}));
    EXPECT_EQ(kinds(ObjectControls(n->CardPanel)), QList<char>{okText});

    // A design without a data file gives a design without one.
    TMDIChildForm* plain = s.window();
    // A design with no linked file shows that nothing is carried over from the earlier linked one.
    TMDIChildForm* m = SwitchLayout(s.frame, *plain, layoutOf("Other", 700, 500));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->DataFileName.isEmpty());
    EXPECT_FALSE(m->Reader->IsOpen());
}

// A single picture is carried over at its own place and size, instead of being re-placed the way a
// paste is.
TEST(Clipboard, SwitchLayoutKeepsALonePictureWhereItWas)
{
    Session s;
    TMDIChildForm* w = s.window();
    TImage* img = w->Card->CreateGraphicObject(nullptr, 300, 200, true);
    img->setPicture(Graphic::fromImage(picture(30, 30, Qt::green)));
    img->resize(90, 45);
    TMDIChildForm* n = SwitchLayout(s.frame, *w, layoutOf("Other", 700, 500));
    ASSERT_TRUE(n);
    const QList<ObjectControl*> carried = ObjectControls(n->CardPanel);
    ASSERT_EQ(carried.size(), 1);
    // Unlike a paste, which starts at (10, 10) and scales the longer side to 100, the picture
    // keeps (300, 200) and its 90 by 45 size.
    EXPECT_EQ(carried[0]->geometry(), QRect(300, 200, 90, 45));
    EXPECT_EQ(carried[0]->record()->Picture, img->record()->Picture);
}
