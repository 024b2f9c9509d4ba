/*
 * Exercises Card. Card stores each region's objects as bytes with a count, and ChangeRegion
 * rebuilds them as controls on a TGridPanel. In the calls, the first two numbers of ChangeRegion
 * are the region being left (-1 when none), and the next two are the region to show. Surface
 * builds an owner widget, a panel and a Card in that order, with handlers that count mouse
 * presses. It also looks up the panel's object controls by name. The tests cover the first region
 * shown, round trips at many zooms, per-region margins and background, a failed save, a damaged
 * stored region, creation defaults, graphic sizing, remembered defaults and the password.
 */
#include "Card.h"
#include "Gridpnl.h"
#include "Prompter.h"

#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Surface {
    QWidget owner;
    // Declared after owner and before card, so the owner exists when the panel is made and both
    // exist when the card is built.
    TGridPanel* panel = new TGridPanel(&owner);
    Card card{&owner, panel};
    ObjectHandlers handlers;
    int mouseDowns = 0;

    Surface()
    {
        panel->resize(850, 1100);
        // The mouse handler counts presses, and the paint handler draws nothing.
        handlers.OnMouseDown = [this](ObjectControl*, QMouseEvent*) { ++mouseDowns; };
        handlers.OnPaint = [](TPaintBox*, QPainter&) {};
    }
    QStringList names() const
    {
        QStringList n;
        // Names come back in the panel's order of object controls.
        for (ObjectControl* c : ObjectControls(panel))
            n << c->objectName();
        return n;
    }
    ObjectControl* byName(const QString& name) const
    {
        for (ObjectControl* c : ObjectControls(panel))
            if (c->objectName() == name)
                return c;
        return nullptr;
    }
};

Graphic solidBitmap(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(Qt::green);
    return Graphic::fromImage(img);
}

void placeAt(ObjectControl* c, int left, int top, int width, int height, int zoom)
{
    ObjectRecord* r = c->record();
    r->Left = left;
    r->Top = top;
    r->Width = width;
    r->Height = height;
    // The record holds unzoomed bounds; showing at a zoom sets the control to each value * zoom /
    // 100, so 101 at 333 gives 336.
    r->showAtZoom(zoom);
}

} // namespace

TEST(Card, FirstRegionShownIsEmptyWithDefaultMargins)
{
    Surface s;
    EXPECT_EQ(s.card.ShownSide, -1);
    EXPECT_EQ(s.card.ShownFace, -1);
    // A margin set before the first region is shown is replaced by the default 8.
    s.panel->SetMarginLeft(3);
    ASSERT_TRUE(s.card.ChangeRegion(-1, -1, 0, 0, 100, s.handlers));
    EXPECT_EQ(s.card.ShownSide, 0);
    EXPECT_EQ(s.card.ShownFace, 0);
    EXPECT_EQ(s.panel->MarginLeft(), 8);
    EXPECT_EQ(s.panel->MarginRight(), 8);
    EXPECT_EQ(s.panel->MarginTop(), 8);
    EXPECT_EQ(s.panel->MarginBottom(), 8);
    EXPECT_TRUE(ObjectControls(s.panel).isEmpty());
}

