/*
 * Tests ObjectRecord defaults, the binary object record written by WriteDiskObject and read by
 * ReadDiskObject, and the two object controls. The helpers build a record of each kind with every
 * field set, turn it into a JSON line for an independent Python encoder, and compare a written
 * record with the one read back field by field. The disk tests check byte offsets inside the
 * record, the scaling of control geometry by zoom, how stored bounds are clamped and how
 * keep-inside moves them, and that truncated records, negative lengths and bad zooms are refused
 * without changing the target.
 */
#include "Objects.h"
#include "TestUtil.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A small 24-bit bitmap file image made by Qt's own BMP writer.
QByteArray smallBitmapFile()
{
    // One uniform colour, so every pixel of the stretched picture in the control test must show
    // it, whatever the scaling.
    QImage img(3, 2, QImage::Format_RGB888);
    img.fill(QColor(200, 10, 20));
    return Graphic::fromImage(img).bytes();
}

// A fully populated record of `kind`, every field away from its default.
std::unique_ptr<ObjectRecord> populated(char kind)
{
    // No owning control, so only the record fields are filled in.
    auto r = std::make_unique<ObjectRecord>(nullptr, kind);
    r->Left = 150;
    r->Top = -20;
    // Odd on purpose: at zoom 25, 301 * 25 / 100 = 75 with the fraction dropped, which the
    // round-trip geometry check expects.
    r->Width = 301;
    r->Height = 77;
    r->Flags = ofNonPrinting | ofLocked;
    r->Style = 2;
    r->ForeColor = 0x00123456;
    r->BackColor = 0x00ABCDEF;
    r->LineSize = 5;
    r->PenStyle = 3;
    r->LineType = ltSlantDown;
    // Font, lines, text style, shadow and rotation are set only for text; for other kinds
    // expectSameObject expects the read record to have no Font and no lines.
    if (kind == okText) {
        gdi::LogFont f = gdi::defaultFont();
        f.Height = -27;
        f.Weight = gdi::FW_BOLD;
        f.Italic = 1;
        f.CharSet = gdi::ANSI_CHARSET;
        f.FaceName = "Times New Roman";
        r->Font = f;
        // Holds a non-ASCII byte, an empty line and a marker-like line; asJson passes each through
        // fromLatin1, so the 0xE9 byte reaches the encoder as one character.
        r->Lines = {QByteArray("First \xe9"), QByteArray(), QByteArray("{-Name-}")};
        // Each low byte differs, so the byte order of this field shows in the encoded record.
        r->TextStyle = 0x00030201;
        r->ShadowDX = -3;
        r->ShadowDY = 4;
        // expectSameObject expects the read font's Escapement and Orientation both to equal this
        // 900.
        r->Rotation = 900;
    }
    if (kind == okPicture)
        r->Picture = Graphic::fromBitmapFile(smallBitmapFile());
    return r;
}

// Builds the JSON object for one record; colours go in as qint64 so values up to 0xFFFFFFFF stay
// exact non-negative numbers.
QJsonObject asJson(const ObjectRecord& r)
{
    QJsonObject o{{"type", "object"},       {"kind", QString(QChar(r.Kind))},
                  {"left", r.Left},         {"top", r.Top},
                  {"height", r.Height},     {"width", r.Width},
                  {"flags", r.Flags},       {"style", r.Style},
                  {"fore", qint64(r.ForeColor)}, {"back", qint64(r.BackColor)},
                  {"linesize", r.LineSize}, {"penstyle", r.PenStyle},
                  {"linetype", r.LineType}};
    if (r.Kind == okText) {
        // Dereferenced unchecked, so a text record given here must carry a Font; populated and the
        // text constructor both provide one.
        const gdi::LogFont& f = *r.Font;
        o["font"] = QJsonObject{{"height", f.Height},         {"width", f.Width},       {"weight", f.Weight},
                                {"italic", f.Italic},         {"underline", f.Underline}, {"strikeout", f.StrikeOut},
                                {"charset", f.CharSet},       {"outprec", f.OutPrecision},
                                {"clipprec", f.ClipPrecision}, {"quality", f.Quality},
                                {"pitch", f.PitchAndFamily},  {"face", QString::fromLatin1(f.FaceName)}};
        o["rotation"] = r.Rotation;
        o["textstyle"] = qint64(r.TextStyle);
        o["sdx"] = r.ShadowDX;
        o["sdy"] = r.ShadowDY;
        QJsonArray lines;
        for (const QByteArray& l : r.Lines)
            lines.append(QString::fromLatin1(l));
        o["lines"] = lines;
    }
    // A picture record with no picture gets no datakind or data keys at all.
    if (r.Kind == okPicture && !r.Picture.isEmpty()) {
        o["datakind"] = QString(QChar(r.Picture.dataKind()));
        // Raw bytes cannot travel in a JSON string, so they are sent as hex.
        o["data"] = QString::fromLatin1(r.Picture.bytes().toHex());
    }
    return o;
}

