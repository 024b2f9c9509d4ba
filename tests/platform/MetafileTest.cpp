/*
 * Renders metafiles built with the MetafileFixtures.h builders and checks the colours at chosen
 * pixels. Each picture goes through Metafile::fromBytes and toImage at 200 x 100, which for these
 * 200 x 100 fixtures makes one logical unit one pixel. The tests cover the EMF record families,
 * text alignment, and a WMF against the EMF of the same drawing. They also cover the WMF's toEmf
 * conversion, drawing through Graphic onto a painter, and damaged input that must be refused or
 * must get through rendering and conversion.
 */
#include "Metafile.h"

#include "Bytes.h"
#include "Graphic.h"
#include "MetafileFixtures.h"

#include <QPainter>
#include <functional>

using namespace mffix;

namespace {

// A pixel position and the colour expected there.
struct Probe {
    int x, y;
    QRgb colour;
};

// When parsing fails, the failure is recorded with the parser's error text and a null image is
// returned; expectProbes then stops at its null check.
QImage render(const QByteArray& bytes, QSize size = QSize(200, 100))
{
    QString error;
    const auto m = Metafile::fromBytes(bytes, &error);
    EXPECT_TRUE(m.has_value()) << error.toStdString();
    return m ? m->toImage(size) : QImage();
}

void expectProbes(const QImage& img, const std::vector<Probe>& probes)
{
    ASSERT_FALSE(img.isNull());
    // Colours are compared by their #rrggbb names, so alpha is ignored and a mismatch prints
    // readable colour names.
    for (const Probe& p : probes)
        EXPECT_EQ(QColor(img.pixel(p.x, p.y)).name().toStdString(), QColor(p.colour).name().toStdString())
            << "at " << p.x << "," << p.y;
}

// The bounds are inclusive, as QRect's right() and bottom() are, so QRect(10, 10, 70, 45) covers x
// 10 to 79 and y 10 to 54.
int countPixels(const QImage& img, const QRect& area, const std::function<bool(QRgb)>& test)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(img.pixel(x, y)) ? 1 : 0;
    return n;
}

int differingPixels(const QImage& a, const QImage& b)
{
    // Images of different sizes count as differing at every pixel of a.
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
           black = qRgb(0, 0, 0), yellow = qRgb(255, 255, 0);

// name labels the failure trace, draw appends records to a fresh Emf, and probes are checked on
// the rendered picture.
struct Scene {
    const char* name;
    std::function<void(Emf&)> draw;
    std::vector<Probe> probes;
};

} // namespace

