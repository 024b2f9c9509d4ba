// Toolbar buttons and the flat edit, driven with real mouse and key events.
#include "Dockctls.h"
#include "TestUtil.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct ButtonForm {
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    QWidget* elsewhere;

    ButtonForm()
    {
        // The form is a top-level window at 100,100, so the screen origin used by show() lies
        // outside it; elsewhere spans x 200..280 and y 60..100, clear of the button row at y
        // 10..35, giving the cursor another control to land on that is no button.
        form->setGeometry(100, 100, 300, 120);
        elsewhere = new QWidget(form.get());
        elsewhere->setGeometry(200, 60, 80, 40);
    }
    // Each button is 25 by 25 at (x, 10) and is owned by the form, so it is destroyed with it.
    // Group 0 is the default, and GroupKeepsOnePressed shows that such a button never stays down.
    TToolbarButton* button(int x, int group = 0)
    {
        auto* b = new TToolbarButton(form.get());
        b->setGeometry(x, 10, 25, 25);
        b->setGroupIndex(group);
        return b;
    }
    void show()
    {
        // Parking the cursor at the screen origin, outside the form, keeps every button from
        // starting hot, which HotWhileTheMouseIsOver relies on when it expects no hot button at
        // first.
        QCursor::setPos(0, 0); // not over a button yet
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    static void press(TToolbarButton* b, QPoint at = {12, 12})
    {
        // The real cursor is moved as well as the event sent, so any check the button makes of the
        // global cursor position agrees with the event; the default point 12,12 is the middle of a
        // 25-pixel button.
        QCursor::setPos(b->mapToGlobal(at));
        QTest::mousePress(b, Qt::LeftButton, {}, at);
    }
    static void release(TToolbarButton* b, QPoint at = {12, 12})
    {
        QCursor::setPos(b->mapToGlobal(at));
        QTest::mouseRelease(b, Qt::LeftButton, {}, at);
    }
    static void click(TToolbarButton* b, QPoint at = {12, 12})
    {
        press(b, at);
        release(b, at);
    }
    static void moveWhileHeld(TToolbarButton* b, QPoint at)
    {
        QCursor::setPos(b->mapToGlobal(at));
        // Built by hand so the move reports Qt::NoButton as the changing button but LeftButton as
        // held, which the button treats as a drag with the press still on rather than a hover.
        QMouseEvent move(QEvent::MouseMove, at, b->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &move);
    }
};

// A strip of n solid images, image i in colours[i].
QImage strip(const std::vector<QRgb>& colours, int w = 8, int h = 6)
{
    // The strip is w times the colour count wide: five colours at the default w 8 give 40 by 6,
    // image i covering columns i*8 to i*8+7.
    QImage img(w * int(colours.size()), h, QImage::Format_RGB32);
    for (int i = 0; i < int(colours.size()); ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(i * w + x, y, colours[i]);
    return img;
}

TEST(ToolbarButton, GroupKeepsOnePressed)
{
    ButtonForm f;
    TToolbarButton* a = f.button(0, 1);
    TToolbarButton* b = f.button(30, 1);
    TToolbarButton* other = f.button(60, 2);
    TToolbarButton* plain = f.button(90, 0);
    f.show();
    // a and other start down in groups 1 and 2, so one click on b can show both that a is released
    // and that group 2 is left alone.
    a->SetDown(true);
    other->SetDown(true);
    f.click(b);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down()) << "pressing another tool releases the first";
    EXPECT_TRUE(other->Down()) << "another group is not touched";
    // A grouped button that is down reports bsExclusive, not bsDown, while the released one goes
    // back to bsUp.
    EXPECT_EQ(b->state(), bsExclusive);
    EXPECT_EQ(a->state(), bsUp);
    // Without AllowAllUp the pressed button stays pressed, by click or by call.
    f.click(b);
    EXPECT_TRUE(b->Down());
    b->SetDown(false);
    EXPECT_TRUE(b->Down());
    // A button without group is never down.
    plain->SetDown(true);
    EXPECT_FALSE(plain->Down());
    // AllowAllUp, shared by the group, lets the pressed one come up.
    a->setAllowAllUp(true);
    EXPECT_TRUE(b->AllowAllUp());
    f.click(b);
    EXPECT_FALSE(b->Down());
    EXPECT_FALSE(a->Down());
}