// `a` is the record that was written, `b` the one read back.
void expectSameObject(const ObjectRecord& a, const ObjectRecord& b)
{
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Left, b.Left);
    EXPECT_EQ(a.Top, b.Top);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.Flags, b.Flags);
    EXPECT_EQ(a.Style, b.Style);
    EXPECT_EQ(a.ForeColor, b.ForeColor);
    EXPECT_EQ(a.BackColor, b.BackColor);
    EXPECT_EQ(a.LineSize, b.LineSize);
    EXPECT_EQ(a.PenStyle, b.PenStyle);
    EXPECT_EQ(a.LineType, b.LineType);
    EXPECT_EQ(a.Picture, b.Picture);
    if (a.Kind == okText) {
        ASSERT_TRUE(b.Font.has_value());
        gdi::LogFont expected = *a.Font;
        // The reader fills Escapement and Orientation from the rotation, so the expected font
        // copies Rotation into both before comparing.
        expected.Escapement = expected.Orientation = a.Rotation;
        EXPECT_EQ(*b.Font, expected);
        EXPECT_EQ(a.Lines, b.Lines);
        EXPECT_EQ(a.TextStyle, b.TextStyle);
        EXPECT_EQ(a.ShadowDX, b.ShadowDX);
        EXPECT_EQ(a.ShadowDY, b.ShadowDY);
        EXPECT_EQ(a.Rotation, b.Rotation);
    } else {
        // For non-text kinds the read record must have no font and no lines.
        EXPECT_FALSE(b.Font.has_value());
        EXPECT_TRUE(b.Lines.isEmpty());
    }
}

// The six kinds looped over by the encoder comparison and the round-trip test.
const char kKinds[] = {okPicture, okText, okLine, okBox, okRoundBox, okEllipse};

} // namespace

TEST(ObjectRecord, DefaultsOfANewObject)
{
    ObjectRecord text(nullptr, okText);
    EXPECT_EQ(text.Flags, 0);
    EXPECT_EQ(text.ForeColor, 0u);
    EXPECT_EQ(text.BackColor, 0xFFFFFFu);
    EXPECT_EQ(text.LineSize, 1);
    EXPECT_EQ(text.TextStyle, 1u);
    ASSERT_TRUE(text.Font.has_value());
    EXPECT_EQ(text.Font->FaceName, QByteArray("Arial"));
    // The default font height converts back to 12 points.
    EXPECT_EQ(gdi::heightToPoints(text.Font->Height), 12);
    EXPECT_EQ(text.Lines, QList<QByteArray>{"Text"});

    ObjectRecord box(nullptr, okBox);
    EXPECT_FALSE(box.Font.has_value());
    EXPECT_TRUE(box.Lines.isEmpty());
    // Two records made one after the other get different ids.
    EXPECT_NE(text.id(), box.id());
}

