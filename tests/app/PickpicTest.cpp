// The picture dialog driven through its buttons: loading (with the preview
// of the load dialog), the edits, the crop frame, saving and scanning.
#include "Pickpic.h"

#include "Handles.h"
#include "Metafile.h"
#include "Objects.h"
#include "Picture.h"
#include "Prevdlg.h"
#include "Prompter.h"
#include "SaneTestUtil.h"
#include "TestUtil.h"
#include "Vektwain.h"
#include "tests/platform/MetafileFixtures.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A 316 x 314 picture whose every pixel tells its place: red = x, green = y.
QImage placeImage(int w = 316, int h = 314)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 100 + (y / 256) * 50));
    return img;
}

QImage rgb(const QImage& img) { return img.convertToFormat(QImage::Format_RGB32); }

struct Fixture {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TPickPicForm form{nullptr, true, false, QString()};

    Fixture() { form.show(); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        testutil::writeFile(path, bytes);
        return path;
    }
    QString writeImage(const QString& name, const QImage& img)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }
    void load(const QString& path)
    {
        prompter.push(path);
        form.LoadBtn->click();
    }
    QImage picture() const { return rgb(form.Picture().toImage()); }
    bool editable() const
    {
        return form.RotateBtn->isEnabled() && form.MirrorHorizontalBtn->isEnabled()
            && form.MirrorVerticalBtn->isEnabled() && form.CropBtn->isEnabled() && form.CropRect->isVisible();
    }
};