TEST(ToolbarButton, FollowsItsAction)
{
    ButtonForm f;
    // A QActionGroup is exclusive by default, so checking one action unchecks the other; first is
    // checked before setAction, and a is expected to pick up that state on binding.
    QActionGroup group(nullptr);
    QAction first("first"), second("second");
    for (QAction* a : {&first, &second}) {
        a->setCheckable(true);
        group.addAction(a);
    }
    first.setChecked(true);
    TToolbarButton* a = f.button(0, 1);
    TToolbarButton* b = f.button(30, 1);
    a->setAction(&first);
    b->setAction(&second);
    f.show();
    EXPECT_TRUE(a->Down());
    int triggered = 0;
    // Counting triggered shows a click on b fires its action exactly once and is not also counted
    // through the check change.
    QObject::connect(&second, &QAction::triggered, [&] { ++triggered; });
    f.click(b);
    EXPECT_EQ(triggered, 1);
    EXPECT_TRUE(second.isChecked());
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    // Clicking the pressed one again keeps it pressed.
    f.click(b);
    EXPECT_TRUE(b->Down());
    EXPECT_TRUE(second.isChecked());
    // The menu command presses the button too.
    first.trigger();
    EXPECT_TRUE(a->Down());
    EXPECT_FALSE(b->Down());
    // Enabled and visible follow the action: disabling it disables b and gives bsDisabled, hiding
    // it hides b.
    second.setEnabled(false);
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(b->state(), bsDisabled);
    second.setVisible(false);
    EXPECT_TRUE(b->isHidden());
}

TEST(ToolbarButton, ClickOnlyWhenReleasedInside)
{
    ButtonForm f;
    TToolbarButton* b = f.button(0);
    int clicks = 0;
    b->OnClick = [&](TToolbarButton*) { ++clicks; };
    f.show();
    f.press(b);
    EXPECT_EQ(b->state(), bsDown);
    // x 60 is beyond the 25-pixel width, so the cursor is off the button while the press is held.
    f.moveWhileHeld(b, {60, 12});
    EXPECT_EQ(b->state(), bsUp) << "shows up while the cursor is off it";
    f.moveWhileHeld(b, {10, 10});
    EXPECT_EQ(b->state(), bsDown);
    f.moveWhileHeld(b, {60, 12});
    // Released at 60,12, outside the button, so no click may come; the following click at the
    // default point inside counts one.
    QTest::mouseRelease(b, Qt::LeftButton, {}, {60, 12});
    EXPECT_EQ(clicks, 0);
    f.click(b);
    EXPECT_EQ(clicks, 1);
    // A disabled button does not click but still reports the press.
    int downs = 0;
    // OnMouseDown takes the button, mouse button, modifiers and two ints; a disabled button still
    // calls it once per press while its click count stays at 1.
    b->OnMouseDown = [&](TToolbarButton*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++downs; };
    b->setEnabled(false);
    f.click(b);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 1);
}

TEST(ToolbarButton, RepeatsWhileHeldOnIt)
{
    ButtonForm f;
    TToolbarButton* b = f.button(0);
    // With repeating on, the press clicks at once and the clicks repeat while it is held, first
    // after 400 ms and then every 100 ms; the limits 395 and 95 allow 5 ms of timer slack.
    b->setRepeating(true);
    QElapsedTimer clock;
    std::vector<qint64> at;
    b->OnClick = [&](TToolbarButton*) { at.push_back(clock.elapsed()); };
    f.show();
    clock.start();
    f.press(b);
    ASSERT_EQ(at.size(), 1u) << "the press clicks at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return at.size() >= 3; }, testutil::kPatienceMs));
    EXPECT_GE(at[1] - at[0], 395) << "the first repeat after 400 ms";
    for (size_t i = 2; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], 95) << "then every 100 ms";
    // Off the button the repeats pause, and come back on it.
    f.moveWhileHeld(b, {80, 12});
    const size_t paused = at.size();
    // Several repeat periods in which none may come.
    QTest::qWait(450);
    EXPECT_EQ(at.size(), paused);
    f.moveWhileHeld(b, {12, 12});
    EXPECT_TRUE(QTest::qWaitFor([&] { return at.size() > paused; }, testutil::kPatienceMs));
    f.release(b);
    const size_t released = at.size();
    // 300 ms is three repeat periods; none may follow the release.
    QTest::qWait(300);
    EXPECT_EQ(at.size(), released) << "the release neither clicks nor repeats";
}