TEST(Metafile, EnhancedRecordFamiliesDrawWhatTheyDescribe)
{
    // Pixels that no record paints are expected to be white. The stretched-bitmap scene maps the 2
    // x 2 DIB onto the whole 200 x 100 picture, so each source pixel covers a 100 x 50 block.
    const Scene scenes[] = {
        {"rectangle with pen and brush",
         [](Emf& e) {
             e.select(e.solidBrush(rgb(255, 0, 0)));
             // A pen 5 wide straddles the edge at x = 20, so (20, 50) is blue while the inside is
             // filled with the red brush.
             e.select(e.pen(rgb(0, 0, 255), 5));
             e.add(U_EMRRECTANGLE_set(rectl(20, 20, 80, 80)));
         },
         {{50, 50, red}, {20, 50, blue}, {100, 50, white}}},
        {"ellipse with the null pen",
         [](Emf& e) {
             e.select(e.solidBrush(rgb(0, 255, 0)));
             e.add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
             // (102, 12) lies inside the bounding box but outside the ellipse, and (98, 50) lies
             // just left of the box.
             e.add(U_EMRELLIPSE_set(rectl(100, 10, 190, 90)));
         },
         {{145, 50, green}, {102, 12, white}, {98, 50, white}}},
        {"polygon and thick polyline",
         [](Emf& e) {
             e.select(e.solidBrush(rgb(255, 255, 0)));
             const U_POINT16 tri[] = {point16_set(10, 90), point16_set(90, 90), point16_set(50, 10)};
             // The triangle's apex is at (50, 10), so (15, 20) lies outside it. The 5-wide line
             // along y = 50 covers (150, 50) but not (150, 60).
             e.add(U_EMRPOLYGON16_set(rectl(10, 10, 90, 90), 3, tri));
             e.select(e.pen(rgb(0, 0, 0), 5));
             const U_POINT16 line[] = {point16_set(100, 50), point16_set(190, 50)};
             e.add(U_EMRPOLYLINE16_set(rectl(100, 50, 190, 50), 2, line));
         },
         {{50, 70, yellow}, {15, 20, white}, {150, 50, black}, {150, 60, white}}},
        {"poly-polygon with a hole",
         [](Emf& e) {
             e.select(e.solidBrush(rgb(0, 0, 255)));
             e.add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
             const U_POINT16 pts[] = {point16_set(10, 10), point16_set(90, 10), point16_set(90, 90), point16_set(10, 90),
                                      point16_set(30, 30), point16_set(70, 30), point16_set(70, 70), point16_set(30, 70)};
             const uint32_t counts[] = {4, 4};
             // The counts {4, 4} split the eight points into an outer square 10..90 and an inner
             // one 30..70; the inner one leaves a hole, so (50, 50) stays white.
             e.add(U_EMRPOLYPOLYGON16_set(rectl(10, 10, 90, 90), 2, counts, 8, pts));
         },
         {{20, 20, blue}, {50, 50, white}, {80, 50, blue}}},
        {"bezier",
         [](Emf& e) {
             e.select(e.pen(rgb(255, 0, 0), 5));
             const U_POINT16 pts[] = {point16_set(10, 50), point16_set(60, 50), point16_set(140, 50), point16_set(190, 50)};
             // All four points lie on y = 50, so the curve is the straight segment between them
             // and (100, 60) stays white.
             e.add(U_EMRPOLYBEZIER16_set(rectl(10, 50, 190, 50), 4, pts));
         },
         {{100, 50, red}, {100, 60, white}}},
        {"rounded rectangle",
         [](Emf& e) {
             e.select(e.solidBrush(rgb(0, 0, 255)));
             e.add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
             // An 80 x 80 corner ellipse gives corners of radius 40. (13, 13) therefore falls
             // outside the rounding, while (100, 12), on the straight top edge, is filled.
             e.add(U_EMRROUNDRECT_set(rectl(10, 10, 190, 90), sizel_set(80, 80)));
         },
         {{100, 50, blue}, {13, 13, white}, {100, 12, blue}}},
        {"pie of the upper right quarter",
         [](Emf& e) {
             e.select(e.solidBrush(rgb(0, 255, 0)));
             e.add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
             // The box 50..150 by 0..100 is centred on (100, 50). The radials to (150, 50) and
             // (100, 0) point to 3 and 12 o'clock, and GDI's default counter-clockwise direction
             // keeps the upper right quarter: (120, 30) is in it, and (80, 30) and (120, 70) are
             // not.
             e.add(U_EMRPIE_set(rectl(50, 0, 150, 100), point32_set(150, 50), point32_set(100, 0)));
         },
         {{120, 30, green}, {80, 30, white}, {120, 70, white}}},
        {"chord",
         [](Emf& e) {
             e.select(e.solidBrush(rgb(0, 255, 0)));
             e.add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
             // The chord runs along y = x - 100 from (150, 50) to (100, 0). (135, 15) lies on the
             // arc's side and inside the circle, about 49.5 from the centre. (110, 40) lies on the
             // centre's side and stays white.
             e.add(U_EMRCHORD_set(rectl(50, 0, 150, 100), point32_set(150, 50), point32_set(100, 0)));
         },
         {{135, 15, green}, {110, 40, white}}},
        {"arc drawn clockwise",
         [](Emf& e) {
             // (143, 25) lies on the circle in the upper right quarter, the one the clockwise arc
             // leaves out, so it stays white while the bottom point (100, 99) and the left point
             // (50, 50) are drawn.
             e.select(e.pen(rgb(0, 0, 0), 5));
             e.add(U_EMRSETARCDIRECTION_set(U_AD_CLOCKWISE));
             // Clockwise from 3 o'clock to 12 o'clock: three quarters, through the bottom.
             e.add(U_EMRARC_set(rectl(50, 0, 150, 100), point32_set(150, 50), point32_set(100, 0)));
         },
         {{100, 99, black}, {50, 50, black}, {143, 25, white}}},
        {"objects: stock objects, deletion and handle reuse",
         [](Emf& e) {
             // The red brush is selected and then deleted, and the green brush created next takes
             // its handle, so the rectangle must be green. U_BLACK_BRUSH selects a stock object by
             // its constant, with no creating record.
             const uint32_t r = e.solidBrush(rgb(255, 0, 0));
             e.select(r);
             e.remove(r);
             e.select(e.solidBrush(rgb(0, 255, 0)));  // reuses the freed handle
             e.add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
             e.add(U_EMRRECTANGLE_set(rectl(0, 0, 100, 100)));
             e.add(U_EMRSELECTOBJECT_set(U_BLACK_BRUSH));
             e.add(U_EMRRECTANGLE_set(rectl(100, 0, 200, 100)));
         },
         {{50, 50, green}, {150, 50, black}}},
        {"save and restore",
         [](Emf& e) {
             e.add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
             e.select(e.solidBrush(rgb(255, 0, 0)));
             // RESTOREDC(-1) returns to the state saved here, dropping both the blue brush and the
             // 10 x 10 clip. The whole rectangle is therefore red, including (150, 80), which lay
             // outside the dropped clip.
             e.add(U_EMRSAVEDC_set());
             e.select(e.solidBrush(rgb(0, 0, 255)));
             e.add(U_EMRINTERSECTCLIPRECT_set(rectl(0, 0, 10, 10)));
             e.add(U_EMRRESTOREDC_set(-1));
             e.add(U_EMRRECTANGLE_set(rectl(0, 0, 200, 100)));
         },
         {{50, 50, red}, {150, 80, red}}},
        {"window and viewport",
         [](Emf& e) {
             // A window of 1000 x 1000 mapped onto a viewport of 200 x 100 scales x by 0.2 and y
             // by 0.1. The rectangle from x 500 to 1000 lands on pixels 100 to 200 over the full
             // height, so (150, 50) is blue and (50, 50) is not.
             e.add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
             e.add(U_EMRSETWINDOWEXTEX_set(sizel_set(1000, 1000)));
             e.add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(200, 100)));
             e.add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
             e.select(e.solidBrush(rgb(0, 0, 255)));
             e.add(U_EMRRECTANGLE_set(rectl(500, 0, 1000, 1000)));
         },
         {{150, 50, blue}, {50, 50, white}}},
        {"world transform",
         [](Emf& e) {
             // The transform doubles both axes, so the rectangle 10..40 covers pixels 20..80: (70,
             // 70) is inside it, while (15, 15) and (90, 50) are not.
             e.add(U_EMRSETWORLDTRANSFORM_set(xform_set(2, 0, 0, 2, 0, 0)));
             e.add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
             e.select(e.solidBrush(rgb(255, 0, 0)));
             e.add(U_EMRRECTANGLE_set(rectl(10, 10, 40, 40)));
         },
         {{70, 70, red}, {15, 15, white}, {90, 50, white}}},
        {"metric mapping mode with the y axis up",
         [](Emf& e) {
             // Lometric units are 0.1 mm and y grows upward. 254 units is one inch, or 100 pixels
             // at the fixture's resolution, and y = -127 is half an inch down, so the red area is
             // x 0..100 and y 0..50.
             e.add(U_EMRSETMAPMODE_set(U_MM_LOMETRIC));
             e.add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
             e.select(e.solidBrush(rgb(255, 0, 0)));
             e.add(U_EMRRECTANGLE_set(rectl(0, 0, 254, -127)));
         },
         {{50, 25, red}, {50, 75, white}, {150, 25, white}}},
        {"clipping rectangles",
         [](Emf& e) {
             // The clip is the square 0..100 minus 40..60, so (50, 50) falls in the excluded part
             // and (150, 50) outside the intersected square.
             e.add(U_EMRINTERSECTCLIPRECT_set(rectl(0, 0, 100, 100)));
             e.add(U_EMREXCLUDECLIPRECT_set(rectl(40, 40, 60, 60)));
             e.add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
             e.select(e.solidBrush(rgb(255, 0, 0)));
             e.add(U_EMRRECTANGLE_set(rectl(0, 0, 200, 100)));
         },
         {{20, 20, red}, {50, 50, white}, {150, 50, white}}},
        {"stretched bitmap",
         [](Emf& e) { e.stretchDib(0, 0, 200, 100); },
         {{50, 25, red}, {150, 25, green}, {50, 75, blue}, {150, 75, yellow}}},
        {"stretched and pattern block transfers",
         [](Emf& e) {
             TinyDib d;
             PU_BITMAPINFO bmi = d.info();
             // StretchBlt maps the 2 x 2 DIB onto the left 100 x 100, one 50 x 50 block per source
             // pixel. The BitBlt with PATCOPY carries no bitmap and fills its 100 x 100 at x = 100
             // with the selected green brush.
             e.add(U_EMRSTRETCHBLT_set(rectl(0, 0, 99, 99), point32_set(0, 0), point32_set(100, 100),
                                       point32_set(0, 0), point32_set(2, 2), xform_set(1, 0, 0, 1, 0, 0),
                                       rgb(255, 255, 255), U_DIB_RGB_COLORS, U_SRCCOPY, bmi, 16, d.pixels));
             free(bmi);
             e.select(e.solidBrush(rgb(0, 255, 0)));
             e.add(U_EMRBITBLT_set(rectl(100, 0, 199, 99), point32_set(100, 0), point32_set(100, 100),
                                   point32_set(0, 0), xform_set(1, 0, 0, 1, 0, 0), rgb(255, 255, 255),
                                   U_DIB_RGB_COLORS, U_PATCOPY, nullptr, 0, nullptr));
         },
         {{25, 25, red}, {75, 25, green}, {25, 75, blue}, {75, 75, yellow}, {150, 50, green}}},
        {"filled path",
         [](Emf& e) {
             // Shapes drawn between BEGINPATH and ENDPATH only build the path. FILLPATH then fills
             // the rectangle and the closed triangle with the brush selected at that moment. At y
             // = 30 the triangle's left edge is at x = 145, so (125, 30) stays white.
             e.add(U_EMRBEGINPATH_set());
             e.add(U_EMRRECTANGLE_set(rectl(20, 20, 80, 80)));
             e.add(U_EMRMOVETOEX_set(point32_set(120, 80)));
             e.add(U_EMRLINETO_set(point32_set(180, 80)));
             e.add(U_EMRLINETO_set(point32_set(150, 20)));
             e.add(U_EMRCLOSEFIGURE_set());
             e.add(U_EMRENDPATH_set());
             e.select(e.solidBrush(rgb(0, 0, 255)));
             e.add(U_EMRFILLPATH_set(rectl(0, 0, 200, 100)));
         },
         {{50, 50, blue}, {150, 60, blue}, {100, 50, white}, {125, 30, white}}},
        {"clip path",
         [](Emf& e) {
             e.add(U_EMRBEGINPATH_set());
             e.add(U_EMRELLIPSE_set(rectl(0, 0, 200, 100)));
             e.add(U_EMRENDPATH_set());
             // The ellipse path becomes the clip, so the full-picture rectangle shows only inside
             // it, and the corners (3, 3) and (197, 97) stay white.
             e.add(U_EMRSELECTCLIPPATH_set(U_RGN_COPY));
             e.add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
             e.select(e.solidBrush(rgb(255, 0, 0)));
             e.add(U_EMRRECTANGLE_set(rectl(0, 0, 200, 100)));
         },
         {{100, 50, red}, {3, 3, white}, {197, 97, white}}},
        {"pixel",
         [](Emf& e) { e.add(U_EMRSETPIXELV_set(point32_set(5, 5), rgb(0, 255, 0))); },
         {{5, 5, green}, {6, 5, white}}},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        // Every scene starts from a new fixture, so no objects or state carry over from the
        // previous scene.
        Emf e(200, 100);
        s.draw(e);
        expectProbes(render(e.finish()), s.probes);
    }
}