TEST(Card, SwitchingRegionsRebuildsObjectsAtEveryZoomWithoutChangingBounds)
{
    // Very small and very large zooms check that three round trips do not make the stored bounds
    // drift.
    for (int zoom : {25, 75, 100, 150, 333, 1000}) {
        Surface s;
        ASSERT_TRUE(s.card.ChangeRegion(-1, -1, 0, 0, zoom, s.handlers));
        placeAt(s.card.CreateTextObject(0, 0), 101, 57, 203, 31, zoom);
        placeAt(s.card.CreateBoxObject(0, 0), 7, 9, 13, 401, zoom);
        // With nullptr and true the picture control still has a record to place.
        placeAt(s.card.CreateGraphicObject(nullptr, 0, 0, true), 333, 1, 99, 98, zoom);

        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(s.card.ChangeRegion(0, 0, 1, 0, zoom, s.handlers));
            EXPECT_TRUE(ObjectControls(s.panel).isEmpty());
            ASSERT_TRUE(s.card.ChangeRegion(1, 0, 0, 0, zoom, s.handlers));
        }
        // A picture read back takes two numbers of the graphic counter.
        EXPECT_EQ(s.names(), (QStringList{"Text0", "Shape0", "Graphic1"})) << zoom;
        const ObjectRecord* text = s.byName("Text0")->record();
        EXPECT_EQ(QRect(text->Left, text->Top, text->Width, text->Height), QRect(101, 57, 203, 31)) << zoom;
        // The on-screen geometry uses integer division, so 57 at 75 % gives 42.
        EXPECT_EQ(s.byName("Text0")->geometry(),
                  QRect(101 * zoom / 100, 57 * zoom / 100, 203 * zoom / 100, 31 * zoom / 100));
        const ObjectRecord* box = s.byName("Shape0")->record();
        EXPECT_EQ(QRect(box->Left, box->Top, box->Width, box->Height), QRect(7, 9, 13, 401)) << zoom;
        const ObjectRecord* pic = s.byName("Graphic1")->record();
        EXPECT_EQ(QRect(pic->Left, pic->Top, pic->Width, pic->Height), QRect(333, 1, 99, 98)) << zoom;
        // All three objects are stored under side 0, face 0.
        EXPECT_EQ(s.card.ObjectCount[0][0], 3);

        // Rebuilt objects get the design window's handlers.
        EXPECT_TRUE(static_cast<bool>(s.byName("Text0")->OnMouseDown));
        EXPECT_TRUE(static_cast<bool>(static_cast<TPaintBox*>(s.byName("Shape0"))->OnPaint));
    }
}

TEST(Card, SavingTheRegionOnShowKeepsItsControls)
{
    Surface s;
    ASSERT_TRUE(s.card.ChangeRegion(-1, -1, 0, 0, 100, s.handlers));
    TPaintBox* text = s.card.CreateTextObject(20, 30);
    // Leaving and showing the same region saves it but keeps the same control object.
    ASSERT_TRUE(s.card.ChangeRegion(0, 0, 0, 0, 100, s.handlers));
    ASSERT_EQ(ObjectControls(s.panel).size(), 1);
    EXPECT_EQ(ObjectControls(s.panel).first(), text);
    EXPECT_EQ(s.card.ObjectCount[0][0], 1);
    // One text object is stored as a 171-byte fixed part plus 6 bytes of data.
    EXPECT_EQ(s.card.ObjectBytes[0][0], 171 + 6);
    EXPECT_EQ(s.card.Objects[0][0].size(), 171 + 6);
}

TEST(Card, EmptyRegionsKeepMarginsAndBackground)
{
    Surface s;
    ASSERT_TRUE(s.card.ChangeRegion(-1, -1, 0, 1, 100, s.handlers));
    s.panel->SetMarginLeft(11);
    s.panel->SetMarginRight(12);
    s.panel->SetMarginTop(13);
    s.panel->SetMarginBottom(14);
    const Graphic bg = solidBitmap(4, 4);
    s.panel->SetBackImage(bg);
    // Leaving region 0,1 for 0,0 shows 0,0's own empty background and default margins.
    ASSERT_TRUE(s.card.ChangeRegion(0, 1, 0, 0, 100, s.handlers));
    EXPECT_EQ(s.card.ObjectCount[0][1], 0);
    EXPECT_EQ(s.card.ObjectBytes[0][1], 0);
    EXPECT_TRUE(s.card.Objects[0][1].isEmpty());
    EXPECT_TRUE(s.panel->Background().isEmpty());
    EXPECT_EQ(s.panel->MarginLeft(), 8);

    // Coming back restores the background and the margins of 0,1, though it holds no objects.
    ASSERT_TRUE(s.card.ChangeRegion(0, 0, 0, 1, 100, s.handlers));
    EXPECT_EQ(s.panel->Background(), bg);
    EXPECT_EQ(s.panel->MarginLeft(), 11);
    EXPECT_EQ(s.panel->MarginRight(), 12);
    EXPECT_EQ(s.panel->MarginTop(), 13);
    EXPECT_EQ(s.panel->MarginBottom(), 14);
}

