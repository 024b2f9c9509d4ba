/*
 * Runs a page-by-page order wizard. It downloads a signed product catalogue and a notice over
 * HTTP, then lets the customer pick quantities, shipment and options for up to three products. It
 * collects billing and shipping details, shows a summary and uploads a sealed order package over
 * FTP. NextBtnClick and BackBtnClick move between the stacked pages, and PageControl1Changing
 * checks the page being left, on Next only. Each transfer step runs from a button handler while
 * the body is disabled; m_busy, m_aborted, m_running and m_closeWhenIdle are shared with
 * abortTransfer and done, so Abort or a close during a step stops it and the dialog closes once
 * the step ends.
 */
#include "Owizmain.h"

#include "Codepage.h"
#include "Ecc.h"
#include "Inifile.h"
#include "KqFtp.h"
#include "KqHttp.h"
#include "Owizhelp.h"
#include "Owizprog.h"
#include "Owizupd.h"
#include "Openfile.h"
#include "Productinfo.h"
#include "Prompter.h"
#include "Radiogroup.h"
#include "Rtf.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kIniName = QStringLiteral("owiz.ini");
// Handed to the HTTP client as its header file and removed at the end of WelcomeSheetHide.
const QString kHeaderFile = QStringLiteral("NetHdr.msg");
// The downloaded catalogue. LoadCatalogue reads it, and it is deleted right after, whether it
// loaded or not.
const QString kCatalogueFile = QStringLiteral("owiz.bin");
// The kept notice, shown on the message page.
const QString kNoticeFile = QStringLiteral("owiz.rtf");
// The notice is fetched under this name and replaces the kept copy only when
// the download succeeded, so a failed download leaves the earlier notice.
const QString kNoticeDownload = QStringLiteral("owiz-new.rtf");

// The [Customer] keys in the order of the record's fields, with their widths.
struct CustomerKey {
    // Key name under the [Customer] section of the ini file.
    const char* key;
    QByteArray OrderRecord::*member;
    // Record width including one place beyond the text: bytes() keeps at most width - 1 bytes, so
    // 50 keeps 49, the same as NameEdit's maximum length.
    int width;
};
// Only name, address, contact and shipping fields are listed, so card number, expiry, card type
// and notes are never read from or written to the ini file.
const CustomerKey kCustomerKeys[] = {
    {"Name", &OrderRecord::Name, 50},           {"Addr1", &OrderRecord::Addr1, 50},
    {"Addr2", &OrderRecord::Addr2, 50},         {"City", &OrderRecord::City, 40},
    {"State", &OrderRecord::State, 20},         {"Zip", &OrderRecord::Zip, 20},
    {"Country", &OrderRecord::Country, 30},     {"DayPhone", &OrderRecord::DayPhone, 20},
    {"EvePhone", &OrderRecord::EvePhone, 20},   {"Fax", &OrderRecord::Fax, 20},
    {"Email", &OrderRecord::Email, 100},        {"ShipName", &OrderRecord::ShipName, 50},
    {"ShipAddr1", &OrderRecord::ShipAddr1, 50}, {"ShipAddr2", &OrderRecord::ShipAddr2, 50},
    {"ShipCity", &OrderRecord::ShipCity, 40},   {"ShipState", &OrderRecord::ShipState, 20},
    {"ShipZip", &OrderRecord::ShipZip, 20},     {"ShipCountry", &OrderRecord::ShipCountry, 30},
};

// Record fields hold text in the ANSI code page; this converts a field for display.
QString text(const QByteArray& bytes) { return codepage::fromAnsi(bytes); }

// Converts to the ANSI code page and then cuts to width - 1 bytes, for example width 50 keeps at
// most 49 bytes. The cut counts bytes after conversion, not characters.
QByteArray bytes(const QString& s, int width) { return codepage::toAnsi(s).left(width - 1); }

// Amounts are in units of 1/100000 dollar: 1250000 gives 12.5 and prints as "12.50".
QString money(uint32_t units) { return QString::asprintf("%.02f", units * 0.00001); }

QString notDecimal(const QString& s) { return QStringLiteral("'%1' is not a valid integer value.").arg(s); }

// A decimal integer as typed (surrounding blanks allowed).
bool decimal(const QString& s, int* value)
{
    bool ok = false;
    // A leading sign is accepted, so a negative number passes here and is refused later by
    // CheckQuantities. On failure *value is left untouched.
    const int v = s.trimmed().toInt(&ok, 10);
    if (ok)
        *value = v;
    return ok;
}

QString withReason(int id, const QString& reason)
{
    // An empty reason leaves the stock message alone; otherwise the reason follows it after a
    // blank line.
    return reason.isEmpty() ? OrderMessage(id) : OrderMessage(id) + QStringLiteral("\n\n") + reason;
}

// A download the server answered with an error status (its page is no file).
class EServerAnswer : public EKqError {
public:
    using EKqError::EKqError;
};

// A line edit with an object name and a character limit. GetOrderRecord reads the limit back as
// the record width, so the limit decides how much of the field is stored.
QLineEdit* edit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

QString OrderMessage(int id)
{
    // An id that is not listed gives an empty string.
    switch (id) {
    case sidOrderQuantities:
        return QStringLiteral("You must specify a quantity and choose a data file for each product ordered.\n\n"
                              "Take note of minimum quantity requirements if you already entered a quantity.\n\n"
                              "If you are not ordering a product make sure its quantity is blank.");
    case sidOrderRequiredFields: return QStringLiteral("You must enter the required fields.");
    case sidOrderCreditCard:
        return QStringLiteral("Invalid Credit Card information.\n\nPlease make sure you enter your credit card "
                              "number and expiration date exactly as shown on your credit card.");
    case sidOrderNoServer: return QStringLiteral("Unable to contact the server.\n\nPlease try again later.");
    case sidOrderDataFile: return QStringLiteral("Error reading data file.\n\nPlease try again.");
    case sidOrderAttachment:
        return QStringLiteral("Error reading attachment file.\n\nPlease make sure the attachment is located in the "
                              "folder specified and that it is not in use by another process.");
    case sidOrderWriting:
        return QStringLiteral("Error writing information.\n\nPlease make sure you have write persmission on the "
                              "drive you are running from.");
    case sidOrderProcessing:
        return QStringLiteral("Error processing data.\n\nAn internal error occurred.\n\nPlease try again.");
    case sidOrderSubmitted:
        return QStringLiteral("Your order has been sucessfully submitted.\n\nYou will receive an e-mail confirming "
                              "your order in a few business days.");
    default: return {};
    }
}

QString OrderNotSentMessage()
{
    return QStringLiteral("Your order was not sent.\n\nPlease try again later.");
}

QStringList PriceScheduleLines(const ProductRecord& p)
{
    QStringList lines;
    // Tiers are read up to the first zero price, so a zero first price gives no lines at all. With
    // prices 100000, 80000, 0, from 1, 100 and to 99, the lines are "1\t99\t$1.000" and "100 or
    // more\t$0.800".
    for (int j = 0; j < kTierCount && p.tierPrice[j] != 0; ++j) {
        // A tier followed by another priced tier prints its range, and the last priced tier prints
        // open-ended. The j < kTierCount - 1 test keeps j + 1 inside the array, so the final tier
        // is always open-ended.
        if (j < kTierCount - 1 && p.tierPrice[j + 1] != 0)
            lines << QString::asprintf("%d\t%d\t$%.03f", int(p.tierFrom[j]), int(p.tierTo[j]),
                                       p.tierPrice[j] * 0.00001);
        else
            lines << QString::asprintf("%d or more\t$%.03f", int(p.tierFrom[j]), p.tierPrice[j] * 0.00001);
    }
    return lines;
}

QStringList ShipmentOptionTexts(const ProductRecord& p)
{
    // The item order is the index that ShipRadioGroup later reports: standard, express,
    // international.
    QStringList items{QStringLiteral("USA Standard ($%1)").arg(money(p.shipStandard)),
                      QStringLiteral("USA Express  ($%1)").arg(money(p.shipExpress))};
    // A zero international price reads as "Varies", and FillProductPage shows INShipLabel in that
    // same case.
    items << (p.shipInternational == 0 ? QStringLiteral("International (Varies)")
                                       : QStringLiteral("International ($%1)").arg(money(p.shipInternational)));
    return items;
}