TEST(ToolbarButton, DropdownMenuAndCombo)
{
    ButtonForm f;
    QMenu menu;
    menu.addAction("entry");
    TToolbarButton* drop = f.button(0);
    drop->setDropdownMenu(&menu);
    TToolbarButton* combo = f.button(40);
    // Turning on the combo style widens the button by 11 pixels for its arrow part, and turning it
    // off takes the 11 back.
    const int width = combo->width();
    combo->setDropdownCombo(true);
    EXPECT_EQ(combo->width(), width + 11);
    combo->setDropdownMenu(&menu);
    f.show();
    std::vector<std::string> events;
    for (TToolbarButton* b : {drop, combo}) {
        const std::string name = b == drop ? "drop" : "combo";
        b->OnClick = [&events, name](TToolbarButton*) { events.push_back(name + " click"); };
        b->OnDropdown = [&events, name](TToolbarButton*, bool&, bool&) { events.push_back(name + " dropdown"); };
    }
    int shown = 0;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        ++shown;
        // Each shown menu is closed 50 ms later, so no menu stays open over the presses that
        // follow; shown counts how often the menu opened.
        QTimer::singleShot(50, &menu, &QMenu::close);
    });
    // A plain drop-down button clicks, then shows its menu below itself.
    f.press(drop);
    EXPECT_EQ(events, (std::vector<std::string>{"drop click", "drop dropdown"}));
    EXPECT_EQ(shown, 1);
    QTest::mouseRelease(drop, Qt::LeftButton, {}, {12, 12});
    // The combo's main part clicks; only its arrow part opens the menu.
    events.clear();
    // x 5 lies in the main part, so only OnClick fires and the menu stays shut.
    f.click(combo, {5, 12});
    EXPECT_EQ(events, (std::vector<std::string>{"combo click"}));
    EXPECT_EQ(shown, 1);
    events.clear();
    // width - 4 lands inside the 11-pixel arrow part: OnDropdown fires without OnClick and the
    // menu opens.
    f.press(combo, {combo->width() - 4, 12});
    EXPECT_EQ(events, (std::vector<std::string>{"combo dropdown"}));
    EXPECT_EQ(shown, 2);
    f.release(combo, {combo->width() - 4, 12});
    // OnDropdown may keep the menu shut.
    combo->OnDropdown = [](TToolbarButton*, bool& show, bool&) { show = false; };
    f.press(combo, {combo->width() - 4, 12});
    EXPECT_EQ(shown, 2);
    f.release(combo, {combo->width() - 4, 12});
    combo->setDropdownCombo(false);
    EXPECT_EQ(combo->width(), width);
    auto* narrow = f.button(100);
    narrow->resize(5, 25);
    narrow->setDropdownCombo(true);
    narrow->setDropdownCombo(false);
    EXPECT_EQ(narrow->width(), 5);
    // Trace: width 1, combo on adds 11 to give 12, resized to 8, combo off takes 11 to give -3,
    // clamped to 1.
    narrow->resize(1, 25);
    narrow->setDropdownCombo(true);
    narrow->resize(8, 25);
    narrow->setDropdownCombo(false);
    EXPECT_EQ(narrow->width(), 1) << "never below one pixel";
}

TEST(ToolbarButton, HotWhileTheMouseIsOver)
{
    ButtonForm f;
    TToolbarButton* a = f.button(0);
    TToolbarButton* b = f.button(30);
    int enters = 0, exits = 0;
    a->OnMouseEnter = [&](TToolbarButton*) { ++enters; };
    a->OnMouseExit = [&](TToolbarButton*) { ++exits; };
    f.show();
    // hotButton() is static: one hot button for all buttons at once, none while the cursor is at
    // the origin.
    EXPECT_EQ(TToolbarButton::hotButton(), nullptr);
    QCursor::setPos(a->mapToGlobal(QPoint(5, 5)));
    QTest::mouseMove(a, {5, 5});
    EXPECT_EQ(TToolbarButton::hotButton(), a);
    EXPECT_EQ(a->state(), bsHot);
    EXPECT_EQ(enters, 1);
    // Straight onto the next button: only one is hot.
    QCursor::setPos(b->mapToGlobal(QPoint(5, 5)));
    QTest::mouseMove(b, {5, 5});
    EXPECT_EQ(TToolbarButton::hotButton(), b);
    EXPECT_EQ(a->state(), bsUp);
    EXPECT_EQ(exits, 1);
    // To another control without a move reaching the button: the shared
    // timer notices.
    QCursor::setPos(f.elsewhere->mapToGlobal(QPoint(5, 5)));
    EXPECT_TRUE(QTest::qWaitFor([] { return TToolbarButton::hotButton() == nullptr; }, testutil::kPatienceMs));
    EXPECT_EQ(b->state(), bsUp);
    // A disabled button never becomes hot.
    a->setEnabled(false);
    QCursor::setPos(a->mapToGlobal(QPoint(5, 5)));
    QTest::mouseMove(a, {5, 5});
    EXPECT_EQ(TToolbarButton::hotButton(), nullptr);
}

