/*
 * Tests for the text style value and everything built on it. A style is four bytes packed into a
 * uint32_t, lowest first: the style, then parameters one to three. The property editor's combo
 * boxes are filled from a value, changed by picking a style, and read back into a value.
 * TextStyleRenderer measures or draws text for each style (wrapping text, unwrapped text, bar
 * code, arc text) with an optional shadow, and must hand the device context back as it found it.
 * Turned text uses its own line breaking and origin helpers, tested here on their own.
 */
#include "Textstyle.h"
#include "TestUtil.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace gdi;

namespace {


// Collects a combo's item texts in order, so whole lists can be compared at once.
QStringList itemsOf(const QComboBox& c)
{
    QStringList out;
    for (int i = 0; i < c.count(); ++i)
        out << c.itemText(i);
    return out;
}

// The property editor's style controls, children of a page never shown.
struct StyleControls {
    // The page is never shown, so isHidden reflects only explicit hide and show calls by the code
    // under test.
    QWidget page;
    QComboBox* style = new QComboBox(&page);
    QComboBox* p1 = new QComboBox(&page);
    QComboBox* p2 = new QComboBox(&page);
    QComboBox* p3 = new QComboBox(&page);
    QLabel* l1 = new QLabel(&page);
    QLabel* l2 = new QLabel(&page);
    QLabel* l3 = new QLabel(&page);

    void fill(uint32_t value) { FillTextStyleCombos(style, p1, l1, p2, l2, p3, l3, value); }
    // What the property editor does when the user picks another style.
    void pick(int index)
    {
        style->setCurrentIndex(index);
        ShowTextStyleParams(style, p1, l1, p2, l2, p3, l3, 0, -1);
    }
    // The current value supplies each parameter whose combo has nothing chosen.
    uint32_t read(uint32_t current) { return ReadTextStyleCombos(style, p1, p2, p3, current); }
};

// Casts each part to its byte type, so a negative p2 or p3 packs as a signed byte.
uint32_t pack(int style, int p1, int p2, int p3 = 0)
{
    return PackTextStyle({static_cast<uint8_t>(style), static_cast<uint8_t>(p1), static_cast<int8_t>(p2),
                          static_cast<int8_t>(p3)});
}

struct Canvas {
    // The painter is begun in the constructor and the device context draws through it, with a
    // 20-pixel font set before any text.
    explicit Canvas(int w = 320, int h = 260) : image(w, h, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        painter.begin(&image);
        dc.painter = &painter;
        dc.font.FaceName = "Liberation Sans";
        dc.font.Height = -20;
    }
    QImage finish()
    {
        // Ends painting so all drawing is in the image; the isActive check lets finish be called
        // after the painter has ended.
        if (painter.isActive())
            painter.end();
        return image;
    }
    QImage image;
    QPainter painter;
    DC dc;
};

using testutil::boxOf;
using testutil::inkOf;

// Text is drawn in black and its shadow in red, so the two can be told apart by colour in the
// resulting image.
bool render(Canvas& c, Rect rect, uint32_t format, const QByteArray& text, uint32_t style, int rotation = 0,
            int dx = 0, int dy = 0, int zoom = 100)
{
    return TextStyleRenderer(c.dc, rotation, rect, format, text, rgb(0, 0, 0), style, dx, dy, rgb(255, 0, 0),
                             0, 1, 0, zoom);
}

// DT_CALCRECT asks only for the rectangle, with a shadow offset of 2, 2 that must not draw.
bool measure(Canvas& c, Rect& rect, const QByteArray& text, uint32_t style)
{
    return TextStyleRenderer(c.dc, 0, rect, DT_CALCRECT, text, rgb(0, 0, 0), style, 2, 2, rgb(255, 0, 0), 0, 1,
                             0, 100);
}

} // namespace

