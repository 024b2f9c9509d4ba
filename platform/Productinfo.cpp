/*
 * Builds the product's identity record from fixed values with environment-variable overrides,
 * packs the build's version string into two 32-bit words and turns them back into text, builds web
 * addresses from the record, and decides from a per-user setting whether the news messages show at
 * start. WebPageUrl, OpenWebPage and the news functions all take the record FillProductInfo
 * returns. The update-check address and the news settings key both rest on GetProgramVersion.
 * OpenWebPage goes through WebPageUrl, and NetMessagesWanted goes through NetMessagesKey and the
 * registry store.
 */
#include "Productinfo.h"

#include "Registry.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QStringList>
#include <QUrl>

ProductInfo FillProductInfo()
{
    ProductInfo info;
    info.ProductCode = QStringLiteral("QUIL");
    info.ProductName = QStringLiteral("Quillane");
    info.NoticeText = QStringLiteral("Labels, envelopes, business cards, greeting cards and CD labels.");
    info.WebHost = QStringLiteral("www.quillane.example");
    // A variable that is unset or holds only spaces counts as empty after trimming, so the news
    // host falls back to the web host.
    info.NewsHost = qEnvironmentVariable(kNewsHostVariable).trimmed();
    if (info.NewsHost.isEmpty())
        info.NewsHost = info.WebHost;
    info.ProductsPage = QStringLiteral("www.quillane.example/products");
    info.ProductHomePage = QStringLiteral("www.quillane.example/quillane");
    info.SupportPage = QStringLiteral("www.quillane.example/support");
    // The same trimming rule applies here: an empty or blank variable leaves the built-in key in
    // place.
    info.OrderServiceKey = qEnvironmentVariable(kOrderServiceKeyVariable).trimmed();
    if (info.OrderServiceKey.isEmpty())
        info.OrderServiceKey = QStringLiteral("e78ef705ab538e07618fd07a2ad4a9ef61853c57f9d40047d195db3100000000");
    QString web = qEnvironmentVariable(kOrderWebFolderVariable).trimmed();
    if (web.isEmpty())
        web = QStringLiteral("http://www.quillane.example/order/");
    if (!web.endsWith(QLatin1Char('/')))
        web += QLatin1Char('/');
    info.OrderCatalogueUrl = web + QStringLiteral("owiz-qz.bin");
    info.OrderNoticeUrl = web + QStringLiteral("owiz-qz.rtf");
    bool portOk = false;
    // toInt fails on empty or non-decimal text and leaves portOk false. A number outside 1..65535,
    // such as "0" or "70000", also falls back to 21.
    const int port = qEnvironmentVariable(kOrderUploadPortVariable).trimmed().toInt(&portOk, 10);
    info.OrderUploadPort = portOk && port > 0 && port < 65536 ? port : 21;
    QString folder = QCoreApplication::applicationDirPath();
    // Trailing slashes are chopped, but a lone "/" (size 1) is kept, so a program at the
    // filesystem root still has a folder.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    info.ProgramFolder = QDir::toNativeSeparators(folder);
    return info;
}

bool GetProgramVersion(uint32_t* ms, uint32_t* ls)
{
    // The version the build was made with, in up to four parts of 16 bits.
    const QStringList parts = QStringLiteral(QUIL_VERSION_STRING).split(QLatin1Char('.'));
    // More than four parts is refused. Fewer parts leave the later words zero, so "2.1" gives ms =
    // 0x00020001 and ls = 0.
    if (parts.isEmpty() || parts.size() > 4)
        return false;
    uint32_t v[4] = {0, 0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const uint n = parts[i].toUInt(&ok, 10);
        // Each part must be decimal and fit in 16 bits. "65536" or "1a" makes the whole version
        // unreadable, and nothing is written through the pointers.
        if (!ok || n > 0xFFFF)
            return false;
        v[i] = n;
    }
    if (ms)
        *ms = v[0] << 16 | v[1];
    if (ls)
        *ls = v[2] << 16 | v[3];
    return true;
}

QString VersionText(uint32_t ms, uint32_t ls)
{
    // This is the inverse of the packing: ms 196610 gives 196610 >> 16 = 3 and 196610 & 0xFFFF =
    // 2.
    return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xFFFF).arg(ls >> 16).arg(ls & 0xFFFF);
}

QString ProgramVersionText()
{
    uint32_t ms = 0, ls = 0;
    return GetProgramVersion(&ms, &ls) ? VersionText(ms, ls) : QString();
}

QString WebPageUrl(const ProductInfo& info, int index)
{
    QString rest;
    switch (index) {
    case wpProducts: rest = info.ProductsPage; break;
    case wpProductHomePage: rest = info.ProductHomePage; break;
    case wpSupport: rest = info.SupportPage; break;
    case wpCheckForUpdates: {
        uint32_t ms = 0, ls = 0;
        GetProgramVersion(&ms, &ls);
        rest = info.WebHost + QStringLiteral("/cgi-bin/checkup.exe?PID=") + info.ProductCode + QStringLiteral("&V=")
               + VersionText(ms, ls);
        break;
    }
    // This covers wpHomePage and any index without a case, such as 4.
    default: rest = info.WebHost; break;
    }
    return QStringLiteral("http://") + rest;
}

bool OpenWebPage(const ProductInfo& info, int index)
{
    // TolerantMode accepts the address as built. A URL that still fails to parse is reported as
    // false without calling the browser.
    const QUrl url(WebPageUrl(info, index), QUrl::TolerantMode);
    return url.isValid() && QDesktopServices::openUrl(url);
}

QString NetMessagesKey(const ProductInfo& info, uint32_t majorVersion)
{
    // The key joins the product name and the major version with a space, so each major version
    // keeps its own setting.
    return QStringLiteral("Software\\VEK Development\\Shared\\NetMsg\\") + info.ProductName + QLatin1Char(' ')
           + QString::number(majorVersion);
}

bool NetMessagesWanted(const ProductInfo& info, bool fromMenu)
{
    if (fromMenu)
        return true;
    uint32_t ms = 0;
    // Without a readable version there is no key to consult, so messages are not shown at start.
    // ms >> 16 is the major version.
    if (!GetProgramVersion(&ms, nullptr))
        return false;
    reg::Registry r(reg::Root::CurrentUser);
    // The leading backslash makes the path absolute, so it does not depend on any open key. A
    // missing key means the user never chose, so the messages show.
    if (!r.openKeyReadOnly(QLatin1Char('\\') + NetMessagesKey(info, ms >> 16)))
        return true;
    if (!r.valueExists(QStringLiteral("Show")))
        return true;
    // Only the exact string "1" shows the messages; "0" or "yes" hide them.
    return r.readString(QStringLiteral("Show")) == QLatin1String("1");
}
