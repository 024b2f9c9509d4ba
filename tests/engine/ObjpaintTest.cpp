#include "Datareader.h"
#include "Objpaint.h"
#include "TestUtil.h"
#include "Textstyle.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

ObjectRecord text(QList<QByteArray> lines)
{
    ObjectRecord r(nullptr, okText);
    r.Lines = std::move(lines);
    return r;
}

QImage render(const ObjectRecord& r, int w, int h, int zoom, int element = 1)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    ObjectPainter(nullptr, p, {0, 0, w, h}, r, element, zoom, nullptr);
    return img;
}

bool isColour(const QImage& img, int x, int y, QColor c) { return img.pixelColor(x, y) == c; }

} // namespace

TEST(ObjectText, CountersListsAndPlainTexts)
{
    struct Case { QList<QByteArray> lines; int element; QByteArray expected; };
    const Case cases[] = {
        {{"{-_0007_-}"}, 1, "0007"},  {{"{-_0007_-}"}, 3, "0009"}, {{"{-_0007_-}"}, 4, "0010"},
        {{"{-_98_-}"}, 5, "102"},      {{"{-_ab_-}"}, 1, "00"},     {{"{-_ab_-}"}, 2, "01"},
        {{"{-__-}"}, 1, "0"},          {{"{-__-}"}, 12, "11"},      {{"{-_-1_-}"}, 1, "-1"},
        {{"{-_99999999999_-}"}, 1, "00000000000"}, // out of 32-bit range reads as 0
        {{"{-_-}"}, 3, "{-_-}"},        // shorter than a counter's markers: drawn as it stands
        {{"Plain"}, 9, "Plain"},       {{}, 1, ""},
        {{"a", "b", "c"}, 1, "a"},     {{"a", "b", "c"}, 3, "c"},   {{"a", "b", "c"}, 4, ""},
        {{"{-_01_-}", "x"}, 1, "{-_01_-}"}, // lists do not interpret markers
        {{"{-Company-}"}, 3, "{-Company-}"}, // no reader: as it stands
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveObjectText(text(c.lines), c.element, nullptr), c.expected)
            << c.lines.value(0).constData() << " element " << c.element;

    // A counter wider than 100 digits is capped.
    const QByteArray wide = "{-_" + QByteArray(150, '0') + "_-}";
    EXPECT_EQ(ResolveObjectText(text({wide}), 2, nullptr), QByteArray(99, '0') + "1");
}

TEST(ObjectText, MergeFieldsTakeTheElementsRecord)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath("people.csv");
    testutil::writeFile(csv, "\"Ann\",\"Acme\"\r\n\"Bob\",\"Bolt Ltd\"\r\n\"Cy\",\"Cogs & Co\"\r\n");
    MergeDataReader reader;
    QStringList fields;
    ASSERT_GE(reader.Open(csv, fields), 2);
    ASSERT_GE(fields.size(), 2);
    const QByteArray second = "{-" + fields.at(1).toLatin1() + "-}";
    EXPECT_EQ(ResolveObjectText(text({second}), 3, &reader), QByteArray("Cogs & Co"));
    EXPECT_EQ(ResolveObjectText(text({second}), 1, &reader), QByteArray("Acme"));
    EXPECT_EQ(ResolveObjectText(text({"{-" + fields.at(0).toLatin1() + "-}"}), 2, &reader), QByteArray("Bob"));
    // Past the end of a text file the values are empty.
    EXPECT_EQ(ResolveObjectText(text({second}), 9, &reader), QByteArray());
    // A reader that is not open leaves the markers.
    MergeDataReader closed;
    EXPECT_EQ(ResolveObjectText(text({second}), 1, &closed), second);
    // A text of several lines that merely looks like markers prints as it stands.
    const QByteArray twoLines = second + "\r\n" + second;
    EXPECT_EQ(ResolveObjectText(text({twoLines}), 2, &reader), twoLines);
    EXPECT_EQ(ResolveObjectText(text({"{-_1_-}\r\n{-_2_-}"}), 2, &reader), QByteArray("{-_1_-}\r\n{-_2_-}"));
}