TEST(ToolbarButton, DisablingAndEnablingKeepTheGroupState)
{
    ButtonForm f;
    TToolbarButton* b = f.button(0, 1);
    f.show();
    b->SetDown(true);
    // Disabling a down grouped button shows bsDisabled, and enabling it brings back bsExclusive,
    // so the down state survives the disabled time.
    b->setEnabled(false);
    EXPECT_EQ(b->state(), bsDisabled);
    b->setEnabled(true);
    EXPECT_EQ(b->state(), bsExclusive);
    int dbl = 0;
    b->OnDblClick = [&](TToolbarButton*) { ++dbl; };
    testutil::doubleClick(b, Qt::LeftButton, {12, 12});
    EXPECT_EQ(dbl, 1) << "a double-click on a pressed button";
}

TEST(ToolbarButton, GlyphImagePerState)
{
    ButtonForm f;
    TToolbarButton* b = f.button(0, 1);
    f.show();
    // Up red, disabled green, down blue, exclusive yellow, hot cyan; each
    // image needs a see-through bottom-left pixel, so the strip's own first
    // colour serves as see-through: make the corner differ per image.
    const std::vector<QRgb> colours = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(200, 200, 0),
                                       qRgb(0, 200, 200)};
    QImage img = strip(colours);
    for (int i = 0; i < 5; ++i)
        img.setPixel(i * 8, 5, qRgb(255, 0, 255));
    b->setGlyph(img);
    b->setNumGlyphs(5);
    // The centre (4,2) is far from the see-through corner; masking with 0xFFFFFF drops the alpha
    // byte so only the colour is compared.
    auto centre = [&] { return b->currentGlyph().pixel(4, 2) & 0xFFFFFF; };
    EXPECT_EQ(b->currentGlyph().size(), QSize(8, 6));
    EXPECT_EQ(qAlpha(b->currentGlyph().pixel(0, 5)), 0) << "the bottom-left colour is see-through";
    EXPECT_EQ(centre(), colours[0] & 0xFFFFFF);
    b->SetDown(true);
    // Down in a group is bsExclusive, which picks the fourth image, yellow; disabled then picks
    // the second, green.
    EXPECT_EQ(centre(), colours[3] & 0xFFFFFF);
    b->setEnabled(false);
    EXPECT_EQ(centre(), colours[1] & 0xFFFFFF);
    // With one image the disabled one is made from it: embossed, in the
    // highlight and shadow colours only.
    b->setNumGlyphs(1);
    const QImage made = b->currentGlyph();
    // With one image the whole 40-wide strip is that image, and its disabled form is embossed, so
    // the red centre becomes the palette's Dark colour.
    EXPECT_EQ(made.size(), QSize(40, 6));
    const QRgb shadow = b->palette().color(QPalette::Dark).rgb() & 0xFFFFFF;
    EXPECT_EQ(made.pixel(4, 2) & 0xFFFFFF, shadow);
    // The range of NumGlyphs.
    b->setNumGlyphs(0);
    EXPECT_EQ(b->NumGlyphs(), 1);
    b->setNumGlyphs(9);
    EXPECT_EQ(b->NumGlyphs(), 5);
}

TEST(ToolbarButton, DisabledGlyphIsEmbossed)
{
    QImage g(6, 6, QImage::Format_ARGB32);
    g.fill(0);
    g.setPixel(2, 2, qRgb(0, 0, 0));       // dark: kept
    g.setPixel(3, 3, qRgb(255, 255, 255)); // light: dropped unless old style
    const QColor hi(Qt::white), sh(Qt::gray);
    const QImage e = makeDisabledGlyph(g, hi, sh, false);
    // The dark pixel at (2,2) turns into the shadow colour, and its highlight copy lands one pixel
    // down and right at (3,3); the white pixel is dropped, so (4,4) stays transparent.
    EXPECT_EQ(e.pixel(2, 2), sh.rgb());
    EXPECT_EQ(e.pixel(3, 3), hi.rgb()) << "the highlight copy one pixel down and right";
    EXPECT_EQ(qAlpha(e.pixel(4, 4)), 0);
    // The last argument true keeps light pixels too: white (3,3) becomes shadow and its highlight
    // copy sits at (4,4).
    const QImage old = makeDisabledGlyph(g, hi, sh, true);
    EXPECT_EQ(old.pixel(3, 3), sh.rgb());
    EXPECT_EQ(old.pixel(4, 4), hi.rgb());
}