TEST(DiskObject, BytesMatchAnIndependentEncoderForEveryKind)
{
    QByteArray input;
    std::vector<std::unique_ptr<ObjectRecord>> records;
    for (char kind : kKinds) {
        records.push_back(populated(kind));
        // One compact JSON object per line, so the tool returns one hex line per record in the
        // same order.
        input += QJsonDocument(asJson(*records.back())).toJson(QJsonDocument::Compact) + "\n";
    }
    // A picture without a picture and a text with no lines.
    records.push_back(std::make_unique<ObjectRecord>(nullptr, okPicture));
    // Without a picture asJson leaves out the data keys.
    input += QJsonDocument(asJson(*records.back())).toJson(QJsonDocument::Compact) + "\n";
    records.push_back(populated(okText));
    // Clearing the lines sends an empty "lines" array.
    records.back()->Lines.clear();
    input += QJsonDocument(asJson(*records.back())).toJson(QJsonDocument::Compact) + "\n";

    // Trimming drops the final newline so split gives exactly one hex string per record.
    const QList<QByteArray> expected =
        testutil::runPython({testutil::toolsDir() + "/object_records.py"}, input).trimmed().split('\n');
    // Checked before indexing expected[i] below.
    ASSERT_EQ(expected.size(), qsizetype(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        const QByteArray want = QByteArray::fromHex(expected[qsizetype(i)]);
        // Written at zoom 100, where the stored bounds are used unscaled.
        const QByteArray got = WriteDiskObject(*records[i], 100);
        EXPECT_EQ(got.toHex(), want.toHex()) << "record " << i << " kind " << records[i]->Kind;
        // GetDiskObjectSize must predict the written length without writing.
        EXPECT_EQ(GetDiskObjectSize(*records[i]), want.size());
    }
}

TEST(DiskObject, EveryFieldRoundTripsAtSeveralZooms)
{
    QWidget panel;
    panel.resize(5000, 5000);
    for (char kind : kKinds) {
        for (int zoom : {25, 50, 75, 100, 150, 200, 400, 1000}) {
            auto original = populated(kind);
            // Always written at 100, so the stored bounds stay 150, -20, 301, 77 for every zoom
            // below.
            const QByteArray bytes = WriteDiskObject(*original, 100);

            // Picture records go into a TImage, every other kind into a TPaintBox, both handled
            // through ObjectControl.
            auto* control = kind == okPicture ? static_cast<ObjectControl*>(new TImage(&panel))
                                              : static_cast<ObjectControl*>(new TPaintBox(&panel));
            control->setRecord(std::make_unique<ObjectRecord>(control, kind));
            ASSERT_TRUE(ReadDiskObject(*control->record(), control, bytes.constData(), bytes.size(), zoom, false));
            // Each bound is scaled as value * zoom / 100 in integer arithmetic; at 75, -20 gives
            // -15 and 301 gives 225.
            EXPECT_EQ(control->geometry(), QRect(150 * zoom / 100, -20 * zoom / 100, 301 * zoom / 100,
                                                 77 * zoom / 100))
                << "zoom " << zoom;
            expectSameObject(*original, *control->record());
            // Written again at the same zoom, the bytes are the same: the
            // stored bounds are kept, not recomputed from the zoomed control.
            EXPECT_EQ(WriteDiskObject(*control->record(), zoom), bytes) << "kind " << kind << " zoom " << zoom;
            // Deleted each pass so the panel does not collect children.
            delete control;
        }
    }
}

TEST(DiskObject, BoundsMovedByTheUserAreTakenAtTheCurrentZoom)
{
    QWidget panel;
    panel.resize(2000, 2000);
    auto* box = new TPaintBox(&panel);
    box->setRecord(std::make_unique<ObjectRecord>(box, okBox));
    ObjectRecord& r = *box->record();
    r.Left = 100;
    r.Top = 33;
    r.Width = 50;
    r.Height = 41;
    // Places the control at zoom 150: 33 * 150 / 100 = 49 and 41 * 150 / 100 = 61, fractions
    // dropped.
    r.showAtZoom(150);
    EXPECT_EQ(box->geometry(), QRect(150, 49, 75, 61));

    // The control is moved 150 -> 151 at 150 %: the left edge is taken
    // (151 * 100 / 150 = 100), the untouched edges keep their exact values.
    box->move(300, 49);
    // Only the moved left edge is taken: 300 * 100 / 150 = 200. Top, width and height still match
    // the control, so they keep 33, 50 and 41; recomputing the height would give 61 * 100 / 150 =
    // 40.
    const QByteArray bytes = WriteDiskObject(r, 150);
    ObjectRecord back(nullptr, okBox);
    // Read without a control, so only the record's fields are set.
    ASSERT_TRUE(ReadDiskObject(back, nullptr, bytes.constData(), bytes.size(), 100, false));
    EXPECT_EQ(back.Left, 200);
    EXPECT_EQ(back.Top, 33);
    EXPECT_EQ(back.Width, 50);
    EXPECT_EQ(back.Height, 41);

    // Left 150 at 150 % stores 100; read at 75 % it comes back at 75.
    box->setGeometry(150, 0, 30, 30);
    r.takeControlBounds(150);
    EXPECT_EQ(r.Left, 100);
    const QByteArray b2 = WriteDiskObject(r, 150);
    auto* other = new TPaintBox(&panel);
    other->setRecord(std::make_unique<ObjectRecord>(other, okBox));
    ASSERT_TRUE(ReadDiskObject(*other->record(), other, b2.constData(), b2.size(), 75, false));
    EXPECT_EQ(other->x(), 75);
}

TEST(DiskObject, TextDataLayout)
{
    ObjectRecord r(nullptr, okText);
    r.Lines = {QByteArray("A"), QByteArray()};
    const QByteArray b = WriteDiskObject(r, 100);
    // A 171-byte header followed by 4 bytes of text data.
    ASSERT_EQ(b.size(), 171 + 4);
    // Bytes 166 to 169 hold the text length, 4, as a little-endian 32-bit value.
    EXPECT_EQ(b.mid(166, 5), QByteArray::fromHex("0400000054"));
    EXPECT_EQ(b.mid(171), QByteArray("A\0\0\0", 4));
    ObjectRecord back(nullptr, okBox);
    ASSERT_TRUE(ReadDiskObject(back, nullptr, b.constData(), b.size(), 100, false));
    // The target was built as a box, yet the text lines are read from the bytes.
    EXPECT_EQ(back.Lines, (QList<QByteArray>{"A", ""}));
}

TEST(DiskObject, TextDataEdgeCasesAreReadWithinTheRecord)
{
    struct Case { QByteArray data; QList<QByteArray> lines; };
    const Case cases[] = {
        {QByteArray(), {}},
        {QByteArray("\0", 1), {}},
        {QByteArray("AB", 2), {"AB"}},           // last line without its NUL
        {QByteArray("AB\0CD", 5), {"AB", "CD"}}, // and again after a first line
        {QByteArray("\0\0\0", 3), {"", ""}},
    };
    ObjectRecord r(nullptr, okText);
    // A default text record's header, reused with each case's data appended.
    const QByteArray header = WriteDiskObject(r, 100).left(kDiskObjectHeaderSize);
    for (const auto& c : cases) {
        QByteArray rec = header;
        // Every case is under 256 bytes, so the low byte carries the whole length and the upper
        // three are zeroed.
        rec[166] = char(c.data.size());
        rec[167] = rec[168] = rec[169] = 0;
        rec += c.data;
        // Whatever lies after the record must not be read.
        QByteArray withTail = rec + QByteArray("XYZ\0", 4);
        ObjectRecord back(nullptr, okBox);
        // The length passed excludes the tail, so "AB" must come back as "AB" and not run on into
        // "XYZ".
        ASSERT_TRUE(ReadDiskObject(back, nullptr, withTail.constData(), rec.size(), 100, false));
        EXPECT_EQ(back.Lines, c.lines) << c.data.toHex().toStdString();
    }
}

TEST(DiskObject, SmallFieldsKeepTheirLowByteSignExtended)
{
    ObjectRecord r(nullptr, okBox);
    r.LineSize = 200;
    r.PenStyle = -1;
    r.LineType = 130;
    const QByteArray b = WriteDiskObject(r, 100);
    // LineSize 200 is stored as one byte at offset 33.
    EXPECT_EQ(quint8(b.at(33)), 0xC8);
    ObjectRecord back(nullptr, okText);
    ASSERT_TRUE(ReadDiskObject(back, nullptr, b.constData(), b.size(), 100, false));
    // Read back sign-extended: 200 - 256 = -56; LineType 130 likewise becomes -126.
    EXPECT_EQ(back.LineSize, -56);
    EXPECT_EQ(back.PenStyle, -1);
    EXPECT_EQ(back.LineType, -126);
}

TEST(DiskObject, PictureWithoutPictureIsBareHeader)
{
    ObjectRecord r(nullptr, okPicture);
    const QByteArray b = WriteDiskObject(r, 100);
    // A picture record with no picture is the header alone, with a zero picture kind byte.
    ASSERT_EQ(b.size(), 171);
    EXPECT_EQ(b.at(170), '\0');
    ObjectRecord back(nullptr, okText);
    ASSERT_TRUE(ReadDiskObject(back, nullptr, b.constData(), b.size(), 100, false));
    EXPECT_TRUE(back.Picture.isEmpty());

    // A metafile keeps its bytes and kind letter exactly.
    r.Picture = Graphic::fromMetafile(QByteArray("\x01\x00\x00\x00 metafile bytes", 19));
    const QByteArray m = WriteDiskObject(r, 100);
    // The picture kind letter sits at offset 170.
    EXPECT_EQ(m.at(170), 'M');
    // Reusing `back` shows a read replaces the empty picture from the previous read.
    ASSERT_TRUE(ReadDiskObject(back, nullptr, m.constData(), m.size(), 100, false));
    EXPECT_EQ(back.Picture.kind(), Graphic::Kind::Metafile);
    EXPECT_EQ(back.Picture.bytes(), r.Picture.bytes());
}

TEST(DiskObject, KeepInsideMovesPastedObjectsBackOntoThePanel)
{
    QWidget panel;
    panel.resize(400, 300);
    ObjectRecord src(nullptr, okBox);
    src.Left = 500;
    src.Top = 296;
    src.Width = 60;
    src.Height = 20;
    const QByteArray b = WriteDiskObject(src, 100);

    auto* box = new TPaintBox(&panel);
    box->setRecord(std::make_unique<ObjectRecord>(box, okBox));
    ASSERT_TRUE(ReadDiskObject(*box->record(), box, b.constData(), b.size(), 100, true));
    // Out past the right edge, the object is moved to 25 pixels inside the far edges: 400 - 60 -
    // 25 = 315 and 300 - 20 - 25 = 255.
    EXPECT_EQ(box->geometry(), QRect(400 - 60 - 25, 300 - 20 - 25, 60, 20));
    // The record's Left and Top follow the moved control.
    EXPECT_EQ(box->record()->Left, 315);
    EXPECT_EQ(box->record()->Top, 255);

    // Inside the edges nothing moves; without keep inside nothing moves.
    src.Left = 394;
    src.Top = 294;
    const QByteArray inside = WriteDiskObject(src, 100);
    ASSERT_TRUE(ReadDiskObject(*box->record(), box, inside.constData(), inside.size(), 100, true));
    // With its top-left inside the panel the object keeps its place, even though its right part
    // reaches past 400.
    EXPECT_EQ(box->pos(), QPoint(394, 294));
    ASSERT_TRUE(ReadDiskObject(*box->record(), box, b.constData(), b.size(), 100, false));
    // Without keep-inside the same outside bounds are kept unchanged.
    EXPECT_EQ(box->pos(), QPoint(500, 296));
}

TEST(DiskObject, StoredBoundsBeyondAnySurfaceAreClamped)
{
    struct Case {
        int32_t left, top, width, height;
        int32_t wantLeft, wantTop, wantWidth, wantHeight;
    };
    // Out-of-range bounds clamp to ±17000, negative width and height included; the last case is in
    // range and must pass unchanged.
    const Case cases[] = {
        {0x60000000, 0x60000000, 0x60000000, 0x60000000, 17000, 17000, 17000, 17000},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, -17000, -17000, 17000, 17000},
        {-17000, 17000, 17001, -17001, -17000, 17000, 17000, -17000},
        {-5, 1699, 1700, 0, -5, 1699, 1700, 0}, // sound bounds stay exact
    };
    QWidget panel;
    panel.resize(850, 1100);
    for (const Case& c : cases) {
        ObjectRecord src(nullptr, okBox);
        src.Left = c.left;
        src.Top = c.top;
        src.Width = c.width;
        src.Height = c.height;
        const QByteArray b = WriteDiskObject(src, 100);
        for (int zoom : {100, 1000}) {
            for (bool keepInside : {false, true}) {
                auto* box = new TPaintBox(&panel);
                box->setRecord(std::make_unique<ObjectRecord>(box, okBox));
                ASSERT_TRUE(ReadDiskObject(*box->record(), box, b.constData(), b.size(), zoom, keepInside));
                const ObjectRecord& r = *box->record();
                // Keep-inside may move the object, so then only the range of Left is checked.
                if (!keepInside) {
                    EXPECT_EQ(r.Left, c.wantLeft) << c.left;
                    EXPECT_EQ(r.Top, c.wantTop) << c.top;
                    EXPECT_EQ(r.Width, c.wantWidth) << c.width;
                    EXPECT_EQ(r.Height, c.wantHeight) << c.height;
                    // The control lies where the bounds say, its far edge not wrapped around.
                    EXPECT_EQ(box->x(), c.wantLeft * zoom / 100);
                    // The far edge is the clamped left plus the width, taken as zero when
                    // negative, then scaled; at zoom 1000, (17000 + 17000) * 10 = 340000 still
                    // fits in an int.
                    EXPECT_EQ(box->x() + box->width(), (c.wantLeft + std::max(0, c.wantWidth)) * zoom / 100);
                }
                EXPECT_GE(r.Left, -kMaxObjectBound);
                EXPECT_LE(r.Left, kMaxObjectBound);
                delete box;
            }
        }
    }
}

