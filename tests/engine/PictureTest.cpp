/*
 * Tests for the picture helpers: loading picture files, converting between device-independent
 * bitmaps (DIBs) and bitmap files, rotating, reading DIB facts and palettes, and drawing DIBs.
 * Fixture pictures are written into a temporary folder, loaded through GraphicLoader, and checked
 * pixel by pixel against the QImage they came from. The later tests take a bitmap and a metafile
 * through the whole path: stored as a disk object or a design file, read back, written again byte
 * for byte, and rendered as picture controls and as panel backgrounds.
 */
#include "Picture.h"

#include "../platform/MetafileFixtures.h"
#include "Bytes.h"
#include "Card.h"
#include "Dib.h"
#include "Docfile.h"
#include "Gridpnl.h"
#include "Objects.h"
#include "TestUtil.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a true-colour test image whose pixels mostly differ from their neighbours, so a flipped,
// shifted or reordered pixel shows up in a comparison; masking with 255 keeps each channel in
// range for larger sizes.
QImage colourful(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 20 & 255, y * 30 & 255, (x * y * 5 + 60) & 255));
    return img;
}

// Gives -1 when the DIB header does not parse, so a failed load fails the test's bit-count check
// instead of reading an unset field.
int bitCountOf(const DibHandle& d)
{
    dib::Header h;
    return dib::parseHeader(d.constData(), d.size(), h) ? h.bitCount : -1;
}

} // namespace

