#pragma once
// The order wizard: orders professionally printed copies of a design.
//
// Welcome (proxy settings) -> notice -> products (quantity, options and
// shipping of up to three products) -> billing -> shipping -> summary and
// Submit. Leaving the welcome page the first time downloads the signed
// catalogue over HTTP and checks its signature; Submit packs the order (the
// customer's record compressed and encrypted to the catalogue's order key,
// each design file and its picture copy compressed) into one package file
// and sends it by FTP to the server the catalogue names.
//
// The proxy and the customer's address are kept in "owiz.ini" in the
// program folder; card data and notes never leave the wizard except inside
// the encrypted record. Downloads and uploads run on the GUI thread while
// the internet clients keep the application alive; the wizard's pages are
// disabled meanwhile and the progress form's Abort stops the transfer, as
// closing the progress form or the wizard does.
//
// A step that fails says what failed (connection refused, time-out, the
// catalogue's signature, the server refusing the file), leaves every page as
// it was and can be tried again; files the wizard made for the step are
// removed whatever happens.
#include "Biginteger.h"
#include "Owizglobal.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTextEdit;
class TKqFTP;
class TKqHTTP;
class TKqSock;
class TOWProgressForm;
class TRadioGroup;

// The wizard's messages.
enum : int {
    sidOrderQuantities = 8001,
    sidOrderRequiredFields = 8002,
    sidOrderCreditCard = 8003,
    sidOrderNoServer = 8004,
    sidOrderDataFile = 8005,
    sidOrderAttachment = 8006,
    sidOrderWriting = 8007,
    sidOrderProcessing = 8008,
    sidOrderSubmitted = 8009,
};
QString OrderMessage(int id);

// The lines of a product's price list ("From\tTo\tPrice Each" below) and of
// its shipment options, as the product pages show them.
QStringList PriceScheduleLines(const ProductRecord& product);
QStringList ShipmentOptionTexts(const ProductRecord& product);

// What went wrong in a transfer, for the user: aborted, timed out,
// connection refused, a server name not found, or the client's own message.
QString TransferFailureText(const std::exception& e, const TKqSock& client, bool aborted);

// The heading of a failed upload once the server was reached.
QString OrderNotSentMessage();

// The step of the upload that runs.
enum class UploadStage { Login, TransferType, Folder, File };
// Why an upload failed once the server was reached, for the user: a
// time-out, the connection cut in that step, or the server's refusal with
// its reply.
QString UploadFailureText(const std::exception& e, const TKqSock& client, UploadStage stage);

// Whether the first bytes of a download are a web page (an error or log-in
// page a server or proxy sent in place of the file).
bool LooksLikeWebPage(const QByteArray& head);

class TOWMainForm : public QDialog {
    Q_OBJECT
public:
    explicit TOWMainForm(QWidget* owner = nullptr);
    ~TOWMainForm() override;

    // Where the wizard keeps owiz.ini and its downloads and packages (the
    // program folder), the service's addresses and the key that signs the
    // catalogue; all from the product information. Set before showing.
    QString ProgramFolder;
    QString CatalogueUrl;
    QString NoticeUrl;
    int UploadPort = 21;
    BigInteger ServiceKey;
    // Milliseconds the wizard pauses after connecting and after each
    // download, so the progress form can be read.
    int StepPause = 1000;

    // One product page.
    struct ProductPage {
        QWidget* Sheet = nullptr;
        QLineEdit* QtyEdit = nullptr;
        QLabel* MinQtyLabel = nullptr;
        TRadioGroup* ShipRadioGroup = nullptr;
        TRadioGroup* OptionsRadioGroup = nullptr;
        QLabel* PriceHeaderLabel = nullptr;
        QPlainTextEdit* ScheduleMemo = nullptr;
        QLabel* INShipLabel = nullptr;
        QTextEdit* DescRichEdit = nullptr;
        QWidget* FilePanel = nullptr;
        QLineEdit* FileEdit = nullptr;
        QPushButton* ChooseFileBtn = nullptr;
    };

