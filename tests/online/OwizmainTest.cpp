// The order wizard driven through its pages against a real order service:
// tools/orderservice.py publishing a signed catalogue over HTTP and receiving
// packages over FTP (unpacked with ordertool), or a plain HTTP peer serving
// catalogues made here, or a socket that takes connections and never answers.
#include "online/Ecc.h"
#include "online/KqFtp.h"
#include "online/KqHttp.h"
#include "online/Orderservice.h"
#include "online/Owizmain.h"
#include "online/Owizprog.h"
#include "online/Owizupd.h"
#include "online/Owizhelp.h"
#include "OrderKeys.h"
#include "Peers.h"
#include "Inifile.h"
#include "Productinfo.h"
#include "Prompter.h"
#include "Radiogroup.h"
#include "TestUtil.h"
#include "Urllabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// tools/orderservice.py in a folder of its own.
class OrderService {
public:
    // Starts the service in a private folder and then reads its standard output until it prints
    // READY or 30 seconds pass. Along the way it collects the key, the web folder and the FTP port
    // from the export lines. Arguments in `extra` are appended after the defaults, so a caller's
    // "--lifetime 600" follows the built-in "--lifetime 120".
    explicit OrderService(const QStringList& extra = {})
    {
        // Standard error is kept on its own channel. That way readLine only ever sees the line
        // protocol on standard output, and errors() can hand the diagnostics to a failed
        // assertion.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // Python's -u switch turns off output buffering, so each line reaches the test as soon as
        // the service prints it. The two directory macros are pasted in by string-literal
        // concatenation.
        m_process.start(kPython, QStringList{QStringLiteral("-u"), QStringLiteral(QUIL_TOOLS_DIR "/orderservice.py"),
                                             QStringLiteral("--folder"), m_dir.path(), QStringLiteral("--ordertool"),
                                             QStringLiteral(QUIL_BIN_DIR "/ordertool"), QStringLiteral("--lifetime"),
                                             QStringLiteral("120")}
                                     + extra);
        QElapsedTimer t;
        t.start();
        // The whole start-up has a 30 second budget, polled in steps of 200 ms, so a slow machine
        // can still catch the READY line.
        while (t.elapsed() < 30000) {
            // When no complete line is buffered and none arrives within 200 ms, the loop checks
            // whether the process has died. A dead service ends the wait early with m_ready still
            // false, so ok() fails and the test prints the collected stderr.
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(200)) {
                if (m_process.state() == QProcess::NotRunning)
                    break;
                continue;
            }
            // Every complete line already buffered is drained before waiting again, because
            // several export lines can arrive in a single read.
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                // Returns what follows "export NAME=" when the line sets that variable, and an
                // empty string for any other line. For example, "export QUIL_ORDER_FTP_PORT=2121"
                // with name QUIL_ORDER_FTP_PORT yields "2121".
                const auto value = [&](const char* name) {
                    const QString prefix = QStringLiteral("export %1=").arg(QLatin1String(name));
                    return line.startsWith(prefix) ? line.mid(prefix.size()) : QString();
                };
                // A setting is stored only when its own line matched. A line about another
                // variable therefore never clears a value already read.
                if (!value("QUIL_ORDER_SERVICE_KEY").isEmpty())
                    serviceKey = value("QUIL_ORDER_SERVICE_KEY");
                if (!value("QUIL_ORDER_WEB_FOLDER").isEmpty())
                    webFolder = value("QUIL_ORDER_WEB_FOLDER");
                if (!value("QUIL_ORDER_FTP_PORT").isEmpty())
                    ftpPort = value("QUIL_ORDER_FTP_PORT").toInt();
                // Returning here leaves any later output, such as the RECEIVED and UNPACKED lines,
                // unread in the buffer, where nextLine() will find it.
                if (line == QLatin1String("READY")) {
                    m_ready = true;
                    return;
                }
            }
        }
    }
    // Kills the service and waits up to 3 s for it to exit. m_process is declared after m_dir, so
    // the process object is destroyed before the temporary folder is removed.
    ~OrderService()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    // Readiness needs the READY line and all three settings. A missing or zero port counts as not
    // ready.
    bool ok() const { return m_ready && !serviceKey.isEmpty() && !webFolder.isEmpty() && ftpPort > 0; }
    QString folder() const { return m_dir.path(); }
    // Reads whatever stderr holds so far and consumes it, so a second call returns only text
    // printed since the first.
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

    // The next line the service prints, waiting up to ms for it.
    QString nextLine(int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        // Polls in 100 ms steps. On a time-out it returns an empty string, which the tests read as
        // "the service printed nothing", for instance in the 300 ms check after an aborted upload.
        while (!m_process.canReadLine() && t.elapsed() < ms)
            m_process.waitForReadyRead(100);
        return m_process.canReadLine() ? QString::fromUtf8(m_process.readLine()).trimmed() : QString();
    }

    // Filled from the export lines during construction. They are public so that Wizard::of can
    // copy them into the environment.
    QString serviceKey, webFolder;
    int ftpPort = 0;

private:
    // Passed to the service as --folder. Its path is what folder() reports.
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_ready = false;
};

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Because ASSERT_TRUE sits in a void helper, a failed open returns from this helper only. The
// calling test goes on, but the failure is still recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Clears the edit and then types real key events, so validators and change handlers run as they do
// for a user, which setText would bypass. An empty text just leaves the edit cleared.
void type(QLineEdit* e, const QString& text)
{
    e->clear();
    QTest::keyClicks(e, text);
}

void click(QAbstractButton* b)
{
    // A mouse click on a hidden or disabled button would be ignored without a sign. The assertion
    // turns that into a failure that names the button.
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->objectName().toStdString();
    // Radio buttons and check boxes take clicks on their box and text only.
    const bool box = qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b);
    // Push buttons are clicked at their centre. Radio buttons and check boxes are clicked 8 px in
    // from the left at half height, which lands on the indicator whatever the item's width.
    QTest::mouseClick(b, Qt::LeftButton, {}, box ? QPoint(8, b->height() / 2) : b->rect().center());
}

// Runs `act` on the first modal window of type T that opens within the next
// moments, then closes it; `seen` tells whether one opened.
template <typename T>
class OnModal {
public:
    // The 20 ms timer keeps firing while a modal dialog runs its own event loop, so the check runs
    // inside that loop. Only the first matching dialog is handled. If none appears, the timer
    // simply runs until this object is destroyed.
    explicit OnModal(std::function<void(T*)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
                m_timer.stop();
                seen = true;
                if (m_act)
                    m_act(d);
                // Accepting after the action closes the dialog, so the call that opened it returns
                // and the test can continue.
                d->accept();
            }
        });
        m_timer.start(20);
    }
    bool seen = false;

private:
    std::function<void(T*)> m_act;
    QTimer m_timer;
};

// Clicks the progress form's Abort once the wizard shows it and `when` holds.
class AbortLater {
public:
    // Every 50 ms it checks whether the wizard's progress form exists and is visible. Only then is
    // `when` consulted; a false result retries on the next tick. Abort is clicked at most once.
    AbortLater(TOWMainForm* w, std::function<bool()> when = {})
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, w, when] {
            if (w->Progress() && w->Progress()->isVisible() && (!when || when())) {
                m_timer.stop();
                clicked = true;
                // `clicked` is set before the click, so it stays true even if the click tears the
                // progress form down.
                QTest::mouseClick(w->Progress()->AbortBtn, Qt::LeftButton);
            }
        });
        m_timer.start(50);
    }
    bool clicked = false;

private:
    QTimer m_timer;
};