TEST(ObjectPainter, LinesFollowTheirDirectionInsetSixPixels)
{
    struct Case { int type; QPoint on; QPoint off; };
    const Case cases[] = {
        {ltHorizontal, {6, 6}, {6, 23}}, {ltHorizontal, {113, 6}, {114, 6}},
        {ltVertical, {6, 23}, {7, 23}},  {ltSlantUp, {6, 24}, {6, 6}}, {ltSlantDown, {6, 6}, {6, 23}},
    };
    for (const auto& c : cases) {
        ObjectRecord r(nullptr, okLine);
        r.LineType = c.type;
        r.ForeColor = gdi::rgb(255, 0, 0);
        const QImage img = render(r, 120, 30, 100);
        EXPECT_TRUE(isColour(img, c.on.x(), c.on.y(), Qt::red)) << "type " << c.type;
        EXPECT_TRUE(isColour(img, c.off.x(), c.off.y(), Qt::white)) << "type " << c.type;
    }
    // An unknown direction draws nothing.
    ObjectRecord odd(nullptr, okLine);
    odd.LineType = 9;
    const QImage blank = render(odd, 120, 30, 100);
    EXPECT_EQ(blank, [] { QImage i(120, 30, QImage::Format_RGB32); i.fill(Qt::white); return i; }());
}

TEST(ObjectPainter, PenWidthsFollowTheZoom)
{
    // LineSize 3 at zoom 200 is 6 pixels wide around y = 6.
    ObjectRecord r(nullptr, okLine);
    r.LineSize = 3;
    const QImage wide = render(r, 240, 60, 200);
    int thick = 0;
    for (int y = 0; y < 20; ++y)
        thick += isColour(wide, 60, y, Qt::black) ? 1 : 0;
    EXPECT_EQ(thick, 6);
    // At zoom 50 LineSize 1 draws the thinnest line; a negative size too.
    r.LineSize = 1;
    const QImage thin = render(r, 60, 15, 50);
    EXPECT_TRUE(isColour(thin, 20, 6, Qt::black));
    EXPECT_TRUE(isColour(thin, 20, 7, Qt::white));
    r.LineSize = -4;
    EXPECT_TRUE(isColour(render(r, 60, 15, 100), 20, 6, Qt::black));
}

TEST(ObjectPainter, ShapesNormalFilledShadowAtSeveralZooms)
{
    for (int zoom : {50, 100, 200}) {
        ObjectRecord box(nullptr, okBox);
        box.ForeColor = gdi::rgb(0, 0, 255);
        box.BackColor = gdi::rgb(0, 255, 0);
        box.Style = 1;
        QImage img = render(box, 70, 35, zoom);
        EXPECT_TRUE(isColour(img, 3, 3, Qt::blue)) << zoom;        // outline corner
        EXPECT_TRUE(isColour(img, 66, 31, Qt::blue)) << zoom;      // right/bottom edge inside
        EXPECT_TRUE(isColour(img, 67, 32, Qt::white)) << zoom;     // just outside
        EXPECT_TRUE(isColour(img, 35, 17, Qt::green)) << zoom;     // filled
        box.Style = 0;
        img = render(box, 70, 35, zoom);
        EXPECT_TRUE(isColour(img, 35, 17, Qt::white)) << zoom;     // outline only
        box.Style = 7;                                              // unknown: like normal
        EXPECT_EQ(render(box, 70, 35, zoom), img) << zoom;
    }
    // Shadow style: a 70 x 35 box has its shadow from (13, 8) to (67, 32) in
    // the fore colour and its face from (3, 3) to (57, 27) in the back colour.
    ObjectRecord s(nullptr, okBox);
    s.Style = 2;
    s.ForeColor = gdi::rgb(255, 0, 0);
    s.BackColor = gdi::rgb(255, 255, 0);
    const QImage img = render(s, 70, 35, 100);
    EXPECT_TRUE(isColour(img, 62, 28, Qt::red));
    EXPECT_TRUE(isColour(img, 30, 15, Qt::yellow));
    EXPECT_TRUE(isColour(img, 56, 26, Qt::black));  // face outline
    EXPECT_TRUE(isColour(img, 66, 31, Qt::black));  // shadow outline
    EXPECT_TRUE(isColour(img, 5, 31, Qt::white));   // below the face, left of the shadow

    // Round boxes keep their corners clear; ellipses their corners too.
    for (char kind : {okRoundBox, okEllipse}) {
        ObjectRecord r(nullptr, kind);
        r.Style = 1;
        r.BackColor = gdi::rgb(0, 255, 0);
        const QImage shape = render(r, 100, 80, 100);
        EXPECT_TRUE(isColour(shape, 4, 4, Qt::white)) << kind;
        EXPECT_TRUE(isColour(shape, 50, 40, Qt::green)) << kind;
    }
}

