/*
 * Drives the design program's property editor through its own widgets and checks what each edit
 * leaves in the selected object, in the undo history, in saved files and in password prompts. A
 * Fixture owns a main frame with one design window and holds the frame's single editor, which
 * every window shares. Its helpers place or select objects, script the program's prompts and move
 * the focus as a user would. Each test acts on editor widgets, then reads the object's record, the
 * undo count and kind, or the prompter's log. Tests whose outcome depends on real focus moves show
 * and activate the frame first.
 */
#include "Card.h"
#include "Docfile.h"
#include "Fnpcombocolor.h"
#include "Docktlwn.h"
#include "Fontcombobox.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Main.h"
#include "Mdichild.h"
#include "Picktext.h"
#include "Prompter.h"
#include "Propedit.h"
#include "Protection.h"
#include "TestUtil.h"
#include "Textstyle.h"
#include "Vartext.h"
#include "DDList.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Grid and size for new design windows, returned by value so that each caller passes the address
// of its own local copy to CreateDesignWindow.
LayoutRecord layout()
{
    LayoutRecord l;
    l.Name = "Editor layout";
    l.Rows = 2;
    l.Columns = 2;
    l.Width = 800;
    l.Height = 500;
    return l;
}

// Per-test state: a temporary folder for files, scripted answers for the program's prompts, the
// main frame, its first design window w and the frame's property editor e. The folder and prompter
// live as long as the frame, so paths and answers stay valid for the whole test.
struct Fixture {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TMainForm frame;
    TMDIChildForm* w = nullptr;
    TPropertyEditor* e = nullptr;