    QStackedWidget* PageControl1 = nullptr;
    QWidget* WelcomeSheet = nullptr;
    QWidget* MsgSheet = nullptr;
    QWidget* ProductSheet = nullptr;
    QWidget* BISheet = nullptr;
    QWidget* SISheet = nullptr;
    QWidget* FinishSheet = nullptr;
    QLineEdit* ProxyServerEdit = nullptr;
    QLineEdit* ProxyPortEdit = nullptr;
    QTextEdit* MsgRichEdit = nullptr;
    QTabWidget* PageControl2 = nullptr;
    std::array<ProductPage, 3> Products;
    QLineEdit* NameEdit = nullptr;
    QLineEdit* Addr1Edit = nullptr;
    QLineEdit* Addr2Edit = nullptr;
    QLineEdit* CityEdit = nullptr;
    QLineEdit* StateEdit = nullptr;
    QLineEdit* ZipEdit = nullptr;
    QLineEdit* CountryEdit = nullptr;
    QLineEdit* DayPhoneEdit = nullptr;
    QLineEdit* EvePhoneEdit = nullptr;
    QLineEdit* FaxEdit = nullptr;
    QLineEdit* EmailEdit = nullptr;
    QCheckBox* PhoneCheck = nullptr;
    QWidget* CCPanel = nullptr;
    TRadioGroup* CCRadioGroup = nullptr;
    QLineEdit* CCNoEdit = nullptr;
    QLineEdit* CCExpDateEdit = nullptr;
    QLineEdit* ShipNameEdit = nullptr;
    QLineEdit* ShipAddr1Edit = nullptr;
    QLineEdit* ShipAddr2Edit = nullptr;
    QLineEdit* ShipCityEdit = nullptr;
    QLineEdit* ShipStateEdit = nullptr;
    QLineEdit* ShipZipEdit = nullptr;
    QLineEdit* ShipCountryEdit = nullptr;
    QPlainTextEdit* ShipNotesMemo = nullptr;
    QPlainTextEdit* SummaryMemo = nullptr;
    QPushButton* SubmitBtn = nullptr;
    QPushButton* BackBtn = nullptr;
    QPushButton* NextBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    TKqHTTP* HTTP = nullptr;
    TKqFTP* FTP = nullptr;

    // Opens the wizard for one design: every product page orders that file
    // and the panels that would choose another are hidden.
    void SetDesignFile(const QString& path);

    // Handlers.
    void NextBtnClick();
    void BackBtnClick();
    // Whether the wizard may leave the current page forward; says why not.
    bool PageControl1Changing();
    // Downloads and loads the catalogue and the notice (once per wizard).
    // False when the catalogue could not be had; the wizard stays on the
    // welcome page, or closes when the catalogue asks for a newer program.
    bool WelcomeSheetHide();
    void FinishSheetShow();
    void SubmitBtnClick();
    void HelpBtnClick();
    void PhoneCheckClick();
    void ChooseFileBtnClick(int page);

    // Checks and loads a downloaded catalogue file, saying what is wrong
    // with one that cannot be used.
    bool LoadCatalogue(const QString& fileName);
    void FillProductPage(int i);
    bool CheckQuantities();
    static bool CheckRequiredFields(const OrderRecord& record);
    bool CheckPayment(const OrderRecord& record) const;
    OrderRecord GetOrderRecord() const;
    void SetOrderRecord(const OrderRecord& record);
    // The order line of product page i (throws OrderFormatError for a line
    // that cannot be priced).
    OrderItem BuildOrderItem(int i) const;

    bool DataRetrieved() const { return m_dataRetrieved; }
    uint32_t OrderedProducts() const { return m_orderedCount; }
    // The loaded catalogue, at most three products.
    const Catalogue& LoadedCatalogue() const { return m_catalogue; }
    // The progress form while a transfer runs.
    TOWProgressForm* Progress() const { return m_progress; }
    // True from Submit's successful upload on.
    bool Submitted() const { return m_submitted; }
    QString IniFileName() const;
    QString FolderFile(const QString& name) const;

protected:
    void showEvent(QShowEvent* e) override;

public:
    // Closing in any way saves the proxy and the customer's address. While
    // a transfer runs, closing (Escape, the close box) stops it as Abort
    // does, and the wizard closes once the step has ended.
    void done(int result) override;

private:
    void buildWelcomePage();
    void buildProductPage(int i);
    void buildBillingPage();
    void buildShippingPage();
    void buildFinishPage();
    void orderProductPageTabs(const ProductPage& p);
    void FormShow();
    void FormClose();
    // The edits of the record's text fields, in the record's order.
    std::vector<std::pair<QByteArray OrderRecord::*, QLineEdit*>> recordEdits() const;
    void showPage(QWidget* page);
    void setBusy(bool busy);
    // Hides the progress form and shows the error (none when the wizard is
    // closing).
    void failed(const QString& message);
    // Stops the running transfer (Abort, or closing meanwhile).
    void abortTransfer();
    // A pause that keeps the application alive; throws when aborted.
    void pause();
    void checkAborted() const;
    // The proxy port as typed: 0 when empty; false (and says so) when it is
    // not a decimal number.
    bool proxyPort(int* port);
    // A page's quantity: 0 when empty; false when not a decimal number.
    bool quantity(int i, int* value) const;
    void getFile(const QString& url);
    // Writes the package; false after telling the user what failed.
    bool writePackage(const OrderRecord& record, const QString& path);
    void upload(const QString& path, const QString& name);

    Catalogue m_catalogue;
    bool m_dataRetrieved = false;
    uint32_t m_orderedCount = 0;
    bool m_shown = false;
    bool m_busy = false;
    bool m_aborted = false;
    bool m_submitted = false;
    // The wizard closes once the running step has ended.
    bool m_closeWhenIdle = false;
    TKqSock* m_running = nullptr;
    TOWProgressForm* m_progress = nullptr;
    QWidget* m_body = nullptr;
    // The running step of the upload, and whether the server was reached.
    UploadStage m_uploadStage = UploadStage::Login;
    bool m_serverReached = false;
};
