#include "Gdi.h"
#include "TestUtil.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gdi;

namespace {

const QRgb kRed = qRgb(255, 0, 0);

struct Canvas {
    explicit Canvas(int w = 300, int h = 200) : image(w, h, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        painter.begin(&image);
        dc.painter = &painter;
        dc.font.FaceName = "Liberation Sans";
        dc.font.Height = -20;
    }
    QImage finish()
    {
        painter.end();
        return image;
    }
    QImage image;
    QPainter painter;
    DC dc;
};

using testutil::boxOf;
using testutil::inkOf;

} // namespace

TEST(GdiText, TextOutPlacesTheCellByItsTopLeftAndTurnsItAboutThatPoint)
{
    // An opaque red background shows the cell exactly.
    struct Case {
        int escapement;
        uint32_t align;
        // The cell as a function of its width w and height h, from (100, 100).
        QRect (*cell)(int w, int h);
    };
    const Case cases[] = {
        {0, TA_LEFT | TA_TOP, [](int w, int h) { return QRect(100, 100, w, h); }},
        {0, TA_RIGHT | TA_BOTTOM, [](int w, int h) { return QRect(100 - w, 100 - h, w, h); }},
        {0, TA_CENTER | TA_TOP, [](int w, int h) { return QRect(100 - w / 2, 100, w, h); }},
        // 90 degrees counter-clockwise: the text runs upward, its top to the left.
        {900, TA_LEFT | TA_TOP, [](int w, int h) { return QRect(100, 100 - w, h, w); }},
        {1800, TA_LEFT | TA_TOP, [](int w, int h) { return QRect(100 - w, 100 - h, w, h); }},
        {2700, TA_LEFT | TA_TOP, [](int w, int h) { return QRect(100 - h, 100, h, w); }},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.dc.bkMode = OPAQUE;
        canvas.dc.bkColor = rgb(255, 0, 0);
        canvas.dc.textColor = rgb(0, 0, 255);
        canvas.dc.font.Escapement = c.escapement;
        canvas.dc.textAlign = c.align;
        const QSize ext = textExtent(canvas.dc, "Hxy");
        textOut(canvas.dc, 100, 100, "Hxy");
        const QImage img = canvas.finish();
        const QRect expected = c.cell(ext.width(), ext.height());
        EXPECT_EQ(boxOf(img, kRed), expected) << c.escapement << " " << c.align;
    }
}

TEST(GdiText, ExtentsAreTheFontsCellAndAdvance)
{
    DC dc;
    dc.font.FaceName = "Liberation Sans";
    dc.font.Height = -20;
    const QSize one = textExtent(dc, "W");
    const QSize two = textExtent(dc, "WW");
    EXPECT_EQ(two.width(), 2 * one.width());
    EXPECT_EQ(one.height(), two.height());
    EXPECT_GE(one.height(), 20);
    EXPECT_LE(one.height(), 26);
    EXPECT_EQ(textExtent(dc, "").width(), 0);
    // A turned font measures as the unturned one.
    dc.font.Escapement = 900;
    EXPECT_EQ(textExtent(dc, "WW"), two);
    // A symbol font shows its bytes as private-use characters.
    LogFont symbol = dc.font;
    symbol.CharSet = SYMBOL_CHARSET;
    EXPECT_EQ(fontText(symbol, "A\xe9"), QString(QChar(0xF041)) + QChar(0xF0E9));
    EXPECT_EQ(fontText(dc.font, "A\xe9"), QString::fromUtf8("A\xc3\xa9"));
}

