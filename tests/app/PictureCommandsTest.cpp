// The commands that use the picture dialog and the open dialog's preview:
// the property editor's "Picture..." button and the preview of File > Open.
#include "Card.h"
#include "Designpreview.h"
#include "Docfile.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Main.h"
#include "Mdichild.h"
#include "Pickpic.h"
#include "Prevdlg.h"
#include "Prompter.h"
#include "Propedit.h"
#include "TestUtil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileSystemModel>
#include <QTest>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs `act` on the dialog of type D once it is the active modal widget. It must be called before
// the call that opens the dialog, because that call blocks in the dialog's event loop. The first
// look comes at once (delay 0 while triesLeft is still 200) and later ones every 10 ms. After 200
// misses, about two seconds, the test records "no dialog opened" instead of hanging.
template <typename D>
void onModal(std::function<void(D*)> act, int triesLeft = 200)
{
    QTimer::singleShot(triesLeft == 200 ? 0 : 10, [act, triesLeft] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget()))
            act(d);
        else if (triesLeft > 0)
            onModal<D>(act, triesLeft - 1);
        else
            ADD_FAILURE() << "no dialog opened";
    });
}

// A one-element layout of the given size; stockType is stored as given, and 1 is what the CD
// outline test passes.
LayoutRecord layoutOf(int width, int height, uint8_t stockType = 0)
{
    LayoutRecord l;
    l.Name = "Picture layout";
    l.Rows = 1;
    l.Columns = 1;
    l.Width = width;
    l.Height = height;
    l.StockType = stockType;
    return l;
}

QImage filled(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

TEST(PictureCommands, PictureButtonReplacesThePictureAsOneUndoStep)
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TMainForm frame;
    // Colour reduction is off so the loaded JPEG keeps its own format, and the graphic folder
    // becomes the load dialog's starting folder, which the second round checks.
    frame.Options.ReduceColor = false;
    frame.Options.GraphicFolder = dir.path();
    const LayoutRecord l = layoutOf(800, 500);
    TMDIChildForm* w = frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &l);
    ASSERT_NE(w, nullptr);
    const Graphic red = Graphic::fromImage(filled(40, 20, Qt::red));
    // The picture object is attached to the handles before the property editor is filled, and the
    // Picture... button is then expected to be enabled.
    TImage* image = w->Card->CreateGraphicObject(&red, 10, 10, true);
    w->Handles->Attach(image);
    w->FillPropertyEditor(false);
    QPushButton* button = frame.PropertyEditor->GraphicPictureBtn;
    ASSERT_TRUE(button->isEnabled());
    const QString jpeg = dir.filePath("blue.jpg");
    ASSERT_TRUE(filled(30, 60, Qt::blue).save(jpeg));

    // OK on the picture as it was: nothing to record.
    bool clearOffered = true;
    Graphic shown;
    // The dialog opens on the object's existing picture, and without a Clear button, because an
    // existing object is being changed.
    onModal<TPickPicForm>([&](TPickPicForm* d) {
        clearOffered = d->ClearBtn->isVisible();
        shown = d->Picture();
        d->OkBtn->click();
    });
    button->click();
    EXPECT_FALSE(clearOffered);
    EXPECT_EQ(shown, red);
    // OK on an unchanged picture adds no undo step and leaves the window unmodified.
    EXPECT_EQ(w->Card->Undo.UndoCount(), 0);
    EXPECT_FALSE(w->Modified);

    // A JPEG loaded and confirmed replaces the picture: one undo entry.
    QString start;
    onModal<TPickPicForm>([&](TPickPicForm* d) {
        prompter.push(jpeg);
        d->LoadBtn->click();
        start = d->GraphicOpenDialog->InitialDir;
        d->OkBtn->click();
    });
    button->click();
    EXPECT_EQ(start, dir.path());
    // The object's record now holds the 30 x 60 JPEG, and the editor's size label follows it.
    EXPECT_EQ(image->record()->Picture.size(), QSize(30, 60));
    EXPECT_EQ(w->Card->Undo.UndoCount(), 1);
    EXPECT_TRUE(w->Modified);
    EXPECT_EQ(frame.PropertyEditor->PicSizeLabel->text(), "30 x 60");

    // Cancelled after loading: the object keeps its picture.
    const Graphic replaced = image->record()->Picture;
    // An edit made in the dialog and then cancelled reaches neither the object nor the undo list.
    onModal<TPickPicForm>([&](TPickPicForm* d) {
        d->MirrorVerticalBtn->click();
        d->CancelBtn->click();
    });
    button->click();
    EXPECT_EQ(image->record()->Picture, replaced);
    EXPECT_EQ(w->Card->Undo.UndoCount(), 1);

    // Undo rebuilds the panel's controls, so the restored picture is read from the first control
    // now on the panel rather than through the old `image` pointer.
    w->UndoChange();
    ObjectControl* restored = ObjectControls(w->CardPanel).value(0);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->record()->Picture, red);
}

