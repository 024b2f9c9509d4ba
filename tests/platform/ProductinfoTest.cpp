/*
 * Tests the product-information helpers: the packed program version and its text, the mapping from
 * page index to web address, and opening a page through QDesktopServices. It also covers the
 * values FillProductInfo builds and how environment variables replace the order key, news host,
 * order folder and upload port. Each environment test saves a variable first and restores or
 * unsets it at the end. The last test points the registry at a temporary folder through
 * QUIL_REGISTRY_DIR and checks NetMessagesWanted against the stored "Show" choice.
 */
#include "Productinfo.h"

#include "Registry.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

ProductInfo sampleInfo()
{
    ProductInfo info;
    info.ProductCode = "QLX";
    info.ProductName = "Label Maker";
    info.WebHost = "www.maker.example";
    info.ProductsPage = "www.maker.example/all";
    info.ProductHomePage = "www.maker.example/labels";
    info.SupportPage = "help.maker.example/desk";
    return info;
}

// Catches the addresses handed to the desktop instead of starting a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every address received, in the order it arrived.
    QList<QUrl> urls;
public slots:
    // Named to match the slot name passed to QDesktopServices::setUrlHandler.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

TEST(ProductInfo, VersionComesFromTheBuildInFourParts)
{
    uint32_t ms = 0, ls = 0;
    // The major version is in the high 16 bits of ms, the minor in the low 16, and the patch in
    // the high 16 bits of ls.
    ASSERT_TRUE(GetProgramVersion(&ms, &ls));
    // Null output pointers are accepted and still report success.
    EXPECT_TRUE(GetProgramVersion(nullptr, nullptr));
    EXPECT_EQ(ms >> 16, uint32_t(QUIL_VERSION_MAJOR));
    EXPECT_EQ(ms & 0xFFFF, uint32_t(QUIL_VERSION_MINOR));
    EXPECT_EQ(ls >> 16, uint32_t(QUIL_VERSION_PATCH));
    EXPECT_EQ(ProgramVersionText(), QStringLiteral(QUIL_VERSION_STRING));

    // 2000 shifted left 16 with 4 in the low half gives "2000.4.0.0"; each half-word becomes one
    // part.
    EXPECT_EQ(VersionText(2000u << 16 | 4u, 0), "2000.4.0.0");
    // All-ones ms gives 65535.65535, and 0x00010002 gives 1.2 for the last two parts.
    EXPECT_EQ(VersionText(0xFFFFFFFFu, 0x00010002u), "65535.65535.1.2");
}

TEST(ProductInfo, WebPagesByIndex)
{
    const ProductInfo info = sampleInfo();
    struct Case { int index; QString url; };
    // Indices 0 to 3 give the four pages and 5 gives the checkup address with product code and
    // version; 4, negative and out-of-range indices fall back to the web host.
    const Case cases[] = {
        {0, "http://www.maker.example"},
        {1, "http://www.maker.example/all"},
        {2, "http://www.maker.example/labels"},
        {3, "http://help.maker.example/desk"},
        {5, "http://www.maker.example/cgi-bin/checkup.exe?PID=QLX&V=" + ProgramVersionText()},
        {4, "http://www.maker.example"},
        {-1, "http://www.maker.example"},
        {99, "http://www.maker.example"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebPageUrl(info, c.index), c.url) << c.index;

    UrlCatcher catcher;
    // Sends http addresses to the catcher's slot so no browser starts; the handler is removed
    // before the checks.
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    EXPECT_TRUE(OpenWebPage(info, 3));
    EXPECT_TRUE(OpenWebPage(info, 5));
    QDesktopServices::unsetUrlHandler("http");
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl("http://help.maker.example/desk"));
    EXPECT_EQ(catcher.urls[1].query(), "PID=QLX&V=" + ProgramVersionText());
}

TEST(ProductInfo, FilledWithTheProgramFolder)
{
    const ProductInfo info = FillProductInfo();
    EXPECT_FALSE(info.ProductName.isEmpty());
    EXPECT_FALSE(info.ProductCode.isEmpty());
    // Compared as QDir after converting separators, so a native-separator path still matches the
    // application folder.
    EXPECT_EQ(QDir(QDir::fromNativeSeparators(info.ProgramFolder)), QDir(QCoreApplication::applicationDirPath()));
    EXPECT_FALSE(info.ProgramFolder.endsWith('/'));
}

TEST(ProductInfo, OrderServiceKeyCanBeReplacedFromTheEnvironment)
{
    const QByteArray previous = qgetenv(kOrderServiceKeyVariable);
    qunsetenv(kOrderServiceKeyVariable);
    const QString builtIn = FillProductInfo().OrderServiceKey;
    // The built-in key is 64 characters long.
    EXPECT_EQ(builtIn.size(), 64);
    const QString own = QString(64, QLatin1Char('a'));
    // A trailing newline in the variable is dropped.
    qputenv(kOrderServiceKeyVariable, own.toLatin1() + "\n");
    EXPECT_EQ(FillProductInfo().OrderServiceKey, own);
    // An empty variable counts as unset and gives back the built-in key.
    qputenv(kOrderServiceKeyVariable, "");
    EXPECT_EQ(FillProductInfo().OrderServiceKey, builtIn);
    if (previous.isNull())
        qunsetenv(kOrderServiceKeyVariable);
    else
        qputenv(kOrderServiceKeyVariable, previous);
}