TEST(Card, FailedSaveLosesNoRegionAndShowsNothing)
{
    // The prompter's log collects the messages the card reports.
    ScriptedPrompter prompter;
    Surface s;
    ASSERT_TRUE(s.card.ChangeRegion(-1, -1, 0, 0, 100, s.handlers));
    s.card.CreateBoxObject(5, 5);
    ASSERT_TRUE(s.card.ChangeRegion(0, 0, 1, 0, 100, s.handlers));
    ASSERT_TRUE(s.card.ChangeRegion(1, 0, 0, 0, 100, s.handlers));
    const QByteArray before = s.card.Objects[0][0];

    // A zoom below 1 cannot be saved: the old stored region stays whole.
    EXPECT_FALSE(s.card.ChangeRegion(0, 0, 1, 0, 0, s.handlers));
    EXPECT_EQ(prompter.log, QStringList{"message: EXCEPTION: ChangeRegion"});
    EXPECT_EQ(s.card.Objects[0][0], before);
    EXPECT_EQ(s.card.ObjectCount[0][0], 1);
    EXPECT_EQ(s.card.ShownSide, 0);
    // The controls already shown stay in place after the failure.
    EXPECT_EQ(ObjectControls(s.panel).size(), 1);
}

TEST(Card, DamagedStoredRegionIsWalkedWithinItsBytes)
{
    Surface s;
    ASSERT_TRUE(s.card.ChangeRegion(-1, -1, 0, 0, 100, s.handlers));
    TPaintBox* t = s.card.CreateTextObject(0, 0);
    t->record()->Lines.clear(); // data length 1
    s.card.CreateBoxObject(0, 0);
    ASSERT_TRUE(s.card.ChangeRegion(0, 0, 1, 0, 100, s.handlers));
    ASSERT_TRUE(s.card.ChangeRegion(1, 0, 0, 0, 100, s.handlers));
    EXPECT_EQ(s.names(), (QStringList{"Text0", "Shape0"}));

    // More records claimed than present: what is there is shown, then the
    // damage is reported instead of reading past the buffer.
    ASSERT_TRUE(s.card.ChangeRegion(0, 0, 1, 0, 100, s.handlers));
    // Claiming five records where two are stored makes the walk run out of bytes.
    s.card.ObjectCount[0][0] = 5;
    EXPECT_THROW(s.card.ChangeRegion(1, 0, 0, 0, 100, s.handlers), ECardError);
    EXPECT_EQ(ObjectControls(s.panel).size(), 2);
}

TEST(Card, CreatorsTakeTheDocumentDefaults)
{
    Surface s;
    s.card.ForeColor = 0x0000FF;
    s.card.BackColor = 0x00FF00;
    s.card.TextJustify = 2;
    s.card.ShapeStyle = 1;
    s.card.LineSize = 4;
    s.card.PenStyle = 2;
    s.card.TextStyle = 0x0102;
    s.card.ShadowDX = 2;
    s.card.ShadowDY = -2;
    s.card.Rotation = 450;
    s.card.Font.FaceName = "Courier New";

    TPaintBox* text = s.card.CreateTextObject(3, 4);
    EXPECT_EQ(text->objectName(), "Text0");
    // New text objects are 120 by 30 at the given point.
    EXPECT_EQ(text->geometry(), QRect(3, 4, 120, 30));
    const ObjectRecord& t = *text->record();
    EXPECT_EQ(t.Style, 2);
    EXPECT_EQ(t.ForeColor, 0x0000FFu);
    EXPECT_EQ(t.TextStyle, 0x0102u);
    EXPECT_EQ(t.ShadowDY, -2);
    EXPECT_EQ(t.Rotation, 450);
    EXPECT_EQ(t.Font->FaceName, QByteArray("Courier New"));
    // Text gets the line "Text" and line size 1, even though the card's LineSize is 4.
    EXPECT_EQ(t.Lines, QList<QByteArray>{"Text"});
    EXPECT_EQ(t.LineSize, 1);

    TPaintBox* line = s.card.CreateLineObject(0, 0);
    EXPECT_EQ(line->objectName(), "Shape0");
    EXPECT_EQ(line->record()->Style, 0);
    EXPECT_EQ(line->record()->LineSize, 4);
    EXPECT_EQ(line->record()->PenStyle, 2);
    // A line takes LineSize and PenStyle from the card but gets style 0 and line type 0.
    EXPECT_EQ(line->record()->LineType, 0);
    for (TPaintBox* shape : {s.card.CreateBoxObject(0, 0), s.card.CreateRoundBoxObject(0, 0),
                             s.card.CreateEllipseObject(0, 0)}) {
        EXPECT_EQ(shape->record()->Style, 1);
        EXPECT_EQ(shape->record()->BackColor, 0x00FF00u);
    }
    // The line and the three shapes share one counter, so the last is Shape3.
    EXPECT_EQ(s.names().last(), "Shape3");
    // A plain paint box control has no object record.
    EXPECT_EQ(s.card.CreatePaintBoxControl(0, 0)->record(), nullptr);
}

