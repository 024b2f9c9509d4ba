#pragma once
// The product's identity as the rest of the program reads it, the program's
// four-part version, the maker's web pages, and the rule that decides whether
// the news messages are shown when the program starts.
#include <QString>
#include <cstdint>

struct ProductInfo {
    QString ProductCode;     // short code: update check, news file name
    QString ProductName;     // application title, frame caption, settings key names
    QString NoticeText;      // the notice line of the About box
    QString WebHost;         // host of the maker's web server, without scheme
    // Host (with ":port" when not 80) the news messages are downloaded from:
    // WebHost, or the value of QUIL_NEWS_HOST when that is set.
    QString NewsHost;
    QString ProductsPage;    // host and path of the products page, without scheme
    QString ProductHomePage; // host and path of the product's home page, without scheme
    QString SupportPage;     // host and path of the support page, without scheme
    QString ProgramFolder;   // folder of the program's files, without trailing separator
    // The order service's public key, which signs the order catalogue: a
    // compressed point of the order curve as 64 hexadecimal digits in stored
    // byte order (eight little-endian 32-bit words, word 0 first).
    QString OrderServiceKey;
    // Where the order wizard fetches the order catalogue and the order
    // notice (plain http addresses), and the port of the FTP server named
    // by the catalogue that receives the orders.
    QString OrderCatalogueUrl;
    QString OrderNoticeUrl;
    int OrderUploadPort = 21;
};

// The environment variable that replaces the order service's key (tests and
// a test service use a key pair of their own).
inline constexpr char kOrderServiceKeyVariable[] = "QUIL_ORDER_SERVICE_KEY";
// The environment variable that replaces the news server's host (tests and a
// local server of one's own).
inline constexpr char kNewsHostVariable[] = "QUIL_NEWS_HOST";

// The environment variables that replace the order service's addresses: the
// folder holding the catalogue and the notice ("http://host:port/path/") and
// the port of the FTP server that receives the orders.
inline constexpr char kOrderWebFolderVariable[] = "QUIL_ORDER_WEB_FOLDER";
inline constexpr char kOrderUploadPortVariable[] = "QUIL_ORDER_FTP_PORT";

// The program's own values; the program folder is the executable's folder;
// the order service's key comes from QUIL_ORDER_SERVICE_KEY, its addresses
// from the two variables above and the news server's host from
// QUIL_NEWS_HOST when they are set.
ProductInfo FillProductInfo();

// The program's version as two 32-bit words: ms = a << 16 | b, ls = c << 16 | d
// for version a.b.c.d. Either pointer may be null. False when the version
// cannot be read.
bool GetProgramVersion(uint32_t* ms, uint32_t* ls);
// "a.b.c.d" in decimal.
QString VersionText(uint32_t ms, uint32_t ls);
// The program's version as "a.b.c.d", empty when it cannot be read.
QString ProgramVersionText();

// The web pages OpenWebPage opens, by index.
enum WebPage : int {
    wpHomePage = 0,
    wpProducts = 1,
    wpProductHomePage = 2,
    wpSupport = 3,
    wpCheckForUpdates = 5,
};
// The address of a page: "http://" and the host or page of `info`; the update
// check adds "/cgi-bin/checkup.exe?PID=<code>&V=<version>". Unknown indexes
// give the web host.
QString WebPageUrl(const ProductInfo& info, int index);
// Opens the page in the user's browser; false when it cannot be opened.
bool OpenWebPage(const ProductInfo& info, int index);

// The per-user settings key of the news messages of this product and major
// version: "Software\VEK Development\Shared\NetMsg\<name> <major>".
QString NetMessagesKey(const ProductInfo& info, uint32_t majorVersion);
// Whether the news messages are to be shown: always from the menu; at start
// only when the version can be read and the key above is missing, or its
// string value "Show" is "1" or missing (as the dialog, which shows a missing
// value as a ticked "Show" box).
bool NetMessagesWanted(const ProductInfo& info, bool fromMenu);