    Fixture()
    {
        // Switched off so that every test starts from the same options; SaveProperties is turned
        // on only in the font-dialog test, which checks that edits are copied into the card's
        // defaults.
        frame.Options.ShowDesignWizard = false;
        frame.Options.PromptOnDelete = false;
        frame.Options.SaveProperties = false;
        frame.resize(1000, 800);
        const LayoutRecord l = layout();
        // The untitled counter is post-incremented, so a window a test creates later gets the next
        // number; e is the frame's editor, shared by all windows.
        w = frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &l);
        e = frame.PropertyEditor;
    }

    // Places an object with a tool; it is selected and shown in the editor.
    // Shows the frame and waits until it is the active window, so that
    // the focus moves as a user's would.
    bool showActive()
    {
        frame.show();
        frame.activateWindow();
        // qWaitForWindowActive gives false when the frame never becomes active; callers ASSERT on
        // it because focus-driven checks mean nothing otherwise.
        return QTest::qWaitForWindowActive(&frame);
    }

    ObjectRecord* place(DesignTool tool, int x = 20, int y = 20)
    {
        // The tool is pressed, a mouse down at (x, y) on the card panel places an object, and
        // Select is pressed again; the result is null unless exactly one object ends up selected.
        frame.PressTool(tool);
        w->CardPanelMouseDown(nullptr, x, y);
        frame.PressTool(DesignTool::Select);
        const QList<ObjectControl*> sel = w->SelectedObjects();
        return sel.size() == 1 ? sel.first()->record() : nullptr;
    }

    // The one selected object's record (null when not exactly one).
    ObjectRecord* selected() const
    {
        const QList<ObjectControl*> sel = w->SelectedObjects();
        return sel.size() == 1 ? sel.first()->record() : nullptr;
    }

    void select(ObjectControl* c)
    {
        // Cleared first so that c becomes the only selected object; the handles are attached to
        // it, then the editor is refilled from the window's selection.
        w->ClearSelection();
        w->Handles->Attach(c);
        w->FillPropertyEditor(false);
    }

    // Counts entries in the card's undo history; tests compare it before and after an action to
    // count the steps it added.
    int undoCount() const { return w->Card->Undo.UndoCount(); }

    // A text object, locked, in a design protected by "secret"; selected.
    ObjectRecord* lockedText()
    {
        ObjectRecord* r = place(DesignTool::Text);
        if (r) {
            // Ticked while the design still has no password; only afterwards is the password set,
            // so the object starts out locked inside a protected design.
            e->GeneralLockedCheck->click();
            w->Card->SetProtectionPassword("secret");
        }
        return r;
    }

    // Answers every password prompt with "secret", counting them.
    void answerPassword(int* asked)
    {
        // Replaces the frame's password hook with one that shows no dialog: every call counts,
        // writes the password and reports OK. Only the counter's pointer is captured, so the
        // counter must outlive every call.
        frame.AskPassword = [asked](QWidget*, QString* pw) {
            ++*asked;
            *pw = "secret";
            return true;
        };
    }

    // The program's own password prompt, answered once it shows: "secret"
    // and OK, or Cancel. Counts the prompts and keeps what the password
    // field held when it showed.
    void answerPrompt(bool ok, int* asked, QString* shown = nullptr)
    {
        // The current hook is copied before it is replaced, so the wrapper calls the earlier
        // prompt instead of calling itself.
        const auto prompt = frame.AskPassword;
        frame.AskPassword = [prompt, ok, asked, shown](QWidget* parent, QString* password) {
            ++*asked;
            // The modal handler is registered before the earlier prompt runs, so it is ready when
            // that prompt's TProtectionForm opens; it reads the password field first, then either
            // rejects or fills in the password and accepts.
            testutil::onModal<TProtectionForm>([ok, shown](TProtectionForm* d) {
                if (shown)
                    *shown = d->PasswordEdit->text();
                if (!ok) {
                    d->reject();
                    return;
                }
                d->PasswordEdit->setText("secret");
                d->accept();
            });
            // The earlier hook shows the dialog and returns its result, which is what the editor
            // receives as the answer.
            return prompt(parent, password);
        };
    }

    // Gives `field` the focus as Tab would; false when it does not take it.
    static bool focus(QWidget* field)
    {
        // The Tab reason makes the field react as it would to keyboard navigation; focus can
        // arrive only after events run, hence the wait of up to kPatienceMs.
        field->setFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([field] { return field->hasFocus(); }, testutil::kPatienceMs);
    }

    // A click on `target` through its window, as the user's click comes
    // (the focus moves at the press, the click completes at the release).
    static void clickAsUser(QWidget* target)
    {
        // The click goes to the QWindow rather than the widget, so Qt delivers press and release
        // as platform input would, moving the focus at the press.
        QWindow* window = target->window()->windowHandle();
        // ASSERT inside this void helper returns only from the helper; the calling test carries on
        // after a failure here.
        ASSERT_NE(window, nullptr);
        // The point is 6 pixels in from the left edge, at half the height, mapped into the
        // top-level window's coordinates.
        const QPoint at = target->mapTo(target->window(), QPoint(6, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
    }

    static void enter(QLineEdit* edit, const QString& text)
    {
        // Setting the text alone applies nothing for fields that apply on Return; the Return key
        // completes the entry.
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Colours are chosen by their shown names. The expected values in the tests, Red as 0x0000FF
    // and Blue as 0xFF0000, show that the stored word keeps red in its low byte and blue in its
    // third.
    static void choose(TFnpComboColor* combo, const QString& name) { combo->Choose(combo->findText(name)); }

    QString linkData(const QByteArray& csv)
    {
        const QString path = dir.filePath("people.csv");
        testutil::writeFile(path, csv);
        // The path is queued before LinkDBFile runs, which takes it as the answer to its file
        // prompt; a file of two columns gives two field names.
        prompter.push(path);
        EXPECT_TRUE(w->LinkDBFile());
        return path;
    }
};

// One user change of the editor and what it must leave in the object.
struct Change {
    // Label streamed into failure messages to tell which change failed.
    const char* what;
    // Acts only through the editor's widgets, as a user would.
    std::function<void(Fixture&)> act;
    // Reads the expected result from a record; it runs right after act, and in the first test
    // again on the reopened design.
    std::function<void(const ObjectRecord&)> check;
    bool lasting = true;  // false: a later change replaces it
};

// Runs the changes one by one: each gives exactly one undo entry of kind 4.
// Then undoes them all and expects the object as it was.
void runChanges(Fixture& f, const std::vector<Change>& changes)
{
    // Works on whatever is selected now, so callers place or select the object first.
    ObjectRecord* r = f.selected();
    ASSERT_NE(r, nullptr);
    // The id and the serialized bytes at the window's zoom are kept, because the record pointer is
    // not used again once the undos have run.
    const uint64_t id = r->id();
    const QByteArray original = WriteDiskObject(*r, f.w->Zoom);
    for (const Change& c : changes) {
        const int before = f.undoCount();
        c.act(f);
        // ASSERT stops the run at the first change that adds no entry or more than one; the newest
        // entry must also be of the properties kind.
        ASSERT_EQ(f.undoCount(), before + 1) << c.what;
        EXPECT_EQ(f.w->Card->Undo.Recent(0)->Kind, ukProperties) << c.what;
        ASSERT_NE(f.selected(), nullptr) << c.what;
        // The selection is read again for every check instead of reusing r.
        c.check(*f.selected());
    }
    EXPECT_TRUE(f.w->Modified);
    // One UndoChange per change, taking the entries back newest first.
    for (size_t i = 0; i < changes.size(); ++i)
        f.w->UndoChange();
    // After the undos the control is found again by id, not through the old pointer.
    ObjectControl* c = FindObjectControl(f.w->CardPanel, id);
    ASSERT_NE(c, nullptr);
    // Equal bytes cover every stored field, not just the ones the checks named.
    EXPECT_EQ(WriteDiskObject(*c->record(), f.w->Zoom), original);
}

QByteArray bitmap8(int width, int height)
{
    // An 8-bit indexed image with a full 256-entry colour table and every pixel set to index 7,
    // saved as BMP into memory; Graphic::fromBitmapFile reads these bytes back.
    QImage img(width, height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    // Each index i gets its own colour, so the table holds 256 distinct entries.
    for (int i = 0; i < 256; ++i)
        colours << qRgb(i, i, 255 - i);
    img.setColorTable(colours);
    img.fill(7);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");
    return bytes;
}

QByteArray tinyEnhancedMetafile()
{
    // A zero-filled buffer of 108 bytes; put writes a 32-bit value little-endian, byte i holding
    // bits 8i to 8i+7, at the given offset, and every offset left unwritten stays zero.
    QByteArray b(108, '\0');
    char* p = b.data();
    const auto put = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put(0, 1);        // header record
    put(4, 88);
    put(16, 99);      // bounds right, bottom
    put(20, 49);
    put(32, 2540);    // frame in 0.01 mm
    put(36, 1270);
    put(40, 0x464D4520);  // " EMF"
    put(44, 0x10000);
    put(48, 108);
    put(52, 2);
    put(56, 1);
    put(72, 1024);
    put(76, 768);
    put(80, 320);
    put(84, 240);
    put(88, 14);      // end-of-file record
    put(92, 20);
    put(100, 16);
    put(104, 20);
    return b;
}

} // namespace

// Each change in the list must add one undo entry and show in the record; the design is then
// saved, closed and reopened, and every lasting change must read back from the file.
TEST(PropertyEditor, EveryTextPropertyAppliesWithOneUndoEntryAndIsSaved)
{
    Fixture f;
    // Linked before the object is placed, so the data-field option has fields to offer; the second
    // field name is what the data-field change must store.
    f.linkData("Ann,Acme\r\nBob,Bolt\r\n");
    ASSERT_EQ(f.frame.DataFieldNames.size(), 2);
    const QString field = f.frame.DataFieldNames.at(1);
    ObjectRecord* r = f.place(DesignTool::Text);
    ASSERT_NE(r, nullptr);
    TPropertyEditor* e = f.e;
    EXPECT_TRUE(e->PropertyPanel->isVisibleTo(e));
    // A text object shows only the text and text-property pages.
    EXPECT_TRUE(e->PageVisible(TPropertyEditor::pgText));
    EXPECT_TRUE(e->PageVisible(TPropertyEditor::pgTextProp));
    EXPECT_FALSE(e->PageVisible(TPropertyEditor::pgShape));
    EXPECT_FALSE(e->PageVisible(TPropertyEditor::pgGraphic));
    EXPECT_FALSE(e->PageVisible(TPropertyEditor::pgOle));
    // 'T' marks text; the other tests see 'S' for lines and shapes, 'G' for pictures and ' ' when
    // the selection is not one object.
    EXPECT_EQ(f.w->EditorKind, 'T');
    EXPECT_EQ(e->ObjectCombo->currentText(), f.w->SelectedObjects().first()->objectName());
    // A newly placed text object holds the single line Text.
    EXPECT_EQ(e->TextMemo->toPlainText(), "Text");
    EXPECT_EQ(e->GeneralLeftEdit->text(), QString::number(r->Left));
    EXPECT_EQ(e->GeneralWidthEdit->text(), QString::number(r->Width));

    const QString serif = "Liberation Serif";
    // The font change needs this face installed; the test stops here if the font list lacks it.
    ASSERT_GE(e->TextFontCombo->findText(serif), 0);
    // Worked values from the list below: shadow index 13 stores 3 and index 0 stores -10, so the
    // stored offset is the index minus 10; justification item 2 stores Style 2; rotation 90 is
    // stored as 900 tenths.
    const std::vector<Change> changes = {
        {"text", [](Fixture& f) { f.e->TextMemo->setPlainText("Hello\nthere"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Lines, QList<QByteArray>{"Hello\r\nthere"}); }, false},
        {"counter",
         [](Fixture& f) {
             // Choosing the counter turns the memo off and the counter fields on.
             f.e->CounterRadio->click();
             EXPECT_TRUE(f.e->CounterLengthEdit->isEnabled());
             EXPECT_FALSE(f.e->TextMemo->isEnabled());
             Fixture::enter(f.e->CounterLengthEdit, "5");  // start still empty: nothing yet
             // Length 5 with start 42 writes 42 zero-padded to five digits inside the counter
             // marker.
             Fixture::enter(f.e->CounterStartEdit, "42");
         },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Lines, QList<QByteArray>{"{-_00042_-}"}); }, false},
        {"data field",
         [](Fixture& f) {
             // Choosing the data field clears the counter length, so nothing of the counter stays
             // shown.
             f.e->DBRadio->click();
             EXPECT_TRUE(f.e->DBFieldCombo->isEnabled());
             EXPECT_TRUE(f.e->CounterLengthEdit->text().isEmpty());
             // Index 1 is the second field name, stored between the marker pair as one line.
             f.e->DBFieldCombo->setCurrentIndex(1);
         },
         [field](const ObjectRecord& r) { EXPECT_EQ(r.Lines, QList<QByteArray>{"{-" + field.toLatin1() + "-}"}); }},
        {"font", [serif](Fixture& f) { f.e->TextFontCombo->setCurrentIndex(f.e->TextFontCombo->findText(serif)); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Font->FaceName, "Liberation Serif"); }},
        {"size", [](Fixture& f) { f.e->TextFontSizeCombo->setCurrentText("20"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Font->Height, gdi::pointsToHeight(20)); }},
        {"bold", [](Fixture& f) { f.e->BoldCheck->click(); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Font->Weight, gdi::FW_BOLD); }},
        {"italic", [](Fixture& f) { f.e->ItalicCheck->click(); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Font->Italic, 1); }},
        {"underline", [](Fixture& f) { f.e->UnderlineCheck->click(); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Font->Underline, 1); }},
        {"strikeout", [](Fixture& f) { f.e->StrikeoutCheck->click(); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Font->StrikeOut, 1); }},
        {"colour", [](Fixture& f) { Fixture::choose(f.e->TextColorFGCombo, "Red"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.ForeColor, 0x0000FFu); }},
        {"shadow colour", [](Fixture& f) { Fixture::choose(f.e->TextColorBGCombo, "Silver"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.BackColor, 0xC0C0C0u); }},
        {"text style",
         [](Fixture& f) {
             // The bar-code style shows its first parameter combo; the next change sets that
             // parameter and keeps the style.
             f.e->TextStyleCombo->setCurrentIndex(tsBarCode);
             EXPECT_FALSE(f.e->TextParam1Combo->isHidden());
         },
         [](const ObjectRecord& r) { EXPECT_EQ(UnpackTextStyle(r.TextStyle).style, tsBarCode); }},
        {"style parameter", [](Fixture& f) { f.e->TextParam1Combo->setCurrentIndex(2); },
         [](const ObjectRecord& r) {
             EXPECT_EQ(UnpackTextStyle(r.TextStyle).style, tsBarCode);
             EXPECT_EQ(UnpackTextStyle(r.TextStyle).param1, 2);
         }},
        {"shadow x", [](Fixture& f) { f.e->TextShadowDXCombo->setCurrentIndex(13); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.ShadowDX, 3); }},
        {"shadow y", [](Fixture& f) { f.e->TextShadowDYCombo->setCurrentIndex(0); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.ShadowDY, -10); }},
        {"justification", [](Fixture& f) { f.e->TextJustifyRadioGroup->Item(2)->click(); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Style, 2); }},
        {"rotation",
         [](Fixture& f) {
             // Rotation applies on every change of the text, with no Return needed; a rotated text
             // hides the justification choices.
             f.e->TextRotationEdit->setText("90");
             EXPECT_TRUE(f.e->TextJustifyRadioGroup->isHidden());
         },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Rotation, 900); }},
        {"left", [](Fixture& f) { Fixture::enter(f.e->GeneralLeftEdit, "33"); },
         [](const ObjectRecord& r) {
             EXPECT_EQ(r.Left, 33);
             // The control on the card moves together with the record.
             EXPECT_EQ(r.Control->x(), 33);
         }},
        {"top", [](Fixture& f) { Fixture::enter(f.e->GeneralTopEdit, "44"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Top, 44); }},
        {"width", [](Fixture& f) { Fixture::enter(f.e->GeneralWidthEdit, "210"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Width, 210); }},
        {"height", [](Fixture& f) { Fixture::enter(f.e->GeneralHeightEdit, "66"); },
         [](const ObjectRecord& r) {
             EXPECT_EQ(r.Height, 66);
             EXPECT_EQ(r.Control->height(), 66);
         }},
        {"non-printing", [](Fixture& f) { f.e->GeneralNonPrintingCheck->click(); },
         [](const ObjectRecord& r) { EXPECT_TRUE(r.isNonPrinting()); }},
        {"locked",
         [](Fixture& f) { f.e->GeneralLockedCheck->click(); },
         [](const ObjectRecord& r) { EXPECT_TRUE(r.isLocked()); }},
    };
    // Applied first and saved; then every change undone.
    for (const Change& c : changes) {
        // Only the step count and the result are checked here; the undo kind and the full restore
        // are left to runChanges.
        const int before = f.undoCount();
        c.act(f);
        ASSERT_EQ(f.undoCount(), before + 1) << c.what;
        c.check(*f.selected());
    }
    // The last change locked the object, so the handles report it locked before the save.
    EXPECT_TRUE(f.w->Handles->Locked());
    const QString saved = f.dir.filePath("edited.qul");
    // The queued path answers the save-as prompt raised by SaveDesign(true), which returns the
    // path it wrote.
    f.prompter.push(saved);
    ASSERT_EQ(f.w->SaveDesign(true), saved);
    // Closing may delete the window later, so events are processed before checking that no design
    // window is left.
    f.frame.CloseMIClick();
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.frame.DesignWindows().isEmpty());
    // The reopened design's single object must carry every lasting change; changes that a later
    // one replaced are skipped.
    f.frame.OpenFile(saved, false);
    TMDIChildForm* reopened = f.frame.ActiveDesign();
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(ObjectControls(reopened->CardPanel).size(), 1);
    const ObjectRecord& back = *ObjectControls(reopened->CardPanel).first()->record();
    for (const Change& c : changes)
        if (c.lasting)
            c.check(back);
}