TEST(ProductInfo, NewsHostIsTheWebHostUnlessTheEnvironmentNamesAnother)
{
    const QByteArray previous = qgetenv(kNewsHostVariable);
    qunsetenv(kNewsHostVariable);
    const ProductInfo info = FillProductInfo();
    EXPECT_EQ(info.NewsHost, info.WebHost);
    // Surrounding spaces and the newline are trimmed, and only NewsHost changes, not WebHost.
    qputenv(kNewsHostVariable, " 127.0.0.1:8080\n");
    EXPECT_EQ(FillProductInfo().NewsHost, "127.0.0.1:8080");
    EXPECT_EQ(FillProductInfo().WebHost, info.WebHost);
    qputenv(kNewsHostVariable, "");
    EXPECT_EQ(FillProductInfo().NewsHost, info.WebHost);
    if (previous.isNull())
        qunsetenv(kNewsHostVariable);
    else
        qputenv(kNewsHostVariable, previous);
}

TEST(ProductInfo, OrderServiceAddressesCanBeReplacedFromTheEnvironment)
{
    const QByteArray web = qgetenv(kOrderWebFolderVariable), port = qgetenv(kOrderUploadPortVariable);
    qunsetenv(kOrderWebFolderVariable);
    qunsetenv(kOrderUploadPortVariable);
    const ProductInfo builtIn = FillProductInfo();
    EXPECT_TRUE(builtIn.OrderCatalogueUrl.startsWith("http://"));
    EXPECT_TRUE(builtIn.OrderCatalogueUrl.endsWith("/owiz-qz.bin"));
    EXPECT_TRUE(builtIn.OrderNoticeUrl.endsWith("/owiz-qz.rtf"));
    EXPECT_EQ(builtIn.OrderUploadPort, 21);
    // A folder with or without its closing slash; a port that is no port
    // keeps the standard one.
    const struct {
        const char* folder;
        const char* port;
        const char* catalogue;
        int upload;
    } cases[] = {
        {"http://127.0.0.1:8123/shop/", "2121", "http://127.0.0.1:8123/shop/owiz-qz.bin", 2121},
        {"http://127.0.0.1:8123/shop", "x", "http://127.0.0.1:8123/shop/owiz-qz.bin", 21},
        {"http://127.0.0.1:8123/shop", "70000", "http://127.0.0.1:8123/shop/owiz-qz.bin", 21},
    };
    for (const auto& c : cases) {
        qputenv(kOrderWebFolderVariable, c.folder);
        qputenv(kOrderUploadPortVariable, c.port);
        const ProductInfo info = FillProductInfo();
        EXPECT_EQ(info.OrderCatalogueUrl, c.catalogue) << c.folder;
        // The notice address is the catalogue address with ".rtf" in place of ".bin".
        EXPECT_EQ(info.OrderNoticeUrl, QString(c.catalogue).replace(".bin", ".rtf"));
        EXPECT_EQ(info.OrderUploadPort, c.upload) << c.port;
    }
    // Restores each variable, unsetting it if it was not set before.
    for (const auto& [name, value] : {std::pair{kOrderWebFolderVariable, web}, std::pair{kOrderUploadPortVariable, port}})
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
}

TEST(ProductInfo, NewsMessagesAtStartFollowTheRememberedChoice)
{
    QTemporaryDir dir;
    const QByteArray previous = qgetenv("QUIL_REGISTRY_DIR");
    // Points the registry at the temporary folder for the rest of the test.
    qputenv("QUIL_REGISTRY_DIR", dir.path().toLocal8Bit());
    const ProductInfo info = sampleInfo();
    uint32_t ms = 0;
    ASSERT_TRUE(GetProgramVersion(&ms, nullptr));
    // The key for the running major version, with a leading backslash; the example below shows
    // that the key ends in the product name and the major version.
    const QString key = "\\" + NetMessagesKey(info, ms >> 16);
    EXPECT_EQ(NetMessagesKey(info, 2000), "Software\\VEK Development\\Shared\\NetMsg\\Label Maker 2000");

    struct Case { const char* show; bool atStart; };
    // nullptr: no key at all (first start of this major version); "-": a key
    // without "Show", which the news dialog shows as a ticked box.
    const Case cases[] = {{nullptr, true}, {"1", true}, {"0", false}, {"yes", false}, {"-", true}};
    for (const auto& c : cases) {
        reg::Registry r;
        r.deleteKey(key);
        if (c.show) {
            ASSERT_TRUE(r.openKey(key, true));
            if (QByteArray(c.show) != "-")
                r.writeString("Show", c.show);
        }
        EXPECT_EQ(NetMessagesWanted(info, false), c.atStart) << (c.show ? c.show : "no key");
        // When the news is asked for directly (true), it is wanted whatever the stored choice.
        EXPECT_TRUE(NetMessagesWanted(info, true)) << (c.show ? c.show : "no key");
    }
    // The choice of another major version does not count.
    reg::Registry r;
    r.deleteKey(key);
    // A "0" stored for the next major version must not switch off the news for the running one.
    ASSERT_TRUE(r.openKey("\\" + NetMessagesKey(info, (ms >> 16) + 1), true));
    r.writeString("Show", "0");
    EXPECT_TRUE(NetMessagesWanted(info, false));
    qputenv("QUIL_REGISTRY_DIR", previous);
}

#include "ProductinfoTest.moc"
