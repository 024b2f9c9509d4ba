/*
 * Tests the network-messages dialog TNetMsgForm and the free functions around it, against a
 * temporary program folder and the registry. The fixture points a ProductInfo at that folder and
 * deletes the message and proxy keys, so each test starts as a first start. A test writes an
 * INI-style message file and sometimes stored settings, builds the form, and checks what it shows
 * through the Seen snapshot. Update tests serve files from a local Peer or a SilentServer and
 * capture prompts with ScriptedPrompter. Other tests check what closing stores, which links open,
 * and how the remote name and shipped file are formed.
 */
#include "Netmsg.h"

#include "ExRichEd.h"
#include "Inifile.h"
#include "KqHttp.h"
#include "Peers.h"
#include "Prompter.h"
#include "Registry.h"
#include "TestUtil.h"
#include "Urllabel.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QTest>
#include <QTextCursor>
#include <QUrl>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Takes the high 16 bits of the version word from GetProgramVersion; for example, 0x00070002 gives
// 7. If the call fails, the test is marked failed and ms stays 0, so the result is 0.
uint32_t majorVersion()
{
    uint32_t ms = 0;
    EXPECT_TRUE(GetProgramVersion(&ms, nullptr));
    return ms >> 16;
}

// A message file of `texts`, with a link for the messages named in `links`.
QByteArray messageFile(const QStringList& texts, const QHash<int, QString>& links = {})
{
    // Writes CRLF line ends and a Num equal to the number of texts, with zero-based keys. For
    // example, {"A","B"} with link {1:"x"} gives
    // "[Msg]\r\nNum=2\r\n0.Msg=A\r\n1.Msg=B\r\n1.Go=x\r\n". Texts are converted to Latin-1.
    QByteArray out = "[Msg]\r\nNum=" + QByteArray::number(texts.size()) + "\r\n";
    for (int i = 0; i < texts.size(); ++i) {
        out += QByteArray::number(i) + ".Msg=" + texts[i].toLatin1() + "\r\n";
        if (links.contains(i))
            out += QByteArray::number(i) + ".Go=" + links[i].toLatin1() + "\r\n";
    }
    return out;
}

// Counts from one, so numbered("Tip", 3) is "Tip 1", "Tip 2", "Tip 3". Message index 0 then reads
// "Tip 1", which matches the dialog's one-based "Message 1 of 3".
QStringList numbered(const QString& stem, int n)
{
    QStringList texts;
    for (int i = 1; i <= n; ++i)
        texts << QStringLiteral("%1 %2").arg(stem).arg(i);
    return texts;
}

// Gives every test the same product, an empty program folder and no stored message or proxy
// settings. Download tests overwrite info.NewsHost with a local server's address.
class NetMsgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        info.ProductCode = "QLX";
        info.ProductName = "Label Maker";
        info.WebHost = "www.maker.example";
        info.NewsHost = "127.0.0.1:1";
        info.ProgramFolder = folder.path();
        // The key depends on the product and the running major version. It is kept so tests can
        // seed it and read it back.
        messageKey = "\\" + NetMessagesKey(info, majorVersion());
        reg::Registry r;
        // Deleting both keys makes the dialog behave as on a first start, whatever an earlier test
        // or run left.
        r.deleteKey(messageKey);
        r.deleteKey(QStringLiteral("\\") + kNetProxyKey);
    }

    QString file(const char* name) const { return folder.path() + "/" + name; }
    void writeMessages(const QByteArray& bytes) const { testutil::writeFile(file(kNetMsgFile), bytes); }

    // A null argument leaves that value unwritten, so a key can hold MsgNum without Show. The
    // ASSERT ends only this helper on failure, not the calling test.
    void storeMessageValues(const char* show, const char* msgNum) const
    {
        reg::Registry r;
        ASSERT_TRUE(r.openKey(messageKey, true));
        if (show)
            r.writeString("Show", show);
        if (msgNum)
            r.writeString("MsgNum", msgNum);
    }

    // Returns distinct markers for a missing key and a missing value, so expectations can tell
    // them apart from a stored empty string.
    QString storedValue(const QString& key, const char* name) const
    {
        reg::Registry r;
        if (!r.openKeyReadOnly(key))
            return "(no key)";
        if (!r.valueExists(name))
            return "(none)";
        return r.readString(name);
    }

    QTemporaryDir folder;
    ProductInfo info;
    QString messageKey;
};