TEST(Picture, GraphicLoaderGoesByExtensionThenByContent)
{
    QTemporaryDir dir;
    const QImage src = colourful(11, 6);
    // Every fixture holds the same 11 x 6 image; only the file name and the format written differ,
    // so each case isolates one loader rule.
    auto save = [&](const char* name, const char* format) {
        ASSERT_TRUE(src.save(dir.filePath(name), format)) << name;
    };
    save("png-content.jpg", "PNG");
    save("plain.BMP", "BMP");
    save("photo.Tif", "TIFF");
    // GIF is made from the BMP with an external conversion tool, because the test writes every
    // other format through QImage itself.
    testutil::runTool("convert", {dir.filePath("plain.BMP"), "GIF:" + dir.filePath("anim.gif")});
    save("picture.txt", "PNG");
    save("picture.jpeg", "PNG");
    testutil::writeFile(dir.filePath("text.png"), "hello");

    struct Case { const char* file; bool loads; };
    const Case cases[] = {
        {"png-content.jpg", true}, {"plain.BMP", true}, {"photo.Tif", true},
        {"anim.gif", false},       // recognised, but GIF pictures are not loaded
        {"picture.txt", false},    // an extension the loader does not take
        {"picture.jpeg", false},
        {"text.png", false},       // content the library does not recognise
        {"missing.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The second argument is the colour-reduction flag; it stays off here so each loaded
        // picture can be compared exactly with the source.
        const Graphic g = GraphicLoader(dir.filePath(c.file), false);
        EXPECT_EQ(!g.isEmpty(), c.loads);
        if (c.loads) {
            EXPECT_EQ(g.kind(), Graphic::Kind::Bitmap);
            EXPECT_EQ(g.toImage().convertToFormat(QImage::Format_RGB32), src);
        }
    }

    // Reducing colours loads a true-colour picture at 8 bits per pixel.
    EXPECT_EQ(bitCountOf(BitmapToDib(GraphicLoader(dir.filePath("png-content.jpg"), false))), 24);
    // The PNG was saved from an RGB32 image, so without reduction it comes back at 24 bits; with
    // reduction the same file gives 8.
    EXPECT_EQ(bitCountOf(BitmapToDib(GraphicLoader(dir.filePath("png-content.jpg"), true))), 8);
}

TEST(Picture, DibsBecomeBitmapsAndBack)
{
    const DibHandle dib = dib::fromImage(colourful(5, 3));
    const Graphic bmp = DibToBitmap(dib);
    ASSERT_EQ(bmp.kind(), Graphic::Kind::Bitmap);
    // The file header is complete: type, file size and pixel offset.
    EXPECT_EQ(bmp.bytes().left(2), "BM");
    EXPECT_EQ(le::u32(bmp.bytes().constData() + 2), uint32_t(bmp.bytes().size()));
    EXPECT_EQ(le::u32(bmp.bytes().constData() + 10), 54u);
    EXPECT_EQ(bmp.bytes().mid(14), dib);
    EXPECT_EQ(BitmapToDib(bmp), dib);
    EXPECT_EQ(bmp.toImage().convertToFormat(QImage::Format_RGB32), colourful(5, 3));

    // Empty input, bytes that are not a DIB, and a DIB one byte short of its pixel data are all
    // turned down with an empty graphic.
    EXPECT_TRUE(DibToBitmap(DibHandle()).isEmpty());
    EXPECT_TRUE(DibToBitmap(DibHandle("not a bitmap at all, not a bitmap at all, not at all")).isEmpty());
    EXPECT_TRUE(DibToBitmap(dib.left(dib.size() - 1)).isEmpty());
    EXPECT_TRUE(BitmapToDib(Graphic()).isEmpty());

    // A bitmap file whose size and offset fields are zero still loads.
    QByteArray zeroed = bmp.bytes();
    // Only the type field of the file header is kept; the size and offset must be worked out from
    // the DIB itself.
    le::put32(zeroed.data() + 2, 0);
    le::put32(zeroed.data() + 10, 0);
    EXPECT_EQ(BitmapToDib(Graphic::fromBitmapFile(zeroed)), dib);
    EXPECT_EQ(Graphic::fromBitmapFile(zeroed).size(), QSize(5, 3));
}

TEST(Picture, RotateBitmapLeavesTheOriginal)
{
    const Graphic original = DibToBitmap(dib::fromImage(colourful(5, 3)));
    const QByteArray before = original.bytes();
    // The rotation must return a new graphic; the check on the original's bytes catches any write
    // through shared data.
    const Graphic turned = RotateBitmap(original);
    ASSERT_FALSE(turned.isEmpty());
    EXPECT_EQ(original.bytes(), before);
    EXPECT_EQ(turned.size(), QSize(3, 5));
    // Clockwise: the original's bottom-left pixel is now at the top left.
    EXPECT_EQ(turned.toImage().pixel(0, 0), colourful(5, 3).pixel(0, 2));
    EXPECT_EQ(turned.toImage().pixel(2, 0), colourful(5, 3).pixel(0, 0));
    EXPECT_TRUE(RotateBitmap(Graphic()).isEmpty());
}

TEST(Picture, DibInfoAndPalette)
{
    QImage mono(100, 10, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    const DibHandle oneBit = dib::fromImage(mono);
    qint64 total = 0;
    int w = 0, h = 0, colours = 0;
    ASSERT_TRUE(DibInfo(oneBit, &total, &w, &h, &colours));
    // Rows of 100 bits are padded to 16 bytes: 16 x 10 + 2 x 4 + 40.
    EXPECT_EQ(total, 208);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(colours, 2);
    EXPECT_TRUE(DibInfo(oneBit, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(DibInfo(DibHandle("xx"), &total, nullptr, nullptr, nullptr));

    const DibHandle deep = dib::fromImage(colourful(3, 2));
    ASSERT_TRUE(DibInfo(deep, &total, nullptr, nullptr, &colours));
    EXPECT_EQ(colours, 0);
    // A 24-bit row of 3 pixels takes 9 bytes, padded to 12; two rows give 24, plus the 40-byte
    // header and no palette, so 64.
    EXPECT_EQ(total, 12 * 2 + 40);
    // A true-colour DIB has no colour table, so no palette is made from it.
    EXPECT_FALSE(CreateDibPalette(deep).has_value());

    // Five used colours of a 4-bit picture: five palette entries.
    QImage five(4, 1, QImage::Format_Indexed8);
    five.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9), qRgb(10, 11, 12), qRgb(13, 14, 15)});
    // Every pixel uses index 4, yet the palette still holds all five table entries in their order.
    five.fill(4);
    const auto palette = CreateDibPalette(dib::fromImage(five));
    ASSERT_TRUE(palette.has_value());
    EXPECT_EQ(*palette, five.colorTable());
}

TEST(Picture, DrawDibStretchesWithoutSmoothing)
{
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(255, 0, 0));
    two.setPixel(1, 0, qRgb(0, 0, 255));
    QImage surface(40, 20, QImage::Format_RGB32);
    surface.fill(Qt::white);
    {
        QPainter p(&surface);
        // The 2 x 1 image is stretched to 20 x 10 at (10, 5): red covers columns 10 to 19 and blue
        // 20 to 29, rows 5 to 14; sharp edges at 19/20 show no smoothing between them.
        DrawDib(p, dib::fromImage(two), 10, 5, 20, 10);
        DrawDib(p, DibHandle("garbage"), 0, 0, 40, 20);  // draws nothing
    }
    // Points just outside the target rectangle stay white, so the stretch does not spill.
    EXPECT_EQ(surface.pixel(5, 10), qRgb(255, 255, 255));
    EXPECT_EQ(surface.pixel(10, 5), qRgb(255, 0, 0));
    EXPECT_EQ(surface.pixel(19, 14), qRgb(255, 0, 0));
    EXPECT_EQ(surface.pixel(20, 5), qRgb(0, 0, 255));
    EXPECT_EQ(surface.pixel(29, 14), qRgb(0, 0, 255));
    EXPECT_EQ(surface.pixel(30, 10), qRgb(255, 255, 255));
}

