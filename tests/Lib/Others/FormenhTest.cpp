/*
 * Checks TFormEnhance on a top-level window: which owners it accepts, how it saves the window's
 * placement as strings under kSaveName and the WS key when the window is destroyed, how it
 * restores and clamps that placement on the primary screen, how it applies size limits, and how it
 * passes dropped local files to OnDropFiles. The helpers stored and store read and rewrite the WS
 * values directly, so each case starts from known values and checks exactly what was written.
 * Frame builds the window and enhancer the same way for every case.
 */
#include "Formenh.h"

#include "Registry.h"
#include "TestUtil.h"

#include <QApplication>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Root for every case; the placement values sit one level down, under the WS subkey that Frame
// sets as SaveKey.
const QString kSaveName = QStringLiteral("\\Software\\VEK Development\\Corvane Series");

// Every expected rectangle in the restore cases is built from this area's edges, so the cases hold
// on any screen size.
QRect screenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The stored placement, as the strings they are.
std::optional<QString> stored(const QString& ident)
{
    reg::Registry r;
    // A missing key and a value of another type both read as nullopt, so an absent Right or Bottom
    // can be told from one stored as text.
    if (!r.openKeyReadOnly(kSaveName + "\\WS") || r.getDataType(ident) != reg::ValueType::String)
        return std::nullopt;
    return r.readString(ident);
}

void store(const QList<std::pair<QString, QString>>& values)
{
    reg::Registry r;
    // Deleting the whole key first means an empty list leaves no values at all, which is how the
    // save cases start clean.
    r.deleteKey(kSaveName + "\\WS");
    for (const auto& [ident, value] : values) {
        // Written under section WS of kSaveName, the same key that stored reads back.
        reg::RegIniFile(kSaveName).writeString("WS", ident, value);
    }
}

// A main window set up the way the program sets up its own.
struct Frame {
    // The object name and SaveKey are fixed so every case reads and writes the same values; only
    // SaveSize varies.
    explicit Frame(bool saveSize = true)
    {
        window = std::make_unique<QMainWindow>();
        window->setObjectName("MainForm");
        enhance = new TFormEnhance(window.get());
        enhance->SaveName = kSaveName;
        enhance->SaveKey = "WS";
        enhance->SaveSize = saveSize;
    }
    std::unique_ptr<QMainWindow> window;
    // Frame never deletes this; destroying window is what makes the save cases write.
    TFormEnhance* enhance;
};

} // namespace