// The dialog as the user meets it: counter, text and the paging buttons.
struct Seen {
    QString counter;
    QString text;
    bool next;
    bool previous;
};

// Reads the counter label, the plain text of the message editor and whether the paging buttons are
// enabled, all at one moment.
Seen seen(const TNetMsgForm& form)
{
    return {form.TotalLabel->text(), form.MsgRichEdit->toPlainText(), form.NextBtn->isEnabled(),
            form.PreviousBtn->isEnabled()};
}

} // namespace

// MsgNum holds the zero-based index shown last, and the dialog opens on the one after it. For
// example, "2" of 5 opens index 3, shown as "Message 4 of 5". With 3 messages, "7" starts again at
// index 0 and moves on to index 1, "Message 2 of 3". "99999999999" does not fit a number, and "-9"
// lies below -1, so both open index 0.
TEST_F(NetMsgTest, OpensOnTheMessageAfterTheOneShownLast)
{
    struct Case {
        const char* msgNum; // nullptr: no settings key (first start)
        int messages;       // -1: no message file at all
        Seen expected;
    };
    const Case cases[] = {
        {nullptr, 5, {"Message 1 of 5", "Tip 1", true, false}},
        {"2", 5, {"Message 4 of 5", "Tip 4", true, true}},
        // After the last one the last shows again.
        {"4", 5, {"Message 5 of 5", "Tip 5", false, true}},
        // A remembered message beyond a shorter file starts again and moves on.
        {"7", 3, {"Message 2 of 3", "Tip 2", true, true}},
        {"3", 1, {"Message 1 of 1", "Tip 1", false, false}},
        {nullptr, 1, {"Message 1 of 1", "Tip 1", false, false}},
        // A number that is not one, or lies below "none shown yet", counts as missing.
        {"", 3, {"Message 1 of 3", "Tip 1", true, false}},
        {"two", 3, {"Message 1 of 3", "Tip 1", true, false}},
        {"-1", 3, {"Message 1 of 3", "Tip 1", true, false}},
        {"-9", 3, {"Message 1 of 3", "Tip 1", true, false}},
        {"99999999999", 3, {"Message 1 of 3", "Tip 1", true, false}},
        // No message file: nothing to page through.
        {nullptr, -1, {"Message 0 of 0", "", false, false}},
        {"3", -1, {"Message 1 of 0", "", false, false}},
    };
    // The key and file are reset for each case, so nothing from the previous case carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("MsgNum %1, %2 messages").arg(c.msgNum ? c.msgNum : "missing").arg(c.messages).toStdString());
        reg::Registry().deleteKey(messageKey);
        QFile::remove(file(kNetMsgFile));
        if (c.msgNum)
            storeMessageValues(nullptr, c.msgNum);
        if (c.messages >= 0)
            writeMessages(messageFile(numbered("Tip", c.messages)));
        // With no parent, the form is a free-standing dialog that reads its file and settings when
        // it is built.
        TNetMsgForm form(nullptr, info);
        const Seen s = seen(form);
        EXPECT_EQ(s.counter, c.expected.counter);
        EXPECT_EQ(s.text, c.expected.text);
        EXPECT_EQ(s.next, c.expected.next);
        EXPECT_EQ(s.previous, c.expected.previous);
        // A key without "Show" (or no key) shows the box ticked.
        EXPECT_TRUE(form.ShowCheck->isChecked());
    }
}