// Writes a one-region design, saved at 150 %: a box and a red picture.
QString writeDesign(const QString& path, const LayoutRecord& l)
{
    // The panel and card live only as long as `owner`. The records are set in design units and
    // then shown at 150 so the controls match the zoom the document is written at. The box is at
    // (0, 0), 100 x 100; the picture is at (200, 100), 200 x 100.
    QWidget owner;
    auto* panel = new TGridPanel(&owner);
    Card card(&owner, panel);
    card.ChangeRegion(-1, -1, 0, 0, 100, {});
    TPaintBox* box = card.CreateBoxObject(0, 0);
    box->record()->Left = 0;
    box->record()->Top = 0;
    box->record()->Width = 100;
    box->record()->Height = 100;
    box->record()->showAtZoom(150);
    const Graphic red = Graphic::fromImage(filled(50, 50, Qt::red));
    TImage* pic = card.CreateGraphicObject(&red, 0, 0, true);
    pic->record()->Left = 200;
    pic->record()->Top = 100;
    pic->record()->Width = 200;
    pic->record()->Height = 100;
    pic->record()->showAtZoom(150);
    EXPECT_TRUE(DocumentWriter(card, path, l, QString(), 150, 0, 0, false));
    return path;
}

TEST(PictureCommands, OpenPreviewFitsTheRegionIntoThePane)
{
    QTemporaryDir dir;
    // A 400 x 200 region: wider than high, so it fills the width less 10.
    const QString design = writeDesign(dir.filePath("wide.qul"), layoutOf(400, 200));
    const QRect rect(0, 0, 210, 300);
    QImage canvas(rect.size(), QImage::Format_RGB32);
    canvas.fill(Qt::gray);
    int zoom = 0;
    {
        QPainter p(&canvas);
        ASSERT_TRUE(DrawDesignPreview(design, p, rect, [](int) { return Graphic(); }, &zoom));
    }
    // scale = (210 - 10) / 400: 50 %, drawn at x 6 and centred vertically.
    EXPECT_EQ(zoom, 50);
    const int y = (300 - 100) / 2;
    // At 50 % the picture at (200, 100), 200 x 100, lands at (100, 50), 100 x 50, inside the
    // region, shifted by the left offset of 6 and the vertical centring offset y = 100.
    EXPECT_EQ(testutil::boxOf(canvas, qRgb(255, 0, 0)), QRect(6 + 100, y + 50, 100, 50));
    // x = 156 lies right of the half-size box (6 to 56) and y + 10 lies above the picture, so only
    // the surface shows there; x = 2 is left of where the region starts.
    EXPECT_EQ(canvas.pixel(6 + 150, y + 10), qRgb(255, 255, 255)); // the surface is white
    EXPECT_EQ(canvas.pixel(2, y + 10), QColor(Qt::gray).rgb());     // outside it nothing is drawn

    // Not a design: nothing drawn.
    const QString text = dir.filePath("notes.qul");
    testutil::writeFile(text, "not a design");
    // A copy of the finished canvas; equality afterwards proves the refused preview touched no
    // pixel.
    QImage blank = canvas;
    {
        QPainter p(&blank);
        EXPECT_FALSE(DrawDesignPreview(text, p, rect, [](int) { return Graphic(); }));
    }
    EXPECT_EQ(blank, canvas);
}