TEST(GdiText, DrawTextBreaksLinesAndMeasures)
{
    DC dc;
    dc.font.FaceName = "Liberation Mono"; // every character equally wide
    dc.font.Height = -20;
    const int cw = textExtent(dc, "M").width();
    const int h = textExtent(dc, "M").height();
    struct Case {
        QByteArray text;
        int widthChars; // rectangle width in characters
        uint32_t format;
        int lines;
        int widestChars;
    };
    const Case cases[] = {
        {"one two three", 9, DT_WORDBREAK, 2, 7},        // "one two" / "three"
        {"one two three", 9, 0, 1, 13},                   // no breaking
        {"one two three", 30, DT_WORDBREAK, 1, 13},
        {"abcdefghijkl xy", 5, DT_WORDBREAK, 2, 12},      // an over-long word stays whole
        {"a\r\nb\rc\nd", 10, 0, 4, 1},                    // CR LF, CR and LF all end lines
        {"a\r\n", 10, 0, 1, 1},
        {"a\r\n\r\nb", 10, 0, 3, 1},
        {"", 10, DT_WORDBREAK, 0, 0},
        {"a b\r\nc", 10, DT_SINGLELINE, 1, 4},         // line ends take no room
        {"x&&y &z", 20, 0, 1, 5},                         // prefixes: "x&y z"
        {"x&&y &z", 20, DT_NOPREFIX, 1, 7},
        {"one   two", 4, DT_WORDBREAK, 2, 3},             // spaces at a break are dropped
    };
    for (const Case& c : cases) {
        Rect r{10, 20, 10 + c.widthChars * cw, 500};
        const int height = drawText(dc, c.text, r, c.format | DT_CALCRECT);
        SCOPED_TRACE(c.text.constData());
        EXPECT_EQ(height, c.lines * h);
        EXPECT_EQ(r.bottom, 20 + c.lines * h);
        if (c.format & DT_WORDBREAK)
            EXPECT_EQ(r.right, 10 + std::max(c.widthChars, c.widestChars) * cw);
        else
            EXPECT_EQ(r.right, 10 + c.widestChars * cw);
    }
}

TEST(GdiText, DrawTextAlignsEachLineAndClips)
{
    struct Case {
        uint32_t format;
        int firstLeft, secondLeft; // where the cells of the two lines start
    };
    // "abc defgh" in a 6-character box: "abc" / "defgh".
    const Case cases[] = {
        {DT_WORDBREAK | DT_NOCLIP, 0, 0},
        {DT_WORDBREAK | DT_NOCLIP | DT_RIGHT, 3, 1},
        {DT_WORDBREAK | DT_NOCLIP | DT_CENTER, 1, 0}, // (6 - 3) / 2 = 1.5 characters, truncated in pixels
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.dc.font.FaceName = "Liberation Mono";
        canvas.dc.bkMode = OPAQUE;
        canvas.dc.bkColor = rgb(255, 0, 0);
        const int cw = textExtent(canvas.dc, "M").width();
        const int h = textExtent(canvas.dc, "M").height();
        Rect r{20, 10, 20 + 6 * cw, 150};
        drawText(canvas.dc, "abc defgh", r, c.format);
        const QImage img = canvas.finish();
        const int row1 = 10 + h / 2, row2 = 10 + h + h / 2;
        auto firstRed = [&](int y) {
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == kRed)
                    return x;
            return -1;
        };
        if (c.format & DT_CENTER) {
            EXPECT_EQ(firstRed(row1), 20 + (6 * cw - 3 * cw) / 2);
            EXPECT_EQ(firstRed(row2), 20 + (6 * cw - 5 * cw) / 2);
        } else {
            EXPECT_EQ(firstRed(row1), 20 + c.firstLeft * cw) << c.format;
            EXPECT_EQ(firstRed(row2), 20 + c.secondLeft * cw) << c.format;
        }
    }

    // Clipped: an over-long word ends at the rectangle; the clip is given back.
    for (bool clip : {true, false}) {
        Canvas canvas;
        canvas.painter.setClipRect(QRect(0, 0, 250, 200));
        Rect r{10, 10, 60, 100};
        drawText(canvas.dc, "Overlongword", r, clip ? 0u : uint32_t(DT_NOCLIP));
        EXPECT_TRUE(canvas.painter.hasClipping());
        EXPECT_EQ(canvas.painter.clipBoundingRect().toRect(), QRect(0, 0, 250, 200));
        const QRect ink = inkOf(canvas.finish());
        EXPECT_EQ(ink.right() < 60, clip);
    }
}