TEST_F(NetMsgTest, NextAndPreviousPageThroughTheFileAsItIsNow)
{
    writeMessages(messageFile(numbered("Tip", 3)));
    TNetMsgForm form(nullptr, info);
    form.NextBtn->click();
    EXPECT_EQ(seen(form).counter, "Message 2 of 3");
    EXPECT_TRUE(form.PreviousBtn->isEnabled());
    form.NextBtn->click();
    EXPECT_EQ(seen(form).text, "Tip 3");
    EXPECT_FALSE(form.NextBtn->isEnabled());
    form.PreviousBtn->click();
    form.PreviousBtn->click();
    EXPECT_EQ(seen(form).counter, "Message 1 of 3");
    EXPECT_FALSE(form.PreviousBtn->isEnabled());
    EXPECT_TRUE(form.NextBtn->isEnabled());

    // The file is read afresh for every page: a longer file pages further.
    writeMessages(messageFile(numbered("New", 4)));
    form.NextBtn->click();
    EXPECT_EQ(seen(form).counter, "Message 2 of 4");
    EXPECT_EQ(seen(form).text, "New 2");
    // A file that has shrunk below the message on show starts again.
    form.NextBtn->click();
    EXPECT_EQ(seen(form).counter, "Message 3 of 4");
    writeMessages(messageFile(numbered("Short", 2)));
    // Index 2 is on show and the file now has 2 messages, so the next index 3 lies beyond it. The
    // dialog starts again and moves on, landing on index 1, which is "Message 2 of 2".
    form.NextBtn->click();
    EXPECT_EQ(seen(form).counter, "Message 2 of 2");
    EXPECT_FALSE(form.NextBtn->isEnabled());
    // MsgIndex is zero-based, so the second message is 1.
    EXPECT_EQ(form.MsgIndex(), 1);
}

// The last page is the highest message index that has a Msg or Go key below Num. A missing index
// in between pages as a blank text. Keys such as "+1", "01" or "x" are not read as numbers and
// count for nothing.
TEST_F(NetMsgTest, PagingEndsAtTheLastMessageTheFileHolds)
{
    struct Case {
        const char* name;
        QByteArray file;
        const char* pages; // the text of every page from the opening one to the end, joined by "|"
        const char* lastCounter;
    };
    const Case cases[] = {
        {"a count of two billion over two messages", "[Msg]\nNum=2147483647\n0.Msg=First\n1.Msg=Second\n",
         "First|Second", "Message 2 of 2"},
        {"a gap pages as a blank message", "[Msg]\nNum=5\n0.Msg=A\n1.Msg=B\n3.Msg=D\n", "A|B||D", "Message 4 of 4"},
        {"no message 0", "[Msg]\nNum=3\n1.Msg=B\n2.Msg=C\n", "|B|C", "Message 3 of 3"},
        {"a last message with only a link", "[Msg]\nNum=100\n0.Msg=A\n1.Go=www.maker.example\n", "A|",
         "Message 2 of 2"},
        {"messages beyond the count stay unseen", "[Msg]\nNum=1\n0.Msg=A\n1.Msg=B\n", "A", "Message 1 of 1"},
        {"a count over no message", "[Msg]\nNum=1000\n", "", "Message 0 of 0"},
        {"numbers not written as the dialog asks", "[Msg]\nNum=50\n0.Msg=A\n+1.Msg=B\n01.Msg=C\nx.Msg=D\n", "A",
         "Message 1 of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeMessages(c.file);
        TNetMsgForm form(nullptr, info);
        QStringList pages{seen(form).text};
        // The cap of 10 clicks ends the loop even if Next never turns off.
        for (int i = 0; i < 10 && form.NextBtn->isEnabled(); ++i) {
            form.NextBtn->click();
            pages << seen(form).text;
        }
        EXPECT_EQ(pages.join(QLatin1Char('|')).toStdString(), c.pages);
        EXPECT_EQ(seen(form).counter, c.lastCounter);
        EXPECT_FALSE(seen(form).next);
    }

    // A message far beyond the others is the last page, and is reached.
    writeMessages("[Msg]\nNum=99999999\n0.Msg=A\n9990.Msg=Far\n");
    {
        TNetMsgForm form(nullptr, info);
        EXPECT_EQ(seen(form).counter, "Message 1 of 9991");
    }
    storeMessageValues(nullptr, "9989");
    TNetMsgForm form(nullptr, info);
    EXPECT_EQ(seen(form).counter, "Message 9991 of 9991");
    EXPECT_EQ(seen(form).text, "Far");
    EXPECT_FALSE(seen(form).next);
    form.PreviousBtn->click();
    EXPECT_EQ(seen(form).counter, "Message 9990 of 9991");
    EXPECT_EQ(seen(form).text, "");
}

TEST_F(NetMsgTest, GoThereLinkFollowsTheMessage)
{
    writeMessages(messageFile({"With a link", "Without one", "With an empty one", "Last"},
                              {{0, "www.maker.example/tips/merge"}, {2, ""}, {3, "help.maker.example"}}));
    TNetMsgForm form(nullptr, info);
    struct Case { QString go; };
    const Case cases[] = {{"www.maker.example/tips/merge"}, {""}, {""}, {"help.maker.example"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(form.GoURLLabel->isHidden(), c.go.isEmpty());
        if (!c.go.isEmpty()) {
            EXPECT_EQ(form.GoURLLabel->text(), c.go);
            EXPECT_EQ(form.GoURLLabel->toolTip(), c.go);
            EXPECT_EQ(form.GoURLLabel->URL, "http://" + c.go);
        }
        form.NextBtn->click();
    }
}

// Messages come from the network: an address in one opens in the browser
// when it is a web or mail address, and nothing else is ever opened.
class LinkOpener : public QObject {
    Q_OBJECT
public:
    LinkOpener()
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~LinkOpener() override
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

TEST_F(NetMsgTest, AddressesInAMessageOpenOnlyWhenTheyAreWebOrMailAddresses)
{
    ScriptedPrompter prompter;
    LinkOpener browser;
    writeMessages(messageFile({"See www.maker.example/tips for more, or file:///usr/bin/xterm"}));
    TNetMsgForm form(nullptr, info);
    form.resize(520, 380);
    // The dialog must be shown and laid out so that cursorRect gives real viewport coordinates to
    // click at.
    form.show();
    QCoreApplication::processEvents();
    TExRichEdit* e = form.MsgRichEdit;
    const QString text = e->toPlainText();
    const auto click = [&](const QString& word) {
        QTextCursor c(e->document());
        // Two characters in lands inside the word, away from its first character.
        c.setPosition(text.indexOf(word) + 2);
        QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, e->cursorRect(c).center());
    };
    click("www.");
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("http://www.maker.example/tips")});
    EXPECT_TRUE(prompter.log.isEmpty());
    click("file:");
    EXPECT_EQ(browser.opened.size(), 1);
    ASSERT_EQ(prompter.log.size(), 1);
    EXPECT_TRUE(prompter.log.first().contains("file:///usr/bin/xterm"));
    click("See");
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(prompter.log.size(), 1);
}

