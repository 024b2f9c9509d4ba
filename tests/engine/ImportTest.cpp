/*
 * Builds documents of the imported binary format byte by byte, stores each as the single stream of
 * a compound file and runs SiblingImporter on a fresh design window. The tests then check the
 * panel margins and size, the layout record, the data file name, the background and the object
 * controls the importer creates. Rec and Doc hold the fields and encode them at fixed
 * little-endian offsets in this order: header, margins, layout, data-file block, one fixed-size
 * record per object, picture data, text data and background. Import::write turns a stream into a
 * numbered file in a temporary folder, and Window::import feeds that file to the importer, which
 * returns 1 on success or a sid message code.
 */
#include "CompoundFixture.h"

#include "Bytes.h"
#include "Card.h"
#include "Dib.h"
#include "Docfile.h"
#include "Global.h"
#include "Gridpnl.h"
#include "Import.h"
#include "Strings.h"
#include "TestUtil.h"

#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <vector>

namespace {

// One object record of a Marrowby document.
struct Rec {
    // Kind letters used below: T text, B box, R round box, C ellipse, L line and G picture; the X
    // record is skipped on import.
    char kind = 'T';
    // Copied into the 75-byte text field, at most 74 bytes of it, so a NUL always ends the field.
    QByteArray text;
    // Red, green and blue are each stored as a 32-bit value.
    int32_t color[3] = {};
    int32_t fill[3] = {};
    gdi::LogFont font = gdi::defaultFont();
    int32_t pic[4] = {};   // x1, x2, y1, y2
    int32_t shape[4] = {}; // x1, y1, x2, y2
    uint8_t pen = 0;
    // The number of bytes this record takes from the picture data or the text data, in record
    // order.
    uint32_t length = 0;
    uint32_t style = 0;
    uint32_t flags = 0;
    int8_t dx = 0;
    int8_t dy = 0;

    // Offsets: kind at 0, text 1..75, colour 76, fill 88, font from 100, picture corners 160,
    // shape corners 176, pen 192, length 196, style 204, flags 208, shadow offsets 216 and 217.
    QByteArray encoded() const
    {
        // Bytes no reader looks at are filled, not left zero.
        QByteArray b(mrb::kRecordSize, '\x5A');
        char* p = b.data();
        p[0] = kind;
        // The whole text field is zeroed first, so the filler byte never appears as text after the
        // copied bytes.
        std::memset(p + 1, 0, 75);
        std::memcpy(p + 1, text.constData(), static_cast<size_t>(std::min<qsizetype>(text.size(), 74)));
        for (int i = 0; i < 3; ++i) {
            le::putI32(p + 76 + 4 * i, color[i]);
            le::putI32(p + 88 + 4 * i, fill[i]);
        }
        font.encode(p + 100);
        for (int i = 0; i < 4; ++i) {
            le::putI32(p + 160 + 4 * i, pic[i]);
            le::putI32(p + 176 + 4 * i, shape[i]);
        }
        le::put8(p + 192, pen);
        le::put32(p + 196, length);
        le::put32(p + 204, style);
        le::put32(p + 208, flags);
        le::put8(p + 216, static_cast<uint8_t>(dx));
        le::put8(p + 217, static_cast<uint8_t>(dy));
        return b;
    }
};

// Corners are kept in drawing order, and any of them may be the larger one.
Rec shape(char kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Rec r;
    r.kind = kind;
    r.shape[0] = x1;
    r.shape[1] = y1;
    r.shape[2] = x2;
    r.shape[3] = y2;
    return r;
}

Rec text(const QByteArray& own, uint32_t length = 0)
{
    // Every text record sits at (10, 20)-(210, 60), which imports as left 10, top 20 and size 205
    // x 45: the span plus 5 on each axis.
    Rec r = shape('T', 10, 20, 210, 60);
    r.text = own;
    r.length = length;
    return r;
}

LayoutRecord marrowbyLayout()
{
    LayoutRecord l;
    l.Name = "Marrowby 2 x 5";
    l.Rows = 5;
    l.Columns = 2;
    l.Width = 400;
    l.Height = 200;
    l.TopMargin = 50;
    l.LeftMargin = 15;
    l.ColumnSpace = 20;
    l.RegionType = rtTopFoldWideCard;
    l.BackPrintable = 0;
    l.PaperType = 3;
    // The reserved fields, the region type and BackPrintable hold distinctive values, so the
    // design test can see which ones the importer resets and which it keeps.
    l.Reserved1.fill('\x11');
    l.Reserved2.fill('\x22');
    return l;
}

// A Marrowby document's stream.
struct Doc {
    uint32_t version = 200;
    std::optional<uint32_t> count; // the record count stored, when not the records'
    // Written in the order left, right, top, bottom, as the design test's 11, 22, 33 and 44 show.
    int32_t margins[4] = {11, 22, 33, 44};
    LayoutRecord layout = marrowbyLayout();
    // Each byte 0xE9 must come back as U+00E9 in the imported name.
    QByteArray dataFile = "C:\\Data\\Adresses \xe9t\xe9.dbf";
    std::vector<Rec> recs;
    QByteArray pictureData;
    QByteArray textData;
    uint32_t backKind = mrb::kBackNone;
    std::optional<uint32_t> backSize; // the size stored, when not the picture's
    QByteArray back;