TEST(GdiText, AmpersandUnderlinesTheNextCharacterUnlessPrefixesAreOff)
{
    auto render = [](uint32_t format) {
        Canvas canvas;
        Rect r{10, 10, 290, 100};
        drawText(canvas.dc, "A&B", r, format);
        return canvas.finish();
    };
    const QImage prefixed = render(0);
    const QImage plain = render(DT_NOPREFIX);
    Canvas ref;
    textOut(ref.dc, 10, 10, "A&B");
    EXPECT_EQ(plain, ref.finish());
    Canvas ab;
    textOut(ab.dc, 10, 10, "AB");
    const QImage abImage = ab.finish();
    EXPECT_NE(prefixed, abImage); // the underline
    EXPECT_GT(inkOf(prefixed).bottom(), inkOf(abImage).bottom());
    EXPECT_LT(inkOf(prefixed).width(), inkOf(plain).width());
}

TEST(GdiText, TextIsSetWithPlainAdvancesAndMeasuredAsSet)
{
    // "AV" is a kerned pair in most fonts: text output does not kern, so a
    // text is as wide as its characters together (each width is rounded on
    // its own), also underlined, struck out and bold.
    for (int style = 0; style < 4; ++style) {
        DC dc;
        dc.font.FaceName = "Liberation Sans";
        dc.font.Height = -40;
        dc.font.Underline = style == 1;
        dc.font.StrikeOut = style == 2;
        dc.font.Weight = style == 3 ? FW_BOLD : FW_NORMAL;
        SCOPED_TRACE(style);
        EXPECT_NEAR(textExtent(dc, "AVAWAY").width(),
                    3 * textExtent(dc, "A").width() + textExtent(dc, "V").width() + textExtent(dc, "W").width()
                        + textExtent(dc, "Y").width(),
                    3);
    }

    // What is drawn is what was measured: the ink of a right-aligned text
    // ends at the alignment point, and a plain text draws as the system's
    // own text drawing in the same font.
    Canvas right(400, 100);
    right.dc.font.Height = -40;
    right.dc.textAlign = TA_RIGHT | TA_TOP;
    textOut(right.dc, 380, 10, "AVAVAVAV");
    const QRect ink = inkOf(right.finish());
    EXPECT_LE(ink.right(), 380);
    EXPECT_GE(ink.right(), 374);

    // Underline and strike-out are drawn with the text, also where the
    // painter is moved (as on the design surface).
    auto render = [](uint8_t underline, uint8_t strikeOut) {
        Canvas canvas(300, 100);
        canvas.painter.translate(30, 10);
        canvas.dc.font.Height = -24;
        canvas.dc.font.Underline = underline;
        canvas.dc.font.StrikeOut = strikeOut;
        textOut(canvas.dc, 10, 20, "acemnorsuvwxz");
        return canvas.finish();
    };
    // Pixels of a row darker than `below` (the smoothed edges of glyphs are
    // lighter than their strokes).
    auto inkInRow = [](const QImage& img, int y, int below) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < below;
        return n;
    };
    // The row of the image where ink runs the whole width of the text
    // without being a row of the plain text's strokes, or -1.
    auto lineRow = [&](const QImage& decorated, const QImage& plain) {
        const int width = inkOf(plain).width();
        for (int y = 0; y < decorated.height(); ++y)
            if (inkInRow(decorated, y, 255) >= width - 2 && inkInRow(plain, y, 128) < width / 2)
                return y;
        return -1;
    };
    const QImage plain = render(0, 0);
    const int underRow = lineRow(render(1, 0), plain);
    const int strikeRow = lineRow(render(0, 1), plain);
    const int top = 10 + 20; // the cell's top on the image
    EXPECT_GT(underRow, top + 12) << "underline below the middle of the text";
    EXPECT_LT(underRow, top + 30);
    EXPECT_GT(strikeRow, top);
    EXPECT_LT(strikeRow, underRow);

    for (const QByteArray& text : {QByteArray("Customer number 1042"), QByteArray("Riverton, ST \x80 10042")}) {
        Canvas ours(400, 100);
        ours.dc.font.Height = -24;
        textOut(ours.dc, 10, 20, text);
        Canvas system(400, 100);
        system.dc.font.Height = -24;
        const QFont font = toQFont(system.dc.font);
        system.painter.setFont(font);
        system.painter.setPen(Qt::black);
        system.painter.drawText(QPointF(10, 20 + QFontMetrics(font).ascent()), fontText(system.dc.font, text));
        EXPECT_EQ(ours.finish(), system.finish()) << text.constData();
    }
}