// First start: the dialog opens on index 0, so closing stores MsgNum "0" and Show "1", and the
// proxy values are stored empty. Second start: it opens on index 1, and Next moves to index 2, so
// MsgNum "2" is stored.
TEST_F(NetMsgTest, ClosingStoresTheChoicesAndTheMessageOnShow)
{
    writeMessages(messageFile(numbered("Tip", 5)));
    const QString proxyKey = QStringLiteral("\\") + kNetProxyKey;
    {
        // First start: no key yet; closing makes it.
        TNetMsgForm form(nullptr, info);
        EXPECT_TRUE(form.ShowCheck->isChecked());
        EXPECT_FALSE(form.SettingCheck->isChecked());
        EXPECT_TRUE(form.SettingPanel->isHidden());
        form.CloseBtn->click();
    }
    EXPECT_EQ(storedValue(messageKey, "Show"), "1");
    EXPECT_EQ(storedValue(messageKey, "MsgNum"), "0");
    EXPECT_EQ(storedValue(proxyKey, "Use Proxy"), "0");
    EXPECT_EQ(storedValue(proxyKey, "Proxy"), "");
    EXPECT_EQ(storedValue(proxyKey, "Proxy Port"), "");
    EXPECT_TRUE(NetMessagesWanted(info, false));
    {
        TNetMsgForm form(nullptr, info);
        EXPECT_EQ(seen(form).counter, "Message 2 of 5");
        form.NextBtn->click();
        form.ShowCheck->click();
        form.SettingCheck->click();
        EXPECT_FALSE(form.SettingPanel->isHidden());
        form.ProxyEdit->setText("proxy.example");
        form.ProxyPortEdit->setText("3128");
        form.reject(); // the window's close box or Escape
    }
    EXPECT_EQ(storedValue(messageKey, "Show"), "0");
    EXPECT_EQ(storedValue(messageKey, "MsgNum"), "2");
    EXPECT_EQ(storedValue(proxyKey, "Use Proxy"), "1");
    EXPECT_EQ(storedValue(proxyKey, "Proxy"), "proxy.example");
    EXPECT_EQ(storedValue(proxyKey, "Proxy Port"), "3128");
    // Unticked, the dialog stays away at start but not from the menu.
    EXPECT_FALSE(NetMessagesWanted(info, false));
    EXPECT_TRUE(NetMessagesWanted(info, true));
    {
        TNetMsgForm form(nullptr, info);
        EXPECT_FALSE(form.ShowCheck->isChecked());
        EXPECT_TRUE(form.SettingCheck->isChecked());
        EXPECT_EQ(form.ProxyEdit->text(), "proxy.example");
        EXPECT_EQ(form.ProxyPortEdit->text(), "3128");
        // Unticking "Use Proxy" hides the fields but keeps their texts.
        form.SettingCheck->click();
        EXPECT_TRUE(form.SettingPanel->isHidden());
        form.CloseBtn->click();
    }
    EXPECT_EQ(storedValue(proxyKey, "Use Proxy"), "0");
    EXPECT_EQ(storedValue(proxyKey, "Proxy"), "proxy.example");
}