// A catalogue description with `count` products of the sample kind.
QJsonObject description(int count, uint32_t minimumVersion = 110)
{
    // The order key placed here is the order keys' public key. The catalogue test uses that same
    // text as a wrong service key, which makes the signature check fail.
    QJsonObject d{{"minimum_version", double(minimumVersion)},
                  {"contact_name", "Order Desk"},
                  {"contact_email", "orders@quillane.example"},
                  {"contact_phone1", "555-0100"},
                  {"contact_phone2", "555-0101"},
                  {"update_url", "www.quillane.example/update"},
                  {"ftp_host", "127.0.0.1"},
                  {"ftp_folder", "incoming"},
                  {"order_key", QString::fromStdString(StoredKeyText(orderKeys().publicKey))}};
    QJsonArray products;
    // Every product has three price tiers: 1–99 at 50000, 100–499 at 40000, and 500 up to
    // 0xFFFFFFFF at 30000. The product pages show these as "1 99 $0.500", "100 499 $0.400" and
    // "500 or more $0.300", so a top tier ending at 0xFFFFFFFF reads as open-ended. International
    // shipping is 0 only for the first product.
    for (int i = 0; i < count; ++i)
        products.append(QJsonObject{
            {"name", QStringLiteral("Product %1").arg(i + 1)},
            {"description", "{\\rtf1\\ansi Fine {\\b cards}.\\par}"},
            {"minimum_quantity", 100},
            {"tiers", QJsonArray{QJsonObject{{"from", 1}, {"to", 99}, {"price", 50000}},
                                 QJsonObject{{"from", 100}, {"to", 499}, {"price", 40000}},
                                 QJsonObject{{"from", 500}, {"to", double(0xFFFFFFFFu)}, {"price", 30000}}}},
            {"options", QJsonArray{QJsonObject{{"name", "Plain"}, {"price", 0}, {"flat", 0}},
                                   QJsonObject{{"name", "Die cut"}, {"price", 1000000}, {"flat", 1}}}},
            {"shipping", QJsonObject{{"standard", 500000}, {"express", 900000}, {"international", i == 0 ? 0 : 2500000}}},
        });
    // The array is built separately and assigned at the end, because a QJsonObject member cannot
    // be appended to in place.
    d["products"] = products;
    return d;
}

// A wizard whose files live in a folder of the test, pointed at a service.
struct Wizard {
    // Points a fresh wizard at the given URLs, key and upload port. Its program folder is a
    // temporary folder, so the settings file and downloads stay inside the test. StepPause of 0
    // and 20 s time-outs keep runs short. The wizard is shown because click() refuses invisible
    // buttons.
    explicit Wizard(const QString& catalogueUrl, const QString& noticeUrl, const QString& serviceKey, int uploadPort)
    {
        w = std::make_unique<TOWMainForm>();
        w->ProgramFolder = folder.path();
        w->CatalogueUrl = catalogueUrl;
        w->NoticeUrl = noticeUrl;
        w->UploadPort = uploadPort;
        // The parsed key is what the wizard checks the catalogue's signature against. A key that
        // does not match the signing key makes the catalogue fail to load.
        ParseStoredKey(serviceKey.toStdString(), w->ServiceKey);
        w->StepPause = 0;
        w->HTTP->TimeOut = 20000;
        w->FTP->TimeOut = 20000;
        w->show();
    }
    // A service started here: its settings reach the wizard through the
    // product information, as they reach the program.
    static std::unique_ptr<Wizard> of(const OrderService& s)
    {
        // The three variables exist only around the FillProductInfo call. They are unset straight
        // after, so later wizards and tests built without a service do not pick them up.
        qputenv(kOrderServiceKeyVariable, s.serviceKey.toLatin1());
        qputenv(kOrderWebFolderVariable, s.webFolder.toLatin1());
        qputenv(kOrderUploadPortVariable, QByteArray::number(s.ftpPort));
        const ProductInfo info = FillProductInfo();
        qunsetenv(kOrderServiceKeyVariable);
        qunsetenv(kOrderWebFolderVariable);
        qunsetenv(kOrderUploadPortVariable);
        return std::make_unique<Wizard>(info.OrderCatalogueUrl, info.OrderNoticeUrl, info.OrderServiceKey,
                                        info.OrderUploadPort);
    }
    // The current page of the wizard's top-level page control. Tests compare it with the named
    // sheets.
    QWidget* page() const { return w->PageControl1->currentWidget(); }
    QStringList files() const
    {
        // Lists plain files only, sorted by name, so a comparison with a literal list such as
        // {"owiz.ini", "owiz.rtf"} does not depend on directory order.
        return QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir folder;
    std::unique_ptr<TOWMainForm> w;
};

// A plain HTTP peer serving catalogues made here.
struct CatalogueServer {
    // `tail`: bytes the server sends after the catalogue.
    explicit CatalogueServer(const QJsonObject& desc, const QByteArray& notice = "{\\rtf1 Hello.\\par}",
                             const QByteArray& tail = {})
    {
        // The catalogue is signed with the service private key, and wizard() hands out the
        // matching public key, so the catalogue verifies. `tail` is appended after the signed
        // bytes.
        const Catalogue c = CatalogueFromDescription(desc);
        writeFile(dir.filePath("owiz-qz.bin"), EncodeSignedCatalogue(c, serviceKeys().privateKey) + tail);
        writeFile(dir.filePath("owiz-qz.rtf"), notice);
        // The peer serves this folder over plain HTTP. url() gives the address of a file in it.
        peer = std::make_unique<Peer>(QStringList{"files", dir.path()});
    }
    // The upload port defaults to 21. Tests that must not reach any FTP server pass freePort()
    // instead, so an attempt would fail to connect.
    std::unique_ptr<Wizard> wizard(int uploadPort = 21) const
    {
        return std::make_unique<Wizard>(peer->url("/owiz-qz.bin"), peer->url("/owiz-qz.rtf"),
                                        QString::fromStdString(StoredKeyText(serviceKeys().publicKey)), uploadPort);
    }
    QTemporaryDir dir;
    std::unique_ptr<Peer> peer;
};

struct Customer {
    // The default customer fills every field. shipAddr2 is empty, so an empty field is carried
    // through too, and the card and expiry are the values later checked to be absent from the
    // settings file.
    QString name = "Ann Lee", addr1 = "12 Elm Street", addr2 = "Suite 4", city = "Springfield", state = "IL",
            zip = "62701", country = "USA", day = "555-0123", eve = "555-0124", fax = "555-0125",
            email = "ann@example.com", card = "4111111111111111", exp = "12/29", shipName = "Bob Lee",
            shipAddr1 = "7 Oak Road", shipAddr2 = "", shipCity = "Shelbyville", shipState = "IL", shipZip = "62565",
            shipCountry = "USA", notes = "Leave at the door.";
};

// With a cardType of -1 no card-type button is clicked, which leaves the current choice alone. The
// tests clear that choice with SetItemIndex(-1) when they need none.
void fillBilling(TOWMainForm* w, const Customer& c, int cardType = 0)
{
    type(w->NameEdit, c.name);
    type(w->Addr1Edit, c.addr1);
    type(w->Addr2Edit, c.addr2);
    type(w->CityEdit, c.city);
    type(w->StateEdit, c.state);
    type(w->ZipEdit, c.zip);
    type(w->CountryEdit, c.country);
    type(w->DayPhoneEdit, c.day);
    type(w->EvePhoneEdit, c.eve);
    type(w->FaxEdit, c.fax);
    type(w->EmailEdit, c.email);
    if (cardType >= 0)
        click(w->CCRadioGroup->Item(cardType));
    type(w->CCNoEdit, c.card);
    type(w->CCExpDateEdit, c.exp);
}

// The notes memo is not a line edit, so it is cleared and typed into directly instead of going
// through type().
void fillShipping(TOWMainForm* w, const Customer& c)
{
    type(w->ShipNameEdit, c.shipName);
    type(w->ShipAddr1Edit, c.shipAddr1);
    type(w->ShipAddr2Edit, c.shipAddr2);
    type(w->ShipCityEdit, c.shipCity);
    type(w->ShipStateEdit, c.shipState);
    type(w->ShipZipEdit, c.shipZip);
    type(w->ShipCountryEdit, c.shipCountry);
    w->ShipNotesMemo->clear();
    QTest::keyClicks(w->ShipNotesMemo, c.notes);
}

// Goes from the welcome or the notice page to the summary with product 1 (150, the last
// option, express) and product 2 (300, international) ordered.
void orderUpToSummary(Wizard& z, const QString& design, const Customer& c)
{
    TOWMainForm* w = z.w.get();
    // Next is clicked only on the welcome page, so a caller whose wizard already shows the notice
    // page can use this too.
    if (z.page() == w->WelcomeSheet)
        click(w->NextBtn);
    ASSERT_EQ(z.page(), w->MsgSheet);
    click(w->NextBtn);
    ASSERT_EQ(z.page(), w->ProductSheet);
    type(w->Products[0].QtyEdit, "150");
    click(w->Products[0].ShipRadioGroup->Item(1));
    // The last option is chosen by count. From the service catalogue that is "Rounded corners",
    // and from description() it is "Die cut".
    click(w->Products[0].OptionsRadioGroup->Item(w->Products[0].OptionsRadioGroup->Count() - 1));
    // Switches to product 2's tab so its buttons are visible. click() asserts visibility.
    w->PageControl2->setCurrentIndex(1);
    type(w->Products[1].QtyEdit, "300");
    click(w->Products[1].ShipRadioGroup->Item(2));
    // Sets the design for all three pages, including product 3, which is not ordered. setText also
    // works on a hidden tab.
    for (int i = 0; i < 3; ++i)
        w->Products[size_t(i)].FileEdit->setText(design);
    click(w->NextBtn);
    ASSERT_EQ(z.page(), w->BISheet);
    fillBilling(w, c);
    click(w->NextBtn);
    ASSERT_EQ(z.page(), w->SISheet);
    fillShipping(w, c);
    click(w->NextBtn);
    ASSERT_EQ(z.page(), w->FinishSheet);
}

QString messages(const ScriptedPrompter& p) { return p.log.join(" | "); }

} // namespace