TEST(PropertyEditor, EachChangeIsOneUndoStepAndUndoRestoresTheObject)
{
    Fixture f;
    ASSERT_NE(f.place(DesignTool::Text), nullptr);
    // Text, colour, width and rotation, each one step of the properties kind; undoing all four
    // must give back the placed object's bytes.
    runChanges(f, {
        {"text", [](Fixture& f) { f.e->TextMemo->setPlainText("A"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Lines.value(0), "A"); }},
        {"colour", [](Fixture& f) { Fixture::choose(f.e->TextColorFGCombo, "Blue"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.ForeColor, 0xFF0000u); }},
        {"width", [](Fixture& f) { Fixture::enter(f.e->GeneralWidthEdit, "300"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Width, 300); }},
        {"rotation", [](Fixture& f) { f.e->TextRotationEdit->setText("45"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Rotation, 450); }},
    });
    // Leaving an edit without a change records nothing.
    f.select(ObjectControls(f.w->CardPanel).first());
    // Taken after runChanges' undos and a fresh select, so the editor holds the restored object;
    // Return on an unchanged left field and Apply must both add nothing.
    const int before = f.undoCount();
    QTest::keyClick(f.e->GeneralLeftEdit, Qt::Key_Return);
    f.e->ApplyBtnClick();
    EXPECT_EQ(f.undoCount(), before);
}

TEST(PropertyEditor, LinesAndShapesShowTheirOwnControls)
{
    Fixture f;
    // A line selects shape editing: its line-type choices show, while the box style and the fill
    // colour stay hidden.
    ObjectRecord* line = f.place(DesignTool::Line, 10, 10);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(f.w->EditorKind, 'S');
    EXPECT_TRUE(f.e->PageVisible(TPropertyEditor::pgShape));
    EXPECT_FALSE(f.e->PageVisible(TPropertyEditor::pgText));
    EXPECT_FALSE(f.e->ShapeLineTypeRadioGroup->isHidden());
    EXPECT_TRUE(f.e->ShapeStyleRadioGroup->isHidden());
    EXPECT_TRUE(f.e->ShapeColorBGCombo->isHidden());
    // Line-type item 3 is the slant-down type; line-size index 5 stores 6, so sizes start at 1 for
    // index 0.
    runChanges(f, {
        {"line type", [](Fixture& f) { f.e->ShapeLineTypeRadioGroup->Item(3)->click(); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.LineType, ltSlantDown); }},
        {"line size", [](Fixture& f) { f.e->ShapeLineSizeCombo->setCurrentIndex(5); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.LineSize, 6); }},
        {"colour", [](Fixture& f) { Fixture::choose(f.e->ShapeColorFGCombo, "Olive"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.ForeColor, 0x008080u); }},
    });

    // A rounded box placed away from the line becomes the selection, so the next run works on it.
    ObjectRecord* box = f.place(DesignTool::RoundBox, 200, 200);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(f.e->ShapeLineTypeRadioGroup->isHidden());
    // Boxes show the style choice instead of line type, starting at item 0 with no fill colour
    // shown.
    EXPECT_FALSE(f.e->ShapeStyleRadioGroup->isHidden());
    EXPECT_EQ(f.e->ShapeStyleRadioGroup->ItemIndex(), 0);
    EXPECT_TRUE(f.e->ShapeColorBGCombo->isHidden());
    runChanges(f, {
        {"filled", [](Fixture& f) {
             // Item 1 fills the shape and only then shows the fill colour and its label; going
             // back to item 0 hides them again.
             f.e->ShapeStyleRadioGroup->Item(1)->click();
             EXPECT_FALSE(f.e->ShapeColorBGCombo->isHidden());
             EXPECT_FALSE(f.e->ShapeColorBGLabel->isHidden());
         },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Style, 1); }},
        {"fill colour", [](Fixture& f) { Fixture::choose(f.e->ShapeColorBGCombo, "Teal"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.BackColor, 0x808000u); }},
        {"custom colour",
         [](Fixture& f) {
             // The colour dialog is replaced by a stub that returns a fixed colour and checks that
             // an array of custom colours is passed in.
             f.e->ShapeColorFGCombo->ColorDialog = [](QWidget*, gdi::COLORREF, std::array<gdi::COLORREF, 16>* c) {
                 EXPECT_NE(c, nullptr);
                 return std::optional<gdi::COLORREF>(0x204060);
             };
             // The Other... entry opens the colour dialog, and the stub's result becomes the
             // colour.
             Fixture::choose(f.e->ShapeColorFGCombo, "Other...");
         },
         [](const ObjectRecord& r) { EXPECT_EQ(r.ForeColor, 0x204060u); }},
        {"normal", [](Fixture& f) {
             f.e->ShapeStyleRadioGroup->Item(0)->click();
             EXPECT_TRUE(f.e->ShapeColorBGCombo->isHidden());
         },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Style, 0); }},
    });
}

TEST(PropertyEditor, PicturesShowTheirFactsAndTakeOnlyFlags)
{
    Fixture f;
    // A bitmap of 101 by 50 pixels at 8 bits per pixel; its size is checked before use.
    const Graphic bmp = Graphic::fromBitmapFile(bitmap8(101, 50));
    ASSERT_EQ(bmp.size(), QSize(101, 50));
    // Made directly on the card rather than with a tool, then selected through the fixture so the
    // editor fills.
    TImage* image = f.w->Card->CreateGraphicObject(&bmp, 10, 10, true);
    f.select(image);
    EXPECT_EQ(f.w->EditorKind, 'G');
    EXPECT_TRUE(f.e->PageVisible(TPropertyEditor::pgGraphic));
    EXPECT_FALSE(f.e->PageVisible(TPropertyEditor::pgText));
    EXPECT_FALSE(f.e->PageVisible(TPropertyEditor::pgShape));
    EXPECT_EQ(f.e->PicTypeLabel->text(), "Bitmap (BMP)");
    EXPECT_EQ(f.e->PicSizeLabel->text(), "101 x 50");
    EXPECT_EQ(f.e->PicColorDepthLabel->text(), "8 bit (256 Colors)");
    EXPECT_EQ(f.e->PicStoreSizeLabel->text(), "6264 bytes");
    EXPECT_FALSE(f.e->PicPropPanel->isHidden());
    EXPECT_TRUE(f.e->GraphicPictureBtn->isEnabled());

    // Only general settings are changed here: non-printing must set exactly that flag and no
    // other, and the left field moves the picture.
    runChanges(f, {
        {"non-printing", [](Fixture& f) { f.e->GeneralNonPrintingCheck->click(); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Flags, ofNonPrinting); }},
        {"left", [](Fixture& f) { Fixture::enter(f.e->GeneralLeftEdit, "120"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Left, 120); }},
    });

    // A new picture through the window's picture command.
    f.select(image);
    // A small metafile built in memory becomes the new picture.
    const Graphic emf = Graphic::fromMetafile(tinyEnhancedMetafile());
    // An empty Graphic from the picture hook makes ChangeGraphicPicture return false and change
    // nothing.
    f.w->AskPicture = [&](QWidget*) { return Graphic(); };
    EXPECT_FALSE(f.w->ChangeGraphicPicture());
    f.w->AskPicture = [&](QWidget*) { return emf; };
    const int before = f.undoCount();
    // A real picture replaces the old one in one undo step, and the facts panel hides for a
    // metafile.
    EXPECT_TRUE(f.w->ChangeGraphicPicture());
    EXPECT_EQ(f.undoCount(), before + 1);
    EXPECT_EQ(image->record()->Picture, emf);
    EXPECT_EQ(f.e->PicTypeLabel->text(), "Enhanced Metafile (EMF)");
    EXPECT_TRUE(f.e->PicPropPanel->isHidden());
    // Undo brings back the bitmap in the same record, reached through the same image pointer.
    f.w->UndoChange();
    EXPECT_EQ(image->record()->Picture, bmp);
}

TEST(PropertyEditor, TextKindsAreRecognisedFromTheirMarkers)
{
    Fixture f;
    ObjectRecord* r = f.place(DesignTool::Text);
    ASSERT_NE(r, nullptr);
    struct Case {
        QList<QByteArray> lines;
        bool linked;
        // Pointer to the editor member that must be checked, read as f.e->*radio.
        QRadioButton* TPropertyEditor::*radio;
        QString length, start, field;
    };
    // Counter length is the number of digits written, leading zeros included: 0042 reads as length
    // 4 and 42 as length 2.
    const std::vector<Case> cases = {
        {{"{-_0042_-}"}, false, &TPropertyEditor::CounterRadio, "4", "42", ""},
        {{"{-_42_-}"}, false, &TPropertyEditor::CounterRadio, "2", "42", ""},
        // Markers that do not parse read as a counter of length 0 from 0.
        {{"{-_ab_-}"}, false, &TPropertyEditor::CounterRadio, "0", "0", ""},
        {{"{-_-}"}, false, &TPropertyEditor::CounterRadio, "0", "0", ""},
        {{"{-NAME-}"}, false, &TPropertyEditor::SingleTextRadio, "", "", ""},
        {{"{-Field2-}"}, true, &TPropertyEditor::DBRadio, "", "", "Field2"},
        {{"Plain"}, false, &TPropertyEditor::SingleTextRadio, "", "", ""},
        {{"One", "Two"}, false, &TPropertyEditor::VarTextRadio, "", "", ""},
    };
    // The link is set up by writing the window's file name and the frame's field names directly;
    // unlinked cases clear both, so a marker such as NAME reads as plain text.
    for (const Case& c : cases) {
        f.w->DataFileName = c.linked ? "linked.csv" : "";
        f.frame.DataFieldNames = c.linked ? QStringList{"Field1", "Field2"} : QStringList{};
        // Lines are written straight into the record, bypassing undo, and FillPropertyEditor(true)
        // reloads the editor from them.
        r->Lines = c.lines;
        f.w->FillPropertyEditor(true);
        const QString what = QString::fromLatin1(c.lines.join('|'));
        EXPECT_TRUE((f.e->*c.radio)->isChecked()) << what.toStdString();
        EXPECT_EQ(f.e->CounterLengthEdit->text(), c.length) << what.toStdString();
        EXPECT_EQ(f.e->CounterStartEdit->text(), c.start) << what.toStdString();
        EXPECT_EQ(f.e->DBFieldCombo->currentText(), c.field) << what.toStdString();
        // The editor keeps one list entry per stored line in every case, a single text included.
        EXPECT_EQ(f.e->VarTextList.size(), c.lines.size());
        // Filling never leaves the editor frozen.
        EXPECT_FALSE(f.w->Updating);
        EXPECT_FALSE(f.frame.PropertyEditorUpdating);
    }
}