// Show is "0" and MsgNum is "0", so the start call returns without a dialog. The menu call opens
// on index 1 and stores "1" once it is closed.
TEST_F(NetMsgTest, MenuShowsTheDialogWhateverTheStartChoice)
{
    writeMessages(messageFile(numbered("Tip", 2)));
    storeMessageValues("0", "0");
    // At start nothing opens (a dialog would keep this call waiting).
    ShowNetMessages(nullptr, info, false);
    bool opened = false;
    // Registers a handler that runs on the modal TNetMsgForm, checks it and closes it, so the call
    // below can return.
    testutil::onModal<TNetMsgForm>([&](TNetMsgForm* form) {
        opened = true;
        EXPECT_EQ(seen(*form).counter, "Message 2 of 2");
        form->CloseBtn->click();
    });
    ShowNetMessages(nullptr, info, true);
    EXPECT_TRUE(opened);
    EXPECT_EQ(storedValue(messageKey, "MsgNum"), "1");
}

// Every update test starts with a three-message file, a link on the first message and MsgNum "1".
// The dialog therefore opens on index 2, "Message 3 of 3".
class NetMsgUpdateTest : public NetMsgTest {
protected:
    void SetUp() override
    {
        NetMsgTest::SetUp();
        ASSERT_TRUE(served.isValid());
        oldFile = messageFile(numbered("Old", 3), {{0, "www.maker.example/old"}});
        writeMessages(oldFile);
        // Last time the second message was on show.
        storeMessageValues("1", "1");
    }

    // Matches the file name inside NetMessagesUrl, so the local server answers the dialog's
    // request.
    QString remoteName() const { return QStringLiteral("QLX-%1.msg").arg(majorVersion()); }
    void serve(const QByteArray& bytes) const { testutil::writeFile(served.path() + "/" + remoteName(), bytes); }

    // Presses Update and gives the messages the user was shown.
    QStringList update(TNetMsgForm& form)
    {
        // The prompter lives only for this click, so its log holds just the prompts of this
        // update. The click returns once the update has finished.
        ScriptedPrompter prompter;
        form.UpdateBtn->click();
        return prompter.log;
    }

    // What every update leaves, whatever its outcome.
    void expectSettled(const TNetMsgForm& form) const
    {
        EXPECT_FALSE(QFile::exists(file(kNetMsgBodyFile)));
        EXPECT_FALSE(form.Updating());
        EXPECT_TRUE(form.ProgressLabel->isHidden());
        EXPECT_TRUE(form.ProgressBar->isHidden());
        for (QWidget* w : std::initializer_list<QWidget*>{form.UpdateBtn, form.CloseBtn, form.ShowCheck,
                                                           form.SettingCheck})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }

    QTemporaryDir served;
    QByteArray oldFile;
};