TEST(Metafile, TextIsDrawnInItsColourAlignedAtItsReference)
{
    Emf e(200, 100);
    // As in GDI, a negative height asks for a character height of 40 units.
    e.select(e.font(-40));
    e.add(U_EMRSETTEXTCOLOR_set(rgb(0, 0, 128)));
    e.add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    // The default alignment places the top left of the text at (10, 10), and the transparent mode
    // paints no background. The navy test below allows for anti-aliased edges.
    e.textW(10, 10, "HH");
    // Right and bottom alignment put the lower right of the second text at (190, 90), and the
    // opaque mode paints yellow behind it.
    e.add(U_EMRSETTEXTALIGN_set(U_TA_RIGHT | U_TA_BOTTOM));
    e.add(U_EMRSETBKMODE_set(U_OPAQUE));
    e.add(U_EMRSETBKCOLOR_set(rgb(255, 255, 0)));
    e.textW(190, 90, "H");
    const QImage img = render(e.finish());
    auto navy = [](QRgb c) { return qBlue(c) > 60 && qRed(c) < 60 && qGreen(c) < 60; };
    auto background = [](QRgb c) { return c == qRgb(255, 255, 0); };
    // Left-top aligned at (10, 10): glyphs to the right of and below the point.
    EXPECT_GT(countPixels(img, QRect(10, 10, 70, 45), navy), 100);
    // QRect(0, 0, 10, 100) covers columns 0..9 and QRect(0, 0, 200, 9) covers rows 0..8, so
    // nothing may be drawn left of or above the reference point.
    EXPECT_EQ(countPixels(img, QRect(0, 0, 10, 100), navy), 0);
    EXPECT_EQ(countPixels(img, QRect(0, 0, 200, 9), navy), 0);
    // Right-bottom aligned at (190, 90) over an opaque background.
    EXPECT_GT(countPixels(img, QRect(150, 45, 40, 45), navy), 30);
    EXPECT_GT(countPixels(img, QRect(150, 45, 40, 45), background), 30);
    // Columns 191..199 and rows 91..99 lie beyond the right and bottom of the reference point,
    // where no background may appear.
    EXPECT_EQ(countPixels(img, QRect(191, 0, 9, 100), background), 0);
    EXPECT_EQ(countPixels(img, QRect(100, 91, 100, 9), background), 0);
}