// ---------------------------------------------------------------------------

TEST(OrderWizard, FullOrderArrivesAtTheServiceAsTyped)
{
    // Uses the service's own catalogue of three products. Its prices and names differ from those
    // description() builds.
    OrderService service;
    ASSERT_TRUE(service.ok()) << service.errors().toStdString();
    ScriptedPrompter prompter;
    auto z = Wizard::of(service);
    TOWMainForm* w = z->w.get();

    // A design and its picture copy beside it.
    QTemporaryDir designs;
    const QString design = designs.filePath("owzab12.qul");
    QByteArray designBytes;
    // Fills 20000 bytes by formula, so the design is large and varied, and the unpacked copies can
    // be compared byte for byte.
    for (int i = 0; i < 20000; ++i)
        designBytes.append(char((i * 7919) >> 3));
    writeFile(design, designBytes);
    const QByteArray pictureBytes = QByteArray("BM") + QByteArray(3000, 'p');
    // The picture copy sits beside the design as the design path plus ".BMP". It arrives at the
    // service as product-1.qul.bmp.
    writeFile(design + ".BMP", pictureBytes);

    EXPECT_EQ(w->windowTitle(), "Order Wizard");
    // On the welcome page Back is off, and Help stays hidden until a catalogue has been retrieved.
    EXPECT_FALSE(w->BackBtn->isEnabled());
    EXPECT_FALSE(w->HelpBtn->isVisible());
    Customer c;
    click(w->NextBtn);
    ASSERT_EQ(z->page(), w->MsgSheet) << messages(prompter).toStdString();
    // The first Next fetches the catalogue and the notice. DataRetrieved() reports that the fetch
    // succeeded.
    EXPECT_TRUE(w->DataRetrieved());
    EXPECT_TRUE(w->HelpBtn->isVisible());
    EXPECT_TRUE(w->MsgRichEdit->toPlainText().contains("Welcome to the local order service."));

    // The product pages show the catalogue.
    const Catalogue& cat = w->LoadedCatalogue();
    ASSERT_EQ(cat.products.size(), 3u);
    EXPECT_EQ(w->PageControl2->tabText(0), "Business Cards");
    EXPECT_EQ(w->Products[0].MinQtyLabel->text(), "Minimum of 100 required.");
    EXPECT_EQ(w->Products[0].PriceHeaderLabel->text(), "From\tTo\tPrice Each");
    // The service catalogue's tiers start at 100 here, and its top tier is shown as "1000 or
    // more".
    EXPECT_EQ(w->Products[0].ScheduleMemo->toPlainText(),
              "100\t499\t$0.040\n500\t999\t$0.030\n1000 or more\t$0.025");
    EXPECT_EQ(w->Products[0].ShipRadioGroup->Item(0)->text(), "USA Standard ($5.00)");
    EXPECT_EQ(w->Products[0].ShipRadioGroup->Item(1)->text(), "USA Express  ($12.00)");
    EXPECT_EQ(w->Products[0].ShipRadioGroup->Item(2)->text(), "International (Varies)");
    EXPECT_FALSE(w->Products[0].INShipLabel->isHidden());
    EXPECT_EQ(w->Products[1].ShipRadioGroup->Item(2)->text(), "International ($25.00)");
    EXPECT_TRUE(w->Products[1].INShipLabel->isHidden());
    EXPECT_EQ(w->Products[0].OptionsRadioGroup->Count(), 3);
    EXPECT_EQ(w->Products[0].OptionsRadioGroup->ItemIndex(), 0);
    EXPECT_TRUE(w->Products[0].DescRichEdit->toPlainText().contains("Business cards on 14 pt"));

    orderUpToSummary(*z, design, c);
    // Next is disabled on the last page. Only Submit goes on from there.
    EXPECT_FALSE(w->NextBtn->isEnabled());
    // 150 x $0.04 + $12.00 express + $15.00 once = $33.00; 300 x $0.045 +
    // $25.00 + 300 x $0.00 = $38.50.
    const QString summary = w->SummaryMemo->toPlainText();
    for (const char* line :
         {"Name:      Business Cards", "Option:    Rounded corners", "Qty:       150", "Ship:      Express",
          "Total:     $33.00", "Name:      Labels", "Ship:      International",
          "Total:     $38.50 plus shipping (you will be contacted)", "           Springfield IL 62701 USA",
          "MOP:       Visa", "Number:    4111111111111111", "Exp.:      12/29", "Name:      Bob Lee",
          "Leave at the door."})
        EXPECT_TRUE(summary.contains(QString::fromLatin1(line))) << line << "\n" << summary.toStdString();
    // Product 3 got no quantity, so the summary leaves it out entirely.
    EXPECT_FALSE(summary.contains("Greeting Cards"));

    click(w->SubmitBtn);
    // A successful submission shows exactly one message, and the wizard then closes as accepted.
    EXPECT_EQ(prompter.log, QStringList{"message: " + OrderMessage(sidOrderSubmitted)});
    EXPECT_TRUE(w->Submitted());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Accepted);

    // The service received and unpacked it.
    const QString received = service.nextLine();
    // The service reports first the package it received and then the folder it unpacked it into.
    ASSERT_TRUE(received.startsWith("RECEIVED AL")) << received.toStdString() << service.errors().toStdString();
    EXPECT_TRUE(received.endsWith(".owz"));
    const QString unpacked = service.nextLine();
    ASSERT_TRUE(unpacked.startsWith("UNPACKED ")) << unpacked.toStdString();
    // Takes everything from the third space-separated field on as the folder of the unpacked
    // order.
    const QString orderDir = unpacked.section(' ', 2);

    const OrderRecord r =
        OrderRecordFromDescription(QJsonDocument::fromJson(readFile(orderDir + "/customer.json")).object());
    // Pairs each stored Latin-1 field of the received record with what was typed. The loop below
    // then compares them all.
    const std::pair<QByteArray, QString> fields[] = {
        {r.Name, c.name},         {r.Addr1, c.addr1},         {r.Addr2, c.addr2},         {r.City, c.city},
        {r.State, c.state},       {r.Zip, c.zip},             {r.Country, c.country},     {r.DayPhone, c.day},
        {r.EvePhone, c.eve},      {r.Fax, c.fax},             {r.Email, c.email},         {r.CardNo, c.card},
        {r.CardExp, c.exp},       {r.ShipName, c.shipName},   {r.ShipAddr1, c.shipAddr1}, {r.ShipAddr2, c.shipAddr2},
        {r.ShipCity, c.shipCity}, {r.ShipState, c.shipState}, {r.ShipZip, c.shipZip},     {r.ShipCountry, c.shipCountry},
        {r.ShipNotes, c.notes},
    };
    for (const auto& [got, typed] : fields)
        EXPECT_EQ(QString::fromLatin1(got), typed);
    // Card type 0 is the item fillBilling clicks by default. The summary shows it as "MOP: Visa".
    EXPECT_EQ(r.CardType, 0);

    const QJsonArray items = QJsonDocument::fromJson(readFile(orderDir + "/items.json")).array();
    ASSERT_EQ(items.size(), 2);
    const OrderItem first = OrderItemFromDescription(items[0].toObject());
    const OrderItem second = OrderItemFromDescription(items[1].toObject());
    EXPECT_EQ(first.name, "Business Cards");
    EXPECT_EQ(first.quantity, 150);
    EXPECT_EQ(first.shipping, shipUsaExpress);
    EXPECT_EQ(first.optionText, "Rounded corners");
    // The total is checked twice: against OrderLineTotal for 150 items with express shipping and
    // option index 2, and against the literal 3300000, which is the $33.00 the summary shows.
    EXPECT_EQ(first.total, OrderLineTotal(cat.products[0], 150, shipUsaExpress, 2));
    EXPECT_EQ(first.total, 3300000);
    EXPECT_EQ(second.name, "Labels");
    EXPECT_EQ(second.shipping, shipInternational);
    EXPECT_EQ(second.total, OrderLineTotal(cat.products[1], 300, shipInternational, 0));
    EXPECT_EQ(second.extension, "qul");
    // Both ordered products used the same design, and each arrives as its own product file.
    EXPECT_EQ(readFile(orderDir + "/product-1.qul"), designBytes);
    EXPECT_EQ(readFile(orderDir + "/product-2.qul"), designBytes);
    EXPECT_EQ(readFile(orderDir + "/product-1.qul.bmp"), pictureBytes);

    // Nothing is left in the program folder but the settings and the notice;
    // the settings hold the address and never the card.
    EXPECT_EQ(z->files(), (QStringList{"owiz.ini", "owiz.rtf"}));
    // The settings file records the billing and shipping address. The card number, expiry and
    // notes, checked below, are never written.
    const QByteArray ini = readFile(w->IniFileName());
    EXPECT_TRUE(ini.contains("ShipCity=Shelbyville")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Email=ann@example.com"));
    for (const char* secret : {"4111111111111111", "12/29", "Leave at the door"})
        EXPECT_FALSE(ini.contains(secret)) << secret;
}