// A served file replaces the local one, the header file keeps the HTTP status line, and the dialog
// shows the new file from index 0. The first new message has no link, so the label is hidden.
TEST_F(NetMsgUpdateTest, ANewMessageFileReplacesTheOldOneAndShowsFromTheFirst)
{
    Peer http({"files", served.path()});
    ASSERT_TRUE(http.ok());
    info.NewsHost = QStringLiteral("127.0.0.1:%1").arg(http.port());
    const QByteArray fresh = messageFile({"Fresh one", "Fresh two"}, {{1, "www.maker.example/fresh"}});
    serve(fresh);

    TNetMsgForm form(nullptr, info);
    form.NextBtn->click(); // on the last message, Next is off
    ASSERT_FALSE(form.NextBtn->isEnabled());
    // The progress bar follows the bytes as they arrive.
    int progress = -1;
    // The original handler is kept and called first, so the dialog still processes every packet
    // while the test records its progress.
    const auto received = form.HTTP->OnPacketRecvd;
    form.HTTP->OnPacketRecvd = [&](TKqSock* sock) {
        received(sock);
        EXPECT_FALSE(form.ProgressBar->isHidden());
        // std::max guards against a maximum of 0. For example, 50 of 200 gives 25, and the last
        // packet should give 100.
        progress = form.ProgressBar->value() * 100 / std::max(1, form.ProgressBar->maximum());
    };
    EXPECT_TRUE(update(form).isEmpty());
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(testutil::readFile(file(kNetMsgFile)), fresh);
    EXPECT_TRUE(testutil::readFile(file(kNetMsgHeaderFile)).startsWith("HTTP/1.0 200"));
    expectSettled(form);
    EXPECT_EQ(seen(form).counter, "Message 1 of 2");
    EXPECT_EQ(seen(form).text, "Fresh one");
    EXPECT_TRUE(form.GoURLLabel->isHidden());
    // Paging goes on through the new messages.
    EXPECT_TRUE(form.NextBtn->isEnabled());
    EXPECT_FALSE(form.PreviousBtn->isEnabled());
    form.NextBtn->click();
    EXPECT_EQ(seen(form).text, "Fresh two");
    EXPECT_EQ(form.GoURLLabel->URL, "http://www.maker.example/fresh");

    // A second update replaces the file again.
    const QByteArray third = messageFile({"Third"});
    serve(third);
    EXPECT_TRUE(update(form).isEmpty());
    EXPECT_EQ(testutil::readFile(file(kNetMsgFile)), third);
    EXPECT_EQ(seen(form).counter, "Message 1 of 1");
}

// Each case ends with exactly one prompt that gives the reason and says the old messages are kept.
// The old file stays, the body file is removed, and the dialog stays on the message the user was
// reading.
TEST_F(NetMsgUpdateTest, AFailedUpdateKeepsTheOldFileAndSaysWhy)
{
    Peer http({"files", served.path()});
    ASSERT_TRUE(http.ok());
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    struct Case {
        const char* what;
        QString host;
        const char* body; // what the file server holds; nullptr: nothing (404)
        const char* says;
    };
    const QString files = QStringLiteral("127.0.0.1:%1").arg(http.port());
    const Case cases[] = {
        {"not found", files, nullptr, "status 404"},
        {"an error page with status 200", files, "<html><body>Service unavailable</body></html>\n",
         "did not send a message file"},
        {"an empty body", files, "", "empty file"},
        {"a [Msg] section without a count", files, "[Msg]\n0.Msg=no count\n", "did not send a message file"},
        {"a negative count", files, "[Msg]\nNum=-2\n", "did not send a message file"},
        {"a time-out", QStringLiteral("127.0.0.1:%1").arg(silent.port()), nullptr, "did not answer in time"},
        {"a refused connection", QStringLiteral("127.0.0.1:%1").arg(freePort()), nullptr, "No connection"},
        {"a server that cannot be found", "no-such-host.invalid", nullptr,
         "The server \"no-such-host.invalid\" could not be found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the served file, the Peer answers 404. A case with a body serves it again.
        QFile::remove(served.path() + "/" + remoteName());
        if (c.body)
            serve(c.body);
        // A body file left behind by an earlier attempt goes too.
        testutil::writeFile(file(kNetMsgBodyFile), "left over");
        info.NewsHost = c.host;
        TNetMsgForm form(nullptr, info);
        // The short time-out lets the silent-server case fail quickly instead of waiting out the
        // default.
        form.HTTP->TimeOut = 300;
        // The dialog opened on index 2, so Previous shows index 1, the message that should survive
        // the failed update.
        form.PreviousBtn->click(); // the user reads the second message
        ASSERT_EQ(seen(form).counter, "Message 2 of 3");
        const QStringList said = update(form);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(c.says)) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("The messages you have are kept")) << said[0].toStdString();
        EXPECT_EQ(testutil::readFile(file(kNetMsgFile)), oldFile);
        expectSettled(form);
        // The message on show stays, and paging goes on from it.
        EXPECT_EQ(seen(form).counter, "Message 2 of 3");
        EXPECT_EQ(seen(form).text, "Old 2");
        EXPECT_TRUE(form.GoURLLabel->isHidden());
        EXPECT_TRUE(form.PreviousBtn->isEnabled());
        EXPECT_TRUE(form.NextBtn->isEnabled());
        form.PreviousBtn->click();
        EXPECT_EQ(seen(form).text, "Old 1");
        EXPECT_FALSE(form.GoURLLabel->isHidden());
    }
}