namespace {

// The same drawing in both kinds of metafile.
template <typename M>
void sameDrawing(M& m)
{
    // The bitmap is drawn first, so the clip set at the end does not cut it. if constexpr picks
    // the record family, and both families use the same coordinates, although the WMF pie takes
    // its radials before its box.
    m.stretchDib(160, 60, 30, 30);
    m.select(m.solidBrush(rgb(255, 0, 0)));
    m.select(m.pen(rgb(0, 0, 0), 3));
    if constexpr (std::is_same_v<M, Emf>) {
        m.add(U_EMRRECTANGLE_set(rectl(10, 10, 90, 50)));
        m.add(U_EMRSAVEDC_set());
        m.select(m.solidBrush(rgb(0, 255, 0)));
        m.add(U_EMRELLIPSE_set(rectl(100, 10, 190, 50)));
        // Restoring the saved state brings back the red brush for the triangle and the pie.
        m.add(U_EMRRESTOREDC_set(-1));
        const U_POINT16 tri[] = {point16_set(10, 95), point16_set(90, 95), point16_set(50, 60)};
        m.add(U_EMRPOLYGON16_set(rectl(10, 60, 90, 95), 3, tri));
        // The pie is centred on (145, 77.5) and keeps its upper right quarter. This clip of
        // 100..150 by 60..95 trims it to the strip from x 145 to 150 and y 60 to 77.
        m.add(U_EMRINTERSECTCLIPRECT_set(rectl(100, 60, 150, 95)));
        m.add(U_EMRPIE_set(rectl(100, 55, 190, 100), point32_set(190, 77), point32_set(145, 55)));
    } else {
        m.add(U_WMRRECTANGLE_set(rect16(10, 10, 90, 50)));
        m.add(U_WMRSAVEDC_set());
        m.select(m.solidBrush(rgb(0, 255, 0)));
        m.add(U_WMRELLIPSE_set(rect16(100, 10, 190, 50)));
        m.add(U_WMRRESTOREDC_set(-1));
        const U_POINT16 tri[] = {point16_set(10, 95), point16_set(90, 95), point16_set(50, 60)};
        m.add(U_WMRPOLYGON_set(3, tri));
        m.add(U_WMRINTERSECTCLIPRECT_set(rect16(100, 60, 150, 95)));
        m.add(U_WMRPIE_set(point16_set(190, 77), point16_set(145, 55), rect16(100, 55, 190, 100)));
    }
}

} // namespace