TEST(DiskObject, MalformedRecordsAndBadZoomsAreRefused)
{
    ObjectRecord text(nullptr, okText);
    const QByteArray good = WriteDiskObject(text, 100);
    ObjectRecord target(nullptr, okBox);
    target.Left = 7;

    // Every truncation of a valid record is refused without reading past it.
    for (qsizetype n = 0; n < good.size(); ++n) {
        const QByteArray cut = good.left(n);
        EXPECT_FALSE(ReadDiskObject(target, nullptr, cut.constData(), cut.size(), 100, false)) << n;
    }
    QByteArray negative = good;
    // Byte 169 is the high byte of the text length, so 0x80 makes that length negative.
    negative[169] = char(0x80);
    EXPECT_FALSE(ReadDiskObject(target, nullptr, negative.constData(), negative.size(), 100, false));
    // A zoom of zero or below is refused.
    EXPECT_FALSE(ReadDiskObject(target, nullptr, good.constData(), good.size(), 0, false));
    EXPECT_FALSE(ReadDiskObject(target, nullptr, good.constData(), good.size(), -100, false));
    // After all these refusals the target still holds its own Left and kind.
    EXPECT_EQ(target.Left, 7);
    EXPECT_EQ(target.Kind, okBox);
    // Writing at zoom 0 gives no bytes.
    EXPECT_EQ(WriteDiskObject(text, 0).size(), 0);
    // DiskObjectSpan gives the full record length when all of it is present, and 0 when even one
    // byte is missing.
    EXPECT_EQ(DiskObjectSpan(good.constData(), good.size()), good.size());
    EXPECT_EQ(DiskObjectSpan(good.constData(), good.size() - 1), 0);
}