TEST(TextStyle, PacksFourBytesLowestFirst)
{
    struct Case {
        uint32_t value;
        TextStyleParts parts;
    };
    // Example: 0x00FF0102 has 0x02 in its lowest byte for the style, 0x01 for p1 and 0xFF for p2,
    // which as a signed byte is -1.
    const Case cases[] = {
        {0x00000001, {1, 0, 0, 0}},
        {0x00000000, {0, 0, 0, 0}},
        {0x00FF0102, {2, 1, -1, 0}},
        {0x00F40203, {3, 2, -12, 0}},
        {0x000C0003, {3, 0, 12, 0}},
        {0x7F000009, {9, 0, 0, 127}},
        {0x80FAFF03, {3, 255, -6, -128}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnpackTextStyle(c.value), c.parts) << std::hex << c.value;
        EXPECT_EQ(PackTextStyle(c.parts), c.value) << std::hex << c.value;
    }
}

TEST(TextStyle, CombosShowTheStylesParameters)
{
    const QStringList none{"<<None>>"};
    const QStringList types{"PostNet", "UPC A", "Code 39"};
    const QStringList arcs{"Full Circle", "1/2 Cirlce", "1/4 Cirlce"};
    const QStringList degrees{"-180", "-90", "0", "90", "180"};
    struct Case {
        uint32_t value;
        QStringList p1Items;
        QString p1Chosen, l1;
        QStringList p2Items;
        QString p2Chosen, l2;
        bool shown;
    };
    // For arc text the table shows p2 in steps of 15 degrees: 6 is 90 and 12 is 180, while 3 would
    // be 45, which the list lacks. A p2 of -1 chooses the first item of either list.
    const Case cases[] = {
        {pack(0, 0, 0), none, "<<None>>", "", {"0"}, "0", "", false},
        {pack(1, 0, 0), none, "<<None>>", "", {"0"}, "0", "", false},
        {pack(2, 1, 1), types, "UPC A", "Type:", {"No", "Yes"}, "Yes", "Show Text:", true},
        {pack(2, 2, -1), types, "Code 39", "Type:", {"No", "Yes"}, "No", "Show Text:", true},
        {pack(3, 2, 6), arcs, "1/4 Cirlce", "Sub-Style:", degrees, "90", "Start Degrees", true},
        {pack(3, 1, -1), arcs, "1/2 Cirlce", "Sub-Style:", degrees, "-180", "Start Degrees", true},
        {pack(3, 0, 12), arcs, "Full Circle", "Sub-Style:", degrees, "180", "Start Degrees", true},
        // 45 degrees is not offered: nothing is chosen.
        {pack(3, 0, 3), arcs, "Full Circle", "Sub-Style:", degrees, "", "Start Degrees", true},
        // An index from a file that the list does not have: nothing is chosen.
        {pack(2, 9, 0), types, "", "Type:", {"No", "Yes"}, "No", "Show Text:", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        StyleControls s;
        s.fill(c.value);
        EXPECT_EQ(itemsOf(*s.style), (QStringList{"Text (Wrap)", "Text (No Wrap)", "Bar Code", "Arc Text"}));
        // The style combo's index is the style byte, the lowest byte of the value.
        EXPECT_EQ(s.style->currentIndex(), static_cast<int>(c.value & 0xFF));
        EXPECT_EQ(itemsOf(*s.p1), c.p1Items);
        EXPECT_EQ(s.p1->currentText(), c.p1Chosen);
        EXPECT_EQ(s.l1->text(), c.l1);
        EXPECT_EQ(itemsOf(*s.p2), c.p2Items);
        EXPECT_EQ(s.p2->currentText(), c.p2Chosen);
        EXPECT_EQ(s.l2->text(), c.l2);
        EXPECT_EQ(itemsOf(*s.p3), QStringList{"0"});
        EXPECT_EQ(s.p3->currentText(), "0");
        EXPECT_EQ(s.l3->text(), "");
        for (QWidget* w : {static_cast<QWidget*>(s.p1), static_cast<QWidget*>(s.l1), static_cast<QWidget*>(s.p2),
                           static_cast<QWidget*>(s.l2)})
            EXPECT_EQ(w->isHidden(), !c.shown);
        EXPECT_TRUE(s.p3->isHidden());
        EXPECT_TRUE(s.l3->isHidden());
    }

    // A style byte above 3 selects no style: the parameters stay empty and
    // their visibility untouched.
    StyleControls s;
    // The stale item checks that the parameter combos are cleared before the unknown style is
    // found.
    s.p1->addItem("old");
    s.fill(pack(7, 0, 0));
    EXPECT_EQ(s.style->currentIndex(), -1);
    EXPECT_EQ(s.p1->count(), 0);
    EXPECT_EQ(s.p2->count(), 0);
    EXPECT_FALSE(s.p1->isHidden());
}

TEST(TextStyle, ReadingTheCombosPacksTheChoice)
{
    struct Case {
        uint32_t filled;
        int picked; // style the user picks afterwards, -1 none
        uint32_t expected;
    };
    // A p2 of -1 shows the first item, so it reads back as that item's value: 0 for "No", -12 for
    // -180 degrees.
    const Case cases[] = {
        {pack(1, 0, 0), -1, pack(1, 0, 0)},
        {pack(2, 1, 1), -1, pack(2, 1, 1)},
        {pack(3, 2, -6), -1, pack(3, 2, -6)},
        {pack(2, 0, -1), -1, pack(2, 0, 0)},    // "not chosen yet" reads back as "No"
        {pack(3, 1, -1), -1, pack(3, 1, -12)},  // and as -180 degrees
        {pack(1, 0, 0), 3, pack(3, 0, -12)},    // Arc Text: Full Circle from -180
        {pack(1, 0, 0), 2, pack(2, 0, 0)},      // Bar Code: PostNet, no text
        {pack(3, 2, 6), 0, pack(0, 0, 0)},
        // Nothing to choose: the object's own values stay.
        {pack(2, 9, 1), -1, pack(2, 9, 1)},
        {pack(3, 1, 3), -1, pack(3, 1, 3)},
    };
    for (const Case& c : cases) {
        StyleControls s;
        s.fill(c.filled);
        if (c.picked >= 0)
            s.pick(c.picked);
        EXPECT_EQ(s.read(c.filled), c.expected) << std::hex << c.filled << " " << c.picked;
    }

    // Parameter 3 is the number its combo shows, cut to a byte; anything else 0.
    struct P3 {
        QString text;
        int8_t value;
    };
    // Text that is a number is cut to its lowest byte: 300 - 256 = 44. Text that is not a number
    // gives 0.
    const P3 p3s[] = {{"0", 0}, {"5", 5}, {"300", 44}, {"-1", -1}, {"x", 0}, {"", 0}, {"1234567890", 0x15}};
    for (const P3& p : p3s) {
        StyleControls s;
        s.fill(pack(2, 0, 1));
        s.p3->setItemText(0, p.text);
        EXPECT_EQ(UnpackTextStyle(s.read(0)).param3, p.value) << p.text.toStdString();
    }
}

TEST(TextStyle, FillingTheCombosSendsNoChangeSignals)
{
    StyleControls s;
    int changes = 0;
    for (QComboBox* c : {s.style, s.p1, s.p2, s.p3})
        QObject::connect(c, &QComboBox::currentIndexChanged, [&] { ++changes; });
    s.fill(pack(3, 1, 6));
    s.fill(pack(2, 0, 0));
    EXPECT_EQ(changes, 0);
}

TEST(TextStyle, ShadowRectangleMovesByTheZoomedOffset)
{
    struct Case {
        Rect rect;
        int dx, dy, zoom;
        Rect expected;
    };
    // The offset is multiplied by zoom / 100 and added before truncating: 10 + 3 x 1.5 = 14.5
    // gives 14, and 20 - 2 x 1.5 = 17.
    const Case cases[] = {
        {{10, 20, 110, 70}, 3, -2, 150, {14, 17, 114, 67}},
        {{10, 20, 110, 70}, -3, 2, 150, {5, 23, 105, 73}},     // -4.5 from 10 is 5.5: 5
        {{10, 20, 110, 70}, 1, 1, 50, {10, 20, 110, 70}},      // 10.5 truncates to 10
        {{-10, -20, 0, 0}, 1, 1, 50, {-9, -19, 0, 0}},         // toward zero
        {{0, 0, 100, 100}, 10, -10, 200, {20, -20, 120, 80}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShadowRect(c.rect, c.dx, c.dy, c.zoom), c.expected) << c.dx << "," << c.dy << "@" << c.zoom;
}

TEST(TextStyle, RendererMeasuresEachStyle)
{
    struct Case {
        uint32_t style;
        bool result;
        bool changes; // whether the rectangle is changed
    };
    // Bar code reports false but still gives a size; arc text reports true and leaves the
    // rectangle alone; an unknown style does neither.
    const Case cases[] = {
        {pack(0, 0, 0), true, true},
        {pack(1, 0, 0), true, true},
        {pack(2, 1, 1), false, true},
        {pack(3, 0, -12), true, false},
        {pack(4, 0, 0), false, false},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        Rect rect{10, 20, 40, 30};
        EXPECT_EQ(measure(canvas, rect, "Some text here", c.style), c.result) << c.style;
        EXPECT_EQ(!(rect == Rect{10, 20, 40, 30}), c.changes) << c.style;
        // Measuring never leaves ink on the canvas, whatever the style.
        EXPECT_TRUE(inkOf(canvas.finish()).isEmpty());
        if ((c.style & 0xFF) == 2) {
            EXPECT_EQ(rect, (Rect{10, 20, 310, 70}));
        }
    }
    Canvas canvas;
    Rect rect{10, 20, 40, 30};
    measure(canvas, rect, "Some text here", pack(1, 0, 0));
    // Unwrapped text grows the rectangle from its top-left corner to the text's extent.
    EXPECT_EQ(rect.right, 10 + textExtent(canvas.dc, "Some text here").width());
    EXPECT_EQ(rect.bottom, 20 + textExtent(canvas.dc, "Some text here").height());
}

TEST(TextStyle, RendererGivesTheDeviceContextBack)
{
    for (uint32_t style : {pack(0, 0, 0), pack(1, 0, 0), pack(2, 2, 1), pack(2, 0, 0), pack(3, 0, 0), pack(5, 0, 0)}) {
        // Every style, known or not, with clipping, without it, and when only measuring.
        for (uint32_t format : {0u, uint32_t(DT_NOCLIP), uint32_t(DT_CALCRECT)}) {
            Canvas c;
            c.painter.setClipRect(QRect(5, 5, 200, 200));
            // The escapement and colour set here differ from what the renderer uses, so a value it
            // left changed would show.
            c.dc.font.Escapement = 77;
            c.dc.textColor = rgb(1, 2, 3);
            const LogFont font = c.dc.font;
            render(c, Rect{10, 10, 300, 100}, format, "A1B2", style, 450, 2, 2);
            EXPECT_EQ(c.dc.font, font);
            EXPECT_EQ(c.dc.textColor, rgb(1, 2, 3));
            EXPECT_EQ(c.painter.clipBoundingRect().toRect(), QRect(5, 5, 200, 200));
            // Only known styles set the background mode to transparent; for unknown ones it is not
            // checked.
            if ((style & 0xFF) <= 3) {
                EXPECT_EQ(c.dc.bkMode, TRANSPARENT);
            }
        }
    }
}

TEST(TextStyle, UnknownStylesDrawNothing)
{
    for (uint32_t style : {pack(4, 0, 0), pack(255, 1, 1)}) {
        Canvas c;
        // Both an unknown style byte and one far out of range report failure and leave the canvas
        // blank.
        EXPECT_FALSE(render(c, Rect{10, 10, 300, 100}, DT_NOCLIP, "Text", style));
        EXPECT_TRUE(inkOf(c.finish()).isEmpty());
    }
}

TEST(TextStyle, UnturnedTextGoesThroughDrawTextWithAlignmentAndWrapping)
{
    struct Case {
        uint32_t style;
        uint32_t format;
        uint32_t drawTextFormat;
    };
    // Style 0 adds word breaking to the caller's flags; style 1 passes them on unchanged.
    const Case cases[] = {
        {pack(0, 0, 0), DT_NOCLIP, DT_NOCLIP | DT_WORDBREAK},
        {pack(0, 0, 0), DT_NOCLIP | DT_RIGHT, DT_NOCLIP | DT_WORDBREAK | DT_RIGHT},
        {pack(1, 0, 0), DT_NOCLIP | DT_CENTER, DT_NOCLIP | DT_CENTER},
        {pack(1, 0, 0), DT_RIGHT, DT_RIGHT},
    };
    const QByteArray text = "Fish & chips for two, please";
    for (const Case& c : cases) {
        Canvas a, b;
        const Rect rect{20, 20, 200, 200};
        EXPECT_TRUE(render(a, rect, c.format, text, c.style));
        b.dc.textColor = rgb(0, 0, 0);
        Rect r = rect;
        // DT_NOPREFIX is added in every case, so the renderer draws an ampersand as itself and
        // never as an underline marker.
        drawText(b.dc, text, r, c.drawTextFormat | DT_NOPREFIX);
        const QImage ia = a.finish();
        EXPECT_FALSE(inkOf(ia).isEmpty());
        EXPECT_EQ(ia, b.finish()) << c.style << " " << c.format;
    }
}

TEST(TextStyle, AmpersandIsAnOrdinaryCharacter)
{
    for (int rotation : {0, 900}) {
        Canvas a, b;
        Rect rect{100, 20, 300, 220};
        render(a, rect, DT_NOCLIP, "A&B", pack(1, 0, 0), rotation);
        // Rotation is in tenths of a degree, so 900 is 90 degrees.
        b.dc.font.Escapement = rotation;
        const int h = textExtent(b.dc, "A").height();
        if (rotation == 0)
            textOut(b.dc, 100, 20, "A&B");
        else
            textOut(b.dc, 300 - h, 220, "A&B");
        EXPECT_EQ(a.finish(), b.finish()) << rotation;
    }
}

TEST(TextStyle, ShadowIsDrawnAtTheZoomedOffsetUnderTheText)
{
    // The shadow's own pixels are where the text is not: its ink reaches 4
    // pixels further right and 3 pixels higher (3 x 1.5 and -2 x 1.5).
    Canvas plain;
    render(plain, Rect{40, 40, 300, 200}, DT_NOCLIP, "Shadow", pack(1, 0, 0));
    const QRect text = boxOf(plain.finish(), qRgb(0, 0, 0));
    Canvas shadowed;
    render(shadowed, Rect{40, 40, 300, 200}, DT_NOCLIP, "Shadow", pack(1, 0, 0), 0, 3, -2, 150);
    const QImage img = shadowed.finish();
    EXPECT_EQ(boxOf(img, qRgb(0, 0, 0)), text);
    const QRect shadow = boxOf(img, qRgb(255, 0, 0));
    EXPECT_EQ(shadow.right(), text.right() + 4);
    EXPECT_EQ(shadow.top(), text.top() - 3);

    // Turned text casts its shadow the same way.
    Canvas turned;
    render(turned, Rect{40, 40, 200, 240}, DT_NOCLIP, "Shadow", pack(1, 0, 0), 900, 3, -2, 150);
    const QImage timg = turned.finish();
    Canvas turnedPlain;
    render(turnedPlain, Rect{40, 40, 200, 240}, DT_NOCLIP, "Shadow", pack(1, 0, 0), 900);
    const QRect ttext = boxOf(turnedPlain.finish(), qRgb(0, 0, 0));
    // Shadow offsets stay in screen terms for turned text: still 4 right and 3 up.
    EXPECT_EQ(boxOf(timg, qRgb(255, 0, 0)).right(), ttext.right() + 4);
    EXPECT_EQ(boxOf(timg, qRgb(255, 0, 0)).top(), ttext.top() - 3);
}

TEST(TextStyle, BarCodeCastsATextShadowOnlyWhenItShowsItsText)
{
    for (int show : {0, 1}) {
        Canvas c;
        // p1 2 is Code 39 and p2 is the show-text flag; the red shadow belongs to the shown text,
        // while black bars are drawn either way.
        EXPECT_TRUE(render(c, Rect{10, 10, 300, 120}, DT_NOCLIP, "ABC", pack(2, 2, show), 0, 3, 3));
        const QImage img = c.finish();
        EXPECT_EQ(boxOf(img, qRgb(255, 0, 0)).isEmpty(), show == 0) << show;
        EXPECT_FALSE(boxOf(img, qRgb(0, 0, 0)).isEmpty());
    }
    // An unencodable text reports failure (after drawing its placeholder).
    Canvas c;
    // Code 39 reserves * as its start and stop character, so this text cannot be encoded.
    EXPECT_FALSE(render(c, Rect{10, 10, 300, 120}, DT_NOCLIP, "A*B", pack(2, 2, 1)));
    EXPECT_FALSE(inkOf(c.finish()).isEmpty());
}

TEST(TextStyle, RotatedLinesBreakByTheirOwnRule)
{
    // Ten pixels a character keeps the table readable.
    auto width = [](const QByteArray& s) { return static_cast<int>(s.size()) * 10; };
    struct Case {
        QByteArray text;
        int maxWidth;
        bool wordBreak;
        std::vector<QByteArray> lines;
    };
    // Lines break after spaces, which stay at the end of the line they follow. A word wider than
    // the limit stays whole. CR, LF and CRLF each end a line, a last line end adds no empty line,
    // and a NUL ends the text. With word breaking off, only line ends split.
    const Case cases[] = {
        {"one two three", 80, true, {"one two ", "three"}},
        {"one two three", 80, false, {"one two three"}},
        {"one two three", 200, true, {"one two three"}},
        {"abcdefghijkl xy", 50, true, {"abcdefghijkl ", "xy"}}, // an over-long word stays whole
        {"aaaa bbbb", 90, true, {"aaaa bbbb"}},                // the line may fill the width
        {"aaaa bbbb", 89, true, {"aaaa ", "bbbb"}},
        {"x  y", 20, true, {"x  ", "y"}},
        {"a\r\nb", 100, true, {"a", "b"}},
        {"a\rb\nc", 100, true, {"a", "b", "c"}},
        {"a\r\n", 100, true, {"a"}},
        {"a\r", 100, true, {"a"}},
        {"\r\n\r\n", 100, true, {"", ""}},
        {"a\r\n\r\nb", 100, false, {"a", "", "b"}},
        {"", 100, true, {}},
        {QByteArray("ab\0cd", 5), 100, true, {"ab"}},
        {"one two", 0, true, {"one ", "two"}},
        {"one two", -5, false, {"one two"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RotatedTextLines(c.text, c.maxWidth, c.wordBreak, width), c.lines)
            << c.text.toStdString() << " in " << c.maxWidth;

    // A very long line is laid out whole.
    const QByteArray longWord(5000, 'x');
    // A 5000-character word comes back whole in one line.
    EXPECT_EQ(RotatedTextLines(longWord, 100, true, width), std::vector<QByteArray>{longWord});
}

TEST(TextStyle, RotatedLinesStartFromTheRectanglesCorner)
{
    // Three lines of 20 pixels in (100, 50)-(300, 250).
    const Rect r{100, 50, 300, 250};
    struct Case {
        int angle;
        QPoint first, second;
    };
    // At 90 degrees the first line starts at x = 300 - 3 x 20 = 240 on the bottom edge, and each
    // next line is 20 further right.
    const Case cases[] = {
        {90, {240, 250}, {260, 250}},
        {180, {300, 109}, {300, 89}},
        {270, {159, 50}, {139, 50}},
        {45, {100, 207}, {114, 221}},
        {135, {257, 250}, {271, 235}},
        {-30, {100, 198}, {89, 215}},
    };
    for (const Case& c : cases) {
        const QPoint p = RotatedTextOrigin(c.angle, r, 3, 20);
        EXPECT_EQ(p, c.first) << c.angle;
        EXPECT_EQ(NextRotatedLine(c.angle, p, 20), c.second) << c.angle;
    }
    struct Angle {
        int rotation, angle;
    };
    // Rotation is cut to whole degrees toward zero and taken modulo 360: 905 gives 90, 4500 gives
    // 90, and -455 gives -45.
    for (const Angle& a : {Angle{0, 0}, Angle{9, 0}, Angle{905, 90}, Angle{3599, 359}, Angle{3600, 0},
                           Angle{4500, 90}, Angle{-455, -45}})
        EXPECT_EQ(PlainTextAngle(a.rotation), a.angle) << a.rotation;
}

TEST(TextStyle, TurnedTextStaysInItsRectangleAndIsNotAligned)
{
    // Wrapped at 90 degrees, the line width is the rectangle's height; the
    // lines stand side by side at the right, read bottom to top.
    const QByteArray text = "The quick brown fox jumps over the lazy dog";
    const Rect rect{40, 20, 200, 220};
    Canvas probe;
    const int h = textExtent(probe.dc, "]").height();
    // At 90 degrees the line width limit is the rectangle's height, so the lines are counted the
    // same way the renderer counts them.
    const auto lines = RotatedTextLines(text, rect.height(), true,
                                        [&](const QByteArray& s) { return textExtent(probe.dc, s).width(); });
    ASSERT_GE(lines.size(), 2u);
    const int n = static_cast<int>(lines.size());

    QImage first;
    for (uint32_t align : {0u, uint32_t(DT_CENTER), uint32_t(DT_RIGHT)}) {
        Canvas c;
        EXPECT_TRUE(render(c, rect, align, text, pack(0, 0, 0), 900));
        const QImage img = c.finish();
        const QRect ink = inkOf(img);
        // n lines of height h fill a strip n x h wide, ending at the rectangle's right edge.
        EXPECT_GE(ink.left(), rect.right - n * h);
        EXPECT_LE(ink.right(), rect.right - 1);
        EXPECT_LE(ink.bottom(), rect.bottom - 1);
        EXPECT_GE(ink.top(), rect.top);
        if (first.isNull())
            first = img;
        else
            EXPECT_EQ(img, first) << align;
    }

    // Clipped to the rectangle unless told not to.
    for (bool clip : {true, false}) {
        Canvas c;
        // A 70-pixel-high rectangle is too short for the long word at 90 degrees, so only with
        // clipping off does ink rise above its top at 150.
        render(c, Rect{40, 150, 200, 220}, clip ? 0u : uint32_t(DT_NOCLIP), "Unbreakablelongword", pack(0, 0, 0),
               900);
        EXPECT_EQ(inkOf(c.finish()).top() >= 150, clip);
    }

    // An empty text, or one of line ends only, draws nothing.
    for (const QByteArray& empty : {QByteArray(""), QByteArray("\r\n"), QByteArray("   ")}) {
        Canvas c;
        // An empty text reports success while drawing nothing.
        EXPECT_TRUE(render(c, rect, DT_NOCLIP, empty, pack(0, 0, 0), 900));
        EXPECT_TRUE(inkOf(c.finish()).isEmpty());
    }
}