QString TransferFailureText(const std::exception& e, const TKqSock& client, bool aborted)
{
    // The checks go from most to least specific: an abort wins, then a time-out, then the refused
    // socket error, then a failed name lookup. Anything else shows the exception's own text.
    if (aborted)
        return QStringLiteral("The transfer was aborted.");
    if (client.TimedOut())
        return QStringLiteral("The server did not answer in time (time-out).");
    if (client.GetLastErrorNo() == 10061)
        return QStringLiteral("The server refused the connection (connection refused).");
    const QString what = QString::fromStdString(e.what());
    // These two client texts are matched exactly; any other wording falls through to the raw text.
    if (what == QLatin1String("Null Remote Address") || what == QLatin1String("Host Lookup Failed"))
        return QStringLiteral("The server \"%1\" could not be found.")
            .arg(client.Proxy.isEmpty() ? client.Host : client.Proxy);
    return what;
}

// Tells an HTML or XML page from a catalogue, so that a misdirected download gets a clearer
// message.
bool LooksLikeWebPage(const QByteArray& head)
{
    QByteArray t = head;
    // A UTF-8 byte order mark would otherwise hide the leading '<'.
    if (t.startsWith("\xEF\xBB\xBF"))
        t.remove(0, 3);
    // Only the first 1024 bytes after trimming are searched, in lower case, so "<HTML>" matches
    // too.
    t = t.trimmed().left(1024).toLower();
    if (!t.startsWith('<'))
        return false;
    // Once the text starts with '<', any one of these tags is enough.
    for (const char* tag : {"<!doctype html", "<html", "<head", "<body", "<title", "<?xml"})
        if (t.contains(tag))
            return true;
    return false;
}

QString UploadFailureText(const std::exception& e, const TKqSock& client, UploadStage stage)
{
    // Both tables are indexed by the stage's integer value, so their entries must follow the order
    // of UploadStage, one entry for each stage.
    static const char* const refused[] = {
        "The server refused the login: %1",
        "The server refused the transfer type: %1",
        "The server refused the order folder: %1",
        "The server refused the file: %1",
    };
    static const char* const cut[] = {
        "The connection to the server was cut during the login.",
        "The connection to the server was cut while setting the transfer type.",
        "The connection to the server was cut while opening the order folder.",
        "The connection to the server was cut while the order was being sent.",
    };
    const int k = int(stage);
    // A time-out is reported the same way whatever the stage.
    if (client.TimedOut())
        return QStringLiteral("The server did not answer in time (time-out).");
    // This test comes before the FTPException test, so a closed connection gets the "cut" text
    // even if it is also an FTPException.
    if (dynamic_cast<const FTPConnectionClosed*>(&e))
        return QLatin1String(cut[k]);
    if (dynamic_cast<const FTPException*>(&e))
        return QLatin1String(refused[k]).arg(QString::fromStdString(e.what()));
    // A socket failure once the server had been reached: the connection
    // went while the wizard was using it.
    if (dynamic_cast<const ESockError*>(&e) || QLatin1String(e.what()) == QLatin1String("Not Connected"))
        return QLatin1String(cut[k]);
    return QString::fromStdString(e.what());
}

// ---------------------------------------------------------------------------
// The form

TOWMainForm::TOWMainForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("OWMainForm"));
    setWindowTitle(QStringLiteral("Order Wizard"));
    // Product information supplies the folder, URLs, upload port and service key once; every file
    // the wizard uses is built from ProgramFolder.
    const ProductInfo info = FillProductInfo();
    ProgramFolder = QDir::fromNativeSeparators(info.ProgramFolder);
    CatalogueUrl = info.OrderCatalogueUrl;
    NoticeUrl = info.OrderNoticeUrl;
    UploadPort = info.OrderUploadPort;
    // The parsed ServiceKey is what LoadCatalogue hands to ReadCatalogueFile to check the
    // catalogue.
    ParseStoredKey(info.OrderServiceKey.toStdString(), ServiceKey);

    HTTP = new TKqHTTP(this);
    HTTP->Port = 80;
    HTTP->TimeOut = 30000;
    FTP = new TKqFTP(this);
    // upload sets the port to UploadPort before each connect.
    FTP->Port = 21;
    FTP->TimeOut = 60000;
    FTP->UserID = QStringLiteral("anonymous");
    FTP->Password = QStringLiteral("xqcx@tpnixsa.kev");
    // Active mode with the user-type firewall setting; nothing in this file changes them later.
    FTP->Passive = false;
    FTP->FirewallType = FTUser;

    auto* outer = new QVBoxLayout(this);
    // All pages and buttons sit inside m_body, so setBusy can disable them at once during a
    // transfer while the progress form stays usable.
    m_body = new QWidget(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body);
    auto* box = new QVBoxLayout(m_body);
    // Pages are added in wizard order: welcome, message, products, billing, shipping, finish.
    // Navigation compares page pointers, not indexes.
    PageControl1 = new QStackedWidget(m_body);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    box->addWidget(PageControl1, 1);

    buildWelcomePage();
    MsgSheet = new QWidget;
    MsgSheet->setObjectName(QStringLiteral("MsgSheet"));
    {
        auto* l = new QVBoxLayout(MsgSheet);
        MsgRichEdit = new QTextEdit(MsgSheet);
        MsgRichEdit->setObjectName(QStringLiteral("MsgRichEdit"));
        MsgRichEdit->setReadOnly(true);
        l->addWidget(MsgRichEdit);
    }
    PageControl1->addWidget(MsgSheet);
    ProductSheet = new QWidget;
    ProductSheet->setObjectName(QStringLiteral("ProductSheet"));
    {
        auto* l = new QVBoxLayout(ProductSheet);
        PageControl2 = new QTabWidget(ProductSheet);
        PageControl2->setObjectName(QStringLiteral("PageControl2"));
        l->addWidget(PageControl2);
        // Three tabs are always built; LoadCatalogue hides the second and third when the catalogue
        // has fewer products.
        for (int i = 0; i < 3; ++i)
            buildProductPage(i);
    }
    PageControl1->addWidget(ProductSheet);
    buildBillingPage();
    buildShippingPage();
    buildFinishPage();

    auto* buttons = new QHBoxLayout;
    HelpBtn = new QPushButton(QStringLiteral("&Help"), m_body);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    // Shown only after the first Next, once the catalogue header with the contact details has been
    // loaded.
    HelpBtn->setVisible(false);
    buttons->addWidget(HelpBtn);
    buttons->addStretch(1);
    BackBtn = new QPushButton(QStringLiteral("<< &Back"), m_body);
    BackBtn->setObjectName(QStringLiteral("BackBtn"));
    BackBtn->setEnabled(false);
    NextBtn = new QPushButton(QStringLiteral("&Next >>"), m_body);
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    NextBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), m_body);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton* b : {BackBtn, NextBtn, CancelBtn})
        buttons->addWidget(b);
    box->addLayout(buttons);
    // SubmitBtn already exists because buildFinishPage ran above. Only NextBtn stays a default
    // button, so Enter always advances.
    for (QPushButton* b : {HelpBtn, BackBtn, CancelBtn, SubmitBtn})
        b->setAutoDefault(false);

    connect(NextBtn, &QPushButton::clicked, this, &TOWMainForm::NextBtnClick);
    connect(BackBtn, &QPushButton::clicked, this, &TOWMainForm::BackBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, &TOWMainForm::HelpBtnClick);
    connect(SubmitBtn, &QPushButton::clicked, this, &TOWMainForm::SubmitBtnClick);
    // PhoneCheck is created in buildBillingPage, which must run before this connect.
    connect(PhoneCheck, &QCheckBox::clicked, this, &TOWMainForm::PhoneCheckClick);
    PageControl1->setCurrentWidget(WelcomeSheet);
    resize(600, 500);
}

TOWMainForm::~TOWMainForm() = default;