TEST(Metafile, PlaceableWindowsAndEnhancedMetafilesOfOneDrawingRenderAlike)
{
    Wmf w(200, 100);
    sameDrawing(w);
    const QByteArray wmf = w.finish();
    Emf e(200, 100);
    sameDrawing(e);
    const QByteArray emf = e.finish();

    const auto wm = Metafile::fromBytes(wmf);
    ASSERT_TRUE(wm.has_value());
    EXPECT_EQ(wm->type(), Metafile::Type::PlaceableWmf);
    // Both fixtures were built at 200 x 100, so both must report that size.
    EXPECT_EQ(wm->size(), QSize(200, 100));
    const auto em = Metafile::fromBytes(emf);
    ASSERT_TRUE(em.has_value());
    EXPECT_EQ(em->type(), Metafile::Type::Emf);
    EXPECT_EQ(em->size(), QSize(200, 100));

    const QImage a = render(wmf), b = render(emf);
    // The points from (165, 65) to (185, 85) sample the four 15 x 15 cells of the 2 x 2 bitmap
    // stretched over 30 x 30 at (160, 60). (149, 70) lies in the clipped pie strip, and (155, 68)
    // lies just outside the clip.
    expectProbes(a, {{50, 30, red}, {145, 30, green}, {50, 85, red}, {120, 70, white}, {149, 70, red},
                     {140, 90, white}, {155, 68, white},
                     {165, 65, red}, {185, 65, green}, {165, 85, blue}, {185, 85, yellow}});
    // Edges of shapes may fall a pixel apart; the drawings agree elsewhere.
    EXPECT_LT(differingPixels(a, b), 200 * 100 / 50);

    // Converted to an enhanced metafile, the Windows metafile draws the same.
    const QByteArray converted = wm->toEmf();
    const auto cm = Metafile::fromBytes(converted);
    ASSERT_TRUE(cm.has_value());
    EXPECT_EQ(cm->type(), Metafile::Type::Emf);
    EXPECT_EQ(cm->size(), QSize(200, 100));
    EXPECT_LT(differingPixels(render(converted), a), 200 * 100 / 50);
    // Every converted record passes the metafile library's checks.
    for (qint64 at = 0; at < converted.size();) {
        const uint32_t type = le::u32(converted.constData() + at);
        const uint32_t size = le::u32(converted.constData() + at + 4);
        ASSERT_GE(size, 8u);
        EXPECT_TRUE(U_emf_record_safe(converted.constData() + at)) << "record type " << type;
        at += size;
    }
    // Converting an enhanced metafile must give back exactly its own bytes.
    EXPECT_EQ(em->toEmf(), emf);

    // Drawn through a picture into a larger target, or through a scaled and
    // clipped painter, it follows the target, the scale and the clip.
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled painter" : "larger target");
        QImage big(400, 200, QImage::Format_RGB32);
        big.fill(Qt::white);
        {
            QPainter p(&big);
            p.setClipRect(0, 0, 300, 200);
            if (scaled)
                p.scale(2, 2);
            Graphic::fromMetafile(wmf).draw(p, scaled ? QRectF(0, 0, 200, 100) : QRectF(0, 0, 400, 200));
        }
        EXPECT_EQ(big.pixel(100, 60), red);
        EXPECT_EQ(big.pixel(250, 60), green);
        EXPECT_EQ(big.pixel(350, 60), white);  // outside the clip
    }
    EXPECT_EQ(Graphic::fromMetafile(wmf).size(), QSize(200, 100));
    // The Graphic's enhanced form must match toEmf's conversion byte for byte.
    EXPECT_EQ(Graphic::fromMetafile(wmf).enhanced().bytes(), converted);
}

