// Saving designs, templates and pictures of a design, and the order entry's
// temporary files.
#include "Bytes.h"
#include "Card.h"
#include "Codepage.h"
#include "Docfile.h"
#include "Gridpnl.h"
#include "Layouts.h"
#include "Historylist.h"
#include "Main.h"
#include "Mdichild.h"
#include "Metafile.h"
#include "Owizmain.h"
#include "Pickpic.h"
#include "Prompter.h"
#include "Saveasgraphic.h"
#include "Saveastemp.h"
#include "Strings.h"
#include "TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QAbstractSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace {

// Tests saving through the main window: each test builds its own Fixture (a temporary folder, a
// scripted prompter and a main window), makes a standard design in it, then triggers menu actions
// or calls the design window's save methods. Answers to file prompts are pushed into the prompter,
// and the steps to take in a modal dialog are handed to onModal, both before the action that asks
// for them. Results are checked in three places: the files written (read at fixed offsets, or
// examined by ImageMagick's identify and by file), the prompter's log of prompts and messages, and
// the window's name, title, modified flag, undo history and history list. Every test starts from
// fresh objects and shares no state with the others.
LayoutRecord layoutOf(int width = 400, int height = 200)
{
    LayoutRecord l;
    l.Name = "Test layout";
    l.Rows = 5;
    l.Columns = 2;
    // The default 400 x 200 region is what the size checks scale: 400 x 200 pixels at 100 %, 800 x
    // 400 at 200 %, 1600 x 800 at 400 %.
    l.Width = width;
    l.Height = height;
    return l;
}

using testutil::onModal;

// Colours painted into the standard design and looked for in exported pixels; each is compared
// exactly, so a picture that blends them fails.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 160, 0);

// A solid image of one colour; RGB32 has no alpha, so pixelColor on it compares against an opaque
// colour.
QImage filled(QSize size, const QColor& c)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Members are built in declaration order and destroyed in reverse, so the main window and its
// design windows go before the prompter and before the temporary folder is removed.
struct Fixture {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TMainForm frame;

    Fixture()
    {
        frame.Options.ShowDesignWizard = false;
        // The grid stays on so that the export tests can show that a picture of the design leaves
        // out grid dots that the surface shows.
        frame.Options.ShowGrid = true;
        frame.resize(1000, 800);
    }

    // A modified blank design with a red filled box at (20, 10, 100 x 50),
    // a blue picture at (200, 100, 40 x 20) and a green background picture.
    TMDIChildForm* design(int zoom = 100)
    {
        const LayoutRecord l = layoutOf();
        // NextUntitledNumber is taken and advanced, so each design made by one Fixture gets its
        // own untitled number; on failure the tests stop at their ASSERT_NE.
        TMDIChildForm* w = frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &l);
        if (!w)
            return nullptr;
        w->SetZoom(zoom, false);
        // The green background must cover the region inside its margins: the export test finds
        // green at (300, 150) and all along a strip between the objects.
        w->CardPanel->SetBackImage(Graphic::fromImage(filled({8, 8}, kGreen)));
        frame.PressTool(DesignTool::Box);
        // With the Box tool pressed, a mouse down on the panel creates a box and selects it, which
        // is why the first selected object is that box.
        w->CardPanelMouseDown(nullptr, 5, 5);
        ObjectRecord* box = w->SelectedObjects().first()->record();
        box->Style = 1;
        box->BackColor = gdi::rgb(255, 0, 0);
        box->ForeColor = gdi::rgb(255, 0, 0);
        box->Left = 20;
        box->Top = 10;
        box->Width = 100;
        box->Height = 50;
        // The record's bounds were changed directly, so the control is placed again from them at
        // the window's zoom; without this the control would stay where the mouse put it.
        box->showAtZoom(w->Zoom);
        const Graphic blue = Graphic::fromImage(filled({4, 2}, kBlue));
        TImage* picture = w->Card->CreateGraphicObject(&blue, 0, 0, true);
        picture->record()->Left = 200;
        picture->record()->Top = 100;
        picture->record()->Width = 40;
        picture->record()->Height = 20;
        picture->record()->showAtZoom(w->Zoom);
        // Every test starts from an unsaved change; the save tests check that only a successful
        // save clears it.
        w->SetModified(true);
        return w;
    }

    // Only builds the name inside the temporary folder; nothing is created.
    QString path(const QString& name) const { return dir.filePath(name); }
    // A path whose folder is a regular file: nothing can be written there,
    // whoever runs the tests.
    QString unwritable(const QString& name)
    {
        // Each call rewrites the same file "afile", so several unwritable names share one blocking
        // file; opening any of them fails with ENOTDIR, the reason the tests expect.
        testutil::writeFile(dir.filePath("afile"), "x");
        return dir.filePath("afile/" + name);
    }
    // Matches a whole log line exactly, not a part of one.
    bool logged(const QString& line) const { return prompter.log.contains(line); }
};

QString identify(const QString& format, const QString& file)
{
    // For example the format "%m %Q" gives "JPEG 40" for a JPEG of quality 40; trimming drops the
    // tool's trailing newline.
    return QString::fromUtf8(testutil::runTool("identify", {"-format", format, file})).trimmed();
}

QString fileType(const QString& file)
{
    // -b leaves the file name out, so the text starts with the type, such as "PC bitmap".
    return QString::fromUtf8(testutil::runTool("file", {"-b", file})).trimmed();
}