TEST(PropertyEditor, OddStoredValuesAreKeptByUnrelatedChanges)
{
    Fixture f;
    ObjectRecord* r = f.place(DesignTool::Text);
    ASSERT_NE(r, nullptr);
    // Values that no editor control offers: a rotation that is not a whole degree, a shadow offset
    // outside the combo's entries, an unlisted face, a height between point sizes and a weight of
    // 600.
    r->Rotation = 455;
    r->ShadowDX = 50;
    r->Font->FaceName = "Nowhere Sans Zq";
    r->Font->Height = -17;  // between two point sizes
    r->Font->Weight = 600;
    f.w->FillPropertyEditor(true);
    // Tenths are divided down to whole degrees, so 455 shows as 45.
    EXPECT_EQ(f.e->TextRotationEdit->text(), "45");
    // No combo entry matches 50, so none is current.
    EXPECT_EQ(f.e->TextShadowDXCombo->currentIndex(), -1);
    EXPECT_EQ(f.e->TextFontCombo->currentText(), "Nowhere Sans Zq");
    EXPECT_TRUE(f.e->BoldCheck->isChecked());

    // "abc" as the width is skipped; the colour still applies.
    const int32_t width = r->Width;
    // Set without Return, the invalid width stays pending; the colour change then applies, skips
    // the width and must not rewrite the odd values it did not touch.
    f.e->GeneralWidthEdit->setText("abc");
    Fixture::choose(f.e->TextColorFGCombo, "Purple");
    EXPECT_EQ(r->Width, width);
    EXPECT_EQ(r->ForeColor, 0x800080u);
    EXPECT_EQ(r->Rotation, 455);
    EXPECT_EQ(r->ShadowDX, 50);
    EXPECT_EQ(r->Font->FaceName, "Nowhere Sans Zq");
    EXPECT_EQ(r->Font->Height, -17);
    EXPECT_EQ(r->Font->Weight, 600);

    // A zero or negative size is no size either.
    Fixture::enter(f.e->GeneralHeightEdit, "0");
    EXPECT_GT(r->Height, 0);
    // 45 equals the shown value, so nothing changes and 455 stays; 46 differs and is stored as
    // 460.
    f.e->TextRotationEdit->setText("45");
    EXPECT_EQ(r->Rotation, 455);  // unchanged on show: not re-rounded
    f.e->TextRotationEdit->setText("46");
    EXPECT_EQ(r->Rotation, 460);
    // Back at 0, the justification choices show again.
    f.e->TextRotationEdit->setText("0");
    EXPECT_FALSE(f.e->TextJustifyRadioGroup->isHidden());
}

TEST(PropertyEditor, CounterEntriesThatAreNoNumbersApplyNothing)
{
    Fixture f;
    ObjectRecord* r = f.place(DesignTool::Text);
    ASSERT_NE(r, nullptr);
    // Counter mode first; then an invalid length is left typed, and Return in the start field
    // tries to apply both.
    f.e->CounterRadio->click();
    const int before = f.undoCount();
    f.e->CounterLengthEdit->setText("x5");
    Fixture::enter(f.e->CounterStartEdit, "1");
    // Nothing applies, the text stays as it was, and the prompter logs the invalid-integer message
    // quoting what was typed.
    EXPECT_EQ(f.undoCount(), before);
    EXPECT_EQ(r->Lines, QList<QByteArray>{"Text"});
    EXPECT_EQ(f.prompter.log.last(), "message: 'x5' is not a valid integer value.");

    Fixture::enter(f.e->CounterLengthEdit, "250");  // at most 100 digits
    // 100 digits between the three-character opening and the three-character closing marker make
    // 106 characters.
    EXPECT_EQ(r->Lines.value(0).size(), 106);
    // Length 0 means no padding, so start 1 is written as it is.
    Fixture::enter(f.e->CounterLengthEdit, "0");
    EXPECT_EQ(r->Lines, QList<QByteArray>{"{-_1_-}"});
    EXPECT_EQ(TPropertyEditor::CounterText(5, 42), "{-_00042_-}");
    EXPECT_EQ(TPropertyEditor::CounterText(0, 42), "{-_42_-}");
}

TEST(PropertyEditor, ChoosingTheDatabaseOrLeavingAListOfTextAsksFirst)
{
    Fixture f;
    ObjectRecord* r = f.place(DesignTool::Text);
    ASSERT_NE(r, nullptr);
    // No data file and no wish to link one: back to the same text.
    f.prompter.push(QMessageBox::No);
    f.e->DBRadio->click();
    EXPECT_EQ(f.prompter.log.last(),
              "message: There is currently no DB file linked to this design.\n\nWould you like to link one now?");
    EXPECT_TRUE(f.e->SingleTextRadio->isChecked());
    // Yes links one, whose fields are then offered.
    const QString csv = f.dir.filePath("d.csv");
    testutil::writeFile(csv, "a,b,c\r\n");
    // Yes, then the path for the link prompt; the file's three columns become three fields.
    f.prompter.push(QMessageBox::Yes);
    f.prompter.push(csv);
    f.e->DBRadio->click();
    EXPECT_TRUE(f.e->DBRadio->isChecked());
    EXPECT_EQ(f.e->DBFieldCombo->count(), 3);
    EXPECT_EQ(f.w->DataFileName, csv);

    // Three stored lines read as a list of texts.
    r->Lines = {"One", "Two", "Three"};
    f.w->FillPropertyEditor(true);
    ASSERT_TRUE(f.e->VarTextRadio->isChecked());
    // No to the erase question keeps both the list and the radio choice.
    f.prompter.push(QMessageBox::No);
    f.e->SingleTextRadio->click();
    EXPECT_EQ(f.prompter.log.last(),
              "message: Unchecking the Variable Text option will erase all variable text items.\n\nAre your sure?");
    EXPECT_TRUE(f.e->VarTextRadio->isChecked());
    EXPECT_EQ(f.e->VarTextList.size(), 3);
    f.prompter.push(QMessageBox::Yes);
    f.e->SingleTextRadio->click();
    // After Yes the list is gone, and the memo writes a single line again.
    EXPECT_TRUE(f.e->VarTextList.isEmpty());
    f.e->TextMemo->setPlainText("Only");
    EXPECT_EQ(r->Lines, QList<QByteArray>{"Only"});
}

TEST(PropertyEditor, SelectionDecidesWhatIsShownAndFillingAppliesNothing)
{
    Fixture f;
    // The box, placed last, is the selection, so shape editing shows.
    ObjectRecord* text = f.place(DesignTool::Text, 10, 10);
    ObjectRecord* box = f.place(DesignTool::Box, 300, 200);
    ASSERT_TRUE(text && box);
    EXPECT_EQ(f.w->EditorKind, 'S');

    // With two objects selected the editor hides its panel and has no current object, and the
    // Properties command is disabled once the menus refresh.
    f.w->SelectAllObjects();
    f.frame.UpdateMenus();
    EXPECT_FALSE(f.e->PropertyPanel->isVisibleTo(f.e));
    EXPECT_EQ(f.e->ObjectCombo->currentIndex(), -1);
    EXPECT_EQ(f.w->EditorKind, ' ');
    EXPECT_FALSE(f.frame.action("PropertiesMI")->isEnabled());

    // Choosing an object from the list selects and shows it.
    const int item = f.e->ObjectCombo->findText(text->Control->objectName());
    // The frame's change handler takes the index and selects that object in the active design.
    f.e->ObjectCombo->setCurrentIndex(item);
    f.frame.ObjectComboChange(item);
    EXPECT_EQ(f.selected(), text);
    EXPECT_EQ(f.w->EditorKind, 'T');
    EXPECT_TRUE(f.frame.action("PropertiesMI")->isEnabled());
    // The Properties command shows the editor's window in the frame.
    f.frame.action("PropertiesMI")->trigger();
    EXPECT_TRUE(f.frame.PropertyEditorWindow->isVisibleTo(&f.frame));

    // A typed value survives menu refreshes while the selection stays.
    f.e->GeneralLeftEdit->setText("77");
    f.frame.UpdateMenus();
    EXPECT_EQ(f.e->GeneralLeftEdit->text(), "77");

    // While the window fills the editor, nothing is applied.
    const int before = f.undoCount();
    // While Updating is set, ApplyProperties reads nothing from the editor: no step is recorded
    // and the lines stay.
    f.w->Updating = true;
    f.e->TextMemo->setPlainText("ignored");
    f.w->ApplyProperties();
    f.w->Updating = false;
    EXPECT_EQ(f.undoCount(), before);
    EXPECT_EQ(text->Lines, QList<QByteArray>{"Text"});
}