TEST(FormEnhance, OnlyOneOnAWindow)
{
    QObject plain;
    QWidget window;
    QWidget child(&window);
    struct Case {
        const char* name;
        QObject* owner;
        const char* error;
    };
    // Null, a plain QObject and a widget inside another widget are all refused with one message;
    // only a widget with no parent is taken as a form.
    const Case cases[] = {
        {"no owner", nullptr, "Control parent must be a form!"},
        {"not a widget", &plain, "Control parent must be a form!"},
        {"a control inside a window", &child, "Control parent must be a form!"},
    };
    for (const auto& c : cases) {
        try {
            TFormEnhance e(c.owner);
            ADD_FAILURE() << c.name;
        } catch (const EFormEnhanceError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
    }
    window.setObjectName("Editor");
    // The default SaveKey is the window's object name plus " Placement", so the name is set before
    // construction.
    auto* first = new TFormEnhance(&window);
    EXPECT_EQ(first->SaveKey, "Editor Placement");
    EXPECT_EQ(first->SaveName, "\\Software\\Company\\Application");
    EXPECT_TRUE(first->SavePlacement);
    EXPECT_FALSE(first->SaveSize);
    EXPECT_FALSE(first->AcceptFiles());
    try {
        // Refused even though the first enhancer is still in place.
        TFormEnhance second(&window);
        ADD_FAILURE() << "second enhancer accepted";
    } catch (const EFormEnhanceError& e) {
        EXPECT_STREQ(e.what(), "The form already contains a TFormEnhance component!");
    }
}

TEST(FormEnhance, SavesTheNormalRectangleAsStrings)
{
    struct Case {
        const char* name;
        bool saveSize;
        bool maximize;
        std::optional<QString> right, bottom, maximized;
    };
    // Right and Bottom are left or top plus width or height: 60 + 300 = 360, 90 + 200 = 290. With
    // SaveSize off they are not written, and a maximised window still saves its normal rectangle,
    // with Maximized as "1".
    const Case cases[] = {
        {"with size", true, false, "360", "290", "0"},
        {"without size", false, false, std::nullopt, std::nullopt, "0"},
        {"maximised: the restored rectangle", true, true, "360", "290", "1"},
    };
    for (const auto& c : cases) {
        store({});
        Frame f(c.saveSize);
        f.window->setGeometry(60, 90, 300, 200);
        f.window->show();
        // Set again once shown so the saved rectangle is the one the visible window has.
        f.window->setGeometry(60, 90, 300, 200);
        if (c.maximize) {
            f.window->showMaximized();
            ASSERT_TRUE(QTest::qWaitFor([&] { return f.window->isMaximized(); }, testutil::kPatienceMs)) << c.name;
        }
        // Saved when the window goes.
        f.window.reset();
        EXPECT_EQ(stored("Left"), "60") << c.name;
        EXPECT_EQ(stored("Top"), "90") << c.name;
        EXPECT_EQ(stored("Right"), c.right) << c.name;
        EXPECT_EQ(stored("Bottom"), c.bottom) << c.name;
        EXPECT_EQ(stored("Maximized"), c.maximized) << c.name;
    }
}

TEST(FormEnhance, RestoresThePlacementOnTheVisibleScreen)
{
    const QRect area = screenArea();
    const QRect current(10, 20, 300, 200);
    auto num = [](int v) { return QString::number(v); };
    // R and B are one past the last usable column and row, matching the stored Right and Bottom,
    // which are left plus width and top plus height.
    const int L = area.left(), T = area.top(), R = L + area.width(), B = T + area.height();
    struct Case {
        const char* name;
        bool saveSize;
        QList<std::pair<QString, QString>> values;
        QRect expected;
        bool maximized;
    };
    // Edges crossing the screen are shifted back by the overshoot at the same size: Left R - 300,
    // Right R + 100 is 400 wide, so it lands at R - 400. Only a rectangle wider than the area is
    // cut, to the area's width at L. With only Left stored, the current (10, 20, 300, 200)
    // supplies Top 20 and Right 310, giving width 310 - (L + 70). A Right before Left, or a Bottom
    // that is not a number, falls back to width 300 and bottom 220.
    const Case cases[] = {
        {"inside the screen", true,
         {{"Left", num(L + 40)}, {"Top", num(T + 30)}, {"Right", num(L + 440)}, {"Bottom", num(T + 330)}},
         QRect(L + 40, T + 30, 400, 300), false},
        {"right edge 100 beyond the screen: shifted left, same width", true,
         {{"Left", num(R - 300)}, {"Top", num(T + 30)}, {"Right", num(R + 100)}, {"Bottom", num(T + 330)}},
         QRect(R - 400, T + 30, 400, 300), false},
        {"bottom edge beyond the screen: shifted up", true,
         {{"Left", num(L + 5)}, {"Top", num(B - 50)}, {"Right", num(L + 405)}, {"Bottom", num(B + 250)}},
         QRect(L + 5, B - 300, 400, 300), false},
        {"left of the screen: moved in", true,
         {{"Left", num(L - 500)}, {"Top", num(T - 20)}, {"Right", num(L - 100)}, {"Bottom", num(T + 280)}},
         QRect(L, T, 400, 300), false},
        {"larger than the screen: made to fit", true,
         {{"Left", num(L - 10)}, {"Top", num(T)}, {"Right", num(R + 500)}, {"Bottom", num(T + 300)}},
         QRect(L, T, area.width(), 300), false},
        {"without size: the current size at the saved place", false,
         {{"Left", num(L + 70)}, {"Top", num(T + 80)}, {"Right", num(L + 999)}, {"Bottom", num(T + 999)}},
         QRect(L + 70, T + 80, 300, 200), false},
        // Right and Bottom default to the current edges.
        {"missing values keep the current ones", true, {{"Left", num(L + 70)}},
         QRect(L + 70, 20, 310 - (L + 70), 200), false},
        {"an edge before its opposite keeps the current size; junk reads as missing", true,
         {{"Left", num(L + 70)}, {"Top", num(T + 80)}, {"Right", num(L + 10)}, {"Bottom", "junk"}},
         QRect(L + 70, T + 80, 300, 220 - (T + 80)), false},
        {"maximised", true,
         {{"Left", num(L + 40)}, {"Top", num(T + 30)}, {"Right", num(L + 440)}, {"Bottom", num(T + 330)},
          {"Maximized", "1"}},
         QRect(L + 40, T + 30, 400, 300), true},
    };
    for (const auto& c : cases) {
        store(c.values);
        Frame f(c.saveSize);
        f.enhance->SavePlacement = false; // not saved back when the window goes
        f.window->setGeometry(current);
        // Loaded() runs with SavePlacement on; it is off again before the checks and before this
        // Frame is destroyed at the end of the pass.
        f.enhance->SavePlacement = true;
        f.enhance->Loaded();
        f.enhance->SavePlacement = false;
        EXPECT_EQ(f.window->geometry(), c.expected) << c.name;
        EXPECT_EQ(bool(f.window->windowState() & Qt::WindowMaximized), c.maximized) << c.name;
    }

    // Nothing saved: the bounds stay as they are.
    reg::Registry().deleteKey(kSaveName + "\\WS");
    Frame f;
    // Off before setGeometry and kept off, so this Frame writes nothing when it goes.
    f.enhance->SavePlacement = false;
    f.window->setGeometry(current);
    f.enhance->LoadPlacement();
    EXPECT_EQ(f.window->geometry(), current);
}

TEST(FormEnhance, SizeLimits)
{
    QWidget window;
    window.setMinimumSize(50, 60);
    window.setMaximumSize(900, 800);
    TFormEnhance e(&window);
    // Keeps placement saving out of this test.
    e.SavePlacement = false;
    struct Case {
        const char* name;
        QSize min, max;
        QSize expectedMin, expectedMax;
    };
    // A zero in either dimension falls back to the window's own limit on that side: min (0, 300)
    // gives 50 x 300, max (700, 0) gives 700 x 800. The third case gets 50 x 60 and 900 x 800 back
    // after the first two replaced them, so the enhancer keeps the limits the window had when it
    // was attached.
    const Case cases[] = {
        {"the program's minimum", QSize(400, 400), QSize(0, 0), QSize(400, 400), QSize(900, 800)},
        {"one side each", QSize(0, 300), QSize(700, 0), QSize(50, 300), QSize(700, 800)},
        {"none: the window's own limits", QSize(0, 0), QSize(0, 0), QSize(50, 60), QSize(900, 800)},
    };
    for (const auto& c : cases) {
        e.SetMinSize(c.min);
        e.SetMaxSize(c.max);
        EXPECT_EQ(window.minimumSize(), c.expectedMin) << c.name;
        EXPECT_EQ(window.maximumSize(), c.expectedMax) << c.name;
    }
    e.SetMinSize(QSize(400, 400));
    // Qt keeps resize within the minimum size, so 100 x 100 comes out as the 400 x 400 set through
    // SetMinSize.
    window.resize(100, 100);
    EXPECT_EQ(window.size(), QSize(400, 400));
}

TEST(FormEnhance, DroppedFilesReachTheEvent)
{
    // Over 300 characters; the delivered list must hold it unchanged.
    const QString longName = "/tmp/" + QString(300, QLatin1Char('n')) + ".qul";
    // Names starting with http become remote URLs and the rest local file URLs, so one drop can
    // mix both.
    auto urls = [](const QStringList& names) {
        QList<QUrl> list;
        for (const QString& n : names)
            list << (n.startsWith("http") ? QUrl(n) : QUrl::fromLocalFile(n));
        return list;
    };
    struct Case {
        const char* name;
        bool accept;
        QStringList dropped;
        QStringList delivered; // empty: no call, drop refused
    };
    const Case cases[] = {
        {"three files, one call in order", true, {"/d/c.qul", "/d/a.qul", "/e/b.cct"},
         {"/d/c.qul", "/d/a.qul", "/e/b.cct"}},
        {"long names are kept whole", true, {longName}, {longName}},
        {"only local files", true, {"http://example.org/x.qul", "/d/a.qul"}, {"/d/a.qul"}},
        {"nothing local", true, {"http://example.org/x.qul"}, {}},
        {"not accepting files", false, {"/d/a.qul"}, {}},
    };
    for (const auto& c : cases) {
        QMainWindow window;
        TFormEnhance e(&window);
        e.SavePlacement = false;
        e.BringToFront = true;
        // Also switches the window's own acceptDrops, checked next.
        e.SetAcceptFiles(c.accept);
        EXPECT_EQ(window.acceptDrops(), c.accept) << c.name;
        int calls = 0;
        QStringList got;
        QPoint at;
        e.OnDropFiles = [&](TFormEnhance* sender, const QStringList& files, const QPoint& pos) {
            EXPECT_EQ(sender, &e);
            ++calls;
            got = files;
            at = pos;
        };
        QMimeData mime;
        mime.setUrls(urls(c.dropped));
        QDragEnterEvent enter(QPoint(30, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        // The drag is accepted only when files are accepted and at least one URL is a local file;
        // a drop of only remote URLs is refused at the enter stage.
        EXPECT_EQ(enter.isAccepted(), !c.delivered.isEmpty()) << c.name;
        QDropEvent drop(QPointF(30, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        // One call per drop, with the local files in drop order, remote ones left out, and the
        // drop point in window coordinates.
        EXPECT_EQ(calls, c.delivered.isEmpty() ? 0 : 1) << c.name;
        EXPECT_EQ(got, c.delivered) << c.name;
        if (calls) {
            EXPECT_EQ(at, QPoint(30, 40)) << c.name;
        }
    }
}