TEST(OrderWizard, RefusedUploadKeepsTheOrderAndCanBeTriedAgain)
{
    // In this mode the service accepts connections but refuses every uploaded package.
    OrderService service({"--refuse-uploads"});
    ASSERT_TRUE(service.ok()) << service.errors().toStdString();
    ScriptedPrompter prompter;
    auto z = Wizard::of(service);
    TOWMainForm* w = z->w.get();
    QTemporaryDir designs;
    const QString design = designs.filePath("card.qul");
    writeFile(design, "design bytes");
    Customer c;
    orderUpToSummary(*z, design, c);
    click(w->SubmitBtn);
    ASSERT_EQ(prompter.log.size(), 1) << messages(prompter).toStdString();
    // The server answered: it was contacted, and refused the file.
    EXPECT_TRUE(prompter.log[0].startsWith("message: " + OrderNotSentMessage())) << prompter.log[0].toStdString();
    // The server's refusal is quoted after the heading. Its reply starts with "5".
    EXPECT_TRUE(prompter.log[0].contains("The server refused the file: 5")) << prompter.log[0].toStdString();
    EXPECT_FALSE(w->Submitted());
    // Still open on the summary with everything typed; the package is gone.
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(z->page(), w->FinishSheet);
    EXPECT_EQ(w->NameEdit->text(), c.name);
    EXPECT_EQ(w->CCNoEdit->text(), c.card);
    EXPECT_EQ(w->Products[0].QtyEdit->text(), "150");
    EXPECT_TRUE(w->SubmitBtn->isEnabled());
    EXPECT_TRUE(w->NextBtn->isHidden() || !w->NextBtn->isEnabled());
    // No .owz package is left in the program folder after the refusal.
    EXPECT_FALSE(z->files().join(' ').contains(".owz")) << z->files().join(' ').toStdString();
    // Trying again asks the server again.
    click(w->SubmitBtn);
    // A second Submit makes a second attempt, which produces a second message.
    EXPECT_EQ(prompter.log.size(), 2);
    EXPECT_TRUE(prompter.log.last().contains("The server refused the file"));
}