TEST(PropertyEditor, ProtectedDesignsAskBeforeChangingALockedObject)
{
    Fixture f;
    ObjectRecord* r = f.place(DesignTool::Text);
    ASSERT_NE(r, nullptr);
    f.e->GeneralLockedCheck->click();
    ASSERT_TRUE(r->isLocked());
    f.w->Card->SetProtectionPassword("secret");
    // Clearing the window's entered password makes IsDesignUnlocked false, so the next change to a
    // locked object must ask.
    f.w->EnteredPassword.clear();
    EXPECT_FALSE(f.w->IsDesignUnlocked());

    QStringList answers = {"wrong"};
    int asked = 0;
    // Hands out the answers in order and returns false, as a cancel, once they run out; asked
    // counts only the answers handed out.
    f.frame.AskPassword = [&](QWidget*, QString* pw) {
        if (asked >= answers.size())
            return false;
        *pw = answers[asked++];
        return true;
    };
    // Wrong, then cancel: nothing changes and the editor shows the object again.
    const int before = f.undoCount();
    // Trace: the first call gives wrong, asked becomes 1 and the invalid-password message shows;
    // the second call finds no answer left and cancels, so asked stays 1 and no entry is made.
    Fixture::choose(f.e->TextColorFGCombo, "Lime");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.prompter.log.count("message: Invalid Password.\n\nPlease enter the correct password."), 1);
    EXPECT_EQ(f.undoCount(), before);
    EXPECT_EQ(r->ForeColor, gdi::clBlack);
    // The editor goes back to showing the object's unchanged colour.
    EXPECT_EQ(f.e->TextColorFGCombo->GetSelectedColorText(), "Black");

    answers = {"secret"};
    asked = 0;
    // secret on the first call applies Lime and unlocks the window.
    Fixture::choose(f.e->TextColorFGCombo, "Lime");
    EXPECT_EQ(r->ForeColor, 0x00FF00u);
    EXPECT_TRUE(f.w->IsDesignUnlocked());
    // Asked once per window.
    Fixture::choose(f.e->TextColorFGCombo, "Navy");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r->ForeColor, 0x800000u);

    // An object that is not locked is changed without the password.
    ObjectRecord* other = f.place(DesignTool::Box, 300, 300);
    // The newly placed box, which is not locked, is selected; with the password cleared and no
    // answers left, line-size index 2 still applies as 3 and nothing is asked.
    f.w->EnteredPassword.clear();
    answers = {};
    asked = 0;
    f.e->ShapeLineSizeCombo->setCurrentIndex(2);
    EXPECT_EQ(other->LineSize, 3);
    EXPECT_EQ(asked, 0);
}

TEST(PropertyEditor, OneChangeOfALockedObjectAsksForThePasswordOnce)
{
    // Left typed and left with Tab: the prompt takes the focus from the
    // field Tab moved to, and that must not ask a second time. OK with the
    // password applies the change; Cancel leaves the object as it was.
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "OK" : "Cancel");
        Fixture f;
        // Real focus is needed: the focus move caused by Tab is part of what is tested.
        ASSERT_TRUE(f.showActive());
        ObjectRecord* r = f.place(DesignTool::Box, 40, 40);
        ASSERT_NE(r, nullptr);
        // Locked before the password is set, then the window's entered password is cleared so the
        // first change must ask.
        f.e->GeneralLockedCheck->click();
        ASSERT_TRUE(r->isLocked());
        f.w->Card->SetProtectionPassword("secret");
        f.w->EnteredPassword.clear();
        const int left = r->Left;
        const int before = f.undoCount();

        // The program's own prompt, answered once it shows.
        int asked = 0;
        // The program's own dialog is answered by the handler; after it closes, only one prompt
        // may have run.
        f.answerPrompt(answer, &asked);
        // The general page is made current so the left field can take the focus.
        f.e->PropertyEditorPageControl->setCurrentWidget(f.e->GeneralSheet);
        f.e->GeneralLeftEdit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.e->GeneralLeftEdit->hasFocus(); }, testutil::kPatienceMs));
        f.e->GeneralLeftEdit->selectAll();
        QTest::keyClicks(f.e->GeneralLeftEdit, "123");
        QTest::keyClick(f.e->GeneralLeftEdit, Qt::Key_Tab);
        ASSERT_TRUE(testutil::runQueuedEvents());

        EXPECT_EQ(asked, 1);
        // No dialog may stay open, and the field shows the stored left either way, so Cancel puts
        // the old number back.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(r->Left, answer ? 123 : left);
        EXPECT_EQ(f.undoCount(), before + (answer ? 1 : 0));
        EXPECT_EQ(f.e->GeneralLeftEdit->text(), QString::number(r->Left));
    }
}

TEST(PropertyEditor, ALockedObjectAsksOnceWhenTheTypedValueIsComplete)
{
    // A value typed into a field of a locked object in a protected design:
    // nothing is asked while it is typed; the prompt comes once the value is
    // complete (Return, or the focus leaving the field), its password field
    // empty. OK stores the whole typed value; Cancel shows the old one again.
    struct Case {
        const char* what;
        std::function<QWidget*(TPropertyEditor*)> field;
        QString keys;
        bool returnFinishes;  // else the focus leaves the field
        std::function<QString(TPropertyEditor*)> shown;
        std::function<QString(const ObjectRecord&)> stored;
        QString typed;  // what the field shows once typed (a name: its start)
    } cases[] = {
        {"font size", [](TPropertyEditor* e) { return e->TextFontSizeCombo; }, "20", true,
         [](TPropertyEditor* e) { return e->TextFontSizeCombo->currentText(); },
         [](const ObjectRecord& r) { return QString::number(gdi::heightToPoints(r.Font->Height)); }, "20"},
        {"rotation", [](TPropertyEditor* e) { return e->TextRotationEdit; }, "90", true,
         [](TPropertyEditor* e) { return e->TextRotationEdit->text(); },
         [](const ObjectRecord& r) { return QString::number(r.Rotation / 10); }, "90"},
        {"font name", [](TPropertyEditor* e) { return e->TextFontCombo; }, "Liberation", true,
         [](TPropertyEditor* e) { return e->TextFontCombo->currentText(); },
         [](const ObjectRecord& r) { return QString::fromLatin1(r.Font->FaceName); }, "Liberation"},
        {"text", [](TPropertyEditor* e) { return e->TextMemo; }, "Hi", false,
         [](TPropertyEditor* e) { return e->TextMemo->toPlainText(); },
         [](const ObjectRecord& r) { return QString::fromLatin1(r.Lines.value(0)); }, "Hi"},
        {"size left with the focus", [](TPropertyEditor* e) { return e->TextFontSizeCombo; }, "36", false,
         [](TPropertyEditor* e) { return e->TextFontSizeCombo->currentText(); },
         [](const ObjectRecord& r) { return QString::number(gdi::heightToPoints(r.Font->Height)); }, "36"},
    };
    // Each answer gets its own fixture and a single answerPrompt wrapper, which then serves all
    // five cases.
    for (const bool answer : {true, false}) {
        Fixture f;
        ObjectRecord* r = f.lockedText();
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->isLocked());

        int asked = 0;
        QString shownInPrompt;
        f.answerPrompt(answer, &asked, &shownInPrompt);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (answer ? ", OK" : ", Cancel"));
            ASSERT_TRUE(f.showActive());
            // Cleared per case so that each case must ask; the sentinel text shows whether the
            // prompt wrote into shownInPrompt at all.
            f.w->EnteredPassword.clear();
            asked = 0;
            shownInPrompt = "untouched";
            const QString old = c.stored(*r);
            const int before = f.undoCount();
            QWidget* field = c.field(f.e);
            // The memo's page or the text-property page is made current first, since the field
            // must take the focus next.
            f.e->PropertyEditorPageControl->setCurrentWidget(field == f.e->TextMemo ? f.e->TextSheet
                                                                                    : f.e->TextPropSheet);
            ASSERT_TRUE(Fixture::focus(field));
            // Selecting everything first makes the typed keys replace the value rather than add to
            // it; combos, line edits and the memo each select in their own way.
            if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
                combo->lineEdit()->selectAll();
            if (auto* line = qobject_cast<QLineEdit*>(field))
                line->selectAll();
            if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
                memo->selectAll();
            QTest::keyClicks(field, c.keys);
            ASSERT_TRUE(testutil::runQueuedEvents());
            // While typing, the field shows the new value but nothing is asked, stored or
            // recorded.
            const QString typed = c.shown(f.e);
            EXPECT_TRUE(typed.startsWith(c.typed)) << typed.toStdString();
            EXPECT_NE(typed, old);
            EXPECT_EQ(asked, 0);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_EQ(c.stored(*r), old);
            EXPECT_EQ(f.undoCount(), before);

            // Return completes the value in the cases that say so; in the others the focus moves
            // to the left field instead.
            if (c.returnFinishes)
                QTest::keyClick(field, Qt::Key_Return);
            else
                f.e->GeneralLeftEdit->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(testutil::runQueuedEvents());
            EXPECT_EQ(asked, 1);
            // The prompt's password field was empty when it opened.
            EXPECT_EQ(shownInPrompt, "");
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            // OK stores the whole typed value in one step; Cancel keeps the old one, and the field
            // shows it again.
            EXPECT_EQ(c.stored(*r), answer ? typed : old);
            EXPECT_EQ(c.shown(f.e), c.stored(*r));
            EXPECT_EQ(f.undoCount(), before + (answer ? 1 : 0));
        }
    }

    // Typed, then a click on another control of the editor: the click's
    // change asks, once, and takes the typed value with it.
    Fixture f;
    // A fresh fixture with the plain password hook, so the prompt here is counted without any
    // dialog.
    ObjectRecord* r = f.lockedText();
    ASSERT_NE(r, nullptr);
    int asked = 0;
    f.answerPassword(&asked);
    ASSERT_TRUE(f.showActive());
    const int before = f.undoCount();
    f.e->PropertyEditorPageControl->setCurrentWidget(f.e->TextPropSheet);
    ASSERT_TRUE(Fixture::focus(f.e->TextFontSizeCombo));
    f.e->TextFontSizeCombo->lineEdit()->selectAll();
    // 28 typed into the size combo asks nothing yet.
    QTest::keyClicks(f.e->TextFontSizeCombo, "28");
    ASSERT_TRUE(testutil::runQueuedEvents());
    EXPECT_EQ(asked, 0);
    // The press moves the focus off the size field, completing it, and the release ticks bold; the
    // wait allows the prompt to come from queued events.
    Fixture::clickAsUser(f.e->BoldCheck);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked > 0; }, testutil::kPatienceMs));
    ASSERT_TRUE(testutil::runQueuedEvents());
    // One prompt, bold and 28 points both stored, in one undo entry.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r->Font->Weight, gdi::FW_BOLD);
    EXPECT_EQ(gdi::heightToPoints(r->Font->Height), 28);
    EXPECT_EQ(f.undoCount(), before + 1);
}