TEST(Metafile, WindowsMetafileTextAndObjects)
{
    Wmf w(200, 100);
    // The font is created and selected by handle, as in the EMF text test. Further down, the red
    // brush is deleted right after being selected, and the brush created next takes its handle, so
    // the round rectangle must come out blue.
    const uint32_t f = w.font(-40);
    w.select(f);
    w.add(U_WMRSETTEXTCOLOR_set(rgb(0, 0, 128)));
    w.add(U_WMRSETBKMODE_set(U_TRANSPARENT));
    w.add(U_WMRTEXTOUT_set(point16_set(10, 10), const_cast<char*>("HH")));
    const uint32_t b = w.solidBrush(rgb(255, 0, 0));
    w.select(b);
    w.remove(b);
    w.select(w.solidBrush(rgb(0, 0, 255)));
    w.select(w.pen(rgb(0, 0, 255)));
    // With 40 x 40 corners, (121, 21), one pixel inside the corner of the box, lies outside the
    // rounding, while (155, 55) lies inside the shape.
    w.add(U_WMRROUNDRECT_set(40, 40, rect16(120, 20, 190, 90)));
    const QImage img = render(w.finish());
    EXPECT_GT(countPixels(img, QRect(10, 10, 70, 45), [](QRgb c) { return qBlue(c) > 60 && qRed(c) < 60; }), 100);
    expectProbes(img, {{155, 55, blue}, {121, 21, white}});
}