namespace {

// A drawing of two halves, red and blue, in a placeable Windows metafile.
QByteArray twoHalvesWmf()
{
    // A null pen leaves only the brush fills, so the drawing has no outline pixels that would
    // change the compared colours.
    mffix::Wmf w(200, 100);
    w.select(w.pen(mffix::rgb(0, 0, 0), 1, U_PS_NULL));
    w.select(w.solidBrush(mffix::rgb(255, 0, 0)));
    w.add(U_WMRRECTANGLE_set(mffix::rect16(0, 0, 101, 101)));
    w.select(w.solidBrush(mffix::rgb(0, 0, 255)));
    // The blue rectangle is drawn second, so it wins where the two rectangles meet.
    w.add(U_WMRRECTANGLE_set(mffix::rect16(100, 0, 201, 101)));
    return w.finish();
}

QImage twoHalvesBitmap()
{
    // The same two halves as the metafile, as pixels: columns 0 to 99 red, the rest blue.
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            img.setPixel(x, y, qRgb(255, 0, 0));
    return img;
}

} // namespace

TEST(Picture, PictureObjectsAndBackgroundsDrawAndSurviveSaveAndReload)
{
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("halves.wmf"), twoHalvesWmf());
    ASSERT_TRUE(twoHalvesBitmap().save(dir.filePath("halves.png"), "PNG"));

    struct Case { const char* file; char dataKind; };
    // 'B' and 'M' are the data-kind bytes expected in the stored object header for a bitmap and a
    // metafile.
    for (const Case c : {Case{"halves.png", 'B'}, Case{"halves.wmf", 'M'}}) {
        SCOPED_TRACE(c.file);
        const Graphic loaded = GraphicLoader(dir.filePath(c.file), false);
        ASSERT_FALSE(loaded.isEmpty());
        EXPECT_EQ(loaded.size(), QSize(200, 100));

        ObjectRecord r(nullptr, okPicture);
        r.Picture = loaded;
        r.Width = 200;
        r.Height = 100;
        // Written at zoom 100, so the stored size is the record's own 200 x 100.
        const QByteArray saved = WriteDiskObject(r, 100);
        ASSERT_GT(saved.size(), kDiskObjectHeaderSize);
        EXPECT_EQ(saved[kDiskObjectDataKindOffset], c.dataKind);
        if (c.dataKind == 'M') {
            // Stored in the enhanced form.
            EXPECT_EQ(le::u32(saved.constData() + kDiskObjectHeaderSize), 1u);
            EXPECT_EQ(saved.mid(kDiskObjectHeaderSize + 40, 4), " EMF");
        }

        // Read back into a picture control, drawn on the surface, and
        // written again: the same bytes.
        QWidget surface;
        // The control is a child of the surface widget, which deletes it when the loop iteration
        // ends.
        auto* control = new TImage(&surface);
        control->setRecord(std::make_unique<ObjectRecord>(control, okPicture));
        ASSERT_TRUE(ReadDiskObject(*control->record(), control, saved.constData(), saved.size(), 100, false));
        // Writing what was just read must give the same bytes, so no field is lost or changed on
        // the way through the control.
        EXPECT_EQ(WriteDiskObject(*control->record(), 100), saved);
        QImage shot(200, 100, QImage::Format_RGB32);
        shot.fill(Qt::white);
        control->render(&shot);
        EXPECT_EQ(shot.pixel(50, 50), qRgb(255, 0, 0));
        EXPECT_EQ(shot.pixel(150, 50), qRgb(0, 0, 255));

        // The same picture as a region background.
        TGridPanel panel;
        panel.resize(220, 120);
        panel.SetColor(gdi::clWhite);
        panel.SetBevelOuter(TGridPanel::bvNone);
        panel.SetShowGrid(false);
        // The picture comes from the control's record after the reload, so the background path is
        // tested with reread data.
        panel.SetBackImage(control->record()->Picture);
        QImage back(220, 120, QImage::Format_RGB32);
        back.fill(Qt::magenta);
        panel.render(&back);
        EXPECT_EQ(back.pixel(60, 60), qRgb(255, 0, 0));
        EXPECT_EQ(back.pixel(160, 60), qRgb(0, 0, 255));
    }
}