TEST(PropertyEditor, ALockedObjectAsksOnceForAClickedChange)
{
    // Editors that change with one click ask at that click, once.
    Fixture f;
    ObjectRecord* r = f.lockedText();
    ASSERT_NE(r, nullptr);
    int asked = 0;
    f.answerPassword(&asked);
    // Each click asks once; the rotation arrow steps one degree, stored as 10 tenths, and
    // justification item 1 stores Style 1.
    const std::vector<Change> clicks = {
        {"bold", [](Fixture& f) { f.e->BoldCheck->click(); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Font->Weight, gdi::FW_BOLD); }},
        {"rotation arrow", [](Fixture& f) { f.e->UpDown1->UpButton->click(); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Rotation, 10); }},
        {"justification", [](Fixture& f) { f.e->TextJustifyRadioGroup->Item(1)->click(); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.Style, 1); }},
        {"colour", [](Fixture& f) { Fixture::choose(f.e->TextColorFGCombo, "Red"); },
         [](const ObjectRecord& r) { EXPECT_EQ(r.ForeColor, 0x0000FFu); }},
    };
    for (const Change& c : clicks) {
        // Cleared each time so that every click has to ask.
        f.w->EnteredPassword.clear();
        asked = 0;
        const int before = f.undoCount();
        c.act(f);
        EXPECT_EQ(asked, 1) << c.what;
        EXPECT_EQ(f.undoCount(), before + 1) << c.what;
        c.check(*r);
    }
}

TEST(PropertyEditor, FieldsLeftUnchangedAskNothingAndRecordNothing)
{
    // Return and Tab through the position, size and counter fields without
    // changing them: a locked object in a protected design asks nothing,
    // and no object records a step or marks the design changed. A change
    // still asks, once, when it is complete.
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "not locked");
        Fixture f;
        ASSERT_TRUE(f.showActive());
        ObjectRecord* r = f.place(DesignTool::Text);
        ASSERT_NE(r, nullptr);
        // A counter of length 3 from 7 is set while the object is still unlocked, so these steps
        // ask nothing.
        f.e->CounterRadio->click();
        Fixture::enter(f.e->CounterLengthEdit, "3");
        Fixture::enter(f.e->CounterStartEdit, "7");
        ASSERT_EQ(r->Lines.value(0), "{-_007_-}");
        if (locked) {
            f.e->GeneralLockedCheck->click();
            ASSERT_TRUE(r->isLocked());
            f.w->Card->SetProtectionPassword("secret");
        }
        f.w->EnteredPassword.clear();
        int asked = 0;
        f.answerPassword(&asked);
        // Baseline: not modified, plus the current undo count and the object's serialized bytes.
        f.w->SetModified(false);
        const int before = f.undoCount();
        const QByteArray stored = WriteDiskObject(*r, f.w->Zoom);
        const TPropertyEditor* e = f.e;
        for (QLineEdit* edit : {e->GeneralLeftEdit, e->GeneralTopEdit, e->GeneralWidthEdit, e->GeneralHeightEdit,
                                e->CounterLengthEdit, e->CounterStartEdit}) {
            SCOPED_TRACE(edit->objectName().toStdString());
            // The page is picked by the field's name prefix, General for position and size, so the
            // field can take the focus.
            f.e->PropertyEditorPageControl->setCurrentWidget(edit->objectName().startsWith("General") ? e->GeneralSheet
                                                                                                     : e->TextSheet);
            ASSERT_TRUE(Fixture::focus(edit));
            // Return and then Tab with no change; the Tab must move the focus away.
            QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClick(edit, Qt::Key_Tab);
            ASSERT_TRUE(testutil::runQueuedEvents());
            EXPECT_FALSE(edit->hasFocus());
        }
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(f.undoCount(), before);
        EXPECT_FALSE(f.w->Modified);
        EXPECT_EQ(WriteDiskObject(*r, f.w->Zoom), stored);

        // Start 12 typed and left with Tab: length 3 pads it to 012, in one step, with one prompt
        // only when the object is locked.
        ASSERT_TRUE(Fixture::focus(f.e->CounterStartEdit));
        f.e->CounterStartEdit->selectAll();
        QTest::keyClicks(f.e->CounterStartEdit, "12");
        QTest::keyClick(f.e->CounterStartEdit, Qt::Key_Tab);
        ASSERT_TRUE(testutil::runQueuedEvents());
        EXPECT_EQ(asked, locked ? 1 : 0);
        EXPECT_EQ(r->Lines.value(0), "{-_012_-}");
        EXPECT_EQ(f.undoCount(), before + 1);
        EXPECT_TRUE(f.w->Modified);
    }
}

TEST(PropertyEditor, AClickAfterAValueTypedForALockedObjectIsKept)
{
    // A position typed for a locked object, then a click on a check box of
    // the editor: the click finishes, and one prompt covers both changes.
    struct Case {
        const char* what;
        std::function<QCheckBox*(TPropertyEditor*)> box;
        std::function<bool(const ObjectRecord&)> clicked;
    } cases[] = {
        {"non-printing", [](TPropertyEditor* e) { return e->GeneralNonPrintingCheck; },
         [](const ObjectRecord& r) { return r.isNonPrinting(); }},
        {"locked", [](TPropertyEditor* e) { return e->GeneralLockedCheck; },
         [](const ObjectRecord& r) { return !r.isLocked(); }},
    };
    // The lock box case unticks the lock, so that click counts as done once the object is no
    // longer locked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ObjectRecord* r = f.lockedText();
        ASSERT_NE(r, nullptr);
        // Cleared so that the typed value and the click both need the password.
        f.w->EnteredPassword.clear();
        int asked = 0;
        f.answerPrompt(true, &asked);
        ASSERT_TRUE(f.showActive());
        const int before = f.undoCount();
        f.e->PropertyEditorPageControl->setCurrentWidget(f.e->GeneralSheet);
        ASSERT_TRUE(Fixture::focus(f.e->GeneralLeftEdit));
        f.e->GeneralLeftEdit->selectAll();
        QTest::keyClicks(f.e->GeneralLeftEdit, "123");
        ASSERT_TRUE(testutil::runQueuedEvents());
        EXPECT_EQ(asked, 0);
        // The click asks; the test then waits for the dialog to close before checking that both
        // changes landed in one step.
        Fixture::clickAsUser(c.box(f.e));
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked > 0; }, testutil::kPatienceMs));
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, testutil::kPatienceMs));
        ASSERT_TRUE(testutil::runQueuedEvents());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(r->Left, 123);
        EXPECT_TRUE(c.clicked(*r));
        EXPECT_EQ(f.undoCount(), before + 1);
    }
}

TEST(PropertyEditor, TheFontDialogChangesTheFontAsOneStep)
{
    Fixture f;
    ObjectRecord* r = f.place(DesignTool::Text);
    ASSERT_NE(r, nullptr);
    // A cancelled font dialog makes ChooseTextFont return false and records nothing.
    f.w->AskFont = [](QWidget*, QFont*) { return false; };
    const int before = f.undoCount();
    EXPECT_FALSE(f.w->ChooseTextFont());
    EXPECT_EQ(f.undoCount(), before);

    f.w->AskFont = [](QWidget*, QFont* font) {
        // The dialog receives the object's current font, 12 points for a newly placed text.
        EXPECT_EQ(font->pointSize(), 12);
        font->setFamily("Liberation Mono");
        font->setPointSize(24);
        font->setItalic(true);
        return true;
    };
    // Face, size and italic apply as one step, and the editor shows them.
    EXPECT_TRUE(f.w->ChooseTextFont());
    EXPECT_EQ(f.undoCount(), before + 1);
    EXPECT_EQ(r->Font->FaceName, "Liberation Mono");
    EXPECT_EQ(r->Font->Height, gdi::pointsToHeight(24));
    EXPECT_EQ(r->Font->Italic, 1);
    EXPECT_EQ(f.e->TextFontCombo->currentText(), "Liberation Mono");
    EXPECT_TRUE(f.e->ItalicCheck->isChecked());

    // New objects take the last object's properties when the option is on.
    f.frame.Options.SaveProperties = true;
    // With SaveProperties on, a colour change also copies the object's colour and font into the
    // card's defaults for new objects.
    Fixture::choose(f.e->TextColorFGCombo, "Maroon");
    EXPECT_EQ(f.w->Card->ForeColor, 0x000080u);
    EXPECT_EQ(f.w->Card->Font.FaceName, "Liberation Mono");
}

TEST(PropertyEditor, TheEditorFollowsTheActiveWindow)
{
    Fixture f;
    ObjectRecord* text = f.place(DesignTool::Text);
    ASSERT_NE(text, nullptr);
    TMDIChildForm* first = f.w;
    const LayoutRecord l = layout();
    // Creating a window makes it active; the shared editor then shows it with nothing selected, so
    // its panel is hidden.
    TMDIChildForm* second = f.frame.CreateDesignWindow(f.frame.NextUntitledNumber++, nullptr, QString(), &l);
    ASSERT_NE(second, nullptr);
    // The new window has nothing selected.
    EXPECT_EQ(f.e->ShownWindow(), second);
    EXPECT_FALSE(f.e->PropertyPanel->isVisibleTo(f.e));
    // The first sub-window in the list is the first design; activating it moves the editor back to
    // its selected text.
    f.frame.MdiArea->setActiveSubWindow(f.frame.MdiArea->subWindowList().first());
    EXPECT_EQ(f.frame.ActiveDesign(), first);
    EXPECT_EQ(f.e->ShownWindow(), first);
    EXPECT_TRUE(f.e->PropertyPanel->isVisibleTo(f.e));
    EXPECT_EQ(f.e->TextMemo->toPlainText(), "Text");
}

TEST(PropertyEditor, ArrowKeyMovesAreShownAndKeptByTheNextChange)
{
    Fixture f;
    ObjectRecord* r = f.place(DesignTool::Box, 100, 100);
    ASSERT_NE(r, nullptr);
    const int left = r->Left;
    const int top = r->Top;
    ASSERT_EQ(f.e->GeneralLeftEdit->text(), QString::number(left));
    // Each arrow press on the handles moves the selection one unit: five to the right and one
    // down.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(f.w->Handles, Qt::Key_Right);
    QTest::keyClick(f.w->Handles, Qt::Key_Down);
    EXPECT_EQ(r->Left, left + 5);
    EXPECT_EQ(f.e->GeneralLeftEdit->text(), QString::number(left + 5));
    EXPECT_EQ(f.e->GeneralTopEdit->text(), QString::number(top + 1));

    // A new width keeps the object where the keys put it.
    Fixture::enter(f.e->GeneralWidthEdit, "150");
    // The editor's left and top fields already hold the moved values, so applying the width keeps
    // the object where the keys put it.
    EXPECT_EQ(r->Width, 150);
    EXPECT_EQ(r->Left, left + 5);
    EXPECT_EQ(r->Top, top + 1);
    EXPECT_EQ(r->Control->x(), left + 5);
}