TEST(OrderWizard, AbortedUploadSaysSoAndRemovesThePackage)
{
    OrderService service;
    ASSERT_TRUE(service.ok()) << service.errors().toStdString();
    // A server that accepts connections and never sends a greeting, so the upload waits at its
    // connecting stage.
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    ScriptedPrompter prompter;
    auto z = Wizard::of(service);
    TOWMainForm* w = z->w.get();
    // Changed after Wizard::of, so the catalogue still comes from the service and only the upload
    // goes to the silent server.
    w->UploadPort = silent.port(); // takes the connection and never greets
    QTemporaryDir designs;
    const QString design = designs.filePath("card.qul");
    writeFile(design, "design bytes");
    orderUpToSummary(*z, design, Customer());
    QString status;
    // The abort waits until the status reads "Connecting to Server", so it lands inside the
    // connection wait. Each check stores the status it saw.
    AbortLater abort(w, [&] {
        status = w->Progress()->StatusLabel->text();
        return status == "Connecting to Server";
    });
    click(w->SubmitBtn);
    EXPECT_TRUE(abort.clicked);
    ASSERT_EQ(prompter.log.size(), 1);
    // An aborted upload is reported under the no-server heading, with the abort as the reason.
    EXPECT_EQ(prompter.log[0], "message: " + OrderMessage(sidOrderNoServer) + "\n\nThe transfer was aborted.");
    // The progress form is destroyed once the transfer ends.
    EXPECT_EQ(w->Progress(), nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(z->page(), w->FinishSheet);
    EXPECT_TRUE(w->SubmitBtn->isEnabled());
    EXPECT_FALSE(z->files().join(' ').contains(".owz"));
    // The service prints nothing within 300 ms, so nothing reached it.
    EXPECT_TRUE(service.nextLine(300).isEmpty());
}

TEST(OrderWizard, ClosingDuringATransferStopsItAtOnce)
{
    // Ten wizards one after the other: the service stays for as long as a
    // busy machine may need for them.
    OrderService service({"--lifetime", "600"});
    ASSERT_TRUE(service.ok()) << service.errors().toStdString();
    // The catalogue's server takes the request and never answers; the
    // upload's connection is never made.
    SilentServer silent;
    // A second server whose connections are never made, for the upload half of the runs.
    SilentServer unmade(SilentServer::Connections::NeverMade);
    ASSERT_GT(silent.port(), 0);
    ASSERT_GT(unmade.port(), 0);
    QTemporaryDir designs;
    const QString design = designs.filePath("card.qul");
    writeFile(design, "design bytes");
    struct Way {
        const char* what;
        bool closesWizard;
        std::function<void(TOWMainForm*)> stop;
    };
    // Five ways to stop, run once for the catalogue and once for the upload, ten runs in all. The
    // first three only end the transfer; the last two close the wizard.
    const Way ways[] = {
        {"Abort", false, [](TOWMainForm* w) { QTest::mouseClick(w->Progress()->AbortBtn, Qt::LeftButton); }},
        {"Escape on the progress form", false,
         [](TOWMainForm* w) { QTest::keyClick(w->Progress(), Qt::Key_Escape); }},
        {"the progress form's close box", false, [](TOWMainForm* w) { w->Progress()->close(); }},
        {"Escape on the wizard", true, [](TOWMainForm* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"the wizard's close box", true, [](TOWMainForm* w) { w->close(); }},
    };
    for (const bool upload : {false, true}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(upload ? "upload: " : "catalogue: ") + way.what);
            ScriptedPrompter prompter;
            auto z = Wizard::of(service);
            TOWMainForm* w = z->w.get();
            // Without a stop each wait would last this long.
            w->HTTP->TimeOut = testutil::kPatienceMs;
            w->FTP->TimeOut = testutil::kPatienceMs;
            // Saved so that the catalogue runs can point back at the service for the retry.
            const QString catalogue = w->CatalogueUrl;
            if (upload) {
                orderUpToSummary(*z, design, Customer());
                // The port is changed only after the summary is reached, because the catalogue had
                // to come from the service first.
                w->UploadPort = unmade.port();
            } else {
                // The catalogue request now goes to the silent server, so it waits while
                // "Retrieving Data Files" is shown.
                w->CatalogueUrl = QStringLiteral("http://127.0.0.1:%1/owiz-qz.bin").arg(silent.port());
            }
            const QString waiting = upload ? "Connecting to Server" : "Retrieving Data Files";
            QElapsedTimer sinceStop;
            QTimer stopper;
            // Waits until the progress form is visible and shows the waiting status. Then it
            // starts the clock and stops the transfer, so elapsed() measures from the stop until
            // click() returns.
            QObject::connect(&stopper, &QTimer::timeout, [&] {
                if (!w->Progress() || !w->Progress()->isVisible() || w->Progress()->StatusLabel->text() != waiting)
                    return;
                stopper.stop();
                sinceStop.start();
                way.stop(w);
            });
            stopper.start(20);
            click(upload ? w->SubmitBtn : w->NextBtn);
            // A valid timer proves the stopper fired. Without it, the time check below would mean
            // nothing.
            ASSERT_TRUE(sinceStop.isValid());
            EXPECT_LT(sinceStop.elapsed(), kStoppedWaitMs);
            EXPECT_EQ(w->Progress(), nullptr);
            EXPECT_FALSE(w->Submitted());
            EXPECT_FALSE(z->files().join(' ').contains(".owz")) << z->files().join(' ').toStdString();
            if (way.closesWizard) {
                // Closed as at any other time: without a word, the settings kept.
                EXPECT_TRUE(prompter.log.isEmpty()) << messages(prompter).toStdString();
                EXPECT_FALSE(w->isVisible());
                EXPECT_EQ(w->result(), QDialog::Rejected);
                EXPECT_TRUE(QFile::exists(w->IniFileName()));
                // A closed wizard cannot be retried, so the run ends here.
                continue;
            }
            ASSERT_EQ(prompter.log.size(), 1);
            // A transfer ended without closing the wizard gives the same abort message as the
            // Abort button.
            EXPECT_EQ(prompter.log[0], "message: " + OrderMessage(sidOrderNoServer) + "\n\nThe transfer was aborted.");
            EXPECT_TRUE(w->isVisible());
            // The wizard goes on, and the next try goes through.
            if (upload) {
                EXPECT_EQ(z->page(), w->FinishSheet);
                // Restores the service's real port, so the retry reaches it and the service
                // reports the package as received and unpacked.
                w->UploadPort = service.ftpPort;
                click(w->SubmitBtn);
                EXPECT_TRUE(w->Submitted()) << messages(prompter).toStdString();
                EXPECT_TRUE(service.nextLine().startsWith("RECEIVED"));
                EXPECT_TRUE(service.nextLine().startsWith("UNPACKED"));
            } else {
                // A stopped catalogue fetch leaves the wizard on the welcome page. With the URL
                // restored, the next Next goes through.
                EXPECT_EQ(z->page(), w->WelcomeSheet);
                w->CatalogueUrl = catalogue;
                click(w->NextBtn);
                EXPECT_EQ(z->page(), w->MsgSheet);
            }
        }
    }
}