TEST(ObjectControls, PictureControlDrawsItsBitmapStretched)
{
    QWidget panel;
    auto* img = new TImage(&panel);
    img->setRecord(std::make_unique<ObjectRecord>(img, okPicture));
    // A 3 x 2 bitmap in a 30 x 20 control; matching colours at both far corners show it is
    // stretched to the whole control.
    img->setPicture(Graphic::fromBitmapFile(smallBitmapFile()));
    img->setGeometry(0, 0, 30, 20);
    QImage shot(30, 20, QImage::Format_RGB32);
    shot.fill(Qt::white);
    img->render(&shot);
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(200, 10, 20));
    EXPECT_EQ(shot.pixelColor(29, 19), QColor(200, 10, 20));

    // A paint box paints through its event only.
    auto* pb = new TPaintBox(&panel);
    pb->setGeometry(0, 0, 10, 10);
    int painted = 0;
    // Counts the calls, so one render must call the handler exactly once.
    pb->OnPaint = [&](TPaintBox*, QPainter& p) {
        ++painted;
        p.fillRect(0, 0, 10, 10, Qt::blue);
    };
    QImage shot2(10, 10, QImage::Format_RGB32);
    // shot2 is never filled, so the blue pixel can only come from the handler.
    pb->render(&shot2);
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(shot2.pixelColor(5, 5), QColor(Qt::blue));
}