TEST(GdiText, GlyphsSitAtTheFontsExactPositionsAtEverySize)
{
    // Small text (as on the design surface at 90 to 100 %) is set at the
    // same places, in proportion, as large text (as on a printer): glyphs
    // sit at their exact positions, not at advances rounded or hinted one by
    // one, so screen, preview and print agree and the gaps are even.
    for (const char* face : {"Liberation Sans", "Liberation Serif"}) {
        for (const QByteArray& text : {QByteArray("Name of the customer: Riverton Hall"),
                                      QByteArray("iiiiiiiiiilllllllllltttttttttt"), QByteArray("Name Name Name Name")}) {
            for (int small : {12, 13, 15, 16, 17}) {
                DC dc;
                dc.font.FaceName = face;
                dc.font.Height = -small;
                const int w = textExtent(dc, text).width();
                dc.font.Height = -small * 20;
                const int wide = textExtent(dc, text).width();
                EXPECT_NEAR(w * 20, wide, 20) << face << " " << small << " " << text.constData();
            }
        }
    }

    // Drawn as measured, evenly: the middle of each glyph's ink lies at its
    // exact position, not at the pixel that position rounds to.
    for (int height : {13, 15, 17}) {
        Canvas c(900, 60);
        c.dc.font.Height = -height;
        QByteArray spaced;
        for (int i = 0; i < 30; ++i)
            spaced += "n ";
        textOut(c.dc, 0, 10, spaced);
        const QImage img = c.finish();
        QList<double> middles;
        double mass = 0, moment = 0;
        for (int x = 0; x < img.width(); ++x) {
            double ink = 0;
            for (int y = 0; y < img.height(); ++y)
                ink += 255 - qGray(img.pixel(x, y));
            if (ink > 0) {
                mass += ink;
                moment += ink * x;
            } else if (mass > 0) {
                middles << moment / mass;
                mass = moment = 0;
            }
        }
        ASSERT_EQ(middles.size(), 30) << height;
        const double pitch = (middles.last() - middles.first()) / 29;
        for (int i = 1; i < middles.size(); ++i)
            EXPECT_NEAR(middles[i] - middles[0], i * pitch, 0.3) << height << " glyph " << i;
    }
}

TEST(GdiText, FontsStretchedVeryWideAreDrawn)
{
    // A bold face 42 pixels high stretched as wide as a font record allows,
    // plain, underlined, turned and under a scaled painter: some of its
    // characters are wider than the glyph renderer can draw (it crashes on
    // them), so they are drawn as outlines, and every case leaves ink.
    struct Case {
        int32_t width;
        uint8_t underline;
        int escapement;
        double scale;
    };
    const Case cases[] = {{2000, 1, 0, 1.0}, {2000, 0, 0, 1.0}, {2000, 1, 900, 1.0},
                          {2000, 1, 0, 0.5}, {2000, 1, 0, 2.5}, {60, 1, 0, 1.0}};
    QByteArray everyCharacter;
    for (int b = 0x21; b <= 0xFF; ++b)
        everyCharacter.append(char(b));
    for (const Case& c : cases) {
        Canvas canvas(400, 200);
        canvas.painter.scale(c.scale, c.scale);
        canvas.dc.font.Height = -42;
        canvas.dc.font.Width = c.width;
        canvas.dc.font.Weight = 900;
        canvas.dc.font.Underline = c.underline;
        canvas.dc.font.StrikeOut = c.underline;
        canvas.dc.font.Escapement = c.escapement;
        canvas.dc.textColor = rgb(255, 0, 0);
        textOut(canvas.dc, 20, c.escapement ? 180 : 20, everyCharacter);
        const QImage img = canvas.finish();
        EXPECT_FALSE(boxOf(img, kRed).isEmpty()) << c.width << " " << c.escapement << " " << c.scale;
    }
}