TEST(PictureCommands, OpenPreviewDrawsTheStockOutlineOfCdDesigns)
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TMainForm frame;
    // A tall CD stock design: scaled by the height.
    const QString design = writeDesign(dir.filePath("cd.qul"), layoutOf(236, 335, 1));
    const QRect rect(0, 0, 160, 180);
    QImage withOutline(rect.size(), QImage::Format_RGB32);
    QImage without(rect.size(), QImage::Format_RGB32);
    bool valid = false;
    {
        QPainter p(&withOutline);
        // The main form's preview hook adds the stock outline that plain DrawDesignPreview leaves
        // out; it is called here with no dialog.
        frame.CardOpenDialogDrawPreview(nullptr, design, p, rect, valid);
    }
    EXPECT_TRUE(valid);
    {
        QPainter p(&without);
        ASSERT_TRUE(DrawDesignPreview(design, p, rect, [](int) { return Graphic(); }));
    }
    // The outline adds grey ink where the plain preview is white.
    int outline = 0;
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            if (without.pixel(x, y) == qRgb(255, 255, 255) && withOutline.pixel(x, y) != qRgb(255, 255, 255))
                ++outline;
    EXPECT_GT(outline, 50);
}

TEST(PictureCommands, FileOpenUsesThePreviewDialog)
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TMainForm frame;
    // File > Open starts in the favourites folder, and the name the prompter returns is opened as
    // the one design window.
    frame.Options.FavoritesFolder = dir.path();
    const QString design = writeDesign(dir.filePath("open.qul"), layoutOf(400, 200));
    prompter.push(design);
    frame.OpenMIClick();
    ASSERT_NE(frame.CardOpenDialog, nullptr);
    EXPECT_EQ(frame.CardOpenDialog->InitialDir, dir.path());
    EXPECT_TRUE(prompter.log.contains("open: Open"));
    ASSERT_EQ(frame.DesignWindows().size(), 1);
    EXPECT_EQ(frame.DesignWindows().first()->FileName, design);
}

TEST(PictureCommands, OpenDialogShowsThePreviewOfTheHighlightedDesign)
{
    QTemporaryDir dir;
    TMainForm frame;
    frame.Options.FavoritesFolder = dir.path();
    const QString design = writeDesign(dir.filePath("shown.qul"), layoutOf(400, 200));
    int red = -1;
    // The preview dialog is a real file dialog. Its tree or list view is found by object name, and
    // the file system model is waited on until it has laid out the design's row. That row is
    // clicked, then the preview pane is grabbed and its pure red pixels counted. The dialog is
    // rejected afterwards, so no design window opens.
    onModal<TPreviewDialog>([&](TPreviewDialog* d) {
        QAbstractItemView* view = d->findChild<QAbstractItemView*>("treeView");
        if (!view || !view->isVisible())
            view = d->findChild<QAbstractItemView*>("listView");
        auto* model = d->findChild<QFileSystemModel*>();
        ASSERT_TRUE(view && model);
        QModelIndex index;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            index = model->index(design);
            return index.isValid() && !view->visualRect(index).isEmpty();
        }));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        const QImage shown = d->PaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
        red = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                red += shown.pixel(x, y) == qRgb(255, 0, 0);
        d->reject();
    });
    frame.OpenMIClick();
    EXPECT_GT(red, 100);
    EXPECT_TRUE(frame.DesignWindows().isEmpty());
}

} // namespace