TEST(PickPic, ButtonsFollowThePictureKind)
{
    Fixture f;
    EXPECT_EQ(f.form.windowTitle(), "Pick Graphic");
    EXPECT_FALSE(f.form.SaveBtn->isEnabled());
    EXPECT_FALSE(f.form.ClearBtn->isEnabled());
    EXPECT_FALSE(f.editable());
    EXPECT_FALSE(f.form.CropRect->isVisible());
    EXPECT_EQ(f.form.CropRect->geometry(), QRect(8, 8, 57, 57));

    // A bitmap can be edited.
    f.load(f.writeImage("p.png", placeImage(40, 20)));
    EXPECT_EQ(f.form.Picture().kind(), Graphic::Kind::Bitmap);
    EXPECT_TRUE(f.form.SaveBtn->isEnabled());
    EXPECT_TRUE(f.form.ClearBtn->isEnabled());
    EXPECT_TRUE(f.editable());

    // Metafiles of both kinds can be saved and cleared, not edited; the crop
    // frame goes and lets go of the handle.
    QTest::mouseClick(f.form.CropRect, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(f.form.Handles->IsAttached());
    for (const QString& name : {QStringLiteral("m.emf"), QStringLiteral("m.wmf")}) {
        const QByteArray bytes = name.endsWith("emf") ? mffix::Emf(40, 30).finish() : mffix::Wmf(40, 30).finish();
        f.load(f.write(name, bytes));
        EXPECT_EQ(f.form.Picture().kind(), Graphic::Kind::Metafile) << name.toStdString();
        EXPECT_TRUE(f.form.SaveBtn->isEnabled());
        EXPECT_TRUE(f.form.ClearBtn->isEnabled());
        EXPECT_FALSE(f.form.RotateBtn->isEnabled());
        EXPECT_FALSE(f.form.MirrorHorizontalBtn->isEnabled());
        EXPECT_FALSE(f.form.MirrorVerticalBtn->isEnabled());
        EXPECT_FALSE(f.form.CropBtn->isEnabled());
        EXPECT_FALSE(f.form.CropRect->isVisible());
        EXPECT_FALSE(f.form.Handles->IsAttached());
    }

    f.form.ClearBtn->click();
    EXPECT_TRUE(f.form.Picture().isEmpty());
    EXPECT_FALSE(f.form.SaveBtn->isEnabled());
    EXPECT_FALSE(f.form.ClearBtn->isEnabled());

    // Changing an existing picture object offers no Clear.
    TPickPicForm change(nullptr, false, false, QString());
    change.show();
    EXPECT_FALSE(change.ClearBtn->isVisible());
    EXPECT_TRUE(change.LoadBtn->isVisible());
}

TEST(PickPic, LoadStartsInTheFolderAndKeepsThePictureWhenAFileCannotBeRead)
{
    Fixture f;
    TPickPicForm form(nullptr, true, true, f.dir.path());
    const QString good = f.writeImage("p.png", placeImage(30, 10));
    f.prompter.push(good);
    form.LoadBtn->click();
    EXPECT_EQ(form.GraphicOpenDialog->InitialDir, f.dir.path());
    EXPECT_TRUE(f.prompter.log.contains("open: Open"));
    // Reduced to 256 colours as asked.
    EXPECT_EQ(form.Picture().toImage().format(), QImage::Format_Indexed8);
    const Graphic before = form.Picture();

    // Damaged, of another kind, missing: the old picture stays and the user
    // is told which file.
    const QString broken = f.write("broken.png", "\x89PNG\r\n\x1a\nnot really");
    const QString text = f.write("notes.txt", "hello");
    for (const QString& bad : {broken, text, f.dir.filePath("gone.bmp")}) {
        f.prompter.log.clear();
        f.prompter.push(bad);
        form.LoadBtn->click();
        EXPECT_EQ(form.Picture(), before);
        ASSERT_EQ(f.prompter.log.size(), 2);
        EXPECT_TRUE(f.prompter.log[1].startsWith("message: ")) << f.prompter.log[1].toStdString();
        EXPECT_TRUE(f.prompter.log[1].contains(QFileInfo(bad).fileName())) << f.prompter.log[1].toStdString();
    }

    // A cancelled load changes nothing and says nothing.
    f.prompter.log.clear();
    form.LoadBtn->click();
    EXPECT_EQ(form.Picture(), before);
    EXPECT_EQ(f.prompter.log, QStringList{"open: Open"});
}

TEST(PickPic, MirrorsAndRotateMoveEveryPixel)
{
    Fixture f;
    const QImage original = placeImage(40, 20);
    f.load(f.writeImage("p.bmp", original));
    ASSERT_EQ(f.picture(), original);

    f.form.MirrorHorizontalBtn->click(); // top and bottom exchanged
    EXPECT_EQ(f.picture(), original.mirrored(false, true));
    f.form.MirrorHorizontalBtn->click();
    EXPECT_EQ(f.picture(), original);

    f.form.MirrorVerticalBtn->click(); // left and right exchanged
    EXPECT_EQ(f.picture(), original.mirrored(true, false));
    f.form.MirrorVerticalBtn->click();

    f.form.RotateBtn->click();
    const QImage turned = f.picture();
    ASSERT_EQ(turned.size(), QSize(20, 40));
    EXPECT_EQ(turned, original.transformed(QTransform().rotate(90)));
    for (int i = 0; i < 3; ++i)
        f.form.RotateBtn->click();
    EXPECT_EQ(f.picture(), original);
}

// Drags one of the handle's squares from where it is to `to` (panel
// coordinates).
void dragSquare(TStretchHandle* h, QPoint from, QPoint to)
{
    const QPoint a = from - h->pos();
    QTest::mouseMove(h, a);
    QTest::mousePress(h, Qt::LeftButton, {}, a);
    QMouseEvent move(QEvent::MouseMove, QPointF(to - h->pos()), h->mapToGlobal(QPointF(to - h->pos())),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(h, &move);
    QTest::mouseRelease(h, Qt::LeftButton, {}, to - h->pos());
}

TEST(PickPic, CropTakesThePartUnderTheFrameAtThePictureScale)
{
    Fixture f;
    const QImage original = placeImage(316, 314); // shown at 158 x 157: scale 2
    f.load(f.writeImage("p.bmp", original));

    // The frame where it starts: (8, 8) 57 x 57 over the image at (4, 4).
    f.form.CropBtn->click();
    EXPECT_EQ(f.picture(), original.copy(8, 8, 114, 114));

    // The frame moved and sized by the handle over the whole image.
    f.load(f.dir.filePath("p.bmp"));
    QTest::mouseClick(f.form.CropRect, Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_TRUE(f.form.Handles->IsAttached());
    // The top left square to the image's corner, then the bottom right one.
    QPoint from = f.form.Handles->geometry().topLeft() + QPoint(1, 1);
    dragSquare(f.form.Handles, from, from + QPoint(4, 4) - f.form.CropRect->geometry().topLeft());
    ASSERT_EQ(f.form.CropRect->geometry().topLeft(), QPoint(4, 4));
    const QRect g = f.form.CropRect->geometry();
    from = f.form.Handles->geometry().bottomRight() - QPoint(1, 1);
    dragSquare(f.form.Handles, from, from + QPoint(4 + 158, 4 + 157) - QPoint(g.x() + g.width(), g.y() + g.height()));
    ASSERT_EQ(f.form.CropRect->geometry(), QRect(4, 4, 158, 157));
    f.form.CropBtn->click();
    EXPECT_EQ(f.picture(), original);

    // Only the part of a frame that lies over the picture is taken.
    EXPECT_EQ(TPickPicForm::CropSource(QRect(0, 0, 20, 20), QPoint(4, 4), QSize(158, 157), QSize(316, 314)),
              QRect(-8, -8, 40, 40));

    // A press on the picture lets go of the frame.
    QTest::mouseClick(f.form.Image, Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_FALSE(f.form.Handles->IsAttached());
}

TEST(PickPic, SavedFilesReloadTheSamePictureUnderTheirOwnExtension)
{
    Fixture f;
    const QImage original = placeImage(40, 20);
    f.load(f.writeImage("p.png", original));
    f.form.MirrorVerticalBtn->click();
    const QImage edited = f.picture();

    // A bitmap: ".bmp" added to a name without it, started in the program's
    // background folder.
    f.prompter.push(f.dir.filePath("copy"));
    f.form.SaveBtn->click();
    EXPECT_TRUE(f.prompter.lastFileStart.endsWith("/Background"));
    EXPECT_EQ(f.prompter.lastFileFilter, "Bitmaps (*.BMP)");
    ASSERT_TRUE(QFileInfo::exists(f.dir.filePath("copy.bmp")));
    f.form.ClearBtn->click();
    f.load(f.dir.filePath("copy.bmp"));
    EXPECT_EQ(f.picture(), edited);

    // Metafiles keep their bytes, under the extension their bytes call for.
    const QByteArray emf = mffix::Emf(40, 30).finish();
    const QByteArray wmf = mffix::Wmf(40, 30).finish();
    struct Case {
        QString source;
        QByteArray bytes;
        QString chosen, written, filter;
    };
    const Case cases[] = {
        {"a.wmf", wmf, "saved.wmf", "saved.wmf", "Metafiles (*.WMF)"},
        {"b.emf", emf, "other", "other.emf", "Enhanced Metafiles (*.EMF)"},
        {"c.emf", emf, "wrong.wmf", "wrong.wmf.emf", "Enhanced Metafiles (*.EMF)"},
    };
    for (const Case& c : cases) {
        f.load(f.write(c.source, c.bytes));
        f.prompter.push(f.dir.filePath(c.chosen));
        f.form.SaveBtn->click();
        EXPECT_EQ(f.prompter.lastFileFilter, c.filter);
        EXPECT_EQ(testutil::readFile(f.dir.filePath(c.written)), c.bytes) << c.written.toStdString();
    }

    // A file that cannot be written is reported.
    f.prompter.log.clear();
    f.prompter.push(f.dir.filePath("no/such/folder/x.emf"));
    f.form.SaveBtn->click();
    ASSERT_EQ(f.prompter.log.size(), 2);
    EXPECT_TRUE(f.prompter.log[1].startsWith("message: The picture could not be saved"));
}

TEST(PickPic, PreviewDrawsTheHighlightedFileStretched)
{
    Fixture f;
    QImage quarters(60, 20, QImage::Format_RGB32);
    quarters.fill(Qt::red);
    for (int y = 0; y < 20; ++y)
        for (int x = 30; x < 60; ++x)
            quarters.setPixel(x, y, qRgb(0, 0, 255));
    const QString png = f.writeImage("q.png", quarters);
    const QRect rect(5, 5, 100, 120);

    QImage canvas(120, 140, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    bool valid = false;
    {
        QPainter p(&canvas);
        f.form.GraphicOpenDialogDrawPreview(f.form.GraphicOpenDialog, png, p, rect, valid);
    }
    EXPECT_TRUE(valid);
    // Stretched over the whole rectangle: red on the left, blue on the right.
    EXPECT_EQ(canvas.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(10, 120), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(100, 120), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(4, 4), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(106, 126), qRgb(0, 0, 0));

    // Not a picture the loader reads: no preview. A picture far larger than
    // the loader takes is refused from its header alone.
    QByteArray huge("\x89PNG\r\n\x1a\n", 8);
    const char ihdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 2, 0, 0, 0, 0, 0, 0, 0};
    huge.append(ihdr, sizeof ihdr);
    for (const QString& bad : {f.write("bad.png", "junk"), f.write("huge.png", huge), f.write("a.txt", "text")}) {
        QPainter p(&canvas);
        valid = true;
        f.form.GraphicOpenDialogDrawPreview(f.form.GraphicOpenDialog, bad, p, rect, valid);
        EXPECT_FALSE(valid) << bad.toStdString();
    }
}

// ---- scanning through SANE's test backend ----

class PickPicScanner : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sane.isValid());
        sane.writeExactly({"number_of_devices 1", "resolution 20.0"});
    }

    // Presses a button of the scanner's dialog once it is shown.
    static void pressWhenShown(const char* button)
    {
        auto* timer = new QTimer;
        const QByteArray b(button);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, b] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->objectName() == QLatin1String("scanDialog")) {
                    timer->stop();
                    timer->deleteLater();
                    top->findChild<QPushButton*>(QString::fromLatin1(b))->click();
                    return;
                }
            }
        });
        timer->start(10);
    }

    sanetest::SaneConfig sane;
};