TEST(GdiText, WidenedFontsAreAsWideAsTheirRecordAsks)
{
    // Heights from a small screen font to a heading in the fine logical
    // units of a metafile; widths from the font's own average to wider.
    const int32_t heights[] = {-16, -200, -2400, -3600, -20000};
    const double factors[] = {1.0, 1.3, 1.5};
    const QString text = QStringLiteral("Wide Words");
    for (const int32_t height : heights) {
        LogFont lf;
        lf.FaceName = "Liberation Sans";
        lf.Height = height;
        // The font's average character width at this height, taken at a
        // height whose measures any font engine gives exactly.
        LogFont reference = lf;
        reference.Height = -1000;
        const double average = QFontMetricsF(toQFont(reference)).averageCharWidth() * -height / 1000.0;
        const double natural = QFontMetricsF(toQFont(lf)).horizontalAdvance(text);
        for (const double factor : factors) {
            lf.Width = static_cast<int32_t>(std::lround(average * factor));
            const double asked = lf.Width / average;
            const double drawn = QFontMetricsF(toQFont(lf)).horizontalAdvance(text) / natural;
            EXPECT_NEAR(drawn, asked, 0.015) << height << " x" << factor;
        }
    }
}

namespace {

struct PdfWord {
    QString text;
    double width; // points
};

QList<PdfWord> pdfWords(const QString& pdf)
{
    const QString html = QString::fromUtf8(testutil::runTool("pdftotext", {"-bbox", pdf, "-"}));
    static const QRegularExpression re(R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
    QList<PdfWord> out;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(3), m.captured(2).toDouble() - m.captured(1).toDouble()});
    }
    return out;
}

} // namespace

TEST(GdiText, WidenedTextIsWrittenAsTextInPdf)
{
    // A page at 1200 dots per inch, drawn as printing does: in surface
    // pixels (100 per inch) through a painter scaled twelve times. Each line
    // is one word in 12, 18 and 72 point, as the font has it and widened.
    struct Case {
        const char* word;
        int32_t height;
        double factor; // 0: the font as it is
    };
    const Case cases[] = {{"Twelve", -16, 0},     {"Twelvewide", -16, 1.5},     {"Twelvewider", -16, 1.3},
                          {"Eighteen", -24, 0},   {"Eighteenwide", -24, 1.2},   {"Large", -96, 0},
                          {"Largewide", -96, 1.5}};
    const auto fontOf = [](const Case& c) {
        LogFont lf;
        lf.FaceName = "Liberation Sans";
        lf.Height = c.height;
        if (c.factor > 0)
            lf.Width = static_cast<int32_t>(std::lround(QFontMetricsF(toQFont(lf)).averageCharWidth() * c.factor));
        return lf;
    };
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("widened.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(1200);
        QPainter painter(&writer);
        painter.scale(12, 12);
        DC dc;
        dc.painter = &painter;
        int y = 20;
        for (const Case& c : cases) {
            dc.font = fontOf(c);
            textOut(dc, 20, y, c.word);
            y += -c.height * 3 / 2;
        }
    }
    QHash<QString, double> widths;
    for (const PdfWord& w : pdfWords(pdf))
        widths.insert(w.text, w.width);
    for (const Case& c : cases) {
        ASSERT_TRUE(widths.contains(QLatin1String(c.word))) << c.word << " is not text in the file";
        // As wide as the font record asks: as text output measures it, and
        // that the plain font's width times the factor the record gives.
        DC widened;
        widened.font = fontOf(c);
        const int width = textExtent(widened, c.word).width();
        if (c.factor > 0) {
            DC plain;
            plain.font = widened.font;
            plain.font.Width = 0;
            const double asked = widened.font.Width / QFontMetricsF(toQFont(plain.font)).averageCharWidth();
            EXPECT_NEAR(double(width) / textExtent(plain, c.word).width(), asked, 0.02) << c.word;
        }
        const double points = width * 72.0 / 100.0;
        EXPECT_NEAR(widths.value(QLatin1String(c.word)), points, points * 0.03) << c.word;
    }
}