TEST(OrderWizard, PackageThatCannotBeMadeIsNotSent)
{
    // Two products, served over plain HTTP, with no upload server in play.
    CatalogueServer served(description(2));
    ASSERT_TRUE(served.peer->ok());
    QTemporaryDir designs;
    const QString design = designs.filePath("card.qul"), empty = designs.filePath("empty.qul");
    writeFile(design, "design bytes");
    writeFile(empty, "");
    const struct {
        const char* what;
        QString second; // the design of product 2
        bool folderGone;
        QString message;
    } cases[] = {
        // An ordered product whose design cannot be read stops the order,
        // rather than sending it without that product.
        {"missing", designs.filePath("gone.qul"), false,
         OrderMessage(sidOrderAttachment) + "\n\n" + designs.filePath("gone.qul")},
        {"empty", empty, false, OrderMessage(sidOrderAttachment) + "\n\n" + empty},
        {"folder gone", design, true, OrderMessage(sidOrderWriting)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPrompter prompter;
        // Nobody listens for the upload: an attempt would say so.
        auto z = served.wizard(freePort());
        TOWMainForm* w = z->w.get();
        orderUpToSummary(*z, design, Customer());
        // Product 2's design is replaced only after the summary is reached, so the failure appears
        // at Submit.
        w->Products[1].FileEdit->setText(c.second);
        if (c.folderGone)
            w->ProgramFolder = z->folder.filePath("gone");
        click(w->SubmitBtn);
        ASSERT_EQ(prompter.log.size(), 1);
        EXPECT_TRUE(prompter.log[0].startsWith("message: " + c.message)) << prompter.log[0].toStdString();
        EXPECT_FALSE(w->Submitted());
        EXPECT_EQ(z->page(), w->FinishSheet);
        EXPECT_TRUE(w->SubmitBtn->isEnabled());
        EXPECT_FALSE(z->files().join(' ').contains(".owz")) << z->files().join(' ').toStdString();
    }
}

TEST(OrderWizard, CatalogueThatCannotBeHadSaysWhyAndStaysOnTheWelcomePage)
{
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    const QString silentUrl = QStringLiteral("http://127.0.0.1:%1/owiz-qz.bin").arg(silent.port());
    CatalogueServer served(description(3));
    ASSERT_TRUE(served.peer->ok());
    // The order public key is not the key that signed the catalogue, so using it as the service
    // key makes the signature check fail.
    const QString wrongKey = QString::fromStdString(StoredKeyText(orderKeys().publicKey));
    // Web pages sent with status 200 in place of the catalogue: a short one,
    // and a long one whose bytes give a product count.
    writeFile(served.dir.filePath("short-page.bin"), "<html><body>Not here</body></html>\n");
    writeFile(served.dir.filePath("long-page.bin"), "\xEF\xBB\xBF\r\n<!DOCTYPE html>\n<html><head><title>Sign in</title>"
                                                     "</head><body>" + QByteArray(4000, 'x') + "</body></html>\n");
    const QString webPage = "The server sent a web page, not the catalogue.";
    // A scripted peer whose "/status/N" paths answer with status N.
    Peer scripted(QStringList{"script"});
    ASSERT_TRUE(scripted.ok());
    struct Case {
        const char* what;
        QString url;
        QString key;
        int timeout;
        bool abort;
        QString reason;
        int id;
    } cases[] = {
        {"refused", QStringLiteral("http://127.0.0.1:%1/owiz-qz.bin").arg(freePort()), {}, 20000, false,
         "The server refused the connection (connection refused).", sidOrderNoServer},
        {"time-out", silentUrl, {}, 300, false, "The server did not answer in time (time-out).", sidOrderNoServer},
        {"abort", silentUrl, {}, 20000, true, "The transfer was aborted.", sidOrderNoServer},
        // A server that answered was reached: what it answered is said
        // under the catalogue's heading.
        {"missing", served.peer->url("/nothing.bin"), {}, 20000, false,
         "The server answered 404 for " + served.peer->url("/nothing.bin") + ".", sidOrderDataFile},
        {"server error", scripted.url("/status/503"), {}, 20000, false,
         "The server answered 503 for " + scripted.url("/status/503") + ".", sidOrderDataFile},
        {"unknown host", "http://no-such-host.invalid/owiz-qz.bin", {}, 20000, false,
         "The server \"no-such-host.invalid\" could not be found.", sidOrderNoServer},
        {"signature", {}, wrongKey, 20000, false, "The catalogue's signature check failed.", sidOrderDataFile},
        {"short web page", served.peer->url("/short-page.bin"), {}, 20000, false, webPage, sidOrderDataFile},
        {"long web page", served.peer->url("/long-page.bin"), {}, 20000, false, webPage, sidOrderDataFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPrompter prompter;
        // Each case gets a fresh wizard aimed at the served catalogue. Only the field under test
        // is changed.
        auto z = served.wizard();
        TOWMainForm* w = z->w.get();
        if (!c.url.isEmpty())
            w->CatalogueUrl = c.url;
        if (!c.key.isEmpty())
            ParseStoredKey(c.key.toStdString(), w->ServiceKey);
        w->HTTP->TimeOut = c.timeout;
        // The proxy fields are emptied so requests go straight to the local servers.
        type(w->ProxyServerEdit, "");
        type(w->ProxyPortEdit, "");
        std::unique_ptr<AbortLater> abort;
        if (c.abort)
            abort = std::make_unique<AbortLater>(w);
        click(w->NextBtn);
        ASSERT_EQ(prompter.log.size(), 1);
        EXPECT_TRUE(prompter.log[0].startsWith("message: " + OrderMessage(c.id) + "\n\n" + c.reason))
            << prompter.log[0].toStdString();
        // Nothing of the catalogue is shown, the wizard stays usable, and no
        // download is left behind.
        EXPECT_FALSE(w->DataRetrieved());
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(z->page(), w->WelcomeSheet);
        EXPECT_TRUE(w->NextBtn->isEnabled());
        EXPECT_TRUE(w->Products[0].ScheduleMemo->toPlainText().isEmpty());
        EXPECT_TRUE(w->Products[0].ShipRadioGroup->Count() == 0);
        EXPECT_EQ(w->Progress(), nullptr);
        // A failed fetch leaves no downloaded file in the program folder.
        EXPECT_TRUE(z->files().isEmpty()) << z->files().join(' ').toStdString();
        // Once the cause is gone, Next fetches it.
        w->CatalogueUrl = served.peer->url("/owiz-qz.bin");
        // Restores the key that signed the catalogue. The next Next then loads it.
        ParseStoredKey(StoredKeyText(serviceKeys().publicKey), w->ServiceKey);
        click(w->NextBtn);
        EXPECT_EQ(z->page(), w->MsgSheet);
        // The description()'s tiers start at 1, so the first line is "1 99 $0.500", unlike the
        // service catalogue's.
        EXPECT_EQ(w->Products[0].ScheduleMemo->toPlainText(), "1\t99\t$0.500\n100\t499\t$0.400\n500 or more\t$0.300");
    }
}

TEST(OrderWizard, NewerRequiredVersionShowsTheUpdateNoticeAndCloses)
{
    // A required version of 110 is accepted. 111, and a value with the top bit set, both count as
    // newer and bring up the update notice.
    for (const uint32_t version : {110u, 111u, 0x80000000u}) {
        SCOPED_TRACE(version);
        CatalogueServer served(description(1, version));
        ASSERT_TRUE(served.peer->ok());
        ScriptedPrompter prompter;
        auto z = served.wizard();
        TOWMainForm* w = z->w.get();
        QString link, url;
        // Records the link text and URL of the update notice before OnModal accepts it.
        OnModal<TOWUpdateForm> notice([&](TOWUpdateForm* f) {
            link = f->UpdateURLLabel->text();
            url = f->UpdateURLLabel->URL;
        });
        click(w->NextBtn);
        EXPECT_TRUE(prompter.log.isEmpty()) << messages(prompter).toStdString();
        // The accepted version goes on to the notice page without any dialog.
        if (version == 110) {
            EXPECT_FALSE(notice.seen);
            EXPECT_EQ(z->page(), w->MsgSheet);
            continue;
        }
        EXPECT_TRUE(notice.seen);
        EXPECT_EQ(link, "www.quillane.example/update");
        EXPECT_EQ(url, "www.quillane.example/update"); // as it stands
        // After the update notice the wizard has closed without loading the catalogue.
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->DataRetrieved());
        // Closing saved the settings.
        EXPECT_TRUE(QFile::exists(w->IniFileName()));
    }
}

TEST(OrderWizard, PagesCheckWhatIsTypedBeforeGoingOn)
{
    CatalogueServer served(description(3));
    ASSERT_TRUE(served.peer->ok());
    ScriptedPrompter prompter;
    auto z = served.wizard();
    TOWMainForm* w = z->w.get();
    // The first Next fetches the catalogue; the second leaves the notice page.
    click(w->NextBtn);
    click(w->NextBtn);
    ASSERT_EQ(z->page(), w->ProductSheet);

    // The "..." button puts the chosen file into its page's edit; a
    // cancelled choice changes nothing.
    prompter.push(QString("/chosen/design.qul"));
    click(w->Products[0].ChooseFileBtn);
    EXPECT_EQ(w->Products[0].FileEdit->text(), "/chosen/design.qul");
    click(w->Products[0].ChooseFileBtn);
    EXPECT_EQ(w->Products[0].FileEdit->text(), "/chosen/design.qul");
    EXPECT_EQ(prompter.log, (QStringList{"open: Select File", "open: Select File"}));

    // Quantities: (product 1, product 2, product 3, files given, message).
    const QString quantities = "message: " + OrderMessage(sidOrderQuantities);
    const struct {
        const char* q[3];
        bool files;
        QString message;
    } qtyCases[] = {
        {{"", "", ""}, true, quantities},             // nothing ordered
        {{"0", "0", ""}, true, quantities},           // "0" is not ordered
        {{"99", "", ""}, true, quantities},           // below the minimum of 100
        {{"100", "", ""}, false, quantities},         // no file
        {{"100", "-5", ""}, true, quantities},        // negative
        {{"abc", "", ""}, true, "message: 'abc' is not a valid integer value."},
        {{"100", "0", "500"}, true, QString()},
    };
    for (const auto& c : qtyCases) {
        // q[] holds C strings, so the trace text starts with one to make the + chain a
        // std::string.
        SCOPED_TRACE(c.q[0] + std::string("/") + c.q[1] + "/" + c.q[2]);
        prompter.log.clear();
        for (int i = 0; i < 3; ++i) {
            type(w->Products[size_t(i)].QtyEdit, QString::fromLatin1(c.q[i]));
            w->Products[size_t(i)].FileEdit->setText(c.files ? "/some/design.qul" : "");
        }
        click(w->NextBtn);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(prompter.log.isEmpty()) << messages(prompter).toStdString();
            EXPECT_EQ(z->page(), w->BISheet);
            // Product 2's "0" does not count as ordered, so only products 1 and 3 are ordered,
            // which makes 2.
            EXPECT_EQ(w->OrderedProducts(), 2u);
        } else {
            EXPECT_EQ(prompter.log, QStringList{c.message});
            EXPECT_EQ(z->page(), w->ProductSheet);
        }
    }
    // The last quantity case passes, so the billing checks start from the billing page.
    ASSERT_EQ(z->page(), w->BISheet);

    // Billing: required fields, then the card; both messages may come.
    const QString required = "message: " + OrderMessage(sidOrderRequiredFields);
    const QString card = "message: " + OrderMessage(sidOrderCreditCard);
    Customer good;
    const struct {
        const char* what;
        std::function<void(Customer&)> change;
        int cardType;
        QStringList messages;
    } billCases[] = {
        {"e-mail of 4", [](Customer& c) { c.email = "a@bc"; }, 0, {required}},
        {"no city", [](Customer& c) { c.city = ""; }, 0, {required}},
        {"no card type", [](Customer&) {}, -1, {card}},
        {"short number", [](Customer& c) { c.card = "411111111"; }, 1, {card}},
        {"short expiry", [](Customer& c) { c.exp = "12"; }, 2, {card}},
        {"both", [](Customer& c) { c.name = ""; c.exp = ""; }, 3, {required, card}},
    };
    for (const auto& c : billCases) {
        SCOPED_TRACE(c.what);
        prompter.log.clear();
        Customer typed = good;
        c.change(typed);
        // Clears the card-type choice before each case, so the case with a card type of -1 really
        // has none selected.
        w->CCRadioGroup->SetItemIndex(-1);
        fillBilling(w, typed, c.cardType);
        click(w->NextBtn);
        EXPECT_EQ(prompter.log, c.messages);
        EXPECT_EQ(z->page(), w->BISheet);
    }
    // Paying by phone clears the card and passes without one.
    prompter.log.clear();
    // Fills the good customer with no card type chosen. The phone check box then hides the card
    // panel and empties its fields.
    fillBilling(w, good, -1);
    w->CCRadioGroup->SetItemIndex(-1);
    click(w->PhoneCheck);
    EXPECT_TRUE(w->CCNoEdit->text().isEmpty());
    EXPECT_TRUE(w->CCExpDateEdit->text().isEmpty());
    EXPECT_TRUE(w->CCPanel->isHidden());
    click(w->NextBtn);
    EXPECT_TRUE(prompter.log.isEmpty()) << messages(prompter).toStdString();
    EXPECT_EQ(z->page(), w->SISheet);
    click(w->NextBtn);
    // With payment by phone, the summary asks for contact and shows no card number.
    EXPECT_TRUE(w->SummaryMemo->toPlainText().contains("MOP:       CONTACT CUSTOMER WITH PAYMENT OPTIONS."));
    EXPECT_FALSE(w->SummaryMemo->toPlainText().contains("Number:"));
    // 100 x $0.40 + $5.00 + plain; 500 x $0.30 + $5.00.
    EXPECT_TRUE(w->SummaryMemo->toPlainText().contains("Total:     $45.00"));
    EXPECT_TRUE(w->SummaryMemo->toPlainText().contains("Total:     $155.00"));

    // Going back never checks, and the first page does not fetch again.
    w->Products[0].QtyEdit->setText("abc");
    for (QWidget* expected : {w->SISheet, w->BISheet, w->ProductSheet, w->MsgSheet, w->WelcomeSheet})
    {
        click(w->BackBtn);
        EXPECT_EQ(z->page(), expected);
    }
    // Back is off again once the welcome page is reached.
    EXPECT_FALSE(w->BackBtn->isEnabled());
    // Stops the catalogue server. Going forward again then shows the notice page without a
    // message, so the data already retrieved is reused and not fetched again.
    served.peer.reset(); // the server is gone
    prompter.log.clear();
    click(w->NextBtn);
    EXPECT_EQ(z->page(), w->MsgSheet);
    EXPECT_TRUE(prompter.log.isEmpty());
}