TEST(ObjectPainter, TextIsDrawnWithItsJustificationAtTheZoom)
{
    auto inkColumns = [](const QImage& img) {
        int first = img.width(), last = -1;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (img.pixelColor(x, y) != QColor(Qt::white)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return std::make_pair(first, last);
    };
    ObjectRecord r = text({"HH"});
    r.Font->FaceName = "Liberation Sans";
    const auto left = inkColumns(render(r, 200, 40, 100));
    r.Style = 2;
    const auto right = inkColumns(render(r, 200, 40, 100));
    r.Style = 5;
    EXPECT_EQ(inkColumns(render(r, 200, 40, 100)), left);
    EXPECT_LT(left.first, 10);
    EXPECT_GT(right.second, 190);
    EXPECT_EQ(left.second - left.first, right.second - right.first);
    // At 200 % the text is twice as wide.
    r.Style = 0;
    const auto big = inkColumns(render(r, 400, 80, 200));
    EXPECT_NEAR(big.second - big.first, 2 * (left.second - left.first), 3);
}

TEST(ObjectPainter, PdfOutputHasTheSameGeometryAsTheScreen)
{
    if (!testutil::haveProgram("pdftoppm"))
        GTEST_SKIP() << "pdftoppm missing";
    ObjectRecord box(nullptr, okBox);
    box.Style = 1;
    box.BackColor = gdi::rgb(0, 0, 0);
    const gdi::Rect bounds{100, 50, 300, 150}; // 1/100 inch
    QTemporaryDir dir;
    const QString pdf = dir.filePath("box.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setResolution(100);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        ObjectPainter(nullptr, p, bounds, box, 1, 100, nullptr);
    }
    testutil::runTool("pdftoppm", {"-r", "100", "-png", "-singlefile", pdf, dir.filePath("page")});
    const QImage page(dir.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    QImage screen(850, 1100, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        QPainter p(&screen);
        ObjectPainter(nullptr, p, bounds, box, 1, 100, nullptr);
    }
    // The filled inside: (103, 53) to (296, 146) on both.
    for (QPoint pt : {QPoint(104, 54), QPoint(295, 145), QPoint(200, 100)}) {
        EXPECT_LT(qGray(page.pixel(pt)), 64) << pt.x() << "," << pt.y();
        EXPECT_LT(qGray(screen.pixel(pt)), 64);
    }
    for (QPoint pt : {QPoint(101, 51), QPoint(299, 149), QPoint(50, 100)}) {
        EXPECT_GT(qGray(page.pixel(pt)), 192) << pt.x() << "," << pt.y();
        EXPECT_GT(qGray(screen.pixel(pt)), 192);
    }
}

namespace {

// The columns and rows that hold ink (anything but white), as a rectangle;
// empty when the image is blank.
QRect inkBounds(const QImage& img)
{
    int left = img.width(), right = -1, top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == 0xFFFFFF)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A text object in Liberation Sans of `points` size whose font record asks
// for `percent` of the font's own average character width (0: none).
ObjectRecord widenedText(const QByteArray& what, int points, int percent)
{
    ObjectRecord r = text({what});
    gdi::LogFont font = gdi::defaultFont();
    font.FaceName = "Liberation Sans";
    font.Height = gdi::pointsToHeight(points);
    if (percent > 0)
        font.Width = static_cast<int32_t>(
            std::lround(QFontMetricsF(gdi::toQFont(font)).averageCharWidth() * percent / 100.0));
    r.Font = font;
    return r;
}

// The object in a `w` x `h` (1/100 inch) box drawn on screen at `zoom`: the
// box is the object's control, as large as the zoom makes it.
QImage onScreen(const ObjectRecord& r, int w, int h, int zoom)
{
    return render(r, w * zoom / 100, h * zoom / 100, zoom);
}

// The same object drawn as printing draws it (at 100 %, the canvas scaled
// from the design's units to the device's) on a device with as many pixels
// per 1/100 inch as the screen has at `zoom`.
QImage printed(const ObjectRecord& r, int w, int h, int zoom)
{
    QImage img(w * zoom / 100, h * zoom / 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(zoom / 100.0, zoom / 100.0);
    ObjectPainter(nullptr, p, {0, 0, w, h}, r, 1, 100, nullptr);
    return img;
}

} // namespace

TEST(ObjectPainter, WidenedTextOnScreenIsAsWideAsPrintedAtEveryZoom)
{
    // 12 and 72 point, narrowed to half and widened to 150 % and 300 %, at
    // the zooms from the smallest to the largest; the unwidened text as a
    // check on the measure.
    for (const int points : {12, 72}) {
        for (const int percent : {0, 50, 150, 300}) {
            const ObjectRecord r = widenedText("Quill", points, percent);
            const int w = points * 18 * std::max(percent, 100) / 100 + 40;
            const int h = points * 2 + 20;
            for (const int zoom : {25, 100, 200, 400}) {
                const QRect screen = inkBounds(onScreen(r, w, h, zoom));
                const QRect print = inkBounds(printed(r, w, h, zoom));
                ASSERT_FALSE(print.isEmpty()) << points << " pt " << percent << " % at " << zoom;
                EXPECT_NEAR(screen.width(), print.width(), 2)
                    << points << " pt widened to " << percent << " % at zoom " << zoom;
                EXPECT_NEAR(screen.left(), print.left(), 2) << points << " pt " << percent << " % at " << zoom;
            }
        }
    }
}

TEST(ObjectPainter, EveryTextStyleFollowsTheZoomWithItsWidth)
{
    // Each way a text is drawn, in a font widened to 250 %: the ink on
    // screen at a zoom covers what print covers on a device of that many
    // pixels. Along a turned text its length runs down the screen.
    struct Case {
        const char* what;
        uint32_t style;
        int rotation;
        int shadow;
        QByteArray text;
        int w, h;
    };
    const Case cases[] = {
        {"one line", tsTextNoWrap, 0, 0, "Quill pen", 700, 80},
        {"wrapped", tsTextWrap, 0, 0, "Quill pen nib", 560, 160},
        {"shadow", tsTextNoWrap, 0, 6, "Quill", 500, 80},
        {"turned", tsTextNoWrap, 900, 0, "Quill", 80, 500},
        {"arc text", PackTextStyle({tsArcText, 1, 0, 0}), 0, 0, "Quillane", 700, 400},
        {"bar code caption", PackTextStyle({tsBarCode, 2, 1, 0}), 0, 0, "QUILL", 900, 200},
    };
    // A bar code's caption: what lies below the bars.
    const auto caption = [](const QImage& img) {
        const QRect bars = inkBounds(img);
        int y = bars.top();
        while (y < img.height() && !inkBounds(img.copy(0, y, img.width(), 1)).isEmpty())
            ++y;
        return inkBounds(img.copy(0, y, img.width(), img.height() - y));
    };
    for (const Case& c : cases) {
        ObjectRecord r = widenedText(c.text, 18, 250);
        r.TextStyle = c.style;
        r.Rotation = c.rotation;
        r.ShadowDX = static_cast<int8_t>(c.shadow);
        r.ShadowDY = static_cast<int8_t>(c.shadow);
        r.BackColor = gdi::rgb(128, 128, 128);
        for (const int zoom : {25, 200, 400}) {
            const bool barCode = UnpackTextStyle(c.style).style == tsBarCode;
            const QImage screenImage = onScreen(r, c.w, c.h, zoom);
            const QImage printImage = printed(r, c.w, c.h, zoom);
            const QRect screen = barCode ? caption(screenImage) : inkBounds(screenImage);
            const QRect print = barCode ? caption(printImage) : inkBounds(printImage);
            ASSERT_FALSE(print.isEmpty()) << c.what << " at " << zoom;
            const int along = c.rotation ? print.height() : print.width();
            const int alongScreen = c.rotation ? screen.height() : screen.width();
            // A pixel at each end, and where print places a piece of text
            // (an arc's letters) on whole 1/100 inch, the screen on whole
            // pixels.
            EXPECT_NEAR(alongScreen, along, 2 + 2 * zoom / 100) << c.what << " at zoom " << zoom;
        }
    }
}