    QByteArray stream() const
    {
        // Header fields: version at 0, record count at 4, background size at 16, background kind
        // at 20. The filler covers every other byte.
        QByteArray h(mrb::kHeaderSize, '\x77');
        le::put32(h.data(), version);
        le::put32(h.data() + 4, count.value_or(static_cast<uint32_t>(recs.size())));
        le::put32(h.data() + 16, backSize.value_or(static_cast<uint32_t>(back.size())));
        le::put32(h.data() + 20, backKind);
        QByteArray m(mrb::kMarginsSize, '\0');
        for (int i = 0; i < 4; ++i)
            le::putI32(m.data() + 4 * i, margins[i]);
        // The name is followed by a NUL; the filler behind it must not be read as part of the
        // name.
        QByteArray block(mrb::kDataFileBlockSize, '\x33');
        std::memcpy(block.data(), dataFile.constData(), static_cast<size_t>(dataFile.size()));
        block[dataFile.size()] = '\0';
        QByteArray out = h + m + layout.encoded() + block;
        for (const Rec& r : recs)
            out += r.encoded();
        // Picture data and text data follow all the records as whole blocks, so each record's
        // length decides where the next picture or text starts within its block.
        return out + pictureData + textData + back;
    }
};

// A new design window's document and surface.
struct Window {
    // Declared first, so it exists when panel and card are built from it; the panel is its child
    // widget.
    QWidget owner;
    TGridPanel* panel = new TGridPanel(&owner);
    Card card{&owner, panel};
    QMenu menu;
    LayoutRecord layout;
    // A marker that shows whether the importer wrote a data file name at all.
    QString dataFile = QStringLiteral("unchanged");

    int import(const QString& path, const QString& extension = QStringLiteral(".MRB"))
    {
        // The mouse and paint handlers do nothing; the tests only check that each control received
        // one.
        return SiblingImporter(
            card, path, &layout, &dataFile, extension, &menu, [](ObjectControl*, QMouseEvent*) {},
            [](TPaintBox*, QPainter&) {});
    }
    QList<ObjectControl*> objects() const { return ObjectControls(panel); }
    // Reads through each control's record, in the order ObjectControls returns them; in these
    // tests that order matches the record order.
    const ObjectRecord& object(int i) const { return *objects().at(i)->record(); }
};

class Import : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // Each call writes a new doc<n>.mrb, so one test can import several documents. A failed write
    // is reported, but the path is still returned.
    QString write(const QByteArray& stream, const char* streamName = mrb::kStreamName)
    {
        const QString path = dir.filePath(QStringLiteral("doc%1.mrb").arg(m_files++));
        EXPECT_TRUE(fixture::writeCompoundFile(path, {{streamName, stream}}));
        return path;
    }
    QString write(const Doc& doc) { return write(doc.stream()); }

private:
    int m_files = 0;
};

// A packed DIB of w x h pixels of colour c (24 bits per pixel).
QByteArray packedDib(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return dib::fromImage(img);
}

// A Windows metafile without placeable header: window origin and extent and
// one rectangle.
QByteArray plainWmf(int16_t orgX, int16_t orgY, int16_t extX, int16_t extY)
{
    // The 18-byte header is filled in after the records, once the total size is known.
    QByteArray b(18, '\0');
    // Each record starts with its size in 16-bit words, counting its own 6-byte head, followed by
    // the function number and the parameters in the order given.
    auto record = [&b](uint16_t function, std::initializer_list<int16_t> params) {
        QByteArray r(6 + 2 * int(params.size()), '\0');
        le::put32(r.data(), static_cast<uint32_t>(r.size() / 2));
        le::put16(r.data() + 4, function);
        int at = 6;
        for (int16_t v : params) {
            le::put16(r.data() + at, static_cast<uint16_t>(v));
            at += 2;
        }
        b += r;
    };
    record(0x020B, {orgY, orgX});
    record(0x020C, {extY, extX});
    record(0x041B, {int16_t(orgY + extY), int16_t(orgX + extX), orgY, orgX});
    record(0x0000, {});
    char* h = b.data();
    le::put16(h + 0, 1);
    le::put16(h + 2, 9);
    le::put16(h + 4, 0x0300);
    // Total size in 16-bit words: 18 + 10 + 10 + 14 + 6 = 58 bytes, which is 29 words.
    le::put32(h + 6, static_cast<uint32_t>(b.size() / 2));
    le::put16(h + 10, 0);
    le::put32(h + 12, 7);
    return b;
}

} // namespace