TEST(Card, GraphicObjectsScaleToOneHundredOnTheLongerSide)
{
    struct Case { int w, h, cw, ch; };
    // The longer side becomes 100: 400 by 200 gives 100 by 50, 3 by 3 grows to 100 by 100, and 300
    // by 7 gives 7 * 100 / 300 = 2.
    const Case cases[] = {{400, 200, 100, 50}, {50, 200, 25, 100}, {3, 3, 100, 100}, {300, 7, 100, 2}};
    Surface s;
    for (const auto& c : cases) {
        const Graphic g = solidBitmap(c.w, c.h);
        TImage* img = s.card.CreateGraphicObject(&g, 1, 2, true);
        EXPECT_EQ(img->size(), QSize(c.cw, c.ch)) << c.w << "x" << c.h;
        EXPECT_EQ(img->picture(), g);
        EXPECT_EQ(img->record()->Kind, okPicture);
    }
    // An empty picture keeps the default size.
    const Graphic empty;
    EXPECT_EQ(s.card.CreateGraphicObject(&empty, 0, 0, false)->size(), QSize(100, 100));
    // A null picture with false gives a control without a record.
    EXPECT_EQ(s.card.CreateGraphicObject(nullptr, 0, 0, false)->record(), nullptr);
}

TEST(Card, RememberedDefaultsDependOnTheKind)
{
    Surface s;
    gdi::LogFont f = gdi::defaultFont();
    f.FaceName = "Times New Roman";
    // A box takes only the colours and shape style; the line size stays 1 and the font stays
    // Arial.
    s.card.RememberObjectDefaults(okBox, 1, 2, 2, 6, 3, f, 9, 1, 1, 900);
    EXPECT_EQ(s.card.ForeColor, 1u);
    EXPECT_EQ(s.card.BackColor, 2u);
    EXPECT_EQ(s.card.ShapeStyle, 2);
    EXPECT_EQ(s.card.LineSize, 1);
    EXPECT_EQ(s.card.Font.FaceName, QByteArray("Arial"));
    // A line takes line size and pen style but leaves the shape style at 2.
    s.card.RememberObjectDefaults(okLine, 3, 4, 1, 6, 3, f, 9, 1, 1, 900);
    EXPECT_EQ(s.card.LineSize, 6);
    EXPECT_EQ(s.card.PenStyle, 3);
    EXPECT_EQ(s.card.ShapeStyle, 2);
    // Text takes justify, style, shadow, rotation and font, and leaves the line size alone.
    s.card.RememberObjectDefaults(okText, 5, 6, 1, 2, 2, f, 9, 1, -1, 900);
    EXPECT_EQ(s.card.TextJustify, 1);
    EXPECT_EQ(s.card.TextStyle, 9u);
    EXPECT_EQ(s.card.ShadowDY, -1);
    EXPECT_EQ(s.card.Rotation, 900);
    EXPECT_EQ(s.card.Font.FaceName, QByteArray("Times New Roman"));
    EXPECT_EQ(s.card.LineSize, 6);
}

TEST(Card, ProtectionPassword)
{
    Surface s;
    struct Case { QByteArray stored; QByteArray entered; bool ok; };
    const Case cases[] = {
        {"", "", true},           {"", "anything", true}, {"abc", "abc", true},
        {"abc", "ABC", false},    {"abc", "", false},     {"abc", "abcd", false},
        {"12345678", "12345678", true}, {"123456789", "12345678", true},
    };
    for (const auto& c : cases) {
        s.card.SetProtectionPassword(c.stored);
        EXPECT_EQ(s.card.CheckProtectionPassword(c.entered), c.ok) << c.stored.constData() << " / "
                                                                   << c.entered.constData();
    }
    // The stored form is each byte XOR 0x5C, NUL padded.
    s.card.SetProtectionPassword("abc");
    EXPECT_EQ(s.card.Password[0], 'a' ^ 0x5C);
    // Byte 3 is a NUL pad, stored as 0 ^ 0x5C = 0x5C.
    EXPECT_EQ(s.card.Password[3], 0x5C);
    s.card.SetProtectionPassword("");
    EXPECT_FALSE(s.card.HasProtectionPassword());
}