void TOWMainForm::buildWelcomePage()
{
    WelcomeSheet = new QWidget;
    WelcomeSheet->setObjectName(QStringLiteral("WelcomeSheet"));
    auto* l = new QVBoxLayout(WelcomeSheet);
    auto* title = new QLabel(QStringLiteral("Welcome to Order Wizard"), WelcomeSheet);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    l->addWidget(title);
    for (const char* s :
         {"This wizard orders professionally printed copies of your design from the maker's printing service.",
          "It first retrieves the current products and prices over the Internet. You then choose quantities, "
          "options and shipping, enter your billing and shipping information, check the summary and submit "
          "the order together with your design.",
          "Make sure you are connected to the Internet, then press Next to continue."}) {
        auto* t = new QLabel(QString::fromLatin1(s), WelcomeSheet);
        t->setWordWrap(true);
        l->addWidget(t);
    }
    auto* proxy = new QGroupBox(WelcomeSheet);
    auto* pl = new QGridLayout(proxy);
    auto* proxyText = new QLabel(QStringLiteral("If you use a proxy server to connect to the Internet fill in these "
                                                "settings, otherwise leave them blank."),
                                 proxy);
    proxyText->setWordWrap(true);
    pl->addWidget(proxyText, 0, 0, 1, 2);
    // FormShow fills the proxy fields from the ini file and FormClose writes them back.
    ProxyServerEdit = edit(proxy, "ProxyServerEdit", 255);
    // Five characters cover any port number; proxyPort parses the text when a transfer starts.
    ProxyPortEdit = edit(proxy, "ProxyPortEdit", 5);
    auto* serverLabel = new QLabel(QStringLiteral("Proxy &Server:"), proxy);
    serverLabel->setBuddy(ProxyServerEdit);
    auto* portLabel = new QLabel(QStringLiteral("P&ort:"), proxy);
    portLabel->setBuddy(ProxyPortEdit);
    pl->addWidget(serverLabel, 1, 0);
    pl->addWidget(ProxyServerEdit, 1, 1);
    pl->addWidget(portLabel, 2, 0);
    pl->addWidget(ProxyPortEdit, 2, 1, Qt::AlignLeft);
    l->addWidget(proxy);
    l->addStretch(1);
    PageControl1->addWidget(WelcomeSheet);
}

void TOWMainForm::buildProductPage(int i)
{
    // Builds tab i, from 0 to 2, and names its widgets by number. FillProductPage fills the tab
    // after a catalogue loads.
    ProductPage& p = Products[size_t(i)];
    const QString n = QString::number(i + 1);
    p.Sheet = new QWidget;
    p.Sheet->setObjectName(QStringLiteral("Product%1Sheet").arg(n));
    auto* grid = new QGridLayout(p.Sheet);

    auto* qtyBox = new QHBoxLayout;
    auto* qtyLabel = new QLabel(QStringLiteral("&Quantity:"), p.Sheet);
    // Created with an empty name and renamed on the next line, because the name depends on the tab
    // number.
    p.QtyEdit = edit(p.Sheet, "", 5);
    p.QtyEdit->setObjectName(QStringLiteral("Product%1QtyEdit").arg(n));
    p.QtyEdit->setMaximumWidth(80);
    qtyLabel->setBuddy(p.QtyEdit);
    p.MinQtyLabel = new QLabel(p.Sheet);
    p.MinQtyLabel->setObjectName(QStringLiteral("Product%1MinQtyLabel").arg(n));
    qtyBox->addWidget(qtyLabel);
    qtyBox->addWidget(p.QtyEdit);
    qtyBox->addWidget(p.MinQtyLabel, 1);
    grid->addLayout(qtyBox, 0, 0);

    // Both groups start without items; FillProductPage sets them from the catalogue.
    p.ShipRadioGroup = new TRadioGroup(QStringLiteral("Shipment Options"), {}, 1, p.Sheet);
    p.ShipRadioGroup->setObjectName(QStringLiteral("Product%1ShipRadioGroup").arg(n));
    grid->addWidget(p.ShipRadioGroup, 1, 0);
    p.OptionsRadioGroup = new TRadioGroup(QStringLiteral("Options"), {}, 1, p.Sheet);
    p.OptionsRadioGroup->setObjectName(QStringLiteral("Product%1OptionsRadioGroup").arg(n));
    grid->addWidget(p.OptionsRadioGroup, 2, 0);

    auto* pricing = new QGroupBox(QStringLiteral("Pricing"), p.Sheet);
    auto* pl = new QVBoxLayout(pricing);
    p.PriceHeaderLabel = new QLabel(pricing);
    p.PriceHeaderLabel->setObjectName(QStringLiteral("Product%1PriceHeaderLabel").arg(n));
    p.PriceHeaderLabel->setTextFormat(Qt::PlainText);
    p.ScheduleMemo = new QPlainTextEdit(pricing);
    p.ScheduleMemo->setObjectName(QStringLiteral("Product%1ScheduleMemo").arg(n));
    p.ScheduleMemo->setReadOnly(true);
    p.ScheduleMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The same tab stops as the header label above it.
    p.ScheduleMemo->setTabStopDistance(p.PriceHeaderLabel->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 8);
    pl->addWidget(p.PriceHeaderLabel);
    pl->addWidget(p.ScheduleMemo);
    p.INShipLabel = new QLabel(QStringLiteral("International shipping charges vary. You will be contacted with "
                                              "the shipping charges before your order is shipped."),
                               pricing);
    p.INShipLabel->setObjectName(QStringLiteral("Product%1INShipLabel").arg(n));
    p.INShipLabel->setWordWrap(true);
    // FillProductPage shows this only when the product's international price is zero.
    p.INShipLabel->setVisible(false);
    pl->addWidget(p.INShipLabel);
    grid->addWidget(pricing, 0, 1, 3, 1);

    p.DescRichEdit = new QTextEdit(p.Sheet);
    p.DescRichEdit->setObjectName(QStringLiteral("Product%1DescRichEdit").arg(n));
    p.DescRichEdit->setReadOnly(true);
    p.DescRichEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    grid->addWidget(p.DescRichEdit, 3, 0, 1, 2);

    p.FilePanel = new QWidget(p.Sheet);
    p.FilePanel->setObjectName(QStringLiteral("Product%1FilePanel").arg(n));
    auto* fl = new QHBoxLayout(p.FilePanel);
    fl->setContentsMargins(0, 0, 0, 0);
    auto* fileLabel = new QLabel(QStringLiteral("File:"), p.FilePanel);
    p.FileEdit = new QLineEdit(p.FilePanel);
    p.FileEdit->setObjectName(QStringLiteral("Product%1FileEdit").arg(n));
    p.ChooseFileBtn = new QPushButton(QStringLiteral("..."), p.FilePanel);
    p.ChooseFileBtn->setObjectName(i == 1 ? QStringLiteral("BitBtn1")
                                          : QStringLiteral("Product%1ChooseFileBtn").arg(n));
    p.ChooseFileBtn->setAutoDefault(false);
    p.ChooseFileBtn->setMaximumWidth(32);
    fl->addWidget(fileLabel);
    fl->addWidget(p.FileEdit, 1);
    fl->addWidget(p.ChooseFileBtn);
    grid->addWidget(p.FilePanel, 4, 0, 1, 2);
    grid->setRowStretch(3, 1);
    // i is captured by value, so each tab's button opens the picker for its own file field.
    connect(p.ChooseFileBtn, &QPushButton::clicked, this, [this, i] { ChooseFileBtnClick(i); });
    PageControl2->addTab(p.Sheet, QStringLiteral("Product %1").arg(n));
}