TEST(Picture, LoadedPicturesInADesignFileRenderAndSaveAgainByteForByte)
{
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("halves.wmf"), twoHalvesWmf());
    ASSERT_TRUE(twoHalvesBitmap().save(dir.filePath("halves.png"), "PNG"));
    const Graphic metafile = GraphicLoader(dir.filePath("halves.wmf"), false);
    const Graphic bitmap = GraphicLoader(dir.filePath("halves.png"), false);
    ASSERT_FALSE(metafile.isEmpty());
    ASSERT_FALSE(bitmap.isEmpty());

    LayoutRecord layout;
    layout.Name = "Pictures";
    layout.Rows = 1;
    layout.Columns = 1;
    layout.Width = 400;
    layout.Height = 200;
    const QString first = dir.filePath("first.qul"), second = dir.filePath("second.qul");
    {
        QWidget owner;
        // The panel is a child of the owner, so the panel and every picture object on it go away
        // with the owner at the end of the block.
        auto* panel = new TGridPanel(&owner);
        Card card(&owner, panel);
        ObjectHandlers handlers;
        // Sets up the card's region before objects are made on it.
        card.ChangeRegion(-1, -1, 0, 0, 100, handlers);
        for (const auto& [g, left] : {std::pair{&metafile, 0}, std::pair{&bitmap, 200}}) {
            TImage* image = card.CreateGraphicObject(g, 0, 0, true);
            image->record()->Left = left;
            image->record()->Top = 0;
            image->record()->Width = 200;
            image->record()->Height = 100;
            // Called after the record's size and place are set, so the control shows at that
            // geometry for zoom 100.
            image->record()->showAtZoom(100);
        }
        panel->SetBackImage(metafile);
        ASSERT_TRUE(DocumentWriter(card, first, layout, QString(), 100, 0, 0, false));
    }

    QWidget owner;
    auto* panel = new TGridPanel(&owner);
    Card card(&owner, panel);
    ObjectHandlers handlers;
    LayoutRecord readLayout;
    QString dataFile;
    int zoom = 0;
    // The reader gives 1 for a design file it read in full, filling in the layout, data file name
    // and zoom for the second write.
    ASSERT_EQ(DocumentReader(card, first, &readLayout, &dataFile, &zoom, handlers), 1);
    ASSERT_TRUE(DocumentWriter(card, second, readLayout, dataFile, zoom, 0, 0, false));
    // Written from a card that was only read, the second file must match the first byte for byte,
    // background and both pictures included.
    EXPECT_EQ(testutil::readFile(second), testutil::readFile(first));

    // On the surface: the background behind, the two picture objects on top.
    const QList<ObjectControl*> controls = ObjectControls(panel);
    ASSERT_EQ(controls.size(), 2);
    // The background read back from the file is kept in the enhanced form, like the stored picture
    // objects.
    EXPECT_EQ(panel->Background().bytes().mid(40, 4), " EMF");
    QImage shot(panel->size(), QImage::Format_RGB32);
    shot.fill(Qt::magenta);
    panel->render(&shot);
    for (int left : {0, 200}) {
        EXPECT_EQ(shot.pixel(left + 50, 50), qRgb(255, 0, 0)) << left;
        EXPECT_EQ(shot.pixel(left + 150, 50), qRgb(0, 0, 255)) << left;
    }
    // Below the objects, which take rows 0 to 99, the background shows; its red half ends near x
    // 200, so it spans the 400-wide panel.
    EXPECT_EQ(shot.pixel(100, 150), qRgb(255, 0, 0));  // the background's red half
    EXPECT_EQ(shot.pixel(300, 150), qRgb(0, 0, 255));
}