TEST_F(PickPicScanner, AcquiredPictureReplacesTheOldOneUnlessTheScanEnds)
{
    ScriptedPrompter prompter;
    TPickPicForm form(nullptr, true, false, QString());
    form.show();
    ASSERT_TRUE(form.AcquireBtn->isEnabled());

    pressWhenShown("scan");
    form.AcquireBtn->click();
    ASSERT_EQ(form.Picture().kind(), Graphic::Kind::Bitmap);
    const Graphic scanned = form.Picture();
    EXPECT_FALSE(scanned.size().isEmpty());
    EXPECT_TRUE(form.RotateBtn->isEnabled());

    // Cancelled: the picture stays.
    pressWhenShown("cancel");
    form.AcquireBtn->click();
    EXPECT_EQ(form.Picture(), scanned);
    EXPECT_TRUE(prompter.log.isEmpty()) << prompter.log.join("\n").toStdString();
}

TEST_F(PickPicScanner, ScannerErrorIsShownAndThePictureStays)
{
    sane.setBackends({}); // no scanner at all
    ScriptedPrompter prompter;
    TPickPicForm form(nullptr, true, false, QString());
    form.SetPicture(Graphic::fromImage(placeImage(10, 10)));
    const Graphic before = form.Picture();
    ASSERT_TRUE(form.AcquireBtn->isEnabled());
    form.AcquireBtn->click();
    EXPECT_EQ(form.Picture(), before);
    ASSERT_FALSE(prompter.log.isEmpty());
    EXPECT_TRUE(prompter.log.first().startsWith("message: ")) << prompter.log.first().toStdString();
}

} // namespace