TEST(ToolbarButton, ContentLayout)
{
    const QRect client(1, 1, 60, 20);
    struct Case {
        TButtonLayout layout;
        int margin;
        QSize glyph, text;
        QPoint glyphAt;
        QRect textAt;
    } cases[] = {
        // Centred block: 16 + 4 + 20 = 40 in 60.
        {blGlyphLeft, -1, {16, 16}, {20, 10}, {11, 3}, {31, 6, 20, 10}},
        {blGlyphRight, -1, {16, 16}, {20, 10}, {35, 3}, {11, 6, 20, 10}},
        {blGlyphLeft, 3, {16, 16}, {20, 10}, {4, 3}, {24, 6, 20, 10}},
        {blGlyphRight, 3, {16, 16}, {20, 10}, {42, 3}, {18, 6, 20, 10}},
        // No caption: no spacing, the glyph alone is centred.
        {blGlyphLeft, -1, {16, 16}, {}, {23, 3}, {39, 11, 0, 0}},
        // Vertical layouts in a 20-high client: 8 + 4 + 6 = 18.
        {blGlyphTop, -1, {8, 8}, {20, 6}, {27, 2}, {21, 14, 20, 6}},
        {blGlyphBottom, -1, {8, 8}, {20, 6}, {27, 12}, {21, 2, 20, 6}},
    };
    for (const auto& c : cases) {
        // The last argument 4 is the gap between glyph and text. First case: block 16 + 4 + 20 =
        // 40 in a 60-wide client at x 1 starts at 1 + 10 = 11, text at 11 + 16 + 4 = 31; glyph y 1
        // + (20 - 16) / 2 = 3. Margin 3 puts the glyph at 1 + 3 = 4, or for blGlyphRight at 1 + 60
        // - 3 - 16 = 42.
        const auto r = layoutButtonContent(client, c.glyph, c.text, c.layout, c.margin, 4);
        EXPECT_EQ(r.glyphPos, c.glyphAt) << c.layout << " margin " << c.margin;
        // Without a caption the text rectangle is not compared.
        if (!c.text.isEmpty()) {
            EXPECT_EQ(r.textRect, c.textAt) << c.layout << " margin " << c.margin;
        }
    }
}

TEST(ToolbarButton, KeysAndModalResult)
{
    QDialog dialog;
    dialog.setGeometry(100, 100, 200, 100);
    auto* ok = new TToolbarButton(&dialog);
    ok->setDefault(true);
    ok->setModalResult(QDialog::Accepted);
    auto* cancel = new TToolbarButton(&dialog);
    cancel->move(40, 0);
    cancel->setCancel(true);
    int cancels = 0;
    cancel->OnClick = [&](TToolbarButton*) { ++cancels; };
    auto* mnemonic = new TToolbarButton(&dialog);
    mnemonic->move(80, 0);
    mnemonic->setCaption("&Zap");
    int zaps = 0;
    mnemonic->OnClick = [&](TToolbarButton*) { ++zaps; };
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Escape clicks the Cancel button, but with Shift held it does nothing; Alt plus the letter
    // after & in the caption clicks that button.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    QTest::keyClick(&dialog, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(cancels, 1) << "not with a shift key held";
    QTest::keyClick(&dialog, Qt::Key_Z, Qt::AltModifier);
    EXPECT_EQ(zaps, 1);
    // Return clicks the default button, and its modal result Accepted closes the dialog with that
    // result.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(FlatEdit, BorderAndHeight)
{
    QWidget form;
    form.setGeometry(100, 100, 200, 80);
    auto* e = new TFlatEdit(&form);
    auto* other = new QLineEdit(&form);
    other->move(0, 40);
    // The default height is 19; after a font change it becomes the font height plus 6.
    EXPECT_EQ(e->height(), 19);
    // The cursor is parked off the form so hovering cannot sink the border before the focus
    // checks.
    QCursor::setPos(0, 0);
    QFont big = e->font();
    big.setPixelSize(30);
    e->setFont(big);
    EXPECT_EQ(e->height(), QFontMetrics(big).height() + 6);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    other->setFocus();
    EXPECT_FALSE(e->borderSunken());
    e->setFocus();
    EXPECT_TRUE(e->borderSunken()) << "sunken while it has the focus";
    other->setFocus();
    EXPECT_FALSE(e->borderSunken());
    // Enter and leave events go straight to the edit, so the hover check does not depend on where
    // the real cursor is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), e->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(e, &enter);
    EXPECT_TRUE(e->borderSunken()) << "and while the mouse is over it";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(e, &leave);
    EXPECT_FALSE(e->borderSunken());
}

} // namespace