void TOWMainForm::buildBillingPage()
{
    BISheet = new QWidget;
    BISheet->setObjectName(QStringLiteral("BISheet"));
    auto* l = new QVBoxLayout(BISheet);
    auto* title = new QLabel(QStringLiteral("&Billing Information"), BISheet);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    l->addWidget(title);
    auto* grid = new QGridLayout;
    // Each maximum length is one less than the record width in kCustomerKeys, 49 for Name against
    // 50, so text typed in single-byte characters is never cut when the record is built.
    NameEdit = edit(BISheet, "NameEdit", 49);
    title->setBuddy(NameEdit);
    Addr1Edit = edit(BISheet, "Addr1Edit", 49);
    Addr2Edit = edit(BISheet, "Addr2Edit", 49);
    CityEdit = edit(BISheet, "CityEdit", 39);
    StateEdit = edit(BISheet, "StateEdit", 19);
    ZipEdit = edit(BISheet, "ZipEdit", 19);
    CountryEdit = edit(BISheet, "CountryEdit", 29);
    // The default country, which FormShow keeps when the ini file has none.
    CountryEdit->setText(QStringLiteral("USA"));
    DayPhoneEdit = edit(BISheet, "DayPhoneEdit", 19);
    EvePhoneEdit = edit(BISheet, "EvePhoneEdit", 19);
    FaxEdit = edit(BISheet, "FaxEdit", 19);
    EmailEdit = edit(BISheet, "EmailEdit", 99);
    // The address on the left, how to reach the customer on the right.
    const struct {
        const char* label;
        QLineEdit* edit;
        int row, column;
    } rows[] = {
        {"Name: *", NameEdit, 0, 0},          {"Address: *", Addr1Edit, 1, 0},      {"", Addr2Edit, 2, 0},
        {"City: *", CityEdit, 3, 0},          {"State: *", StateEdit, 4, 0},        {"Zip:", ZipEdit, 5, 0},
        {"Country: *", CountryEdit, 6, 0},    {"Day Phone:", DayPhoneEdit, 0, 2},   {"Evening Phone:", EvePhoneEdit, 1, 2},
        {"FAX:", FaxEdit, 2, 2},              {"E-mail: *", EmailEdit, 3, 2},
    };
    // Labels sit in column 0 or 2 with their edit one column to the right, giving the address
    // pairs on the left and the contact pairs on the right.
    for (const auto& r : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(r.label), BISheet), r.row, r.column);
        grid->addWidget(r.edit, r.row, r.column + 1);
    }
    l->addLayout(grid);
    // Ticking it clears and hides the card fields through PhoneCheckClick and lets CheckPayment
    // pass without them. The summary then asks for the customer to be contacted.
    PhoneCheck = new QCheckBox(QStringLiteral("I prefer to give my credit card information by phone or pay by check "
                                              "or money order."),
                               BISheet);
    PhoneCheck->setObjectName(QStringLiteral("PhoneCheck"));
    l->addWidget(PhoneCheck);
    CCPanel = new QWidget(BISheet);
    CCPanel->setObjectName(QStringLiteral("CCPanel"));
    auto* cl = new QHBoxLayout(CCPanel);
    cl->setContentsMargins(0, 0, 0, 0);
    // Four card types in two columns; the chosen index becomes the record's CardType.
    CCRadioGroup = new TRadioGroup(QStringLiteral("Credit Card Type"),
                                   {QStringLiteral("Visa"), QStringLiteral("MasterCard"), QStringLiteral("AMEX"),
                                    QStringLiteral("Discover")},
                                   2, CCPanel);
    CCRadioGroup->setObjectName(QStringLiteral("CCRadioGroup"));
    cl->addWidget(CCRadioGroup);
    auto* cf = new QFormLayout;
    CCNoEdit = edit(CCPanel, "CCNoEdit", 29);
    // Nine characters for mm/yy; CheckPayment asks only for at least three bytes.
    CCExpDateEdit = edit(CCPanel, "CCExpDateEdit", 9);
    cf->addRow(QStringLiteral("Credit Card #:"), CCNoEdit);
    cf->addRow(QStringLiteral("Exp. Date (mm/yy):"), CCExpDateEdit);
    cl->addLayout(cf, 1);
    l->addWidget(CCPanel);
    l->addWidget(new QLabel(QStringLiteral("Fields marked * are required."), BISheet));
    l->addStretch(1);
    PageControl1->addWidget(BISheet);
}

void TOWMainForm::buildShippingPage()
{
    SISheet = new QWidget;
    SISheet->setObjectName(QStringLiteral("SISheet"));
    auto* l = new QVBoxLayout(SISheet);
    auto* title = new QLabel(QStringLiteral("&Shipping Information"), SISheet);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    l->addWidget(title);
    auto* grid = new QGridLayout;
    ShipNameEdit = edit(SISheet, "ShipNameEdit", 49);
    title->setBuddy(ShipNameEdit);
    ShipAddr1Edit = edit(SISheet, "ShipAddr1Edit", 49);
    ShipAddr2Edit = edit(SISheet, "ShipAddr2Edit", 49);
    ShipCityEdit = edit(SISheet, "ShipCityEdit", 39);
    ShipStateEdit = edit(SISheet, "ShipStateEdit", 19);
    ShipZipEdit = edit(SISheet, "ShipZipEdit", 19);
    ShipCountryEdit = edit(SISheet, "ShipCountryEdit", 29);
    ShipCountryEdit->setText(QStringLiteral("USA"));
    // No required marks here, because CheckRequiredFields looks only at the billing fields.
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"Name:", ShipNameEdit},   {"Address:", ShipAddr1Edit}, {"", ShipAddr2Edit},
        {"City:", ShipCityEdit},   {"State:", ShipStateEdit},   {"Zip:", ShipZipEdit},
        {"Country:", ShipCountryEdit},
    };
    int r = 0;
    for (const auto& [label, e] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), SISheet), r, 0);
        grid->addWidget(e, r, 1);
        ++r;
    }
    // Column 2 holds nothing; its stretch keeps the edits from taking the whole width.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    l->addLayout(grid);
    l->addWidget(new QLabel(QStringLiteral("Special Instructions, Comments, Notes, etc.:"), SISheet));
    ShipNotesMemo = new QPlainTextEdit(SISheet);
    ShipNotesMemo->setObjectName(QStringLiteral("ShipNotesMemo"));
    // At most 255 characters, as the record holds.
    connect(ShipNotesMemo, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = ShipNotesMemo->toPlainText();
        // Only an overlong text is rewritten. The blocker keeps setPlainText from firing this
        // handler again, and the cursor is moved to the end because setPlainText resets it.
        if (t.size() > 255) {
            QSignalBlocker block(ShipNotesMemo);
            ShipNotesMemo->setPlainText(t.left(255));
            ShipNotesMemo->moveCursor(QTextCursor::End);
        }
    });
    l->addWidget(ShipNotesMemo, 1);
    PageControl1->addWidget(SISheet);
}

void TOWMainForm::buildFinishPage()
{
    FinishSheet = new QWidget;
    FinishSheet->setObjectName(QStringLiteral("FinishSheet"));
    auto* l = new QVBoxLayout(FinishSheet);
    auto* title = new QLabel(QStringLiteral("Finish"), FinishSheet);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    l->addWidget(title);
    SummaryMemo = new QPlainTextEdit(FinishSheet);
    SummaryMemo->setObjectName(QStringLiteral("SummaryMemo"));
    SummaryMemo->setReadOnly(true);
    // A fixed-pitch font, so that the labels padded to ten characters in FinishSheetShow line up.
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    SummaryMemo->setFont(mono);
    l->addWidget(SummaryMemo, 1);
    // Its clicked signal is connected in the constructor, after this page exists.
    SubmitBtn = new QPushButton(QStringLiteral("&Submit Order"), FinishSheet);
    SubmitBtn->setObjectName(QStringLiteral("SubmitBtn"));
    l->addWidget(SubmitBtn, 0, Qt::AlignHCenter);
    PageControl1->addWidget(FinishSheet);
}

QString TOWMainForm::FolderFile(const QString& name) const { return QDir(ProgramFolder).filePath(name); }

QString TOWMainForm::IniFileName() const { return FolderFile(kIniName); }

// ---------------------------------------------------------------------------
// Showing and closing

void TOWMainForm::showEvent(QShowEvent* e)
{
    // FormShow runs on the first show only, so later shows keep what the user has typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    QDialog::showEvent(e);
}

void TOWMainForm::FormShow()
{
    const QString ini = IniFileName();
    // Loads the proxy and [Customer] settings into the form. The card fields and card type come
    // from a freshly made record, and the notes are cleared.
    ProxyServerEdit->setText(ini::getProfileString(QStringLiteral("Proxy"), QStringLiteral("Server"), {}, ini));
    ProxyPortEdit->setText(
        QString::number(ini::getProfileInt(QStringLiteral("Proxy"), QStringLiteral("Port"), 0, ini)));
    OrderRecord record;
    for (const CustomerKey& k : kCustomerKeys)
        record.*k.member =
            bytes(ini::getProfileString(QStringLiteral("Customer"), QLatin1String(k.key), {}, ini), k.width);
    // Saved before SetOrderRecord, because it overwrites every edit, the countries included.
    const QString country = CountryEdit->text(), shipCountry = ShipCountryEdit->text();
    SetOrderRecord(record);
    // A first order keeps the form's country.
    if (record.Country.isEmpty())
        CountryEdit->setText(country);
    if (record.ShipCountry.isEmpty())
        ShipCountryEdit->setText(shipCountry);
    ShipNotesMemo->clear();
}

