// The hyperlink label: its colours under the mouse, the press and release
// rule and which addresses it opens.
#include "Urllabel.h"

#include "Prompter.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QTest>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Takes the place of the user's browser for web addresses.
class Browser : public QObject {
    Q_OBJECT
public:
    // Registers this object as the handler for the http, https, mailto and file schemes, so any
    // address the label hands to QDesktopServices for those schemes lands in open() and no outside
    // program is started.
    Browser()
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Removes the four scheme handlers again, so later tests do not reach this object after it is
    // destroyed.
    ~Browser() override
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Every address that was handed over, in order; the tests read its size as the running count
    // of opened addresses.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

void enter(QWidget* w)
{
    // Enters at local point (2, 2) and delivers the event at once with sendEvent, so the label's
    // hover state has changed before the next check runs.
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

TEST(URLLabel, ColoursAndOpeningFollowTheMouse)
{
    ScriptedPrompter prompter;
    Browser browser;
    TURLLabel label;
    label.setText("Home page");
    label.resize(100, 20);
    label.URL = "https://example.org/home";
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(label.FontColor(), TURLLabel::clBlue);
    // The hover colour is set to something other than the normal blue, so the checks can tell
    // hovering apart from the resting state.
    label.ColorMoveOver = 0x00FF00; // told apart from the normal blue

    // The label is resized to 100 x 20, so (150, 40) lies past its edges and a release there
    // counts as outside the label.
    const QPoint inside(10, 10), outside(150, 40);
    struct Case {
        const char* what;
        std::function<void()> act;
        gdi::COLORREF colour;
        int opened;
    };
    // The steps run in order on one label, and the expected open count is cumulative. Leaving
    // while the button is down shows blue and coming back shows red. Only a release inside after a
    // press opens the address, and a later release with no press only restores the hover colour.
    const std::vector<Case> cases = {
        {"enter", [&] { enter(&label); }, 0x00FF00, 0},
        {"press", [&] { QTest::mousePress(&label, Qt::LeftButton, {}, inside); }, TURLLabel::clRed, 0},
        {"leave while pressed", [&] { leave(&label); }, TURLLabel::clBlue, 0},
        {"enter while pressed", [&] { enter(&label); }, TURLLabel::clRed, 0},
        {"release inside", [&] { QTest::mouseRelease(&label, Qt::LeftButton, {}, inside); }, 0x00FF00, 1},
        {"press again", [&] { QTest::mousePress(&label, Qt::LeftButton, {}, inside); }, TURLLabel::clRed, 1},
        {"release outside", [&] { QTest::mouseRelease(&label, Qt::LeftButton, {}, outside); }, TURLLabel::clBlue,
         1},
        {"release inside without a press", [&] { QTest::mouseRelease(&label, Qt::LeftButton, {}, inside); },
         0x00FF00, 1},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(label.FontColor(), c.colour) << c.what;
        // The painted text colour, taken from the palette, must follow FontColor as well.
        EXPECT_EQ(label.palette().color(QPalette::WindowText), gdi::toQColor(c.colour)) << c.what;
        EXPECT_EQ(browser.opened.size(), c.opened) << c.what;
    }
    // first() below needs a non-empty list, so this stops the test if nothing was opened.
    ASSERT_FALSE(browser.opened.isEmpty());
    EXPECT_EQ(browser.opened.first(), QUrl("https://example.org/home"));
    EXPECT_TRUE(prompter.log.isEmpty());

    // No URL: a click opens nothing and says nothing.
    label.URL.clear();
    QTest::mouseClick(&label, Qt::LeftButton, {}, inside);
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(prompter.log.isEmpty());

    // An address that is no web page is refused and the user told.
    label.URL = "file:///usr/bin/xterm";
    QTest::mouseClick(&label, Qt::LeftButton, {}, inside);
    EXPECT_EQ(browser.opened.size(), 1);
    ASSERT_EQ(prompter.log.size(), 1);
    EXPECT_TRUE(prompter.log.first().contains("file:///usr/bin/xterm"));
}

TEST(URLLabel, OnlyWebAndMailAddressesAreOpened)
{
    const struct {
        const char* url;
        const char* opens;
    } cases[] = {
        {"https://example.org/a?b=1", "https://example.org/a?b=1"},
        {"http://example.org", "http://example.org"},
        {"www.example.org", "http://www.example.org"},
        {"mailto:help@example.org", "mailto:help@example.org"},
        {"ftp://ftp.example.org/x", "ftp://ftp.example.org/x"},
        {"file:///etc/passwd", ""},
        {"/usr/bin/xterm", ""},
        {"javascript:alert(1)", ""},
        {"smb://server/share", ""},
        {"http://", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TURLLabel::OpenableUrl(c.url).toString(), QString(c.opens)) << c.url;
}

} // namespace

#include "UrllabelTest.moc"