TEST_F(Import, OnlyTheUpperCaseMarrowbyExtensionIsRead)
{
    const QString path = write(Doc{});
    // Lower or mixed case, another extension and the letters without their dot are all refused.
    // Each refusal leaves the data file name and the default margin of 8 untouched.
    for (const char* ext : {".mrb", ".Mrb", ".QUL", "", "MRB"}) {
        SCOPED_TRACE(ext);
        Window w;
        EXPECT_EQ(w.import(path, QString::fromLatin1(ext)), sidImportUnsupported);
        EXPECT_EQ(w.dataFile, QStringLiteral("unchanged"));
        EXPECT_EQ(w.panel->MarginLeft(), 8);
    }
    Window w;
    // Only the exact ".MRB", the default of import, reads the same file.
    EXPECT_EQ(w.import(path), 1);
}

TEST_F(Import, DocumentBecomesTheDesign)
{
    Doc doc;
    Rec t = text("Hello");
    t.color[0] = 0x112;  // only the low byte counts
    t.color[1] = 0x34;
    t.color[2] = 0x56;
    t.fill[0] = 1;
    t.fill[1] = 2;
    t.fill[2] = 3;
    t.font.FaceName = "Times New Roman";
    t.font.Height = -27;
    t.font.Escapement = 450;
    t.font.Orientation = 450;
    t.font.Weight = 700;
    t.style = 2;
    t.flags = ofLocked;
    t.dx = 3;
    t.dy = -4;
    t.pen = 9;
    Rec box = shape('B', 300, 40, 200, 140); // drawn from its top-right corner
    box.pen = 3;
    box.style = 1;
    box.flags = ofNonPrinting;
    box.color[2] = 255;
    box.fill[1] = 128;
    Rec round = shape('R', 1, 2, 3, 4);
    Rec pic;
    pic.kind = 'G';
    pic.pic[0] = 20; // x1, x2, y1, y2
    pic.pic[1] = 120;
    pic.pic[2] = 30;
    pic.pic[3] = 80;
    const QByteArray dibBytes = packedDib(2, 3, QColor(10, 200, 30));
    pic.length = static_cast<uint32_t>(dibBytes.size());
    pic.flags = ofNonPrinting | ofLocked;
    doc.recs = {t, box, round, pic};
    doc.pictureData = dibBytes;
    // The small document lives in the mini-stream.
    ASSERT_LT(doc.stream().size(), 4096);

    Window w;
    ASSERT_EQ(w.import(write(doc)), 1);

    // The margins come back in the stream's order (left, right, top, bottom), and the surface
    // takes the layout's 400 x 200 size.
    EXPECT_EQ(w.panel->MarginLeft(), 11);
    EXPECT_EQ(w.panel->MarginRight(), 22);
    EXPECT_EQ(w.panel->MarginTop(), 33);
    EXPECT_EQ(w.panel->MarginBottom(), 44);
    EXPECT_EQ(w.panel->size(), QSize(400, 200));
    // Only Reserved1, RegionType and BackPrintable differ from what was stored; Reserved2 keeps
    // its filler.
    LayoutRecord expected = marrowbyLayout();
    expected.Reserved1.fill(0);
    expected.RegionType = 0;
    expected.BackPrintable = 1;
    EXPECT_EQ(w.layout, expected);
    EXPECT_EQ(w.dataFile, QStringLiteral("C:\\Data\\Adresses \u00e9t\u00e9.dbf"));
    EXPECT_TRUE(w.panel->Background().isEmpty());

    const QList<ObjectControl*> objects = w.objects();
    ASSERT_EQ(objects.size(), 4);
    QStringList names;
    for (ObjectControl* c : objects) {
        names << c->objectName();
        EXPECT_EQ(c->PopupMenu, &w.menu);
        EXPECT_TRUE(bool(c->OnMouseDown));
        auto* pb = qobject_cast<TPaintBox*>(c);
        EXPECT_EQ(pb != nullptr, c->record()->Kind != okPicture);
        if (pb) {
            EXPECT_TRUE(bool(pb->OnPaint));
        }
    }
    // A picture control is named once when it is made and again when it
    // gets its record, so each picture uses two numbers.
    EXPECT_EQ(names, QStringList({"Text0", "Shape0", "Shape1", "Graphic1"}));
    // The counters are kept per family: the box and the round box share ShapeCount, and the single
    // picture advanced GraphicCount twice.
    EXPECT_EQ(w.card.TextCount, 1);
    EXPECT_EQ(w.card.ShapeCount, 2);
    EXPECT_EQ(w.card.GraphicCount, 2);

    const ObjectRecord& tr = w.object(0);
    EXPECT_EQ(tr.Kind, okText);
    EXPECT_EQ(QRect(tr.Left, tr.Top, tr.Width, tr.Height), QRect(10, 20, 205, 45));
    EXPECT_EQ(objects[0]->geometry(), QRect(10, 20, 205, 45));
    // Red lands in the lowest byte: 0x112, 0x34 and 0x56 give 0x563412, and fill 1, 2, 3 gives
    // 0x030201.
    EXPECT_EQ(tr.ForeColor, 0x563412u);
    EXPECT_EQ(tr.BackColor, 0x030201u);
    EXPECT_EQ(tr.Style, 2);
    EXPECT_EQ(tr.Flags, ofLocked);
    EXPECT_EQ(tr.TextStyle, 1u);
    EXPECT_EQ(tr.ShadowDX, 3);
    EXPECT_EQ(tr.ShadowDY, -4);
    // The rotation is the font's escapement, 450.
    EXPECT_EQ(tr.Rotation, 450);
    ASSERT_TRUE(tr.Font.has_value());
    EXPECT_EQ(tr.Font->FaceName, QByteArray("Times New Roman"));
    EXPECT_EQ(tr.Font->Height, -27);
    EXPECT_EQ(tr.Font->Weight, 700);
    EXPECT_EQ(tr.Lines, QList<QByteArray>({"Hello"}));
    // The text record's pen of 9 is not carried over, so the text has no line size.
    EXPECT_EQ(tr.LineSize, 0);

    const ObjectRecord& br = w.object(1);
    EXPECT_EQ(br.Kind, okBox);
    // Corners (300, 40) and (200, 140) give left 200 and top 40, and the 100 x 100 span plus 5
    // gives 105 x 105.
    EXPECT_EQ(QRect(br.Left, br.Top, br.Width, br.Height), QRect(200, 40, 105, 105));
    EXPECT_EQ(br.LineSize, 3);
    // The stored style 1 goes to Style while PenStyle stays 0, and pen 3 becomes LineSize.
    EXPECT_EQ(br.PenStyle, 0);
    EXPECT_EQ(br.Style, 1);
    EXPECT_EQ(br.Flags, ofNonPrinting);
    EXPECT_EQ(br.ForeColor, 0xFF0000u);
    EXPECT_EQ(br.BackColor, 0x008000u);
    EXPECT_EQ(w.object(2).Kind, okRoundBox);

    const ObjectRecord& pr = w.object(3);
    EXPECT_EQ(pr.Kind, okPicture);
    // Picture corners are stored x1, x2, y1, y2, so 20..120 and 30..80 give 105 x 55.
    EXPECT_EQ(QRect(pr.Left, pr.Top, pr.Width, pr.Height), QRect(20, 30, 105, 55));
    EXPECT_EQ(pr.Flags, ofNonPrinting | ofLocked);
    EXPECT_EQ(pr.Picture.kind(), Graphic::Kind::Bitmap);
    const QByteArray& file = pr.Picture.bytes();
    // The imported picture is the stored DIB behind a 14-byte file header that starts with "BM".
    ASSERT_EQ(file.size(), 14 + dibBytes.size());
    EXPECT_EQ(file.left(2), QByteArray("BM"));
    EXPECT_EQ(file.mid(14), dibBytes);
    const QImage img = pr.Picture.toImage();
    ASSERT_EQ(img.size(), QSize(2, 3));
    EXPECT_EQ(QColor(img.pixel(1, 2)), QColor(10, 200, 30));
}