void TOWMainForm::FormClose()
{
    const QString ini = IniFileName();
    // Writes the proxy and customer fields back to the ini file on every close, including after a
    // submitted order.
    ini::writeProfileString(QStringLiteral("Proxy"), QStringLiteral("Server"), ProxyServerEdit->text(), ini);
    ini::writeProfileString(QStringLiteral("Proxy"), QStringLiteral("Port"), ProxyPortEdit->text(), ini);
    const OrderRecord record = GetOrderRecord();
    for (const CustomerKey& k : kCustomerKeys)
        ini::writeProfileString(QStringLiteral("Customer"), QLatin1String(k.key), text(record.*k.member), ini);
}

void TOWMainForm::done(int result)
{
    // Every way of closing (accept, reject, Cancel or the window's close) arrives here.
    if (m_busy) {
        // Closing while a transfer runs stops it as Abort does; the wizard
        // closes once the step has ended.
        m_closeWhenIdle = true;
        // The running step sees m_closeWhenIdle at its end and calls reject, which returns here
        // with m_busy cleared.
        abortTransfer();
        return;
    }
    FormClose();
    QDialog::done(result);
}

// ---------------------------------------------------------------------------
// Record and checks

std::vector<std::pair<QByteArray OrderRecord::*, QLineEdit*>> TOWMainForm::recordEdits() const
{
    // Pairs each record field with its edit. GetOrderRecord and SetOrderRecord share this one
    // table, so the two always cover the same fields.
    return {
        {&OrderRecord::Name, NameEdit},           {&OrderRecord::Addr1, Addr1Edit},
        {&OrderRecord::Addr2, Addr2Edit},         {&OrderRecord::City, CityEdit},
        {&OrderRecord::State, StateEdit},         {&OrderRecord::Zip, ZipEdit},
        {&OrderRecord::Country, CountryEdit},     {&OrderRecord::DayPhone, DayPhoneEdit},
        {&OrderRecord::EvePhone, EvePhoneEdit},   {&OrderRecord::Fax, FaxEdit},
        {&OrderRecord::Email, EmailEdit},         {&OrderRecord::ShipName, ShipNameEdit},
        {&OrderRecord::ShipAddr1, ShipAddr1Edit}, {&OrderRecord::ShipAddr2, ShipAddr2Edit},
        {&OrderRecord::ShipCity, ShipCityEdit},   {&OrderRecord::ShipState, ShipStateEdit},
        {&OrderRecord::ShipZip, ShipZipEdit},     {&OrderRecord::ShipCountry, ShipCountryEdit},
        {&OrderRecord::CardNo, CCNoEdit},         {&OrderRecord::CardExp, CCExpDateEdit},
    };
}

OrderRecord TOWMainForm::GetOrderRecord() const
{
    OrderRecord r;
    for (const auto& [member, e] : recordEdits())
        r.*member = bytes(e->text(), e->maxLength() + 1);
    // Narrowed to int8_t; CheckPayment treats a negative index as no card chosen.
    r.CardType = int8_t(CCRadioGroup->ItemIndex());
    // 256 keeps 255 bytes, the same limit the memo enforces on characters.
    r.ShipNotes = bytes(ShipNotesMemo->toPlainText(), 256);
    return r;
}

void TOWMainForm::SetOrderRecord(const OrderRecord& r)
{
    for (const auto& [member, e] : recordEdits())
        e->setText(text(r.*member));
    CCRadioGroup->SetItemIndex(r.CardType);
    ShipNotesMemo->setPlainText(text(r.ShipNotes));
}

bool TOWMainForm::CheckRequiredFields(const OrderRecord& r)
{
    return !r.Name.isEmpty() && !r.Addr1.isEmpty() && !r.City.isEmpty() && !r.State.isEmpty()
           && !r.Country.isEmpty() && r.Email.size() >= 5;
}

bool TOWMainForm::CheckPayment(const OrderRecord& r) const
{
    if (PhoneCheck->isChecked())
        return true;
    // Needs a chosen card, at least 10 bytes of card number and at least 3 of expiry, so an expiry
    // like "125" passes. The card number's digits are not checked.
    return r.CardType >= 0 && r.CardNo.size() >= 10 && r.CardExp.size() >= 3;
}

void TOWMainForm::PhoneCheckClick()
{
    // The fields are cleared whichever way the box goes, so switching back to card payment shows
    // them empty and nothing typed earlier stays in the record.
    CCNoEdit->clear();
    CCExpDateEdit->clear();
    CCPanel->setVisible(!PhoneCheck->isChecked());
}

bool TOWMainForm::quantity(int i, int* value) const
{
    const QString t = Products[size_t(i)].QtyEdit->text();
    // A blank field means the product is not ordered and counts as 0, not as an error.
    if (t.isEmpty()) {
        *value = 0;
        return true;
    }
    return decimal(t, value);
}

bool TOWMainForm::CheckQuantities()
{
    // Needs at least one ordered product, each at or above its minimum and with a file chosen. It
    // also sets m_orderedCount, which writePackage puts into the package.
    const int count = int(m_catalogue.products.size());
    // A quantity that is no number refuses the page with its own message.
    for (int i = 0; i < count; ++i) {
        int q = 0;
        if (!quantity(i, &q)) {
            Prompter::error(this, notDecimal(Products[size_t(i)].QtyEdit->text()));
            return false;
        }
    }
    auto ordered = [&](int i) {
        const QString t = Products[size_t(i)].QtyEdit->text();
        // Ordering is decided on the text: only a blank field or exactly "0" means not ordered.
        return !t.isEmpty() && t != QLatin1String("0");
    };
    m_orderedCount = 0;
    for (int i = 0; i < count; ++i)
        if (ordered(i))
            ++m_orderedCount;
    // With no products in the catalogue the count stays 0, so the page is refused.
    bool ok = m_orderedCount >= 1;
    for (int i = 0; ok && i < count; ++i) {
        if (!ordered(i))
            continue;
        int q = 0;
        // This cannot fail here, because the first loop has already parsed every quantity.
        quantity(i, &q);
        // A negative quantity orders nothing that could be priced.
        ok = q >= 0 && q >= m_catalogue.products[size_t(i)].minimumQuantity
             && !Products[size_t(i)].FileEdit->text().isEmpty();
    }
    if (!ok)
        Prompter::error(this, OrderMessage(sidOrderQuantities));
    return ok;
}

OrderItem TOWMainForm::BuildOrderItem(int i) const
{
    // Builds the priced line for product i from its tab. It throws OrderFormatError when the
    // quantity is not a number, and callers catch any std::exception from it.
    const ProductPage& p = Products[size_t(i)];
    int q = 0;
    if (!quantity(i, &q))
        throw OrderFormatError(notDecimal(p.QtyEdit->text()).toStdString());
    // A blank quantity forces shipment index 0, so a product that is not ordered never carries the
    // chosen shipment.
    const int ship = p.QtyEdit->text().isEmpty() ? 0 : p.ShipRadioGroup->ItemIndex();
    return ::BuildOrderItem(m_catalogue.products[size_t(i)], q, ship, p.OptionsRadioGroup->ItemIndex());
}

// ---------------------------------------------------------------------------
// Navigation

void TOWMainForm::showPage(QWidget* page)
{
    PageControl1->setCurrentWidget(page);
    // The summary is rebuilt every time the finish page appears, so it always reflects the latest
    // edits.
    if (page == FinishSheet)
        FinishSheetShow();
}

bool TOWMainForm::PageControl1Changing()
{
    // Checks the page being left. Only NextBtnClick calls this, so Back never checks, and the
    // message and shipping pages always pass.
    QWidget* page = PageControl1->currentWidget();
    if (page == WelcomeSheet) {
        int port = 0;
        return proxyPort(&port);
    }
    if (page == ProductSheet) {
        if (!CheckQuantities())
            return false;
        // Every ordered line must have a price the order can carry.
        for (int i = 0; i < int(m_catalogue.products.size()); ++i) {
            try {
                // The result is thrown away; only a throw matters. A pricing failure stops the
                // user here, while the summary would skip the line silently.
                BuildOrderItem(i);
            } catch (const std::exception& e) {
                Prompter::error(this, withReason(sidOrderProcessing, QString::fromStdString(e.what())));
                return false;
            }
        }
        return true;
    }
    if (page == BISheet) {
        const OrderRecord r = GetOrderRecord();
        bool ok = true;
        // Both checks run, so both messages can appear one after the other.
        if (!CheckRequiredFields(r)) {
            Prompter::error(this, OrderMessage(sidOrderRequiredFields));
            ok = false;
        }
        if (!CheckPayment(r)) {
            Prompter::error(this, OrderMessage(sidOrderCreditCard));
            ok = false;
        }
        return ok;
    }
    return true;
}