TEST(PropertyEditor, FontAndSizeApplyToEveryKindOfTextWithADataFileLinked)
{
    Fixture f;
    f.linkData("Ann,Acme\r\nBob,Bolt\r\n");
    ASSERT_EQ(f.frame.DataFieldNames.size(), 2);
    const QByteArray field = f.frame.DataFieldNames.at(1).toLatin1();
    ObjectRecord* r = f.place(DesignTool::Text);
    ObjectRecord* box = f.place(DesignTool::Box, 300, 200);
    ASSERT_TRUE(r && box);
    struct Case {
        QList<QByteArray> lines;
        QRadioButton* TPropertyEditor::*radio;
        QString field;
    };
    // A field that the linked file lacks still selects the data-field radio but leaves the field
    // combo empty.
    const std::vector<Case> cases = {
        // A list of texts, and one text of two lines that merely looks like markers.
        {{"{-" + field + "-}", "second"}, &TPropertyEditor::VarTextRadio, ""},
        {{"{-" + field + "-}\r\n{-" + field + "-}"}, &TPropertyEditor::SingleTextRadio, ""},
        {{"Dear\r\nfriend"}, &TPropertyEditor::SingleTextRadio, ""},
        // A field, and a field the linked file does not have.
        {{"{-" + field + "-}"}, &TPropertyEditor::DBRadio, QString::fromLatin1(field)},
        {{"{-Missing-}"}, &TPropertyEditor::DBRadio, ""},
    };
    // Sizes run 16, 18, 20, 22, 24; points % 4 is zero at 16, 20 and 24, which pick the mono face,
    // and nonzero at 18 and 22, which pick Serif.
    int points = 14;
    for (const Case& c : cases) {
        const std::string what = c.lines.join('|').toStdString();
        r->Lines = c.lines;
        // Selected as a user does: another object first, then the text.
        f.select(box->Control);
        f.select(r->Control);
        EXPECT_TRUE((f.e->*c.radio)->isChecked()) << what;
        EXPECT_EQ(f.e->DBFieldCombo->currentText(), c.field) << what;
        const int before = f.undoCount();
        points += 2;
        // One step per size change, whatever kind of text is shown.
        f.e->TextFontSizeCombo->setCurrentText(QString::number(points));
        EXPECT_EQ(f.undoCount(), before + 1) << what;
        EXPECT_EQ(r->Font->Height, gdi::pointsToHeight(points)) << what;
        f.e->TextFontCombo->setCurrentIndex(f.e->TextFontCombo->findText(points % 4 ? "Liberation Serif"
                                                                                     : "Liberation Mono"));
        EXPECT_EQ(r->Font->FaceName, points % 4 ? "Liberation Serif" : "Liberation Mono") << what;
        // The text itself is left as it was.
        EXPECT_EQ(r->Lines, c.lines) << what;
    }
}

TEST(PropertyEditor, BoundsBeyondAnySurfaceAreClamped)
{
    Fixture f;
    ObjectRecord* r = f.place(DesignTool::Box);
    ASSERT_NE(r, nullptr);
    const struct {
        QLineEdit* edit;
        const char* text;
        // Member pointers let one loop check each field.
        int32_t ObjectRecord::*field;
        int32_t expected;
    } cases[] = {
        {f.e->GeneralLeftEdit, "2000000000", &ObjectRecord::Left, kMaxObjectBound},
        {f.e->GeneralTopEdit, "-2147483648", &ObjectRecord::Top, -kMaxObjectBound},
        {f.e->GeneralWidthEdit, "1610612736", &ObjectRecord::Width, kMaxObjectBound},
        {f.e->GeneralHeightEdit, "17000", &ObjectRecord::Height, kMaxObjectBound},
    };
    // Each entry is applied on its own with Return; every value clamps to kMaxObjectBound, or to
    // its negative for the top.
    for (const auto& c : cases) {
        Fixture::enter(c.edit, c.text);
        EXPECT_EQ(r->*c.field, c.expected) << c.text;
    }
    // The geometry shows the bound is 17000 at this zoom: width and height reach it and the top
    // sits at its negative.
    EXPECT_EQ(r->Control->geometry(), QRect(17000, -17000, 17000, 17000));
    // At the largest zoom, ten times the clamped bounds, without wrapping around.
    f.w->SetZoom(1000, false);
    // Zoom 1000 scales the control tenfold, and 170000 fits in an int, so no coordinate wraps.
    EXPECT_EQ(r->Control->geometry(), QRect(170000, -170000, 170000, 170000));
}

TEST(PropertyEditor, TheListAndCustomTextDialogsApplyAsOneUndoStep)
{
    Fixture f;
    ObjectRecord* r = f.place(DesignTool::Text);
    ASSERT_NE(r, nullptr);
    // The custom texts feed the Pick Text dialog; in single-text mode its button is on and the
    // list button is off.
    f.frame.Options.CustomTexts = {"Fragile", "Handle with care"};
    EXPECT_TRUE(f.e->PickTextBtn->isEnabled());
    EXPECT_FALSE(f.e->VarTextBtn->isEnabled());

    // Pick Text: OK with nothing chosen changes nothing; a chosen text applies.
    const int start = f.undoCount();
    // onModal registers the handler for the next TPickTextForm, which the button click then opens.
    testutil::onModal<TPickTextForm>([](TPickTextForm* d) { d->accept(); });
    f.e->PickTextBtnClick();
    EXPECT_EQ(f.undoCount(), start);
    // Row 1 is the second custom text.
    testutil::onModal<TPickTextForm>([](TPickTextForm* d) {
        ASSERT_EQ(d->TextList->count(), 2);
        d->TextList->setCurrentRow(1);
        d->accept();
    });
    f.e->PickTextBtnClick();
    EXPECT_EQ(r->Lines, QList<QByteArray>{"Handle with care"});
    EXPECT_EQ(f.undoCount(), start + 1);

    // The list of texts: the dialog starts with the object's lines and its
    // result replaces them in one step; Cancel keeps them.
    f.e->VarTextRadio->click();
    EXPECT_TRUE(f.e->VarTextBtn->isEnabled());
    EXPECT_FALSE(f.e->PickTextBtn->isEnabled());
    // The dialog opens with the object's one line; two items are added, and the second's newline
    // is stored as \r\n.
    testutil::onModal<TVarTextForm>([](TVarTextForm* d) {
        EXPECT_EQ(d->Lines(), QStringList{"Handle with care"});
        d->TextMemo->setPlainText("Second");
        d->AddBtn->click();
        d->TextMemo->setPlainText("Third\nline");
        d->AddBtn->click();
        d->accept();
    });
    f.e->VarTextBtnClick();
    EXPECT_EQ(r->Lines, (QList<QByteArray>{"Handle with care", "Second", "Third\r\nline"}));
    // Two steps so far, and the memo shows the first item.
    EXPECT_EQ(f.undoCount(), start + 2);
    EXPECT_EQ(f.e->TextMemo->toPlainText(), "Handle with care");

    // Removing an item and then cancelling leaves all three lines and adds no step.
    testutil::onModal<TVarTextForm>([](TVarTextForm* d) {
        d->VarTextList->setCurrentRow(0);
        d->RemoveBtn->click();
        d->reject();
    });
    f.e->VarTextBtnClick();
    EXPECT_EQ(r->Lines.size(), 3);
    EXPECT_EQ(f.undoCount(), start + 2);

    // Reselecting the object shows the list as a list.
    f.select(ObjectControls(f.w->CardPanel).first());
    EXPECT_TRUE(f.e->VarTextRadio->isChecked());
    EXPECT_TRUE(f.e->VarTextBtn->isEnabled());

    // A single undo takes back the whole list, and the control is found again by id.
    const uint64_t id = r->id();
    f.w->UndoChange();
    ObjectControl* c = FindObjectControl(f.w->CardPanel, id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->record()->Lines, QList<QByteArray>{"Handle with care"});
}

TEST(PropertyEditor, WhatIsTypedInOneFieldIsOneUndoStep)
{
    Fixture f;
    ASSERT_TRUE(f.showActive());
    ObjectRecord* r = f.place(DesignTool::Text);
    ASSERT_NE(r, nullptr);
    // Font may be empty on the record; value_or then takes the default font, kept for comparison
    // after the undos.
    const gdi::LogFont font = r->Font.value_or(gdi::defaultFont());
    const QList<QByteArray> lines = r->Lines;
    const int before = f.undoCount();

    // Typing a size ("1", then "10") is one change of size.
    QLineEdit* size = f.e->TextFontSizeCombo->lineEdit();
    ASSERT_NE(size, nullptr);
    // The focus may land on the combo itself or on its line edit.
    size->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(QApplication::focusWidget() == size || QApplication::focusWidget() == f.e->TextFontSizeCombo);
    size->selectAll();
    // Each keystroke applies at once, 1 and then 10, yet the visit adds one entry.
    QTest::keyClicks(size, "10");
    EXPECT_EQ(r->Font->Height, gdi::pointsToHeight(10));
    EXPECT_EQ(f.undoCount(), before + 1);

    // A visit to another field is a step of its own, and so is a later
    // visit back to the first.
    f.e->TextRotationEdit->setFocus();
    // Moving to rotation starts a new step: 45 is stored as 450.
    QApplication::processEvents();
    f.e->TextRotationEdit->selectAll();
    QTest::keyClicks(f.e->TextRotationEdit, "45");
    EXPECT_EQ(r->Rotation, 450);
    EXPECT_EQ(f.undoCount(), before + 2);
    // A second visit to the size field is a third step, not merged with the first.
    size->setFocus();
    QApplication::processEvents();
    size->selectAll();
    QTest::keyClicks(size, "24");
    EXPECT_EQ(r->Font->Height, gdi::pointsToHeight(24));
    EXPECT_EQ(f.undoCount(), before + 3);

    // A field that applies on Enter records each Enter.
    f.e->GeneralWidthEdit->setFocus();
    QApplication::processEvents();
    Fixture::enter(f.e->GeneralWidthEdit, "150");
    // Each Enter records: 150 and 160 make two more steps, five in all.
    Fixture::enter(f.e->GeneralWidthEdit, "160");
    EXPECT_EQ(r->Width, 160);
    EXPECT_EQ(f.undoCount(), before + 5);
    // The first undo goes back to 150, the second to the original width.
    f.w->UndoChange();
    EXPECT_EQ(r->Width, 150);
    f.w->UndoChange();

    // Each undo takes back one visit's typing whole.
    f.w->UndoChange();
    // Then the second size visit goes back to 10, rotation back to 0 and the first size visit back
    // to the old height; the text never changed.
    EXPECT_EQ(r->Font->Height, gdi::pointsToHeight(10));
    f.w->UndoChange();
    EXPECT_EQ(r->Rotation, 0);
    f.w->UndoChange();
    EXPECT_EQ(r->Font->Height, font.Height);
    EXPECT_EQ(r->Lines, lines);
    EXPECT_EQ(f.undoCount(), before);
}