TEST_F(Import, MillimetreLayoutSizesTheSurfaceInHundredthsOfAnInch)
{
    Doc doc;
    // Units 1 reads Width and Height in hundredths of a millimetre. 5080 is 2 inches, giving a
    // surface 200 wide, and 2540 gives 100, while the layout keeps the stored 5080.
    doc.layout.Units = 1;
    doc.layout.Width = 5080; // 50.8 mm
    doc.layout.Height = 2540;
    Window w;
    ASSERT_EQ(w.import(write(doc)), 1);
    EXPECT_EQ(w.panel->size(), QSize(200, 100));
    EXPECT_EQ(w.layout.Width, 5080);
}

TEST_F(Import, VersionBoundaries)
{
    struct Case {
        uint32_t version;
        int result;
        QList<QByteArray> lines; // of the text record, when imported
    };
    // Versions 100..250 are accepted. Up to 150, a text record keeps its own text and its length
    // is ignored; from 151, its text comes from the text data.
    const Case cases[] = {
        {99, sidImportBadSignature, {}},
        {100, 1, {"Kept in the record"}},
        {150, 1, {"Kept in the record"}},
        {151, 1, {"From the text data"}},
        {250, 1, {"From the text data"}},
        {251, sidImportBadSignature, {}},
        {0xFFFFFFFF, sidImportBadSignature, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Doc doc;
        doc.version = c.version;
        Rec pic;
        pic.kind = 'G';
        pic.length = 40;
        // The old form has no text data: the lengths of its text records
        // are not read.
        doc.recs = {text("Own", 0), text("Kept in the record", 75), pic, shape('L', 0, 0, 10, 0)};
        // Only the first 40 bytes of the DIB are stored, matching the picture length of 40, and
        // the import still succeeds.
        doc.pictureData = packedDib(1, 1, Qt::red).left(40);
        // The older form gets no text data at all, so reading 75 bytes for the second record would
        // run past the stream.
        if (c.version >= 151) {
            doc.textData = QByteArray(75, '\0');
            doc.textData.replace(0, 18, "From the text data");
        }
        Window w;
        EXPECT_EQ(w.import(write(doc)), c.result);
        if (c.result != 1) {
            // A rejected version must leave no object controls behind.
            EXPECT_TRUE(w.objects().isEmpty());
            continue;
        }
        ASSERT_EQ(w.objects().size(), 4);
        // A length of 0 keeps the record's own text in every accepted version.
        EXPECT_EQ(w.object(0).Lines, QList<QByteArray>({"Own"}));
        EXPECT_EQ(w.object(1).Lines, c.lines);
        EXPECT_EQ(w.object(3).Kind, okLine);
    }
}

TEST_F(Import, TextLinesFromTheTextData)
{
    auto slotted = [](std::initializer_list<QByteArray> lines) {
        QByteArray out;
        for (const QByteArray& l : lines) {
            QByteArray slot(mrb::kTextSlotSize, '\0');
            std::memcpy(slot.data(), l.constData(), static_cast<size_t>(l.size()));
            out += slot;
        }
        return out;
    };
    struct Case {
        const char* what;
        QByteArray own;
        QByteArray data;
        QList<QByteArray> lines;
    };
    // A record with its own text reads whole slots, each line ending at its first NUL, and drops a
    // partial slot at the end. With an empty own text, the whole length is one line that ends at
    // the first NUL or at the length.
    const Case cases[] = {
        {"two slots", "x", slotted({"Jane Doe", "12 High St"}), {"Jane Doe", "12 High St"}},
        {"an empty slot", "x", slotted({"", "Second"}), {"", "Second"}},
        {"a part slot is not read", "x", slotted({"One"}) + QByteArray("Two", 3), {"One"}},
        {"shorter than a slot", "x", QByteArray("Ab\0", 3), {}},
        {"a full slot without its NUL", "x", QByteArray(75, 'q'), {QByteArray(75, 'q')}},
        {"one text", "", QByteArray("Only line\0junk", 14), {"Only line"}},
        {"one text without its NUL", "", QByteArray("Unended", 7), {"Unended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc doc;
        Rec first = text(c.own, static_cast<uint32_t>(c.data.size()));
        // A second record's text follows: the first must stay within its
        // own length and the second start right after it.
        Rec second = text("", 6);
        doc.recs = {first, second};
        // The second record has an empty own text, so its 6 bytes read as a single line and the
        // trailing NULs are dropped.
        doc.textData = c.data + QByteArray("Next\0\0", 6);
        Window w;
        ASSERT_EQ(w.import(write(doc)), 1);
        ASSERT_EQ(w.objects().size(), 2);
        EXPECT_EQ(w.object(0).Lines, c.lines);
        EXPECT_EQ(w.object(1).Lines, QList<QByteArray>({"Next"}));
    }
}

TEST_F(Import, LinesArePlacedAndDirectedAsDrawn)
{
    struct Case {
        int32_t x1, y1, x2, y2;
        QRect bounds;
        int32_t direction;
    };
    // Bounds are the smaller corner plus the span plus 5. A line is horizontal when y1 == y2 (a
    // single point included), vertical when x1 == x2, slant down when y grows with x and slant up
    // when y falls, whichever end is stored first.
    const Case cases[] = {
        {10, 50, 110, 50, QRect(10, 50, 105, 5), ltHorizontal},
        {110, 50, 10, 50, QRect(10, 50, 105, 5), ltHorizontal},
        {30, 90, 30, 10, QRect(30, 10, 5, 85), ltVertical},
        {10, 10, 110, 60, QRect(10, 10, 105, 55), ltSlantDown},
        {110, 60, 10, 10, QRect(10, 10, 105, 55), ltSlantDown},
        {10, 60, 110, 10, QRect(10, 10, 105, 55), ltSlantUp},
        {110, 10, 10, 60, QRect(10, 10, 105, 55), ltSlantUp},
        {5, 5, 5, 5, QRect(5, 5, 5, 5), ltHorizontal},
    };
    Doc doc;
    for (const Case& c : cases) {
        Rec r = shape('L', c.x1, c.y1, c.x2, c.y2);
        r.pen = 2;
        doc.recs.push_back(r);
    }
    Window w;
    ASSERT_EQ(w.import(write(doc)), 1);
    ASSERT_EQ(w.objects().size(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(QStringLiteral("(%1,%2)-(%3,%4)").arg(c.x1).arg(c.y1).arg(c.x2).arg(c.y2).toStdString());
        const ObjectRecord& r = w.object(i);
        EXPECT_EQ(QRect(r.Left, r.Top, r.Width, r.Height), c.bounds);
        EXPECT_EQ(r.LineType, c.direction);
        // The pen of 2 on every line must land in LineSize.
        EXPECT_EQ(r.LineSize, 2);
    }
}

TEST_F(Import, ExtremeCornersGiveBoundedSizes)
{
    Doc doc;
    // These corners span about 2^32 on each axis, more than an int32 holds.
    doc.recs = {shape('B', INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)};
    Window w;
    ASSERT_EQ(w.import(write(doc)), 1);
    // Bounded to the largest any object may have, so placing it cannot overflow.
    const ObjectRecord& r = w.object(0);
    EXPECT_EQ(r.Left, -kMaxObjectBound);
    EXPECT_EQ(r.Top, -kMaxObjectBound);
    EXPECT_EQ(r.Width, kMaxObjectBound);
    EXPECT_EQ(r.Height, kMaxObjectBound);
    EXPECT_EQ(r.Control->geometry(), QRect(-kMaxObjectBound, -kMaxObjectBound, kMaxObjectBound, kMaxObjectBound));
}

TEST_F(Import, BackgroundKinds)
{
    const QByteArray wmf = plainWmf(0, 0, 960, 480);
    const QByteArray bigDib = packedDib(64, 64, QColor(0, 0, 250));
    struct Case {
        const char* what;
        uint32_t kind;
        QByteArray data;
        std::optional<uint32_t> storedSize;
        Graphic::Kind expected;
        QSize size;
    };
    // A bad background never fails the import. A zero size, a stored size one byte past the
    // stream's end, an unknown kind or unreadable data each give no background, while the text
    // record is still imported.
    const Case cases[] = {
        {"none", mrb::kBackNone, wmf, std::nullopt, Graphic::Kind::None, {}},
        {"metafile", mrb::kBackMetafile, wmf, std::nullopt, Graphic::Kind::Metafile, QSize(1000, 500)},
        // Large enough for regular sectors.
        {"bitmap", mrb::kBackDib, bigDib, std::nullopt, Graphic::Kind::Bitmap, QSize(64, 64)},
        {"size zero", mrb::kBackDib, bigDib, 0u, Graphic::Kind::None, {}},
        {"cut short", mrb::kBackDib, bigDib, uint32_t(bigDib.size() + 1), Graphic::Kind::None, {}},
        {"unknown kind", 7, bigDib, std::nullopt, Graphic::Kind::None, {}},
        {"damaged bitmap", mrb::kBackDib, QByteArray(100, '\x01'), std::nullopt, Graphic::Kind::None, {}},
        {"damaged metafile", mrb::kBackMetafile, wmf.left(30), std::nullopt, Graphic::Kind::None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc doc;
        doc.recs = {text("Kept")};
        doc.backKind = c.kind;
        doc.back = c.data;
        doc.backSize = c.storedSize;
        Window w;
        ASSERT_EQ(w.import(write(doc)), 1);
        EXPECT_EQ(w.objects().size(), 1);
        const Graphic& g = w.panel->Background();
        EXPECT_EQ(g.kind(), c.expected);
        if (c.expected == Graphic::Kind::None)
            continue;
        // The 960 x 480 extent is reported as 1000 x 500, the same ratio by which 192 x 96 becomes
        // 200 x 100 in the saving test.
        EXPECT_EQ(g.size(), c.size);
        EXPECT_FALSE(g.toImage().isNull());
        if (c.expected == Graphic::Kind::Metafile) {
            // The placeable header in front of the stored records.
            const QByteArray& b = g.bytes();
            ASSERT_EQ(b.size(), 22 + wmf.size());
            // The added 22-byte header is checked field by field: its first word, a zero word at
            // 4, 96 at 14, and at 20 the XOR of the ten 16-bit words before it.
            EXPECT_EQ(le::u32(b.constData()), 0x9AC6CDD7u);
            EXPECT_EQ(le::u16(b.constData() + 4), 0);
            EXPECT_EQ(le::u16(b.constData() + 14), 96);
            uint16_t sum = 0;
            for (int i = 0; i < 10; ++i)
                sum ^= le::u16(b.constData() + 2 * i);
            EXPECT_EQ(le::u16(b.constData() + 20), sum);
            EXPECT_EQ(b.mid(22), wmf);
        } else {
            // Pixel (5, 5) lies inside the 64 x 64 bitmap and must keep its colour.
            EXPECT_EQ(QColor(g.toImage().pixel(5, 5)), QColor(0, 0, 250));
        }
    }
}

TEST_F(Import, DamagedDocumentsGiveTheirMessage)
{
    Doc good;
    Rec pic;
    pic.kind = 'G';
    pic.length = 50;
    good.recs = {text("", 20), pic};
    good.pictureData = QByteArray(50, '\x01');
    good.textData = QByteArray(20, 'a');
    const QByteArray full = good.stream();
    // Offset of the first record: the header, margins, layout and data-file block lie one after
    // another before it.
    const qsizetype recordsAt = mrb::kHeaderSize + mrb::kMarginsSize + LayoutRecord::kSize + mrb::kDataFileBlockSize;

    Doc manyRecords = good;
    manyRecords.count = 0xFFFFFFFFu;
    Doc hugePicture = good;
    // A picture length of 0xFFFFFFFF and a text length of 0x7FFFFFFF each reach far beyond the
    // stream. Sixteen pictures of 0xFFFFFFFF add up past 32 bits, so a total that wrapped around
    // could look small.
    hugePicture.recs[1].length = 0xFFFFFFFFu;
    Doc hugeText = good;
    hugeText.recs[0].length = 0x7FFFFFFFu;
    Doc manyHugePictures = good;
    manyHugePictures.recs = std::vector<Rec>(16, hugePicture.recs[1]);

    struct Case {
        const char* what;
        QByteArray stream;
        int result;
    };
    // Every cut ends before a block the header or records announce. The picture-data cut keeps 49
    // of its 50 bytes after two 248-byte records, and the last cut drops one text byte.
    const Case cases[] = {
        {"empty stream", {}, sidImportBadSignature},
        {"short header", full.left(55), sidImportBadSignature},
        {"cut in the margins", full.left(60), sidImportBadSignature},
        {"cut in the layout", full.left(mrb::kHeaderSize + mrb::kMarginsSize + 100), sidImportBadSignature},
        {"cut in the data file block", full.left(recordsAt - 1), sidImportBadSignature},
        {"cut in the records", full.left(recordsAt + 300), sidImportBadSignature},
        {"cut in the picture data", full.left(recordsAt + 2 * 248 + 49), sidImportBadSignature},
        {"cut in the text data", full.left(full.size() - 1), sidImportBadSignature},
        {"count beyond the stream", manyRecords.stream(), sidImportBadSignature},
        {"picture length beyond the stream", hugePicture.stream(), sidImportBadSignature},
        {"text length beyond the stream", hugeText.stream(), sidImportBadSignature},
        {"lengths adding up past 32 bits", manyHugePictures.stream(), sidImportBadSignature},
        {"whole", full, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        EXPECT_EQ(w.import(write(c.stream)), c.result);
        // A rejected document must create no objects, while the whole one creates its text and its
        // picture.
        EXPECT_EQ(w.objects().size(), c.result == 1 ? 2 : 0);
    }
}

TEST_F(Import, FilesThatCannotBeOpened)
{
    const QString plain = dir.filePath("plain.mrb");
    testutil::writeFile(plain, Doc{}.stream());
    struct Case {
        const char* what;
        QString path;
    };
    // Failures before the document stream can be read give sidImportError instead of
    // sidImportBadSignature: a missing file, a plain file without compound structure, a compound
    // file whose only stream has another name, and a folder.
    const Case cases[] = {
        {"missing file", dir.filePath("none.mrb")},
        {"not a compound file", plain},
        {"no document stream", write(Doc{}.stream(), "MRBYDrawObjects")},
        {"a folder", dir.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        EXPECT_EQ(w.import(c.path), sidImportError);
        // Nothing is written back to the window on these failures.
        EXPECT_EQ(w.dataFile, QStringLiteral("unchanged"));
    }
}

TEST_F(Import, ReadOnlyFileImportsAndStaysAsItWas)
{
    Doc doc;
    doc.recs = {text("Read only")};
    const QString path = write(doc);
    const QByteArray before = testutil::readFile(path);
    // With write permission gone, an import that opened the file for writing would fail. The bytes
    // and the permissions must also be unchanged afterwards.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    Window w;
    ASSERT_EQ(w.import(path), 1);
    EXPECT_EQ(w.object(0).Lines, QList<QByteArray>({"Read only"}));
    EXPECT_EQ(testutil::readFile(path), before);
    EXPECT_EQ(QFile::permissions(path) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST_F(Import, LargeDocumentInRegularSectors)
{
    Doc doc;
    QByteArray pictures;
    for (int i = 0; i < 3; ++i) {
        Rec pic;
        pic.kind = 'G';
        pic.pic[0] = 10 * i;
        pic.pic[1] = 10 * i + 100;
        pic.pic[2] = 0;
        pic.pic[3] = 100;
        const QByteArray d = packedDib(40 + i, 40, QColor(50 * i, 0, 0));
        pic.length = static_cast<uint32_t>(d.size());
        pictures += d;
        doc.recs.push_back(pic);
        // Each picture is followed by a text record with length 4 and an empty own text, so
        // pictures and texts read their blocks alternately.
        doc.recs.push_back(text("", 4));
    }
    // A record of an unknown kind is skipped; its length is no picture's or
    // text's.
    Rec unknown = shape('X', 0, 0, 10, 10);
    unknown.length = 1000;
    Rec ellipse = shape('C', 50, 60, 150, 90);
    ellipse.style = 2;
    doc.recs.push_back(unknown);
    doc.recs.push_back(ellipse);
    doc.pictureData = pictures;
    // Three texts of 4 bytes each, "Tn" followed by two NULs, one for each text record.
    doc.textData = QByteArray("T0\0\0T1\0\0T2\0\0", 12);
    ASSERT_GT(doc.stream().size(), 4096);
    Window w;
    ASSERT_EQ(w.import(write(doc)), 1);
    // Seven objects: three pictures, three texts and the ellipse; the unknown record makes none.
    ASSERT_EQ(w.objects().size(), 7);
    EXPECT_EQ(w.object(6).Kind, okEllipse);
    EXPECT_EQ(w.object(6).Style, 2);
    EXPECT_EQ(w.objects().at(6)->objectName(), QStringLiteral("Shape0"));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ObjectRecord& p = w.object(2 * i);
        EXPECT_EQ(p.Picture.size(), QSize(40 + i, 40));
        EXPECT_EQ(QColor(p.Picture.toImage().pixel(0, 0)), QColor(50 * i, 0, 0));
        EXPECT_EQ(w.object(2 * i + 1).Lines, QList<QByteArray>({QByteArray("T") + QByteArray::number(i)}));
        // Pictures take two numbers each, so they are Graphic1, Graphic3 and Graphic5, while the
        // texts run Text0..Text2 and the ellipse is the first shape.
        EXPECT_EQ(w.objects().at(2 * i)->objectName(), QStringLiteral("Graphic%1").arg(2 * i + 1));
        EXPECT_EQ(w.objects().at(2 * i + 1)->objectName(), QStringLiteral("Text%1").arg(i));
    }
}

TEST_F(Import, CutAndScrambledDocumentsNeverReadPastTheirBytes)
{
    Doc doc;
    Rec pic;
    pic.kind = 'G';
    const QByteArray dibBytes = packedDib(3, 2, Qt::green);
    pic.length = static_cast<uint32_t>(dibBytes.size());
    doc.recs = {text("x", 150), text("", 9), pic, shape('L', 0, 9, 9, 0)};
    doc.pictureData = dibBytes;
    doc.textData = QByteArray(150, 'a') + QByteArray("Unended\0", 9);
    doc.backKind = mrb::kBackMetafile;
    doc.back = plainWmf(0, 0, 100, 100);
    const QByteArray full = doc.stream();
    const qsizetype recordsAt = mrb::kHeaderSize + mrb::kMarginsSize + LayoutRecord::kSize + mrb::kDataFileBlockSize;

    // Every cut of the stream past the header.
    for (qsizetype n = mrb::kHeaderSize; n < full.size(); n += 13) {
        SCOPED_TRACE(n);
        Window w;
        const int r = w.import(write(full.left(n)));
        // Cuts advance 13 bytes at a time from the end of the header, so they land inside every
        // later block. A cut in the background can still import, so both results are allowed.
        EXPECT_TRUE(r == 1 || r == sidImportBadSignature) << r;
    }
    // Scrambled record fields: any result but a crash or a read out of bounds.
    std::mt19937 random(12);
    // The generator is seeded with a fixed value, so the scrambled bytes are the same on every
    // run.
    for (int i = 0; i < 150; ++i) {
        QByteArray bytes = full;
        for (int k = 0; k < 4; ++k) {
            // Four bytes are overwritten at random offsets within the four records, reaching
            // colours, corners, lengths and kinds.
            const qsizetype at = recordsAt + qsizetype(random() % (4 * mrb::kRecordSize));
            bytes[at] = static_cast<char>(random() & 0xFF);
        }
        Window w;
        const int r = w.import(write(bytes));
        EXPECT_TRUE(r == 1 || r == sidImportBadSignature) << r;
    }
}

TEST_F(Import, ImportedDesignSavesAndReadsBack)
{
    Doc doc;
    Rec pic;
    pic.kind = 'G';
    // Corners 0..50 and 0..40 in the x1, x2, y1, y2 order, with x1 and y1 left at 0.
    pic.pic[1] = 50;
    pic.pic[3] = 40;
    const QByteArray dibBytes = packedDib(4, 4, QColor(200, 10, 10));
    pic.length = static_cast<uint32_t>(dibBytes.size());
    doc.recs = {pic, text("Saved"), shape('L', 100, 10, 0, 60)};
    doc.pictureData = dibBytes;
    doc.backKind = mrb::kBackMetafile;
    doc.back = plainWmf(0, 0, 192, 96);
    Window w;
    ASSERT_EQ(w.import(write(doc)), 1);

    const QString saved = dir.filePath("saved.qul");
    // The writer takes the imported layout and data file name. The reader must rebuild the same
    // layout, name, background and objects, in the same order.
    ASSERT_TRUE(DocumentWriter(w.card, saved, w.layout, w.dataFile, 100, 0, 0, false));
    Window back;
    int zoom = 0;
    ASSERT_EQ(DocumentReader(back.card, saved, &back.layout, &back.dataFile, &zoom, ObjectHandlers()), 1);
    EXPECT_EQ(back.layout, w.layout);
    EXPECT_EQ(back.dataFile, w.dataFile);
    EXPECT_EQ(back.panel->Background().size(), QSize(200, 100));
    ASSERT_EQ(back.objects().size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ObjectRecord& a = w.object(i);
        const ObjectRecord& b = back.object(i);
        EXPECT_EQ(QRect(b.Left, b.Top, b.Width, b.Height), QRect(a.Left, a.Top, a.Width, a.Height));
        EXPECT_EQ(b.Lines, a.Lines);
        EXPECT_EQ(b.LineType, a.LineType);
        EXPECT_EQ(b.Picture.toImage(), a.Picture.toImage());
    }
    // The line (100, 10)-(0, 60) rises to the right, so it stays ltSlantUp after the round trip.
    EXPECT_EQ(back.object(2).LineType, ltSlantUp);
}