void TOWMainForm::NextBtnClick()
{
    // Turned away while a transfer runs; otherwise the current page must first pass its checks.
    if (m_busy || !PageControl1Changing())
        return;
    QWidget* page = PageControl1->currentWidget();
    if (page == WelcomeSheet) {
        // Leaving the welcome page downloads the catalogue, and the wizard moves on only when that
        // succeeded.
        if (!WelcomeSheetHide())
            return;
        showPage(MsgSheet);
        BackBtn->setEnabled(true);
        HelpBtn->setVisible(true);
    } else if (page == MsgSheet) {
        showPage(ProductSheet);
    } else if (page == ProductSheet) {
        showPage(BISheet);
    } else if (page == BISheet) {
        showPage(SISheet);
    } else if (page == SISheet) {
        showPage(FinishSheet);
        // The finish page is last; the order goes out through SubmitBtn.
        NextBtn->setEnabled(false);
    }
}

void TOWMainForm::BackBtnClick()
{
    if (m_busy)
        return;
    QWidget* page = PageControl1->currentWidget();
    if (page == MsgSheet) {
        showPage(WelcomeSheet);
        // Returning to welcome does not download again, because WelcomeSheetHide returns at once
        // after m_dataRetrieved is set.
        BackBtn->setEnabled(false);
    } else if (page == ProductSheet) {
        showPage(MsgSheet);
    } else if (page == BISheet) {
        showPage(ProductSheet);
    } else if (page == SISheet) {
        showPage(BISheet);
    } else if (page == FinishSheet) {
        showPage(SISheet);
        NextBtn->setEnabled(true);
    }
}

void TOWMainForm::ChooseFileBtnClick(int page)
{
    QLineEdit* e = Products[size_t(page)].FileEdit;
    const QString chosen = Prompter::instance().openFileName(this, QStringLiteral("Select File"),
                                                             QFileInfo(e->text()).absolutePath(),
                                                             QStringLiteral("All Files (*)"));
    // A cancelled picker returns an empty name, which leaves the field as it was.
    if (!chosen.isEmpty())
        e->setText(chosen);
}

void TOWMainForm::HelpBtnClick()
{
    const CatalogueHeader& h = m_catalogue.header;
    // The contact details come from the header of the loaded catalogue.
    ShowContactForm(this, text(h.contactName), text(h.contactEmail), text(h.contactPhone1), text(h.contactPhone2));
}

// ---------------------------------------------------------------------------
// Transfers

void TOWMainForm::setBusy(bool busy)
{
    m_busy = busy;
    // Disables the whole body so nothing can be used during a step. m_busy also turns away Next,
    // Back and Submit, and makes done abort instead of closing.
    m_body->setEnabled(!busy);
}

void TOWMainForm::failed(const QString& message)
{
    // Hidden first, so the error box is not covered by the progress form.
    if (m_progress)
        m_progress->hide();
    // A wizard the user closed meanwhile goes without a word.
    if (!m_closeWhenIdle)
        Prompter::error(this, message);
}

void TOWMainForm::abortTransfer()
{
    // Sets the flag that the steps check between stages and stops the client that is running, if
    // any. Both the progress form's Abort and done call this.
    m_aborted = true;
    if (m_running)
        m_running->Abort();
}

void TOWMainForm::checkAborted() const
{
    // Steps call this between stages, so an abort lands in the same catch as any other failure.
    if (m_aborted)
        throw EAbortError(QStringLiteral("The transfer was aborted"));
}

void TOWMainForm::pause()
{
    // Waits StepPause milliseconds inside a local event loop, so the progress form stays
    // responsive. It checks for an abort before and after, throwing EAbortError.
    checkAborted();
    if (StepPause > 0) {
        QEventLoop loop;
        // The loop ends on this timer or on the poll below, whichever comes first.
        QTimer::singleShot(StepPause, &loop, &QEventLoop::quit);
        // Abort ends the pause at once.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (m_aborted)
                loop.quit();
        });
        // Polled every 20 ms, so an abort ends the wait within about that time.
        poll.start(20);
        loop.exec();
    }
    checkAborted();
}

bool TOWMainForm::proxyPort(int* port)
{
    const QString t = ProxyPortEdit->text();
    // Empty text means port 0. Bad text shows a message and returns false, leaving *port as it
    // was.
    if (t.isEmpty()) {
        *port = 0;
        return true;
    }
    if (decimal(t, port))
        return true;
    Prompter::error(this, notDecimal(t));
    return false;
}

void TOWMainForm::getFile(const QString& url)
{
    // Downloads url into HTTP->Body. m_running is cleared on every path, so abortTransfer never
    // touches an idle client.
    checkAborted();
    // Cleared so that TransferFailureText reads only this download's socket error.
    HTTP->SetLastErrorNo(0);
    m_running = HTTP;
    try {
        HTTP->Get(url);
    } catch (...) {
        m_running = nullptr;
        throw;
    }
    m_running = nullptr;
    // An abort that arrived while Get ran is reported as an abort even if Get returned.
    checkAborted();
    // An error page is no download.
    if (HTTP->ReplyNumber() >= 300) {
        // The error page written into the body file is deleted before the throw.
        QFile::remove(HTTP->Body);
        throw EServerAnswer(QStringLiteral("The server answered %1 for %2.").arg(HTTP->ReplyNumber()).arg(url));
    }
}