TEST(OrderWizard, OneProductHidesTheOtherPagesAndMoreThanThreeAreCut)
{
    // Counts of 1, 2 and 5. Five products are cut to three, and tabs 2 and 3 show only when their
    // product exists.
    for (const int count : {1, 2, 5}) {
        SCOPED_TRACE(count);
        CatalogueServer served(description(count));
        ASSERT_TRUE(served.peer->ok());
        ScriptedPrompter prompter;
        auto z = served.wizard();
        TOWMainForm* w = z->w.get();
        click(w->NextBtn);
        ASSERT_TRUE(w->DataRetrieved()) << messages(prompter).toStdString();
        EXPECT_EQ(int(w->LoadedCatalogue().products.size()), std::min(count, 3));
        EXPECT_EQ(w->PageControl2->isTabVisible(1), count >= 2);
        EXPECT_EQ(w->PageControl2->isTabVisible(2), count >= 3);
    }
}

TEST(OrderWizard, SettingsComeFromAndGoToTheIniFileBesideTheProgram)
{
    CatalogueServer served(description(1));
    ASSERT_TRUE(served.peer->ok());
    QTemporaryDir folder;
    const QString ini = folder.filePath("owiz.ini");
    // Settings are stored before the wizard exists, so it reads them on its first show.
    ini::writeProfileString("Customer", "Name", "Cher", ini);
    // A 60-character city is cut to the 39 characters its edit takes.
    ini::writeProfileString("Customer", "City", QString(60, 'c'), ini); // longer than its field
    ini::writeProfileString("Proxy", "Server", "proxy.example", ini);
    {
        ScriptedPrompter prompter;
        TOWMainForm w;
        w.ProgramFolder = folder.path();
        w.show();
        EXPECT_EQ(w.NameEdit->text(), "Cher");
        EXPECT_EQ(w.CityEdit->text(), QString(39, 'c'));
        EXPECT_EQ(w.CountryEdit->text(), "USA"); // the form's default for a first order
        EXPECT_EQ(w.ProxyServerEdit->text(), "proxy.example");
        // No port is stored, so the edit shows "0".
        EXPECT_EQ(w.ProxyPortEdit->text(), "0"); // no port stored
        EXPECT_EQ(w.CCRadioGroup->ItemIndex(), 0); // a cleared record's card type
        type(w.EmailEdit, "cher@example.com");
        type(w.CCNoEdit, "5500000000000004");
        QTest::keyClicks(w.ShipNotesMemo, "ring twice");
        // A port that is no number refuses the first page.
        type(w.ProxyPortEdit, "80a");
        click(w.NextBtn);
        EXPECT_EQ(prompter.log, QStringList{"message: '80a' is not a valid integer value."});
        EXPECT_EQ(w.PageControl1->currentWidget(), w.WelcomeSheet);
        // Cancel closes the wizard and writes the settings. The refused port is stored as typed,
        // while the card and notes are not stored.
        click(w.CancelBtn);
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_EQ(ini::getProfileString("Customer", "Email", {}, ini), "cher@example.com");
    EXPECT_EQ(ini::getProfileString("Proxy", "Port", {}, ini), "80a");
    const QByteArray text = readFile(ini);
    EXPECT_FALSE(text.contains("5500000000000004"));
    EXPECT_FALSE(text.contains("ring twice"));
}

TEST(OrderWizard, ContactFormShowsTheCatalogueContact)
{
    CatalogueServer served(description(1));
    ASSERT_TRUE(served.peer->ok());
    ScriptedPrompter prompter;
    auto z = served.wizard();
    TOWMainForm* w = z->w.get();
    click(w->NextBtn);
    ASSERT_TRUE(w->HelpBtn->isVisible());
    QStringList seen;
    // Records the help form's title and each contact label. The e-mail link's URL gets a mailto:
    // scheme.
    OnModal<TOWHelpForm> help([&](TOWHelpForm* f) {
        seen << f->windowTitle() << f->ContactNameLabel->text() << f->ContactURLLabel->text()
             << f->ContactURLLabel->URL << f->ContactPhone1Label->text() << f->ContactPhone2Label->text();
    });
    click(w->HelpBtn);
    EXPECT_TRUE(help.seen);
    EXPECT_EQ(seen, (QStringList{"Help", "Order Desk", "orders@quillane.example", "mailto:orders@quillane.example",
                                 "555-0100", "555-0101"}));

    // No e-mail gives the bare scheme.
    seen.clear();
    OnModal<TOWHelpForm> bare([&](TOWHelpForm* f) { seen << f->ContactURLLabel->URL; });
    // Called directly with an empty e-mail, so the link's URL is the scheme alone.
    ShowContactForm(w, "Desk", "", "", "");
    EXPECT_EQ(seen, QStringList{"mailto:"});
}

TEST(OrderWizard, CatalogueFollowedByALineEndIsRead)
{
    // A server that ends what it sends with a line end.
    for (const QByteArray& tail : {QByteArray("\n"), QByteArray("\r\n")}) {
        CatalogueServer served(description(2), "{\\rtf1 Hello.\\par}", tail);
        ASSERT_TRUE(served.peer->ok());
        ScriptedPrompter prompter;
        auto z = served.wizard();
        TOWMainForm* w = z->w.get();
        click(w->NextBtn);
        EXPECT_TRUE(prompter.log.isEmpty()) << messages(prompter).toStdString();
        EXPECT_EQ(z->page(), w->MsgSheet);
        EXPECT_EQ(w->LoadedCatalogue().products.size(), 2u);
    }
}

TEST(OrderWizard, HiddenTextOfADescriptionOrNoticeIsNotShown)
{
    QJsonObject desc = description(1);
    QJsonArray products = desc["products"].toArray();
    QJsonObject first = products[0].toObject();
    // The \v group marks hidden text in the product description. It must be left out of what is
    // shown.
    first["description"] = "{\\rtf1\\ansi Fine cards.{\\v  Internal: reprint stock B.}\\par}";
    products[0] = first;
    desc["products"] = products;
    // In the notice, \v starts hidden text and \v0 ends it, so only the words on either side
    // remain.
    CatalogueServer served(desc, "{\\rtf1 Welcome.\\v  draft notice\\v0  Order now.\\par}");
    ASSERT_TRUE(served.peer->ok());
    ScriptedPrompter prompter;
    auto z = served.wizard();
    TOWMainForm* w = z->w.get();
    click(w->NextBtn);
    ASSERT_EQ(z->page(), w->MsgSheet) << messages(prompter).toStdString();
    EXPECT_EQ(w->MsgRichEdit->toPlainText().trimmed(), "Welcome. Order now.");
    EXPECT_EQ(w->Products[0].DescRichEdit->toPlainText().trimmed(), "Fine cards.");
}

namespace {

// The widgets Tab reaches from `from`, `count` times.
QList<QWidget*> tabbing(QWidget* from, int count)
{
    // Focus starts at `from`. Each Tab then records the widget that takes focus, and the walk
    // stops early if no widget has focus.
    from->setFocus(Qt::TabFocusReason);
    QList<QWidget*> seen;
    for (int k = 0; k < count; ++k) {
        if (!QApplication::focusWidget())
            break;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget();
    }
    return seen;
}

QStringList names(const QList<QWidget*>& widgets)
{
    QStringList out;
    for (QWidget* w : widgets) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        out << (!w                           ? QStringLiteral("<none>")
                : !w->objectName().isEmpty() ? w->objectName()
                : b                          ? b->text()
                                             : QString::fromLatin1(w->metaObject()->className()));
    }
    return out;
}

} // namespace