// The ticker fires through the event loop while the click is still running, which proves the
// dialog keeps processing events. At tick 5 it checks the disabled controls, and at tick 20 it
// aborts the download.
TEST_F(NetMsgUpdateTest, TheDialogStaysResponsiveWhileTheDownloadRuns)
{
    SilentServer silent;
    info.NewsHost = QStringLiteral("127.0.0.1:%1").arg(silent.port());
    TNetMsgForm form(nullptr, info);
    form.show();
    // The download lasts until the test has seen the application's timer
    // tick 20 times, and then it is cancelled.
    form.HTTP->TimeOut = testutil::kPatienceMs;
    int ticks = 0;
    bool checked = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 20)
            form.HTTP->Abort();
        if (ticks != 5)
            return;
        checked = true;
        EXPECT_TRUE(form.Updating());
        EXPECT_FALSE(form.ProgressLabel->isHidden());
        EXPECT_FALSE(form.ProgressBar->isHidden());
        EXPECT_TRUE(form.GoURLLabel->isHidden());
        for (QWidget* w : std::initializer_list<QWidget*>{form.UpdateBtn, form.NextBtn, form.PreviousBtn,
                                                           form.ShowCheck, form.SettingCheck})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // Close stays, to stop the update.
        EXPECT_TRUE(form.CloseBtn->isEnabled());
    });
    ticker.start(20);
    const QStringList said = update(form);
    EXPECT_TRUE(checked);
    // Twenty or more ticks before the click returned means the loop ran throughout the wait.
    EXPECT_GE(ticks, 20);
    // The aborted download is reported with one prompt, as a failure is.
    EXPECT_EQ(said.size(), 1);
    EXPECT_TRUE(form.isVisible());
    expectSettled(form);
    // Afterwards the dialog closes as usual.
    form.CloseBtn->click();
    EXPECT_FALSE(form.isVisible());
}