bool TOWMainForm::WelcomeSheetHide()
{
    // Fetches the catalogue and then the notice under a progress form, and returns true when data
    // are loaded. Once that has succeeded, later calls return at once without downloading.
    if (m_dataRetrieved)
        return true;
    int port = 0;
    if (!proxyPort(&port))
        return false;
    // The progress form lives for this call only; m_progress is cleared before the form is
    // destroyed, so failed() never reaches a form that is gone.
    auto progress = std::make_unique<TOWProgressForm>(this);
    m_progress = progress.get();
    // The flags are reset for each step, so a stop from an earlier step does not end this one.
    m_aborted = false;
    m_closeWhenIdle = false;
    progress->OnAbort = [this] { abortTransfer(); };
    ShowProgress(progress.get(), QStringLiteral("Retrieving Data Files"), false, true);
    setBusy(true);
    progress->SetTitle(QStringLiteral("Please Wait..."));
    progress->SetStatus(QStringLiteral("Connecting to Server... (This may take a minute)."));
    const QString header = FolderFile(kHeaderFile), body = FolderFile(kCatalogueFile);
    QString failure;
    try {
        pause();
        HTTP->InputFileMode = true;
        HTTP->OutputFileMode = true;
        HTTP->Header = header;
        // The proxy settings are taken from the fields at this moment; the HTTP client writes the
        // reply header and body to the named files.
        HTTP->Proxy = ProxyServerEdit->text().trimmed();
        HTTP->ProxyPort = port;
        progress->SetStatus(QStringLiteral("Retrieving Data Files"));
        HTTP->Body = body;
        getFile(CatalogueUrl);
        pause();
    } catch (const EServerAnswer& e) {
        // A server that answered was contacted: what it answered is said
        // under the catalogue's heading, not as "Unable to contact the server".
        failure = withReason(sidOrderDataFile, QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        // Any other failure, an abort included, is reported as no contact, with the cause given by
        // TransferFailureText.
        failure = withReason(sidOrderNoServer, TransferFailureText(e, *HTTP, m_aborted));
    }
    if (!failure.isEmpty()) {
        failed(failure);
    } else if (LoadCatalogue(body)) {
        m_dataRetrieved = true;
    } else {
        progress->hide();
    }
    // The downloaded catalogue is never kept, whatever the outcome.
    QFile::remove(body);

    if (m_dataRetrieved) {
        // The notice; a failed download shows the copy kept from before.
        const QString notice = FolderFile(kNoticeFile), fresh = FolderFile(kNoticeDownload);
        try {
            HTTP->Body = fresh;
            getFile(NoticeUrl);
            // The old notice is removed first, because QFile::rename does not overwrite an
            // existing file.
            QFile::remove(notice);
            QFile::rename(fresh, notice);
            // A throw from this pause or from getFile is swallowed, because the notice is
            // optional.
            pause();
        } catch (const std::exception&) {
        }
        QFile::remove(fresh);
        QString error;
        // The kept copy is read even when it was not refreshed; if no copy can be read, the
        // fallback text is shown.
        if (!rtf::ReadFile(notice, MsgRichEdit->document(), &error))
            MsgRichEdit->setPlainText(QStringLiteral("No Message Available."));
        progress->hide();
    }
    QFile::remove(header);
    m_progress = nullptr;
    progress.reset();
    setBusy(false);
    // A close asked for during the step, or after an update notice, happens only now that m_busy
    // is cleared, so done closes instead of deferring again.
    if (m_closeWhenIdle)
        reject();
    return m_dataRetrieved;
}

bool TOWMainForm::LoadCatalogue(const QString& fileName)
{
    // Reads and checks the file with ServiceKey; on success it keeps at most three products and
    // fills their tabs. Each failure is reported through failed() and returns false.
    Catalogue cat;
    try {
        cat = ReadCatalogueFile(fileName, ServiceKey);
    } catch (const CatalogueError& e) {
        QString reason;
        QFile got(fileName);
        // A web page sent instead of the catalogue is named as such before the error kind is
        // looked at; only its first 4096 bytes are read.
        if (got.open(QIODevice::ReadOnly) && LooksLikeWebPage(got.read(4096))) {
            failed(withReason(sidOrderDataFile, QStringLiteral("The server sent a web page, not the catalogue.")));
            return false;
        }
        // A kind not listed here leaves reason empty, so only the data-file message is shown.
        switch (e.kind()) {
        case CatalogueError::BadSignature:
            reason = QStringLiteral("The catalogue's signature check failed.");
            break;
        case CatalogueError::ShortHead:
        case CatalogueError::ShortBody:
            reason = QStringLiteral("The catalogue is incomplete.");
            break;
        case CatalogueError::BadContent:
            reason = QStringLiteral("The catalogue is damaged.");
            break;
        }
        failed(withReason(sidOrderDataFile, reason));
        return false;
    } catch (const std::exception& e) {
        failed(withReason(sidOrderDataFile, QString::fromStdString(e.what())));
        return false;
    }
    // A catalogue that needs a newer wizard shows the update notice and closes the wizard when the
    // step ends.
    if (cat.header.minimumVersion > kWizardVersion) {
        if (m_progress)
            m_progress->hide();
        ShowUpdateNotice(this, text(cat.header.updateUrl));
        m_closeWhenIdle = true;
        return false;
    }
    // Only three product tabs exist, so extra products are dropped and the header count is made to
    // match.
    if (cat.products.size() > 3)
        cat.products.resize(3);
    cat.header.productCount = uint32_t(cat.products.size());
    m_catalogue = std::move(cat);
    for (int i = 0; i < int(m_catalogue.products.size()); ++i)
        FillProductPage(i);
    // The first tab always stays visible.
    PageControl2->setTabVisible(1, m_catalogue.products.size() >= 2);
    PageControl2->setTabVisible(2, m_catalogue.products.size() >= 3);
    return true;
}

void TOWMainForm::FillProductPage(int i)
{
    const ProductRecord& product = m_catalogue.products[size_t(i)];
    ProductPage& p = Products[size_t(i)];
    // '&' is doubled so that a product name shows it instead of turning the next letter into a
    // shortcut.
    PageControl2->setTabText(i, text(product.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
    QString error;
    // A description that is not readable RTF is shown as plain text.
    if (!rtf::Read(product.description, p.DescRichEdit->document(), &error))
        p.DescRichEdit->setPlainText(text(product.description));
    p.MinQtyLabel->setText(QStringLiteral("Minimum of %1 required.").arg(product.minimumQuantity));
    QStringList options;
    // Options stop at the first empty name, and there are never more than kOptionCount of them.
    for (int k = 0; k < kOptionCount && !product.optionName[size_t(k)].isEmpty(); ++k)
        options << text(product.optionName[size_t(k)]).replace(QLatin1Char('&'), QStringLiteral("&&"));
    p.OptionsRadioGroup->SetItems(options);
    // The first option and the first shipment are preselected, so every item starts with both.
    p.OptionsRadioGroup->SetItemIndex(0);
    p.PriceHeaderLabel->setText(QStringLiteral("From\tTo\tPrice Each"));
    p.ScheduleMemo->setPlainText(PriceScheduleLines(product).join(QLatin1Char('\n')));
    p.ShipRadioGroup->SetItems(ShipmentOptionTexts(product));
    p.INShipLabel->setVisible(product.shipInternational == 0);
    p.ShipRadioGroup->SetItemIndex(0);
    // The tab order is rebuilt here because SetItems has just created new radio buttons.
    orderProductPageTabs(p);
}

void TOWMainForm::orderProductPageTabs(const ProductPage& p)
{
    // The choices are made after the page: Tab goes through the page as it
    // reads (quantity, shipment, options, prices, description, file) and
    // then to the dialog's buttons.
    QList<QWidget*> chain{p.QtyEdit};
    for (TRadioGroup* g : {p.ShipRadioGroup, p.OptionsRadioGroup})
        for (int k = 0; k < g->Count(); ++k)
            chain << g->Item(k);
    chain << p.ScheduleMemo << p.DescRichEdit << p.FileEdit << p.ChooseFileBtn;
    // Each widget is linked to the one before it. For example quantity leads to the first shipment
    // button, and the file button comes last.
    for (qsizetype k = 1; k < chain.size(); ++k)
        QWidget::setTabOrder(chain[k - 1], chain[k]);
}

void TOWMainForm::SetDesignFile(const QString& path)
{
    // Puts the same path on every tab and hides the file rows, so no other file can be picked;
    // CheckQuantities then finds a file on every ordered tab.
    for (ProductPage& p : Products) {
        p.FileEdit->setText(path);
        p.FilePanel->setVisible(false);
    }
}

// ---------------------------------------------------------------------------
// Summary

void TOWMainForm::FinishSheetShow()
{
    // Builds the text summary from the record and the products. A product whose item cannot be
    // built, or whose quantity is 0, is left out.
    const OrderRecord r = GetOrderRecord();
    QStringList lines{QStringLiteral("Products"), QStringLiteral("--------")};
    for (int i = 0; i < int(m_catalogue.products.size()); ++i) {
        OrderItem item;
        try {
            item = BuildOrderItem(i);
        } catch (const std::exception&) {
            continue;
        }
        if (item.quantity == 0)
            continue;
        const ProductPage& p = Products[size_t(i)];
        lines << QStringLiteral("Name:      ") + text(item.name);
        lines << QStringLiteral("Option:    ") + text(item.optionText);
        lines << QStringLiteral("Qty:       %1").arg(item.quantity);
        lines << (item.shipping == shipUsaStandard  ? QStringLiteral("Ship:      Standard")
                  : item.shipping == shipUsaExpress ? QStringLiteral("Ship:      Express")
                                                    : QStringLiteral("Ship:      International"));
        // The total is in 1/100000 dollar units, so 4500000 prints as 45.00.
        const QString total = QString::asprintf("%.02f", item.total * 0.00001);
        lines << (item.shipping == shipInternational
                      ? QStringLiteral("Total:     $%1 plus shipping (you will be contacted)").arg(total)
                      : QStringLiteral("Total:     $%1").arg(total));
        lines << QStringLiteral("File:      ") + p.FileEdit->text();
        lines << QString();
    }
    lines << QStringLiteral("Billing Information") << QStringLiteral("-------------------");
    lines << QStringLiteral("Name:      ") + text(r.Name);
    lines << QStringLiteral("Address:   ") + text(r.Addr1);
    lines << QStringLiteral("           ") + text(r.Addr2);
    lines << QStringLiteral("           %1 %2 %3 %4").arg(text(r.City), text(r.State), text(r.Zip), text(r.Country));
    lines << QStringLiteral("Day Phone: ") + text(r.DayPhone);
    lines << QStringLiteral("Eve Phone: ") + text(r.EvePhone);
    lines << QStringLiteral("FAX:       ") + text(r.Fax);
    lines << QStringLiteral("Email:     ") + text(r.Email);
    lines << QString();
    // Card details are listed only for card payment, and the card name is the chosen radio
    // button's text.
    if (PhoneCheck->isChecked()) {
        lines << QStringLiteral("MOP:       CONTACT CUSTOMER WITH PAYMENT OPTIONS.");
    } else {
        const int type = CCRadioGroup->ItemIndex();
        lines << QStringLiteral("MOP:       ") + (type >= 0 ? CCRadioGroup->Item(type)->text() : QString());
        lines << QStringLiteral("Number:    ") + text(r.CardNo);
        lines << QStringLiteral("Exp.:      ") + text(r.CardExp);
    }
    lines << QString() << QStringLiteral("Shipping Information") << QStringLiteral("--------------------");
    lines << QStringLiteral("Name:      ") + text(r.ShipName);
    lines << QStringLiteral("Address:   ") + text(r.ShipAddr1);
    lines << QStringLiteral("           ") + text(r.ShipAddr2);
    lines << QStringLiteral("           %1 %2 %3 %4")
                 .arg(text(r.ShipCity), text(r.ShipState), text(r.ShipZip), text(r.ShipCountry));
    lines << QString() << text(r.ShipNotes);
    SummaryMemo->setPlainText(lines.join(QLatin1Char('\n')));
    // Moves to the start, so the summary opens at the products.
    SummaryMemo->moveCursor(QTextCursor::Start);
}

// ---------------------------------------------------------------------------
// Submitting

namespace {

// A file read whole; false when it cannot be, or is larger than an order
// may carry.
bool readWhole(const QString& path, QByteArray* out)
{
    QFile f;
    // The size is checked before reading, so an oversized file is never loaded.
    if (!openRegularFile(f, path, QIODevice::ReadOnly) || f.size() > qint64(kMaxAttachmentLength))
        return false;
    *out = f.readAll();
    // The size comparison catches a short read.
    return f.error() == QFile::NoError && out->size() == f.size();
}

} // namespace

bool TOWMainForm::writePackage(const OrderRecord& record, const QString& path)
{
    // Seals the record, reads each ordered product's design and optional picture, and packs them
    // into the file at path. Every failure is reported through failed() and returns false.
    SealedOrderRecord sealed;
    try {
        // Sealed with the order key carried by the loaded catalogue.
        sealed = SealOrderRecord(record, m_catalogue.orderKey);
    } catch (const std::exception& e) {
        failed(withReason(sidOrderProcessing, QString::fromStdString(e.what())));
        return false;
    }
    std::vector<PackedProduct> products;
    for (int i = 0; i < int(m_catalogue.products.size()); ++i) {
        OrderItem item;
        try {
            item = BuildOrderItem(i);
        } catch (const std::exception& e) {
            failed(withReason(sidOrderProcessing, QString::fromStdString(e.what())));
            return false;
        }
        if (item.quantity == 0)
            continue;
        const QString design = Products[size_t(i)].FileEdit->text();
        QByteArray designBytes, pictureBytes;
        // An order that would leave out an ordered product is not sent.
        if (!readWhole(design, &designBytes) || designBytes.isEmpty()) {
            failed(withReason(sidOrderAttachment, design));
            return false;
        }
        // The picture copy beside the design, which may be missing.
        if (!readWhole(design + QStringLiteral(".bmp"), &pictureBytes))
            if (!readWhole(design + QStringLiteral(".BMP"), &pictureBytes))
                pictureBytes.clear();
        try {
            products.push_back(AttachFiles(item, codepage::toAnsi(design), designBytes, pictureBytes));
        } catch (const std::exception& e) {
            failed(withReason(sidOrderAttachment, QString::fromStdString(e.what())));
            return false;
        }
    }
    // No item with a quantity gives the quantities message.
    if (products.empty()) {
        failed(OrderMessage(sidOrderQuantities));
        return false;
    }
    // m_orderedCount is the count from the last CheckQuantities, taken from the quantity texts.
    const QByteArray package = EncodeOrderPackage(sealed, m_orderedCount, products);
    // QSaveFile replaces path only on commit, so a failed write leaves no partial package.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(package) != package.size() || !out.commit()) {
        failed(withReason(sidOrderWriting, path));
        return false;
    }
    return true;
}

void TOWMainForm::upload(const QString& path, const QString& name)
{
    // Connects, sets the transfer type, opens the folder if there is one and sends the file,
    // recording each stage in m_uploadStage for UploadFailureText. It throws on any failure and
    // leaves m_running set for the caller to clear.
    int port = 0;
    // The result is ignored because SubmitBtnClick has already checked the port.
    proxyPort(&port);
    m_uploadStage = UploadStage::Login;
    m_serverReached = false;
    FTP->Proxy = ProxyServerEdit->text().trimmed();
    FTP->ProxyPort = port;
    FTP->Host = text(m_catalogue.header.ftpHost);
    FTP->Port = UploadPort;
    FTP->SetLastErrorNo(0);
    checkAborted();
    m_running = FTP;
    FTP->Connect();
    // Set only after Connect returns, so a failure inside Connect counts as not reached unless it
    // is an FTPException.
    m_serverReached = true;
    checkAborted();
    m_uploadStage = UploadStage::TransferType;
    FTP->Mode(2);
    const QString folder = text(m_catalogue.header.ftpFolder);
    if (!folder.isEmpty()) {
        // Without a folder the stage goes straight from the transfer type to the file.
        m_uploadStage = UploadStage::Folder;
        FTP->ChangeDir(folder);
    }
    checkAborted();
    m_progress->SetStatus(QStringLiteral("Transmitting Order"));
    m_uploadStage = UploadStage::File;
    // The remote name is the same as the package's local file name.
    FTP->Upload(path, name);
    // The server confirmed the file; how the connection ends changes nothing
    // (a stop ends the wait for its goodbye too).
    try {
        FTP->Disconnect();
    } catch (...) {
    }
    m_running = nullptr;
}

void TOWMainForm::SubmitBtnClick()
{
    // Packs and uploads the order under a progress form; on success it shows the confirmation and
    // accepts the dialog. Nothing happens before a catalogue is loaded.
    if (m_busy || !m_dataRetrieved)
        return;
    int port = 0;
    if (!proxyPort(&port))
        return;
    auto progress = std::make_unique<TOWProgressForm>(this);
    m_progress = progress.get();
    m_aborted = false;
    m_closeWhenIdle = false;
    progress->OnAbort = [this] { abortTransfer(); };
    const OrderRecord record = GetOrderRecord();
    // The package name is built from the customer's name and the current time.
    const QString name = OrderPackageName(record.Name, QDateTime::currentDateTime());
    const QString path = FolderFile(name);
    ShowProgress(progress.get(), QStringLiteral("Submitting Order"), false, true);
    setBusy(true);
    progress->SetTitle(QStringLiteral("Please Wait..."));
    progress->SetStatus(QStringLiteral("Packaging Data"));

    bool sent = false;
    if (writePackage(record, path)) {
        progress->SetStatus(QStringLiteral("Connecting to Server"));
        try {
            upload(path, name);
            sent = true;
        } catch (const std::exception& e) {
            // A server that answered was contacted: what it did is said
            // under its own heading, not as "Unable to contact the server".
            const bool reached = m_serverReached || dynamic_cast<const FTPException*>(&e);
            QString message;
            // An abort, or a failure before the server answered, reads as no contact; otherwise
            // the order-not-sent text names the stage that failed.
            if (m_aborted || !reached)
                message = withReason(sidOrderNoServer, TransferFailureText(e, *FTP, m_aborted));
            else
                message = OrderNotSentMessage() + QStringLiteral("\n\n") + UploadFailureText(e, *FTP, m_uploadStage);
            // After a stop the connection ends at once; otherwise the server
            // is told, and a stop ends that wait too.
            try {
                if (m_aborted)
                    FTP->RequestCloseSocket();
                else
                    FTP->Disconnect();
            } catch (...) {
            }
            m_running = nullptr;
            failed(message);
        }
    }
    // The package never stays behind: sent, refused or not finished.
    QFile::remove(path);
    progress->hide();
    m_progress = nullptr;
    progress.reset();
    setBusy(false);
    if (sent) {
        // m_submitted records that an order went out before the dialog is accepted.
        m_submitted = true;
        Prompter::info(this, OrderMessage(sidOrderSubmitted));
        accept();
    } else if (m_closeWhenIdle) {
        reject();
    }
}