TEST(Metafile, DamagedMetafilesAreRefusedOrStopAtTheBadRecord)
{
    // Both pictures include records with point counts, polygon counts, bitmap data and text, so
    // the damage loops below reach fields of each kind.
    Emf e(60, 40);
    e.select(e.solidBrush(rgb(255, 0, 0)));
    const U_POINT16 tri[] = {point16_set(1, 30), point16_set(50, 30), point16_set(25, 2)};
    e.add(U_EMRPOLYGON16_set(rectl(1, 2, 50, 30), 3, tri));
    const uint32_t counts[] = {3};
    e.add(U_EMRPOLYPOLYGON16_set(rectl(1, 2, 50, 30), 1, counts, 3, tri));
    e.stretchDib(0, 0, 60, 40);
    e.select(e.font(-12));
    e.textW(2, 2, "Hi");
    const QByteArray emf = e.finish();

    Wmf w(60, 40);
    w.select(w.solidBrush(rgb(255, 0, 0)));
    w.add(U_WMRPOLYGON_set(3, tri));
    const uint16_t wcounts[] = {3};
    w.add(U_WMRPOLYPOLYGON_set(1, wcounts, tri));
    w.stretchDib(0, 0, 60, 40);
    w.select(w.font(-12));
    w.add(U_WMRTEXTOUT_set(point16_set(2, 2), const_cast<char*>("Hi")));
    // ExtTextOut adds a second WMF text record with its own length field.
    w.add(U_WMREXTTEXTOUT_set(point16_set(2, 20), 2, 0, "Hi", nullptr, rect16(0, 0, 0, 0)));
    const QByteArray wmf = w.finish();

    for (const QByteArray& good : {emf, wmf}) {
        ASSERT_TRUE(Metafile::fromBytes(good).has_value());
        // Cut short anywhere, the picture has no last record: refused.
        for (qsizetype n = 0; n < good.size(); ++n) {
            QString error;
            // Every prefix, from empty up to one byte short, must be refused with an error
            // message.
            EXPECT_FALSE(Metafile::fromBytes(good.left(n), &error).has_value()) << n;
            EXPECT_FALSE(error.isEmpty());
        }
        // Any field made huge or negative: refused, or played without
        // reading outside the picture.
        for (qsizetype at = 0; at + 4 <= good.size(); at += 2) {
            // Every even offset is overwritten in turn with each of three 32-bit values. A file
            // that is still accepted is rendered, converted with toEmf, parsed again and rendered
            // again, and the test asks only that all of this completes.
            for (uint32_t v : {0x7FFFFFFFu, 0xFFFFFFF0u, 0x00008000u}) {
                QByteArray bad = good;
                le::put32(bad.data() + at, v);
                if (const auto m = Metafile::fromBytes(bad)) {
                    (void)m->toImage(QSize(60, 40));
                    if (const auto converted = Metafile::fromBytes(m->toEmf()))
                        (void)converted->toImage(QSize(60, 40));
                }
            }
        }
    }
    // Empty input, a lone 4-byte value, 200 zero bytes, and four given bytes followed by forty
    // 0x01 bytes must each be refused with an error.
    for (const QByteArray& junk : {QByteArray(), QByteArray("\x01\0\0\0", 4), QByteArray(200, '\0'),
                                    QByteArray::fromHex("d7cdc69a") + QByteArray(40, '\x01')}) {
        QString error;
        EXPECT_FALSE(Metafile::fromBytes(junk, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(Metafile, WindowsMetafileBlockTransfers)
{
    Wmf w(200, 100);
    TinyDib d;
    PU_BITMAPINFO bmi = d.info();
    // The DIB is stretched onto the left 100 x 100, one 50 x 50 block per source pixel.
    w.add(U_WMRDIBSTRETCHBLT_set(point16_set(0, 0), point16_set(100, 100), point16_set(0, 0), point16_set(2, 2),
                                 U_SRCCOPY, bmi, 16, d.pixels));
    free(bmi);
    w.select(w.solidBrush(rgb(0, 0, 255)));
    // PATCOPY fills the top right quarter with the blue brush, and BLACKNESS fills the bottom
    // right with black whatever brush is selected.
    w.add(U_WMRPATBLT_set(point16_set(100, 0), point16_set(100, 50), U_PATCOPY));
    w.add(U_WMRPATBLT_set(point16_set(100, 50), point16_set(100, 50), U_BLACKNESS));
    const QByteArray wmf = w.finish();
    const std::vector<Probe> probes = {{25, 25, red}, {75, 25, green}, {25, 75, blue}, {75, 75, yellow},
                                       {150, 25, blue}, {150, 75, black}};
    expectProbes(render(wmf), probes);
    // The same through the conversion to an enhanced metafile.
    const auto m = Metafile::fromBytes(wmf);
    ASSERT_TRUE(m.has_value());
    // The converted EMF must give the same colour at every probe.
    expectProbes(render(m->toEmf()), probes);
}