TEST(PropertyEditor, TypedCharactersTheDesignCannotStoreAreNamedOnce)
{
    Fixture f;
    ASSERT_TRUE(f.showActive());
    ObjectRecord* r = f.place(DesignTool::Text);
    ASSERT_NE(r, nullptr);
    const QString told = QString::fromUtf8("message: This design cannot hold these characters, so they are stored "
                                           "as \"?\":\n\n\u0141 \u017a \u6771 \u4eac");

    // Typed in the text box: nothing interrupts the typing...
    f.e->TextMemo->setFocus();
    QApplication::processEvents();
    f.e->TextMemo->selectAll();
    f.prompter.log.clear();
    // Characters the design cannot hold are stored as ?, while the o with acute stays as the
    // single byte F3.
    testutil::typeText(f.e->TextMemo, QString::fromUtf8("\u0141\u00f3d\u017a \u6771\u4eac"));
    // The literal is split after \xF3 because a hex escape would otherwise also swallow the
    // following d.
    EXPECT_EQ(r->Lines, QList<QByteArray>{"?\xF3" "d? ??"});
    EXPECT_TRUE(f.prompter.log.isEmpty()) << f.prompter.log.join('|').toStdString();
    // ...and leaving the box tells once, the box then showing what is kept.
    f.e->TextRotationEdit->setFocus();
    // Leaving the memo gives the one message naming the replaced characters, and the memo then
    // shows the stored text.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(f.prompter.log, QStringList{told});
    EXPECT_EQ(f.e->TextMemo->toPlainText(), QString::fromUtf8("?\u00f3d? ??"));
    // Entering and leaving again with nothing typed adds no message.
    f.e->TextMemo->setFocus();
    QApplication::processEvents();
    f.e->TextRotationEdit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.prompter.log.size(), 1);

    // Text that a dialog applies is told at once.
    f.prompter.log.clear();
    testutil::onModal<TVarTextForm>([](TVarTextForm* d) {
        // Lines from the list dialog are checked as they apply: the e with diaeresis fits as byte
        // EB, the rest is stored as before, with one message.
        d->SetLines({QString::fromUtf8("Zo\u00eb"), QString::fromUtf8("\u0141\u00f3d\u017a \u6771\u4eac")});
        d->accept();
    });
    f.e->VarTextRadio->click();
    f.e->VarTextBtnClick();
    EXPECT_EQ(r->Lines, (QList<QByteArray>{"Zo\xEB", "?\xF3" "d? ??"}));
    EXPECT_EQ(f.prompter.log, QStringList{told});
}

TEST(PropertyEditor, ObjectListIsInNameOrderAndEachItemSelectsItsObject)
{
    Fixture f;
    // Made in this order: a text, then shapes up to a two-digit number.
    QList<ObjectRecord*> made;
    // Creation order: Text0 first, then the ellipse and ten boxes.
    made << f.place(DesignTool::Text, 10, 10) << f.place(DesignTool::Ellipse, 60, 10);
    for (int i = 0; i < 10; ++i)
        made << f.place(DesignTool::Box, 10 + 20 * i, 120);
    for (ObjectRecord* r : made)
        ASSERT_NE(r, nullptr);
    QStringList names, listed;
    for (ObjectRecord* r : made)
        names << r->Control->objectName();
    for (int i = 0; i < f.e->ObjectCombo->count(); ++i)
        listed << f.e->ObjectCombo->itemText(i);
    ASSERT_EQ(listed.size(), names.size());
    // Alphabetical, with numbers in their order (Shape2 before Shape10).
    EXPECT_EQ(names.first(), "Text0");
    // Twelve items: eleven shapes, the ellipse among them, followed by Text0.
    EXPECT_EQ(listed, (QStringList{"Shape0", "Shape1", "Shape2", "Shape3", "Shape4", "Shape5", "Shape6", "Shape7",
                                   "Shape8", "Shape9", "Shape10", "Text0"}));

    // Each item still selects its own object.
    for (int i = 0; i < f.e->ObjectCombo->count(); ++i) {
        // Each index is set and passed to the frame's handler; the selected object's name must
        // match the item.
        f.e->ObjectCombo->setCurrentIndex(i);
        f.frame.ObjectComboChange(i);
        ASSERT_NE(f.selected(), nullptr);
        EXPECT_EQ(f.selected()->Control->objectName(), listed[i]);
    }
}

TEST(PropertyEditor, DesignsTakingTurnsShowAndEditTheObjectNamed)
{
    // A picture in one design and a text in the other, in both orders: the
    // user clicks the object in the first design, the one in the second, and
    // the first one again.
    for (const bool pictureFirst : {true, false}) {
        SCOPED_TRACE(pictureFirst ? "picture first" : "text first");
        Fixture f;
        const LayoutRecord l = layout();
        // The second design comes from the frame like the first, with the same layout.
        TMDIChildForm* designs[2] = {f.w, f.frame.CreateDesignWindow(f.frame.NextUntitledNumber++, nullptr,
                                                                     QString(), &l)};
        ASSERT_NE(designs[1], nullptr);
        TMDIChildForm* pictureDesign = designs[pictureFirst ? 0 : 1];
        TMDIChildForm* textDesign = designs[pictureFirst ? 1 : 0];
        const Graphic bmp = Graphic::fromBitmapFile(bitmap8(40, 20));
        // A picture made with CreateGraphicObject gets the design's mouse-down handler here, so
        // presses on it reach the design.
        TImage* picture = pictureDesign->Card->CreateGraphicObject(&bmp, 10, 10, true);
        ObjectHandlers h = pictureDesign->Handlers();
        picture->OnMouseDown = h.OnMouseDown;
        // The text is placed in the other design with the tool, and Select is pressed again
        // afterwards.
        f.frame.PressTool(DesignTool::Text);
        textDesign->CardPanelMouseDown(nullptr, 20, 20);
        f.frame.PressTool(DesignTool::Select);
        ASSERT_EQ(textDesign->SelectedObjects().size(), 1);
        ObjectControl* text = textDesign->SelectedObjects().first();

        // Activates the sub-window holding w, then sends a left-button press at (3, 3) on c
        // straight to that design's handler.
        const auto click = [&](TMDIChildForm* w, ObjectControl* c) {
            for (QMdiSubWindow* sub : f.frame.MdiArea->subWindowList())
                if (sub->widget() == w)
                    f.frame.MdiArea->setActiveSubWindow(sub);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), c->mapToGlobal(QPointF(3, 3)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            w->OnMouseDownHandler(c, &press);
        };
        ObjectControl* firstObject = pictureFirst ? static_cast<ObjectControl*>(picture) : text;
        ObjectControl* secondObject = pictureFirst ? text : static_cast<ObjectControl*>(picture);
        // Step 0 clicks the first design's object, step 1 the second's, step 2 the first's again.
        for (int step = 0; step < 3; ++step) {
            TMDIChildForm* w = designs[step % 2];
            ObjectControl* c = step % 2 ? secondObject : firstObject;
            click(w, c);
            ASSERT_EQ(f.frame.ActiveDesign(), w) << step;
            // The editor names the clicked object and shows the picture page or the text pages to
            // match.
            const bool isPicture = c == picture;
            EXPECT_EQ(f.e->ObjectCombo->currentText(), c->objectName()) << step;
            EXPECT_EQ(f.e->PageVisible(TPropertyEditor::pgGraphic), isPicture) << step;
            EXPECT_EQ(f.e->PageVisible(TPropertyEditor::pgText), !isPicture) << step;
            EXPECT_EQ(f.e->PageVisible(TPropertyEditor::pgTextProp), !isPicture) << step;
        }

        // What is edited there lands in the object named, in the active design.
        if (pictureFirst) {
            // designs[0] holds the picture when pictureFirst and the text otherwise; the edit
            // reaches that object through the shared editor.
            const Graphic other = Graphic::fromBitmapFile(bitmap8(30, 30));
            designs[0]->AskPicture = [&](QWidget*) { return other; };
            f.e->GraphicPictureBtn->click();
            EXPECT_EQ(picture->record()->Picture, other);
        } else {
            f.e->TextMemo->setPlainText("Changed");
            EXPECT_EQ(text->record()->Lines, QList<QByteArray>{"Changed"});
        }
        // The edit is a properties step in designs[0]; designs[1] must hold only what making its
        // own object left, 1 after placing the text and 0 for the picture.
        const UndoEntry* last = designs[0]->Card->Undo.Recent(0);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->Kind, ukProperties);
        EXPECT_EQ(designs[1]->Card->Undo.UndoCount(), pictureFirst ? 1 : 0);
    }
}