TEST(OrderWizard, ProductPagesTabInReadingOrderAndArrowsChoose)
{
    CatalogueServer served(description(2));
    ASSERT_TRUE(served.peer->ok());
    for (const bool forDesign : {true, false}) {
        SCOPED_TRACE(forDesign ? "opened for a design" : "opened alone");
        ScriptedPrompter prompter;
        auto z = served.wizard();
        TOWMainForm* w = z->w.get();
        // Opening the wizard for a design sets that file on every product page and hides the file
        // panels.
        if (forDesign)
            w->SetDesignFile("/tmp/owzab12.qul");
        click(w->NextBtn);
        click(w->NextBtn);
        ASSERT_EQ(z->page(), w->ProductSheet) << messages(prompter).toStdString();
        // The progress form had the keyboard while the catalogue came.
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        const TOWMainForm::ProductPage& p = w->Products[0];

        // A design window's order sends that design: no page offers another file.
        for (const TOWMainForm::ProductPage& page : w->Products) {
            EXPECT_EQ(page.FilePanel->isHidden(), forDesign);
            EXPECT_EQ(page.FileEdit->text(), forDesign ? "/tmp/owzab12.qul" : "");
        }

        // Quantity, the shipment and options groups (each one stop), the
        // prices, the description, the file when shown, then the buttons.
        QList<QWidget*> expected{p.ShipRadioGroup->Item(0), p.OptionsRadioGroup->Item(0), p.ScheduleMemo,
                                 p.DescRichEdit};
        if (!forDesign)
            expected << p.FileEdit << p.ChooseFileBtn;
        expected << w->HelpBtn << w->BackBtn << w->NextBtn << w->CancelBtn;
        EXPECT_EQ(names(tabbing(p.QtyEdit, int(expected.size()))), names(expected));

        // Arrows choose within a group, going round; Tab then enters the
        // group at the chosen item.
        p.ShipRadioGroup->Item(0)->setFocus(Qt::TabFocusReason);
        // The shipment group has three items and the arrows wrap around. Starting at 0: Down gives
        // 1, Right gives 2, Down wraps to 0, Up wraps to 2, and Left gives 1.
        QTest::keyClick(p.ShipRadioGroup->Item(0), Qt::Key_Down);
        EXPECT_EQ(p.ShipRadioGroup->ItemIndex(), 1);
        EXPECT_EQ(QApplication::focusWidget(), p.ShipRadioGroup->Item(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(p.ShipRadioGroup->ItemIndex(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_EQ(p.ShipRadioGroup->ItemIndex(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        EXPECT_EQ(p.ShipRadioGroup->ItemIndex(), 1);
        // Tab now enters the shipment group at item 1, the one chosen with the arrows, and the
        // options group at its checked item 0.
        EXPECT_EQ(names(tabbing(p.QtyEdit, 2)), names({p.ShipRadioGroup->Item(1), p.OptionsRadioGroup->Item(0)}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Down on the options group chooses item 1, which description() names "Die cut".
        EXPECT_EQ(p.OptionsRadioGroup->ItemIndex(), 1);
        // The summary carries what the keys chose: express, die cut.
        type(p.QtyEdit, "100");
        if (!forDesign)
            p.FileEdit->setText("/tmp/owzab12.qul");
        // Builds product 1's order item directly from the page. A quantity of 100 and a design
        // file are set just before.
        const OrderItem item = w->BuildOrderItem(0);
        EXPECT_EQ(item.shipping, shipUsaExpress);
        EXPECT_EQ(item.optionText, "Die cut");
    }
}

TEST(OrderWizard, FailedUploadSaysWhetherTheServerRefusedCutOrCouldNotBeReached)
{
    CatalogueServer served(description(1));
    ASSERT_TRUE(served.peer->ok());
    QTemporaryDir designs;
    const QString design = designs.filePath("card.qul");
    writeFile(design, "design bytes");
    struct Case {
        const char* what;
        // A scenario names what the scripted FTP peer does once the data is sent.
        const char* scenario; // of the scripted FTP peer; nullptr: nobody listens
        QString heading;
        QString reason;
    } cases[] = {
        {"refused after the data", "refuse-after", OrderNotSentMessage(),
         "The server refused the file: 552 Disk full, upload discarded"},
        {"cut after the data", "cut-after", OrderNotSentMessage(),
         "The connection to the server was cut while the order was being sent."},
        {"connection refused", nullptr, OrderMessage(sidOrderNoServer),
         "The server refused the connection (connection refused)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Peer> ftp;
        if (c.scenario) {
            // The FTP peer is a Python script started with the same interpreter as the order
            // service.
            ftp = std::make_unique<Peer>(QStringList{"script", c.scenario}, "ftppeer.py", kPython);
            ASSERT_TRUE(ftp->ok());
        }
        ScriptedPrompter prompter;
        // Without a peer, a free port makes the upload's connection be refused.
        auto z = served.wizard(ftp ? ftp->port() : freePort());
        TOWMainForm* w = z->w.get();
        // Product 1 only.
        click(w->NextBtn);
        click(w->NextBtn);
        ASSERT_EQ(z->page(), w->ProductSheet) << messages(prompter).toStdString();
        type(w->Products[0].QtyEdit, "150");
        // Sets the design for every product page; only product 1 gets a quantity.
        w->SetDesignFile(design);
        click(w->NextBtn);
        fillBilling(w, Customer());
        click(w->NextBtn);
        fillShipping(w, Customer());
        click(w->NextBtn);
        ASSERT_EQ(z->page(), w->FinishSheet) << messages(prompter).toStdString();
        click(w->SubmitBtn);
        ASSERT_EQ(prompter.log.size(), 1);
        // The whole message is compared: the heading tells whether the server was reached, and the
        // reason tells what it did.
        EXPECT_EQ(prompter.log[0], "message: " + c.heading + "\n\n" + c.reason);
        EXPECT_FALSE(w->Submitted());
        EXPECT_EQ(z->page(), w->FinishSheet);
        EXPECT_FALSE(z->files().join(' ').contains(".owz"));
    }
}