// For each way of closing, the closer waits until an update is running, stops itself, starts the
// clock and closes. The wait must end within kStoppedWaitMs rather than the long time-out. The
// dialog opened on index 2, so closing stores MsgNum "2".
TEST_F(NetMsgUpdateTest, ClosingStopsTheUpdateAtOnceAndKeepsTheMessages)
{
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    struct Way {
        const char* what;
        std::function<void(TNetMsgForm&)> close;
    };
    const Way ways[] = {
        {"Close", [](TNetMsgForm& f) { QTest::mouseClick(f.CloseBtn, Qt::LeftButton); }},
        {"Escape", [](TNetMsgForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"the window's close box", [](TNetMsgForm& f) { f.close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        info.NewsHost = QStringLiteral("127.0.0.1:%1").arg(silent.port());
        TNetMsgForm form(nullptr, info);
        form.show();
        // Without a stop the wait would last this long.
        form.HTTP->TimeOut = testutil::kPatienceMs;
        QElapsedTimer sinceStop;
        QTimer closer;
        // Checking Updating first means the close lands mid-download, not before the click has
        // started it.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!form.Updating())
                return;
            closer.stop();
            sinceStop.start();
            way.close(form);
        });
        closer.start(20);
        const QStringList said = update(form);
        ASSERT_TRUE(sinceStop.isValid());
        EXPECT_LT(sinceStop.elapsed(), kStoppedWaitMs);
        // Closed as at any other time: without a word, the choices stored.
        EXPECT_TRUE(said.isEmpty()) << said.join(" | ").toStdString();
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(form.Updating());
        EXPECT_EQ(storedValue(messageKey, "MsgNum"), "2");
        // The messages the user had are kept, and no download is left.
        EXPECT_EQ(testutil::readFile(file(kNetMsgFile)), oldFile);
        EXPECT_FALSE(QFile::exists(file(kNetMsgBodyFile)));
    }
    // The next update brings the new messages.
    Peer http({"files", served.path()});
    ASSERT_TRUE(http.ok());
    info.NewsHost = QStringLiteral("127.0.0.1:%1").arg(http.port());
    const QByteArray fresh = messageFile({"After the stop"});
    serve(fresh);
    TNetMsgForm form(nullptr, info);
    EXPECT_TRUE(update(form).isEmpty());
    EXPECT_EQ(testutil::readFile(file(kNetMsgFile)), fresh);
}

// Ticked, the request goes to the proxy, and the refused connection there gives one prompt and
// keeps the old file. Unticked, HTTP->Proxy is empty and the served file arrives.
TEST_F(NetMsgUpdateTest, UseProxyDecidesWhereTheRequestGoes)
{
    Peer http({"files", served.path()});
    ASSERT_TRUE(http.ok());
    info.NewsHost = QStringLiteral("127.0.0.1:%1").arg(http.port());
    const QByteArray fresh = messageFile({"Through"});
    serve(fresh);
    TNetMsgForm form(nullptr, info);
    // Ticked, the request goes to the proxy, here a port nobody listens on.
    form.SettingCheck->click();
    form.ProxyEdit->setText("127.0.0.1");
    form.ProxyPortEdit->setText(QString::number(freePort()));
    EXPECT_EQ(update(form).size(), 1);
    EXPECT_EQ(testutil::readFile(file(kNetMsgFile)), oldFile);
    // Unticked again, it goes straight to the server, whatever the fields say.
    form.SettingCheck->click();
    EXPECT_TRUE(update(form).isEmpty());
    EXPECT_EQ(testutil::readFile(file(kNetMsgFile)), fresh);
    EXPECT_TRUE(form.HTTP->Proxy.isEmpty());
    // A port that is not a number counts as none.
    form.SettingCheck->click();
    form.ProxyPortEdit->setText("31a8");
    // The result is not checked; only the proxy values the update set on HTTP matter here.
    update(form);
    // "31a8" does not parse as a number, so the port becomes 0 while the host is still taken from
    // the field.
    EXPECT_EQ(form.HTTP->ProxyPort, 0);
    EXPECT_EQ(form.HTTP->Proxy, "127.0.0.1");
}

TEST(NetMsgFile, TheRemoteFileIsNamedByProductAndMajorVersion)
{
    ProductInfo info;
    info.ProductCode = "QLX";
    info.NewsHost = "news.maker.example";
    EXPECT_EQ(NetMessagesUrl(info, 2000), "http://news.maker.example/QLX-2000.msg");
    info.NewsHost = "127.0.0.1:8080";
    EXPECT_EQ(NetMessagesUrl(info, 1), "http://127.0.0.1:8080/QLX-1.msg");
}

TEST(NetMsgFile, TheShippedMessagesAreAMessageFileWithLinksWithoutScheme)
{
    // QUIL_BIN_DIR comes from the build, so this checks the message file placed next to the built
    // program.
    const QString shipped = QStringLiteral(QUIL_BIN_DIR "/") + kNetMsgFile;
    ASSERT_TRUE(IsMessageFile(shipped));
    const QHash<QString, QString> values = ini::IniFile(shipped).readSectionValues("Msg");
    // The lookups use lower-case keys, the form in which these tests expect readSectionValues to
    // return them.
    const int n = values.value("num").toInt();
    EXPECT_GE(n, 3);
    for (int i = 0; i < n; ++i) {
        EXPECT_FALSE(values.value(QString::number(i) + ".msg").isEmpty()) << i;
        const QString go = values.value(QString::number(i) + ".go");
        EXPECT_FALSE(go.contains("://")) << go.toStdString();
    }
    // Every key is one of the messages.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.key() == "num")
            continue;
        // A key such as "2.go" splits into the number "2" and the kind "go".
        const QString number = it.key().section('.', 0, 0);
        const QString kind = it.key().section('.', 1);
        EXPECT_TRUE(number.toInt() < n && (kind == "msg" || kind == "go")) << it.key().toStdString();
    }
}

#include "NetmsgTest.moc"