// Drives the Save As Graphic dialog: picks `chosen` with the given filter
// entry, sets the JPEG options and presses OK.
void exportThroughDialog(const QString& chosen, const QString& filter, int quality, bool progressive,
                         ScriptedPrompter& prompter)
{
    // The answer and the filter must be queued before the dialog runs, since the click on
    // ChooseFileBtn inside the modal callback consumes them; the JPEG options are set even for
    // bitmap names, where the dialog hides them.
    prompter.push(chosen);
    prompter.filterChoices.push_back(filter);
    onModal<TSaveAsGraphicForm>([quality, progressive](TSaveAsGraphicForm* d) {
        d->ChooseFileBtn->click();
        d->QualityEdit->setValue(quality);
        d->ProgressiveCheck->setChecked(progressive);
        d->OkBtn->click();
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Save and Save As

TEST(Save, SaveWritesToTheFileAndSaveAsAlwaysAsks)
{
    Fixture f;
    TMDIChildForm* w = f.design();
    ASSERT_NE(w, nullptr);
    // Creating the box leaves an undoable change, which a successful save must clear.
    ASSERT_TRUE(w->CanUndoChange());

    // Untitled: Save asks for the name.
    const QString first = f.path("first.qul");
    f.prompter.push(first);
    f.frame.action("SaveMI")->trigger();
    // The log records each prompt by kind and title; a single entry proves no message followed the
    // save.
    EXPECT_EQ(f.prompter.log, QStringList{"save: Save As"});
    EXPECT_EQ(w->FileName, first);
    EXPECT_EQ(w->windowTitle(), first);
    EXPECT_FALSE(w->Modified);
    // A successful save clears both the modified flag and the undo history.
    EXPECT_FALSE(w->CanUndoChange());
    EXPECT_TRUE(QFile::exists(first));
    ASSERT_EQ(f.frame.HistoryList->GetCount(), 1);

    // Titled: Save writes without a prompt.
    w->SetModified(true);
    // The menus are refreshed after the state change and before the action is triggered.
    f.frame.UpdateMenus();
    // The file is removed so that its return proves the second Save wrote it.
    QFile::remove(first);
    f.frame.action("SaveMI")->trigger();
    EXPECT_EQ(f.prompter.log.size(), 1);
    EXPECT_TRUE(QFile::exists(first));

    // Save As asks even with a name; a name without extension gets ".qul".
    f.prompter.push(f.path("second"));
    f.frame.action("SaveAsMI")->trigger();
    EXPECT_EQ(f.prompter.log.size(), 2);
    EXPECT_EQ(w->FileName, f.path("second.qul"));
    EXPECT_TRUE(QFile::exists(f.path("second.qul")));
    // Each distinct file saved adds one entry to the history list.
    EXPECT_EQ(f.frame.HistoryList->GetCount(), 2);

    // Cancelled: nothing changes and no message.
    w->SetModified(true);
    // An empty answer stands for a cancelled prompt.
    f.prompter.push(QString());
    // With true, SaveDesign asks for a name even when the window has one; it returns the path
    // written, or an empty string when cancelled or failed.
    EXPECT_TRUE(w->SaveDesign(true).isEmpty());
    EXPECT_EQ(w->FileName, f.path("second.qul"));
    EXPECT_TRUE(w->Modified);
    // The cancelled prompt is still logged, but no message comes after it.
    EXPECT_EQ(f.prompter.log.size(), 3);
}

TEST(Save, AFailedSaveNamesTheFileAndWhyAndKeepsTheDesign)
{
    Fixture f;
    // Folders that cannot take the file, with the system's reason: one
    // that is a regular file, one that does not exist, and (unless the
    // tests run with rights that ignore permission bits) a write-protected
    // one.
    // The reason is the system's, in the words the file layer gives it:
    // the system's own text (in the user's language where the system has
    // it), except for a missing file and a denied permission, which the
    // file layer words itself (in English whatever the language); those
    // are asked of it.
    struct Case {
        QString target;
        QString reason;
    };
    // The expected reason is taken from QSaveFile itself, so the test matches whatever words the
    // file layer uses in the current language.
    const auto fileLayerReason = [](const QString& target) {
        QSaveFile probe(target);
        EXPECT_FALSE(probe.open(QIODevice::WriteOnly)) << target.toStdString();
        return probe.errorString();
    };
    QList<Case> cases = {{f.unwritable("x.qul"), QString::fromLocal8Bit(strerror(ENOTDIR))},
                         {f.path("missing/x.qul"), fileLayerReason(f.path("missing/x.qul"))}};
    QDir(f.dir.path()).mkdir("readonly");
    // Owner may read and enter the folder but not write into it.
    QFile::setPermissions(f.path("readonly"), QFile::ReadOwner | QFile::ExeOwner);
    // A process running as root ignores permission bits, so the write-protected case would not
    // fail and is left out.
    if (geteuid() != 0)
        cases.append({f.path("readonly/x.qul"), fileLayerReason(f.path("readonly/x.qul"))});
    // Guards against an empty reason, which would make the message checks below pass on a message
    // without a reason.
    for (const Case& c : cases)
        EXPECT_FALSE(c.reason.isEmpty());
    // Counts successful saves; the history list must end with exactly that many entries, so failed
    // saves add none.
    int saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        // Save on a design never saved asks for the name.
        TMDIChildForm* w = f.design();
        ASSERT_NE(w, nullptr);
        const QString caption = w->windowTitle();
        // Taken before the failing save to show that a failure neither loses nor adds objects.
        const int objects = static_cast<int>(ObjectControls(w->CardPanel).size());
        f.prompter.log.clear();
        f.prompter.push(c.target);
        f.frame.action("SaveMI")->trigger();
        // Message layout: the save error text, a blank line, "File: " with the native path, a
        // newline, then the reason.
        EXPECT_EQ(f.prompter.log,
                  QStringList({"save: Save As", "message: " + LoadStr(sidSaveError) + "\n\nFile: " +
                                                    QDir::toNativeSeparators(c.target) + "\n" + c.reason}));
        EXPECT_FALSE(QFile::exists(c.target));
        EXPECT_TRUE(w->Modified);
        EXPECT_TRUE(w->CanUndoChange());
        EXPECT_EQ(w->windowTitle(), caption);
        EXPECT_EQ(ObjectControls(w->CardPanel).size(), objects);
        EXPECT_TRUE(w->FileName.isEmpty());

        // The next Save asks again, and a name that can be written saves it.
        const QString good = f.path(QStringLiteral("saved%1.qul").arg(++saved));
        f.prompter.push(good);
        f.frame.action("SaveMI")->trigger();
        // The first two entries are the failed prompt and its message; only one prompt may follow
        // them.
        EXPECT_EQ(f.prompter.log.mid(2), QStringList{"save: Save As"});
        EXPECT_EQ(w->FileName, good);
        EXPECT_EQ(w->windowTitle(), good);
        EXPECT_FALSE(w->Modified);
        EXPECT_TRUE(QFile::exists(good));

        // A saved design whose Save As fails keeps its file: Save writes
        // there without asking.
        w->SetModified(true);
        f.prompter.log.clear();
        f.prompter.push(c.target);
        // The failing Save As must not replace the name the window already has.
        EXPECT_TRUE(w->SaveDesign(true).isEmpty());
        EXPECT_EQ(w->FileName, good);
        EXPECT_EQ(w->windowTitle(), good);
        EXPECT_TRUE(w->Modified);
        // Removed so that the following plain Save visibly writes the file again.
        QFile::remove(good);
        f.frame.UpdateMenus();
        f.frame.action("SaveMI")->trigger();
        // Two entries: the prompt and message of the failed Save As; the plain Save adds nothing
        // because it does not ask.
        EXPECT_EQ(f.prompter.log.size(), 2);
        EXPECT_TRUE(QFile::exists(good));
        EXPECT_FALSE(w->Modified);
    }
    EXPECT_EQ(f.frame.HistoryList->GetCount(), saved);
    // Write permission is given back so that the temporary folder can be removed.
    QFile::setPermissions(f.path("readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(Save, ABackgroundThatCannotBeStoredIsLeftOutAndTheUserIsTold)
{
    Fixture f;
    TMDIChildForm* w = f.design();
    ASSERT_NE(w, nullptr);
    // A background that the design file cannot store; the save must still succeed and warn.
    w->CardPanel->SetBackImage(Graphic::fromBitmapFile("damaged"));
    const QString file = f.path("nobackground.qul");
    f.prompter.push(file);
    EXPECT_EQ(w->SaveDesign(true), file);
    EXPECT_FALSE(w->Modified);
    EXPECT_TRUE(f.logged("message: The design was saved without the background picture of the region \"Front\": the "
                         "picture cannot be stored in a design file.\n\nChoose the background again with Edit > "
                         "Background... and save the design to keep it."))
        << f.prompter.log.join('\n').toStdString();
    // The region's block has no picture; its objects are there.
    const QByteArray bytes = testutil::readFile(file);
    // The fields below are read at fixed offsets, and the size check keeps those reads inside the
    // file.
    ASSERT_GT(bytes.size(), kDesignRegionsOffset + kRegionHeaderSize);
    EXPECT_EQ(le::u32(bytes.constData() + 12), 1u);
    EXPECT_EQ(bytes.at(kDesignRegionsOffset + 2), ' ');
    EXPECT_EQ(le::u32(bytes.constData() + kDesignRegionsOffset + 4), 2u);
}

TEST(Save, ABackgroundMetafileWithBytesAfterItsEndIsStored)
{
    // A metafile file of a blue square followed by 16 zero bytes, chosen
    // with Edit > Background..., is saved with the design and comes back.
    Fixture f;
    EmfWriter emf;
    char* brush = emf.record(39, 16); // CREATEBRUSHINDIRECT: handle 1, solid blue
    // Fills the brush record's handle and colour fields; 0xFF0000 is blue in the metafile's
    // 0x00BBGGRR colour order.
    le::put32(brush + 8, 1);
    le::put32(brush + 16, 0xFF0000);
    emf.simple(37, {1}); // SELECTOBJECT
    emf.simple(43, {0, 0, 40, 40}); // RECTANGLE
    const QString picture = f.path("square.emf");
    // The 16 zero bytes are appended after the metafile's own end, so reading and storing must not
    // reject trailing bytes.
    testutil::writeFile(picture, emf.finish(QSize(40, 40), 2) + QByteArray(16, '\0'));

    const LayoutRecord l = layoutOf();
    TMDIChildForm* w = f.frame.CreateDesignWindow(f.frame.NextUntitledNumber++, nullptr, QString(), &l);
    ASSERT_NE(w, nullptr);
    // The file answer is pushed inside the dialog's steps, just before LoadBtn asks for it.
    onModal<TPickPicForm>([&](TPickPicForm* form) {
        f.prompter.push(picture);
        form->LoadBtn->click();
        form->OkBtn->click();
    });
    ASSERT_TRUE(w->PickBackground());
    const QImage shown = w->CardPanel->Background().toImage();
    ASSERT_FALSE(shown.isNull());
    // The middle of the 40 x 40 square must be the brush's blue.
    EXPECT_EQ(shown.pixelColor(20, 20), kBlue);
    const QString file = f.path("square.qul");
    f.prompter.log.clear();
    f.prompter.push(file);
    EXPECT_EQ(w->SaveDesign(true), file);
    EXPECT_EQ(f.prompter.log, QStringList{"save: Save As"}) << f.prompter.log.join('\n').toStdString();
    w->parentWidget()->close();
    // Runs the pending deletions so the window is gone before the file is opened again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    f.frame.OpenFile(file, false);
    TMDIChildForm* again = f.frame.ActiveDesign();
    ASSERT_NE(again, nullptr);
    // The background read back must equal the one shown before saving, pixel for pixel.
    EXPECT_EQ(again->CardPanel->Background().toImage(), shown);
}

TEST(Save, EveryLinkedDataFilePathIsKeptOrTheUserIsTold)
{
    Fixture f;
    // Folders of 100 bytes each: three make a path longer than the 255 bytes
    // a design stores.
    const QString cyrillic = QString::fromUtf8("\u0414\u0430\u043d\u043d\u044b\u0435").repeated(8).left(48);
    const QString latin = QString(98, QLatin1Char('a'));
    struct Case {
        const char* what;
        QString designFolder;
        QString dataFile;
        QByteArray stored;  // the field's bytes; empty: the link is not stored
    };
    const QString root = f.dir.path();
    const QString deep = root + "/" + latin + "/" + latin + "/" + latin;
    const QString russian = root + "/" + cyrillic;
    const QString farRussian = root + "/" + cyrillic + "/" + cyrillic + "/" + cyrillic;
    // Expected field bytes per case: the full path in code page 1252 when its letters fit that
    // code page; the path relative to the design's folder when the data file lies below it;
    // otherwise a UTF-8 byte order mark followed by the UTF-8 path; nothing when no form fits.
    const Case cases[] = {
        {"code page 1252", root + "/d", root + QString::fromUtf8("/Adresses \u00e9t\u00e9.csv"),
         codepage::encode1252(root + QString::fromUtf8("/Adresses \u00e9t\u00e9.csv"))},
        {"Cyrillic folder holding both", russian, russian + "/list.csv", "list.csv"},
        {"long folder holding both", deep, deep + "/sub/list.csv", "sub/list.csv"},
        {"Cyrillic elsewhere", root + "/d", russian + "/list.csv",
         "\xEF\xBB\xBF" + (russian + "/list.csv").toUtf8()},
        {"too long in every form", root + "/d", farRussian + "/list.csv", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case makes its own folders and CSV file, whose two rows have two fields each.
        ASSERT_TRUE(QDir().mkpath(c.designFolder));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.dataFile).path()));
        testutil::writeFile(c.dataFile, "Ann,Acme\r\nBob,Bolt\r\n");
        TMDIChildForm* w = f.design();
        ASSERT_NE(w, nullptr);
        f.prompter.push(c.dataFile);
        // LinkDBFile takes the data file from the answer pushed just before.
        ASSERT_TRUE(w->LinkDBFile()) << c.what;
        const QString design = c.designFolder + QStringLiteral("/design%1.qul").arg(n++);
        f.prompter.log.clear();
        f.prompter.push(design);
        EXPECT_EQ(w->SaveDesign(true), design) << c.what;
        EXPECT_FALSE(w->Modified) << c.what;
        const QByteArray bytes = testutil::readFile(design);
        // The field is read at offset 272 for up to 256 bytes, so the file must reach past it.
        ASSERT_GE(bytes.size(), 650) << c.what;
        EXPECT_EQ(le::cstr(bytes.constData() + 272, 256), c.stored) << c.what;
        const QString told = "message: The design was saved without its link to the data file\n\n" + c.dataFile
            + "\n\nbecause the file's path is too long to be stored in a design. Move the data file to a shorter "
              "path and link it again.";
        // The message about a dropped link appears exactly when nothing was stored, and not
        // otherwise.
        EXPECT_EQ(f.prompter.log.contains(told), c.stored.isEmpty()) << c.what;
        w->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Every design window must be closed so that the reopened design is the active one.
        ASSERT_TRUE(f.frame.DesignWindows().isEmpty()) << c.what;

        // Reopened, the design finds its data file again.
        f.frame.OpenFile(design, false);
        TMDIChildForm* again = f.frame.ActiveDesign();
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(again->FileName, design);
        EXPECT_EQ(again->DataFileName, c.stored.isEmpty() ? QString() : c.dataFile) << c.what;
        // Two field names, one for each comma-separated value in a row; none when the link was
        // dropped.
        EXPECT_EQ(f.frame.DataFieldNames.size(), c.stored.isEmpty() ? 0 : 2) << c.what;
        again->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---------------------------------------------------------------------------
// Templates

TEST(SaveAsTemplate, DialogStartsEmptyAndTakesTheChosenFile)
{
    // The dialog's file prompt is answered from this prompter.
    ScriptedPrompter prompter;
    TSaveAsTemplateForm d(nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Save As Template"));
    // Opened on its own, the dialog offers only "None"; opened from the menu on a design it offers
    // four kinds.
    EXPECT_EQ(d.WizardTypeCombo->count(), 1);
    EXPECT_EQ(d.WizardTypeCombo->itemText(0), QStringLiteral("None"));
    // OK stays disabled until a file has been chosen.
    EXPECT_FALSE(d.OkBtn->isEnabled());

    // Cases in order: a cancel before any choice leaves OK disabled; a name without extension gets
    // ".cct"; an upper-case ".CCT" is kept as typed; a later cancel keeps the previous choice.
    struct Case { QString answer; QString fileEdit; bool ok; };
    const QList<Case> cases = {
        {"", "", false},                                  // cancelled before any choice
        {"/t/address", "/t/address.cct", true},          // default extension
        {"/t/Other.CCT", "/t/Other.CCT", true},
        {"", "/t/Other.CCT", true},                       // cancelled: the previous choice stays
    };
    for (const Case& c : cases) {
        prompter.push(c.answer);
        d.ChooseFileBtn->click();
        EXPECT_EQ(d.FileEdit->text(), c.fileEdit) << c.answer.toStdString();
        EXPECT_EQ(d.OkBtn->isEnabled(), c.ok) << c.answer.toStdString();
    }
    // Compared as directories rather than as strings, so spelling differences in the path do not
    // matter.
    EXPECT_EQ(QDir(prompter.lastFileStart), QDir(ProgramFolder() + "Template"));
    EXPECT_EQ(prompter.lastFileFilter, QStringLiteral("Templates (*.cct)"));
}

TEST(SaveAsTemplate, EachKindIsStoredAndReadBack)
{
    const QStringList kinds = {"None", "Address", "Return Address", "Address & Return Address"};
    for (int kind = 0; kind < kinds.size(); ++kind) {
        // A fresh Fixture per kind, so each template comes from an unsaved design with no history.
        Fixture f;
        TMDIChildForm* w = f.design();
        ASSERT_NE(w, nullptr);
        const QString target = f.path(QStringLiteral("kind%1.cct").arg(kind));
        f.prompter.push(target);
        QStringList offered;
        onModal<TSaveAsTemplateForm>([&offered, kind](TSaveAsTemplateForm* d) {
            for (int i = 0; i < d->WizardTypeCombo->count(); ++i)
                offered << d->WizardTypeCombo->itemText(i);
            // Each opening starts at the first kind, "None".
            EXPECT_EQ(d->WizardTypeCombo->currentIndex(), 0);
            d->ChooseFileBtn->click();
            d->WizardTypeCombo->setCurrentIndex(kind);
            d->OkBtn->click();
        });
        f.frame.action("SaveAsTemplateMI")->trigger();
        EXPECT_EQ(offered, kinds);
        EXPECT_EQ(w->FileName, target);
        EXPECT_EQ(w->windowTitle(), target);
        EXPECT_FALSE(w->Modified);
        EXPECT_EQ(f.frame.HistoryList->GetCount(), 1);

        const QByteArray bytes = testutil::readFile(target);
        ASSERT_GT(bytes.size(), kDesignLayoutOffset + 93);
        // The kind's index, 0 to 3, is stored in a single byte of the layout block.
        EXPECT_EQ(uint8_t(bytes[kDesignLayoutOffset + 93]), kind);

        // Read back: the kind, both objects, and no background picture.
        QWidget owner;
        // The panel is owned by `owner`, whose destruction deletes it.
        auto* panel = new TGridPanel(&owner);
        Card card(&owner, panel);
        LayoutRecord layout;
        QString data;
        int zoom = 0;
        ASSERT_EQ(DocumentReader(card, target, &layout, &data, &zoom, {}), 1);
        EXPECT_EQ(layout.TemplateKind, kind);
        EXPECT_EQ(ObjectControls(panel).size(), 2);
        // The design had a green background; a template is stored without it.
        EXPECT_TRUE(panel->Background().isEmpty());
    }
}

TEST(SaveAsTemplate, CancelAndFailureLeaveTheWindowAsItWas)
{
    Fixture f;
    TMDIChildForm* w = f.design();
    ASSERT_NE(w, nullptr);
    const QString caption = w->windowTitle();

    // Cancelled after choosing a file: nothing written, nothing changed.
    f.prompter.push(f.path("never.cct"));
    onModal<TSaveAsTemplateForm>([](TSaveAsTemplateForm* d) {
        d->ChooseFileBtn->click();
        // A kind is chosen before the cancel to show that it does not reach the window's layout.
        d->WizardTypeCombo->setCurrentIndex(2);
        d->CancelBtn->click();
    });
    EXPECT_FALSE(w->SaveDesignAsTemplate());
    EXPECT_FALSE(QFile::exists(f.path("never.cct")));
    EXPECT_TRUE(w->FileName.isEmpty());
    // The choice made before the cancel is not kept.
    EXPECT_EQ(w->Layout.TemplateKind, 0);
    EXPECT_TRUE(w->Modified);

    // A file that cannot be written: the save error names the file and
    // why, and the window keeps its name, layout, changes and undo history.
    const QString unwritable = f.unwritable("t.cct");
    f.prompter.push(unwritable);
    onModal<TSaveAsTemplateForm>([](TSaveAsTemplateForm* d) {
        d->ChooseFileBtn->click();
        // Kind 3 is chosen; after the failure the window's layout must still hold kind 0.
        d->WizardTypeCombo->setCurrentIndex(3);
        d->OkBtn->click();
    });
    EXPECT_FALSE(w->SaveDesignAsTemplate());
    // The same message layout as a failed design save, with the reason the blocking file gives.
    EXPECT_TRUE(f.logged("message: " + LoadStr(sidSaveError) + "\n\nFile: " + QDir::toNativeSeparators(unwritable) +
                         "\n" + QString::fromLocal8Bit(strerror(ENOTDIR))))
        << f.prompter.log.join('\n').toStdString();
    EXPECT_TRUE(w->FileName.isEmpty());
    EXPECT_EQ(w->Layout.TemplateKind, 0);
    EXPECT_EQ(w->windowTitle(), caption);
    EXPECT_TRUE(w->Modified);
    EXPECT_TRUE(w->CanUndoChange());
}

// ---------------------------------------------------------------------------
// Picture export

TEST(SaveAsGraphic, DialogNamesTheFileAndShowsJpegOptionsForJpegFiles)
{
    ScriptedPrompter prompter;
    TSaveAsGraphicForm d(nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Save As Graphic"));
    EXPECT_FALSE(d.OkBtn->isEnabled());
    // The JPEG options are hidden until a JPEG name is chosen.
    EXPECT_TRUE(d.OptionsGroup->isHidden());
    EXPECT_EQ(d.QualityEdit->value(), 75);
    EXPECT_EQ(d.QualityEdit->minimum(), 0);
    EXPECT_EQ(d.QualityEdit->maximum(), 100);
    EXPECT_FALSE(d.ProgressiveCheck->isChecked());

    const QString jpeg = TSaveAsGraphicForm::kJpegFilter;
    const QString bmp = TSaveAsGraphicForm::kBitmapFilter;
    struct Case { QString answer; QString filter; QString fileEdit; bool options; };
    // The chosen name's extension decides the format over the filter: ".jpg" or ".jpeg" stays JPEG
    // with a bitmap filter, ".bmp" stays a bitmap with the JPEG filter; any other name gets the
    // filter's extension appended, so "card.png" with the bitmap filter becomes "card.png.bmp".
    const QList<Case> cases = {
        {"/p/a.JPG", jpeg, "/p/a.JPG", true},
        {"/p/a.jpg", bmp, "/p/a.jpg", true},
        {"/p/a.jpeg", bmp, "/p/a.jpeg", true},     // written as JPEG, so its options apply
        {"/p/a.bmp", jpeg, "/p/a.bmp", false},
        {"/p/a.BMP", bmp, "/p/a.BMP", false},
        {"/p/card", bmp, "/p/card.bmp", false},
        {"/p/card", jpeg, "/p/card.jpg", true},
        {"/p/card", "", "/p/card.jpg", true},      // the first entry when none was reported
        {"/p/card.png", bmp, "/p/card.png.bmp", false},
        {"/p/card.png", jpeg, "/p/card.png.jpg", true},
        {"", bmp, "/p/card.png.jpg", true},        // cancelled: the previous choice stays
    };
    for (const Case& c : cases) {
        prompter.push(c.answer);
        if (!c.filter.isEmpty())
            prompter.filterChoices.push_back(c.filter);
        d.ChooseFileBtn->click();
        prompter.filterChoices.clear();
        EXPECT_EQ(d.FileEdit->text(), c.fileEdit) << c.answer.toStdString();
        EXPECT_EQ(!d.OptionsGroup->isHidden(), c.options) << c.answer.toStdString();
        // Every case has a name, a new one or one kept from before, so OK is always enabled.
        EXPECT_TRUE(d.OkBtn->isEnabled());
    }
    // The prompt lists the JPEG filter first and the bitmap filter second.
    EXPECT_EQ(prompter.lastFileFilter, jpeg + ";;" + bmp);
}

TEST(SaveAsGraphic, TypedNamesAreTakenAndTheDialogMakesRoomForTheJpegOptions)
{
    Fixture f;
    TMDIChildForm* w = f.design(100);
    ASSERT_NE(w, nullptr);
    const QString typed = f.path("typed.jpg");
    // Every widget of the dialog gets at least the height it needs: the
    // wrapped notes all their lines, the others their least height.
    const auto nothingSqueezed = [](TSaveAsGraphicForm* d) {
        for (QWidget* c : d->findChildren<QWidget*>()) {
            if (!c->isVisible() || qobject_cast<QAbstractSpinBox*>(c->parentWidget()))
                continue;
            auto* label = qobject_cast<QLabel*>(c);
            const int needed = label && label->wordWrap() ? label->heightForWidth(label->width())
                                                          : c->minimumSizeHint().height();
            EXPECT_GE(c->height(), needed) << c->metaObject()->className() << " "
                                           << c->objectName().toStdString();
        }
    };
    testutil::onModal<TSaveAsGraphicForm>([&](TSaveAsGraphicForm* d) {
        // "typed.bm" has no known extension, so the options stay hidden while OK is enabled.
        testutil::typeText(d->FileEdit, typed.left(typed.size() - 4) + ".bm");
        EXPECT_TRUE(d->OkBtn->isEnabled());
        EXPECT_FALSE(d->OptionsGroup->isVisible());
        // Two backspaces remove "bm", and "jpg" turns the name into typed.jpg, which shows the
        // options.
        QTest::keyClick(d->FileEdit, Qt::Key_Backspace);
        QTest::keyClick(d->FileEdit, Qt::Key_Backspace);
        QTest::keyClicks(d->FileEdit, "jpg");
        // Lets the dialog lay itself out again before the heights are checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(d->FileEdit->text(), typed);
        EXPECT_TRUE(d->OptionsGroup->isVisible());
        nothingSqueezed(d);
        // Chosen through the prompt, likewise.
        f.prompter.push(f.path("chosen.jpg"));
        f.prompter.filterChoices.push_back(TSaveAsGraphicForm::kJpegFilter);
        d->ChooseFileBtn->click();
        QCoreApplication::processEvents();
        nothingSqueezed(d);
        d->FileEdit->selectAll();
        // The chosen name replaced the typed one, so the field is selected and typed over again.
        testutil::typeText(d->FileEdit, typed);
        d->QualityEdit->setValue(40);
        // Return confirms the dialog with the typed name and quality 40.
        QTest::keyClick(d->FileEdit, Qt::Key_Return);
    });
    f.frame.action("SaveAsGraphicMI")->trigger();
    ASSERT_TRUE(QFile::exists(typed));
    EXPECT_EQ(identify("%m %Q", typed), QStringLiteral("JPEG 40"));

    // Emptied, the name cannot be confirmed.
    testutil::onModal<TSaveAsGraphicForm>([](TSaveAsGraphicForm* d) {
        // Typing a character and deleting it leaves the field empty, which disables OK.
        QTest::keyClicks(d->FileEdit, "x");
        QTest::keyClick(d->FileEdit, Qt::Key_Backspace);
        EXPECT_FALSE(d->OkBtn->isEnabled());
        d->CancelBtn->click();
    });
    f.frame.action("SaveAsGraphicMI")->trigger();
}

TEST(SaveAsGraphic, QualityTextIsAnIntegerWithinTheJpegRange)
{
    struct Case { QString text; int quality; };
    // Text that is not an integer, is empty or is too large for an integer gives 75; surrounding
    // spaces are ignored; integers are clamped to 0..100, so -5 gives 0 and 250 gives 100.
    for (const Case& c : QList<Case>{{"abc", 75}, {"", 75}, {"12.5", 75}, {"90", 90}, {" 42 ", 42}, {"0", 0},
                                     {"100", 100}, {"-5", 0}, {"250", 100}, {"99999999999999999999999", 75}})
        EXPECT_EQ(JpegQualityFromText(c.text), c.quality) << c.text.toStdString();
}

TEST(SaveAsGraphic, ExportedFilesHaveTheChosenFormatSizeAndSettings)
{
    struct Case {
        QString chosen;
        QString filter;
        int quality;
        bool progressive;
        QString written;   // the file that must exist afterwards
        QString magick;    // ImageMagick's format name
        QString interlace; // JPEG only
    };
    const QString jpeg = TSaveAsGraphicForm::kJpegFilter;
    const QString bmp = TSaveAsGraphicForm::kBitmapFilter;
    // "P.JPG" with the bitmap filter is still written as JPEG; "p.png" gets ".bmp" appended and is
    // written as a bitmap.
    const QList<Case> cases = {
        {"p.jpg", jpeg, 90, true, "p.jpg", "JPEG", "JPEG"},
        {"P.JPG", bmp, 30, false, "P.JPG", "JPEG", "None"},
        {"p.jpeg", jpeg, 60, false, "p.jpeg", "JPEG", "None"},
        {"p.bmp", bmp, 75, false, "p.bmp", "BMP3", ""},
        {"p.png", bmp, 75, false, "p.png.bmp", "BMP3", ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        TMDIChildForm* w = f.design(200);
        ASSERT_NE(w, nullptr);
        const QString written = f.path(c.written);
        exportThroughDialog(f.path(c.chosen), c.filter, c.quality, c.progressive, f.prompter);
        f.frame.action("SaveAsGraphicMI")->trigger();
        ASSERT_TRUE(QFile::exists(written)) << c.written.toStdString();
        // The folder holds only the written picture: no temporary or second file is left.
        EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files), QStringList{c.written});
        // The region at 200 %: 800 x 400 pixels, 8 bits a channel, 3 channels.
        EXPECT_EQ(identify("%m %w %h %z %[channels]", written), c.magick + " 800 400 8 srgb")
            << c.written.toStdString();
        const QString type = fileType(written);
        if (c.magick == "JPEG") {
            // identify reports interlace "JPEG" for a progressive file and "None" for a baseline
            // one.
            EXPECT_EQ(identify("%Q %[interlace]", written), QStringLiteral("%1 %2").arg(c.quality).arg(c.interlace));
            EXPECT_TRUE(type.startsWith("JPEG image data")) << type.toStdString();
            EXPECT_EQ(type.contains("progressive"), c.progressive) << type.toStdString();
            EXPECT_TRUE(type.contains("components 3")) << type.toStdString();
        } else {
            EXPECT_TRUE(type.startsWith("PC bitmap")) << type.toStdString();
            // 24 bits per pixel: three channels of 8 bits each.
            EXPECT_TRUE(type.contains("800 x 400 x 24")) << type.toStdString();
        }
        // Exporting is not saving: the design keeps its changes and name.
        EXPECT_TRUE(w->Modified);
        EXPECT_TRUE(w->FileName.isEmpty());
        // Exporting adds no entry to the history list.
        EXPECT_TRUE(f.frame.HistoryList->GetCount() == 0);
    }
}

TEST(SaveAsGraphic, PictureIsDrawnFromTheDesignAtTheWindowsZoom)
{
    for (int zoom : {100, 250}) {
        Fixture f;
        TMDIChildForm* w = f.design(zoom);
        ASSERT_NE(w, nullptr);
        const QString file = f.path("p.bmp");
        exportThroughDialog(file, TSaveAsGraphicForm::kBitmapFilter, 75, false, f.prompter);
        ASSERT_EQ(w->SaveDesignAsGraphic(), QDialog::Accepted);
        const QImage img(file);
        // The picture is the 400 x 200 region scaled by the zoom: 400 x 200 at 100 %, 1000 x 500
        // at 250 %.
        ASSERT_EQ(img.size(), QSize(4 * zoom, 2 * zoom));
        // Maps a point given in design units at 100 % to the pixel at the window's zoom.
        const auto at = [&](double x, double y) { return img.pixelColor(int(x * zoom / 100), int(y * zoom / 100)); };
        // (70, 35) lies inside the box, which covers 20..120 by 10..60.
        EXPECT_EQ(at(70, 35), kRed);     // inside the box
        // (220, 110) lies inside the picture, which covers 200..240 by 100..120.
        EXPECT_EQ(at(220, 110), kBlue);  // inside the picture
        EXPECT_EQ(at(300, 150), kGreen); // the background inside the margins
        EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::white)); // outside the margins: the surface
        // No grid dots or margin frame: the background is plain between the objects.
        for (int x = 130 * zoom / 100; x < 190 * zoom / 100; ++x)
            ASSERT_EQ(img.pixelColor(x, 80 * zoom / 100), kGreen) << x;
        // The surface on screen is as it was.
        EXPECT_TRUE(w->CardPanel->ShowGrid());
        EXPECT_TRUE(w->CardPanel->ShowMargins());
        EXPECT_EQ(w->Zoom, zoom);
        EXPECT_EQ(w->CardPanel->size(), QSize(4 * zoom, 2 * zoom));
    }
}

TEST(SaveAsGraphic, PictureMatchesTheSurfaceOnScreen)
{
    Fixture f;
    TMDIChildForm* w = f.design(150);
    ASSERT_NE(w, nullptr);
    f.frame.PressTool(DesignTool::Text);
    // Adds a text object at (60, 200) on the panel, so that text is compared too.
    w->CardPanelMouseDown(nullptr, 60, 200);
    // Nothing is selected when the surface is grabbed.
    w->ClearSelection();
    // The controls where their stored bounds put them (a control placed
    // by the mouse may sit a rounding pixel away until then).
    for (ObjectControl* c : ObjectControls(w->CardPanel))
        c->record()->showAtZoom(w->Zoom);
    // Grid and margins are turned off so the screen shows only what a picture of the design draws.
    w->CardPanel->SetShowGrid(false);
    w->CardPanel->SetShowMargins(false);
    // Converted to the picture's format so the pixel values compare directly.
    const QImage screen = w->CardPanel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = w->RenderDesignPicture(w->Zoom);
    ASSERT_EQ(picture.size(), screen.size());
    // The panel's one-pixel bevel is the only part of the surface's look
    // that a picture of the design leaves out.
    int differing = 0;
    // The loops skip the outermost ring of pixels, the bevel the picture leaves out.
    for (int y = 1; y < screen.height() - 1; ++y)
        for (int x = 1; x < screen.width() - 1; ++x)
            differing += screen.pixel(x, y) != picture.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST(SaveAsGraphic, FilesThatCannotBeWrittenAreReported)
{
    Fixture f;
    TMDIChildForm* w = f.design();
    ASSERT_NE(w, nullptr);
    const QImage img = filled({10, 10}, kRed);
    // Called directly, both writers throw EGraphicFileError when the file cannot be created.
    EXPECT_THROW(SaveBitmapFile(img, f.unwritable("a.bmp")), EGraphicFileError);
    EXPECT_THROW(SaveJpegFile(img, f.unwritable("a.jpg"), 75, false), EGraphicFileError);

    // Through the frame: the file error is shown and nothing else changes.
    exportThroughDialog(f.unwritable("x.jpg"), TSaveAsGraphicForm::kJpegFilter, 75, false, f.prompter);
    f.frame.action("SaveAsGraphicMI")->trigger();
    ASSERT_FALSE(f.prompter.log.isEmpty());
    // Through the frame the error is shown as a message that names the file.
    EXPECT_TRUE(f.prompter.log.last().startsWith("message: Cannot create file \"" + f.unwritable("x.jpg")))
        << f.prompter.log.last().toStdString();
    EXPECT_TRUE(w->Modified);

    // A failed export leaves an existing file as it was.
    const QString existing = f.path("keep.jpg");
    testutil::writeFile(existing, "old");
    // A null image cannot be written; the throw must come without touching the existing file's
    // contents.
    EXPECT_THROW(SaveJpegFile(QImage(), existing, 75, false), EGraphicFileError);
    EXPECT_EQ(testutil::readFile(existing), QByteArray("old"));

    // Cancelled: no file, no message.
    const int before = static_cast<int>(f.prompter.log.size());
    onModal<TSaveAsGraphicForm>([](TSaveAsGraphicForm* d) { d->CancelBtn->click(); });
    EXPECT_EQ(w->SaveDesignAsGraphic(), QDialog::Rejected);
    EXPECT_EQ(f.prompter.log.size(), before);
}

TEST(SaveAsGraphic, JpegQualityIsKeptWithinRange)
{
    QTemporaryDir dir;
    QImage img(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 4, y * 5, 255 - x * 2));
    struct Case { int asked; QString quality; };
    // A quality of 150 is written as 100, while qualities in range are written as asked.
    for (const Case& c : QList<Case>{{150, "100"}, {100, "100"}, {75, "75"}, {10, "10"}}) {
        const QString file = dir.filePath(QStringLiteral("q%1.jpg").arg(c.asked));
        SaveJpegFile(img, file, c.asked, false);
        EXPECT_EQ(identify("%Q %w %h", file), c.quality + " 64 48") << c.asked;
    }
    // Colours survive: a top-quality picture read back is close to the original.
    const QImage back(dir.filePath("q100.jpg"));
    ASSERT_EQ(back.size(), img.size());
    // JPEG loss may move each channel a little, so up to 16 from the original is allowed.
    EXPECT_LE(std::abs(qRed(back.pixel(40, 20)) - 160), 16);
    EXPECT_LE(std::abs(qGreen(back.pixel(40, 20)) - 100), 16);
    EXPECT_LE(std::abs(qBlue(back.pixel(40, 20)) - 175), 16);
}

// ---------------------------------------------------------------------------
// The order entry

namespace {

// Points TMPDIR at a temporary folder of its own for its lifetime, so the order entry's temporary
// files land where left() can see them; each test builds it before its Fixture, so it outlives the
// windows.
struct TempFolder {
    QTemporaryDir dir;
    QByteArray previous = qgetenv("TMPDIR");
    TempFolder() { qputenv("TMPDIR", dir.path().toLocal8Bit()); }
    ~TempFolder() { qputenv("TMPDIR", previous); }
    // What the order entry left in the temporary folder.
    QStringList left() const { return QDir(dir.path()).entryList({"owz*"}, QDir::AllEntries | QDir::NoDotAndDotDot); }
};

} // namespace

TEST(Order, PreparesTheDesignAndItsPictureAndRemovesThemAfterwards)
{
    TempFolder temp;
    Fixture f;
    TMDIChildForm* w = f.design(100);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->CanUndoChange());
    f.frame.UpdateMenus();
    EXPECT_TRUE(f.frame.action("OrderMI")->isEnabled());

    QString seen;
    // OrderPrintedCopies hands the callback the path of the design copy and returns whether the
    // order went ahead; the checks inside run while the files still exist.
    const bool shown = w->OrderPrintedCopies([&](const QString& design) {
        seen = design;
        const QFileInfo info(design);
        EXPECT_TRUE(info.fileName().startsWith("owz")) << design.toStdString();
        EXPECT_TRUE(info.fileName().endsWith(".qul")) << design.toStdString();
        EXPECT_FALSE(info.fileName().contains("tmp"));
        // A folder of its own that only this user can enter.
        const QFileInfo folder(info.absolutePath());
        EXPECT_EQ(folder.absoluteDir(), QDir(temp.dir.path()));
        EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                  QFile::Permissions());
        // The design copy reads back with its objects.
        QWidget owner;
        auto* panel = new TGridPanel(&owner);
        Card card(&owner, panel);
        LayoutRecord layout;
        QString data;
        int zoom = 0;
        EXPECT_EQ(DocumentReader(card, design, &layout, &data, &zoom, {}), 1);
        EXPECT_EQ(ObjectControls(panel).size(), 2);
        // The picture beside it, made at 400 %.
        const QString picture = design + ".BMP";
        EXPECT_TRUE(fileType(picture).startsWith("PC bitmap")) << fileType(picture).toStdString();
        // 400 % of the 400 x 200 region is 1600 x 800, whatever the window's zoom.
        EXPECT_EQ(identify("%w %h", picture), "1600 800");
        // (280, 140) is (70, 35) at 400 %, inside the red box.
        EXPECT_EQ(QImage(picture).pixelColor(280, 140), kRed);
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(seen.isEmpty());
    // After the callback returns, nothing the order entry made is left.
    EXPECT_TRUE(temp.left().isEmpty()) << temp.left().join(' ').toStdString();
    // Preparing the order is not a save.
    EXPECT_TRUE(w->Modified);
    EXPECT_TRUE(w->FileName.isEmpty());
    EXPECT_TRUE(w->CanUndoChange());
    // The picture was drawn at 400 % without changing the window's zoom or panel size.
    EXPECT_EQ(w->Zoom, 100);
    EXPECT_EQ(w->CardPanel->size(), QSize(400, 200));
    EXPECT_TRUE(f.prompter.log.isEmpty());
}

TEST(Order, FileOrderShowsTheWizardWithTheDesignOnEveryProductPage)
{
    TempFolder temp;
    Fixture f;
    TMDIChildForm* w = f.design();
    ASSERT_NE(w, nullptr);
    f.frame.UpdateMenus();
    QTemporaryDir programFolder;
    QStringList files;
    bool designThere = false, pictureThere = false;
    // The checks run while the wizard is open, since the files must exist then and be gone
    // afterwards.
    onModal<TOWMainForm>([&](TOWMainForm* wizard) {
        for (const TOWMainForm::ProductPage& page : wizard->Products)
            files << page.FileEdit->text();
        designThere = QFile::exists(files.first());
        pictureThere = QFile::exists(files.first() + ".BMP");
        // Its settings go to a folder of the test, not beside the test program.
        wizard->ProgramFolder = programFolder.path();
        wizard->CancelBtn->click();
    });
    f.frame.action("OrderMI")->trigger();
    // Three product pages, each given the same design copy.
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[0].endsWith(".qul"));
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(files[2], files[0]);
    EXPECT_TRUE(designThere);
    EXPECT_TRUE(pictureThere);
    EXPECT_TRUE(temp.left().isEmpty()) << temp.left().join(' ').toStdString();
    EXPECT_TRUE(QFile::exists(QDir(programFolder.path()).filePath("owiz.ini")));
    EXPECT_TRUE(f.prompter.log.isEmpty()) << f.prompter.log.join(" | ").toStdString();
}

TEST(Order, TemporaryFilesGoWhateverHappens)
{
    // The wizard fails.
    {
        TempFolder temp;
        Fixture f;
        TMDIChildForm* w = f.design();
        ASSERT_NE(w, nullptr);
        // The exception passes out of OrderPrintedCopies unchanged, and the temporary files are
        // still removed.
        EXPECT_THROW(w->OrderPrintedCopies([](const QString&) { throw std::runtime_error("wizard failed"); }),
                     std::runtime_error);
        EXPECT_TRUE(temp.left().isEmpty()) << temp.left().join(' ').toStdString();
    }
    // The design copy would lack a background picture that cannot be
    // stored: the user is told which, no wizard, nothing left behind.
    {
        TempFolder temp;
        Fixture f;
        TMDIChildForm* w = f.design();
        ASSERT_NE(w, nullptr);
        w->CardPanel->SetBackImage(Graphic::fromBitmapFile("damaged"));
        bool called = false;
        // The order stops before the callback and returns false.
        EXPECT_FALSE(w->OrderPrintedCopies([&](const QString&) { called = true; }));
        EXPECT_FALSE(called);
        EXPECT_TRUE(f.prompter.log.join('\n').contains("The background picture of the region \"Front\" cannot be "
                                                         "stored"))
            << f.prompter.log.join('\n').toStdString();
        EXPECT_TRUE(temp.left().isEmpty()) << temp.left().join(' ').toStdString();
        // The refused order leaves the design's changes and undo history as they were.
        EXPECT_TRUE(w->Modified);
        EXPECT_TRUE(w->CanUndoChange());
    }
}

// ---------------------------------------------------------------------------
// Saves that fail: a full disk, a write-protected folder, a folder gone

TEST(SaveFailure, EverySaveOfTheDesignWindowKeepsTheOldFileAndTellsTheUser)
{
    using testutil::SaveFailure;
    // One way of saving through the window, with the file name it writes into the failing folder.
    struct Save {
        const char* what;
        QString fileName;
        // Saves into `target` through the window; returns whether it reported success.
        std::function<bool(Fixture&, TMDIChildForm*, const QString& target)> save;
    };
    const Save saves[] = {
        {"design", "old.qul",
         [](Fixture& f, TMDIChildForm* w, const QString& target) {
             f.prompter.push(target);
             return !w->SaveDesign(true).isEmpty();
         }},
        {"template", "old.cct",
         [](Fixture& f, TMDIChildForm* w, const QString& target) {
             f.prompter.push(target);
             onModal<TSaveAsTemplateForm>([](TSaveAsTemplateForm* d) {
                 d->ChooseFileBtn->click();
                 d->OkBtn->click();
             });
             return w->SaveDesignAsTemplate();
         }},
        {"bitmap picture", "old.bmp",
         [](Fixture& f, TMDIChildForm*, const QString& target) {
             exportThroughDialog(target, TSaveAsGraphicForm::kBitmapFilter, 75, false, f.prompter);
             f.frame.action("SaveAsGraphicMI")->trigger();
             return false; // the frame reports a failed export with a message only
         }},
        {"JPEG picture", "old.jpg",
         [](Fixture& f, TMDIChildForm*, const QString& target) {
             exportThroughDialog(target, TSaveAsGraphicForm::kJpegFilter, 75, false, f.prompter);
             f.frame.action("SaveAsGraphicMI")->trigger();
             return false;
         }},
    };
    // Every save meets every failure: three failures by four saves, twelve runs in all.
    for (SaveFailure failure : {SaveFailure::DiskFull, SaveFailure::ReadOnlyFolder, SaveFailure::VanishedFolder}) {
        for (const Save& s : saves) {
            SCOPED_TRACE(std::string(s.what) + ", " + testutil::saveFailureName(failure));
            Fixture f;
            TMDIChildForm* w = f.design();
            ASSERT_NE(w, nullptr);
            const QString folder = f.path("out");
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString target = folder + "/" + s.fileName;
            // An existing file that each failing save would replace; it must survive unchanged.
            testutil::writeFile(target, "old contents");
            const QString caption = w->windowTitle();
            f.prompter.log.clear();
            bool reported = false;
            QStringList left;
            QString moved;
            {
                // The failure holds only within this block, so the paths are read before it ends.
                testutil::FailingFolder failing(folder, failure, 64);
                ASSERT_TRUE(failing.active());
                reported = s.save(f, w, target);
                // Where the old file is now; with a vanished folder it is no longer under the
                // original path.
                moved = failing.movedPath(s.fileName);
                // Hidden files are listed too, so a hidden partial file beside the old one would
                // be caught.
                left = QDir(QFileInfo(moved).path()).entryList(QDir::Files | QDir::Hidden);
            }
            // No save reports success, not even the design and template saves, which could.
            EXPECT_FALSE(reported);
            EXPECT_EQ(testutil::readFile(moved), QByteArray("old contents"));
            EXPECT_EQ(left, QStringList{s.fileName}); // no half-written file beside it
            if (failure == SaveFailure::VanishedFolder) {
                EXPECT_FALSE(QFileInfo::exists(folder));
            }
            ASSERT_FALSE(f.prompter.log.isEmpty());
            EXPECT_TRUE(f.prompter.log.last().startsWith("message: ")) << f.prompter.log.join(" | ").toStdString();
            EXPECT_TRUE(w->Modified);
            EXPECT_EQ(w->windowTitle(), caption);
            // A failed save adds no entry to the history list.
            EXPECT_EQ(f.frame.HistoryList->GetCount(), 0);
        }
    }
}
