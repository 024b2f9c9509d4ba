/*
 * Shows a product's network news messages in a dialog that pages through them, and updates them
 * from the product's news host. The messages live in a message file in the program folder: a [Msg]
 * section with a count "Num", plus keys "<n>.Msg" for a text and "<n>.Go" for a link, and each
 * page shown reads the file anew. The Show tick, the index of the message last shown and the proxy
 * settings come from the current user's registry when the dialog opens (FormCreate). They are
 * written back once when it closes, as done calls FormDestroy. An update downloads into a separate
 * body file with TKqHTTP, checks it, and only then renames it over the message file.
 */
#include "Netmsg.h"

#include "ExRichEd.h"
#include "Inifile.h"
#include "KqHttp.h"
#include "Prompter.h"
#include "Registry.h"
#include "Urllabel.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// A message file is a few kilobytes; a reply larger than this is no message file.
constexpr qint64 kMaxMessageFileSize = 4 * 1024 * 1024;

// The section every message file must have; IsMessageFile tests for it.
const QString kMsgSection = QStringLiteral("Msg");

// Joins the program folder and a file name with "/"; used for the message, header and body files.
QString inFolder(const ProductInfo& info, const char* name)
{
    return info.ProgramFolder + QLatin1Char('/') + QLatin1String(name);
}

// A decimal number in [low, high], or `fallback` for anything else (empty
// text, letters, numbers out of range).
int numberOr(const QString& text, int low, int high, int fallback)
{
    int32_t n = 0;
    // Whatever reg::parseDecimal rejects yields fallback, as does anything outside [low, high].
    // For example, numberOr("70000", 1, 65535, 0) gives 0.
    if (!reg::parseDecimal(text, &n) || n < low || n > high)
        return fallback;
    return n;
}

// The number of messages a message file's [Msg] values give: "Num" (0 when
// missing or not a count), but no further than the last message the file
// holds (a text or a link), so a count far beyond them pages through no
// blank messages. Messages missing below the last one page as blank ones.
int countOf(const QHash<QString, QString>& values)
{
    // Num must be a count of 0 or more. Anything else makes stated 0, so no key counts and the
    // file pages through no messages.
    const int stated = numberOr(values.value(QStringLiteral("num")), 0, INT32_MAX, 0);
    int present = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString& key = it.key();
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        // A key with no dot, or with the dot first, names no message.
        if (dot <= 0)
            continue;
        const QStringView suffix = QStringView(key).mid(dot);
        if (suffix != QLatin1String(".msg") && suffix != QLatin1String(".go"))
            continue;
        // Keys are compared in the lower-case form valueKey also builds. With Num=5 and keys
        // "0.msg" and "2.go", present becomes 3; "7.msg" lies beyond Num and does not count.
        const int index = numberOr(key.left(dot), 0, INT32_MAX, -1);
        // Only the form the dialog looks messages up by ("7", not "07").
        if (index >= 0 && index < stated && key.left(dot) == QString::number(index))
            present = std::max(present, index + 1);
    }
    return present;
}

QString valueKey(int index, const char* suffix)
{
    // Case-folded to match the lower-case keys countOf compares, so "3.Msg" becomes "3.msg".
    return (QString::number(index) + QLatin1String(suffix)).toCaseFolded();
}

void keepSpaceWhenHidden(QWidget* w)
{
    // The widget keeps its place in the layout while hidden, so showing or hiding it moves nothing
    // around it.
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}

} // namespace

QString NetMessagesUrl(const ProductInfo& info, uint32_t majorVersion)
{
    // Built from the news host, the product code and the major version, so major 3 ends the path
    // in "-3.msg". It is plain HTTP, matching the port 80 the constructor sets.
    return QStringLiteral("http://") + info.NewsHost + QLatin1Char('/') + info.ProductCode + QLatin1Char('-')
           + QString::number(majorVersion) + QStringLiteral(".msg");
}

bool IsMessageFile(const QString& fileName)
{
    const ini::IniFile file(fileName);
    if (!file.sectionExists(kMsgSection))
        return false;
    // Num must read as a decimal of 0 or more. A [Msg] section without it, or with text in it, is
    // no message file.
    return numberOr(file.readString(kMsgSection, QStringLiteral("Num")), 0, INT32_MAX, -1) >= 0;
}

TNetMsgForm::TNetMsgForm(QWidget* owner, const ProductInfo& info) : QDialog(owner), m_info(info)
{
    setObjectName(QStringLiteral("NetMsgForm"));
    setWindowTitle(QStringLiteral("Net Messages"));

    // Until an update runs, Body and Header hold bare file names and the file modes are off.
    // UpdateBtnClick switches to full paths in the program folder and to file mode.
    HTTP = new TKqHTTP(this);
    HTTP->setObjectName(QStringLiteral("HTTP"));
    HTTP->Port = 80;
    HTTP->TimeOut = 30000;
    HTTP->Body = QLatin1String(kNetMsgFile);
    HTTP->Header = QLatin1String(kNetMsgHeaderFile);
    HTTP->InputFileMode = false;
    HTTP->OutputFileMode = false;
    HTTP->ProxyPort = 0;

    auto* layout = new QVBoxLayout(this);

    // "Did You Know..." over its grey shadow, and the counter on the right.
    auto* top = new QHBoxLayout;
    auto* title = new QWidget(this);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(24);
    titleFont.setBold(true);
    // The shadow is created before TitleLabel, so the red title draws over the grey copy placed
    // one pixel down and to the right.
    ShadowLabel = new QLabel(QStringLiteral("Did You Know..."), title);
    ShadowLabel->setObjectName(QStringLiteral("ShadowLabel"));
    TitleLabel = new QLabel(QStringLiteral("Did You Know..."), title);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    for (auto [label, colour] : {std::pair{ShadowLabel, QColor(128, 128, 128)}, std::pair{TitleLabel, QColor(Qt::red)}}) {
        label->setFont(titleFont);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
        label->adjustSize();
    }
    ShadowLabel->move(1, 1);
    TitleLabel->move(0, 0);
    // One pixel larger than the title each way, to hold the offset shadow.
    title->setFixedSize(TitleLabel->width() + 1, TitleLabel->height() + 1);
    top->addWidget(title);
    top->addStretch();
    TotalLabel = new QLabel(this);
    TotalLabel->setObjectName(QStringLiteral("TotalLabel"));
    TotalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(TotalLabel, 0, Qt::AlignBottom);
    layout->addLayout(top);

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);

    MsgRichEdit = new TExRichEdit(this);
    MsgRichEdit->setObjectName(QStringLiteral("MsgRichEdit"));
    MsgRichEdit->setReadOnly(true);
    MsgRichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MsgRichEdit->setMinimumHeight(120);
    // Addresses in a message show as links; a click opens web, FTP and mail
    // addresses only, since messages come from the network.
    MsgRichEdit->OnURLClick = [this](TExRichEdit*, const QString& url) { TURLLabel::OpenAddress(this, url); };
    layout->addWidget(MsgRichEdit, 1);

    // The link, and in its place while an update runs, the progress; the
    // row keeps its height whichever shows.
    auto* linkPanel = new QWidget(this);
    auto* linkRow = new QHBoxLayout(linkPanel);
    linkRow->setContentsMargins(0, 0, 0, 0);
    GoURLLabel = new TURLLabel(linkPanel);
    GoURLLabel->setObjectName(QStringLiteral("GoURLLabel"));
    GoURLLabel->setText(QStringLiteral("Go There"));
    GoURLLabel->ColorNormal = TURLLabel::clBlue;
    GoURLLabel->ColorMoveOver = TURLLabel::clRed;
    linkRow->addWidget(GoURLLabel);
    linkRow->addStretch();
    ProgressLabel = new QLabel(QStringLiteral("Updating. Please Wait.."), linkPanel);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    QFont bold = ProgressLabel->font();
    bold.setBold(true);
    ProgressLabel->setFont(bold);
    ProgressLabel->hide();
    linkRow->addWidget(ProgressLabel);
    ProgressBar = new QProgressBar(linkPanel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setFixedWidth(120);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    linkRow->addWidget(ProgressBar);
    // Fixed to the tallest of the three, so swapping the link for the progress leaves the rows
    // below in place.
    linkPanel->setFixedHeight(std::max({GoURLLabel->sizeHint().height(), ProgressLabel->sizeHint().height(),
                                        ProgressBar->sizeHint().height()}));
    layout->addWidget(linkPanel);

    ShowCheck = new QCheckBox(QStringLiteral("Show Net Messages when the application starts"), this);
    ShowCheck->setObjectName(QStringLiteral("ShowCheck"));
    // Ticked by default; FormCreate then sets it from the stored choice.
    ShowCheck->setChecked(true);
    layout->addWidget(ShowCheck);

    UpdateGroup = new QGroupBox(QStringLiteral("Update from the Internet"), this);
    UpdateGroup->setObjectName(QStringLiteral("UpdateGroup"));
    auto* group = new QHBoxLayout(UpdateGroup);
    UpdateBtn = new QPushButton(QStringLiteral("&Update"), UpdateGroup);
    UpdateBtn->setObjectName(QStringLiteral("UpdateBtn"));
    group->addWidget(UpdateBtn);
    SettingCheck = new QCheckBox(QStringLiteral("Use Proxy"), UpdateGroup);
    SettingCheck->setObjectName(QStringLiteral("SettingCheck"));
    SettingCheck->setToolTip(QStringLiteral("Check this if you connect to the internet through a proxy server."));
    group->addWidget(SettingCheck);
    SettingPanel = new QWidget(UpdateGroup);
    SettingPanel->setObjectName(QStringLiteral("SettingPanel"));
    auto* panel = new QHBoxLayout(SettingPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* serverLabel = new QLabel(QStringLiteral("Server:"), SettingPanel);
    ProxyEdit = new QLineEdit(SettingPanel);
    ProxyEdit->setObjectName(QStringLiteral("ProxyEdit"));
    serverLabel->setBuddy(ProxyEdit);
    auto* portLabel = new QLabel(QStringLiteral("Port:"), SettingPanel);
    ProxyPortEdit = new QLineEdit(SettingPanel);
    ProxyPortEdit->setObjectName(QStringLiteral("ProxyPortEdit"));
    ProxyPortEdit->setToolTip(QStringLiteral("Enter the proxy port here"));
    ProxyPortEdit->setFixedWidth(60);
    portLabel->setBuddy(ProxyPortEdit);
    panel->addWidget(serverLabel);
    panel->addWidget(ProxyEdit, 1);
    panel->addWidget(portLabel);
    panel->addWidget(ProxyPortEdit);
    // While "Use Proxy" is unticked, the panel is hidden but keeps its space in the group.
    keepSpaceWhenHidden(SettingPanel);
    group->addWidget(SettingPanel, 1);
    layout->addWidget(UpdateGroup);

    auto* buttons = new QHBoxLayout;
    PreviousBtn = new QPushButton(QStringLiteral("&Previous"), this);
    PreviousBtn->setObjectName(QStringLiteral("PreviousBtn"));
    NextBtn = new QPushButton(QStringLiteral("&Next"), this);
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    // Enter pages forward.
    NextBtn->setDefault(true);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    buttons->addWidget(PreviousBtn);
    buttons->addWidget(NextBtn);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);

    // Close is the cancel button: it and Escape close the dialog.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(UpdateBtn, &QPushButton::clicked, this, &TNetMsgForm::UpdateBtnClick);
    connect(PreviousBtn, &QPushButton::clicked, this, &TNetMsgForm::PreviousBtnClick);
    connect(NextBtn, &QPushButton::clicked, this, &TNetMsgForm::NextBtnClick);
    connect(SettingCheck, &QCheckBox::toggled, this, &TNetMsgForm::SettingCheckClick);

    // Scales the bytes received to 0..1000, so 512 of 2048 bytes gives 250. The min holds the bar
    // at 1000 if more than the total arrives. While no total is known, the bar stays in the busy
    // state SetUpdating gave it.
    HTTP->OnPacketRecvd = [this](TKqSock* sock) {
        if (sock->BytesTotal() > 0) {
            ProgressBar->setRange(0, 1000);
            ProgressBar->setValue(int(std::min<qint64>(sock->BytesRcvd(), sock->BytesTotal()) * 1000
                                      / sock->BytesTotal()));
        }
    };

    // A dialog's border: the size is fixed.
    setFixedSize(QSize(520, 380).expandedTo(minimumSizeHint()));
    // Called last, because it sets the checks and shows a message through the widgets built above.
    FormCreate();
}

TNetMsgForm::~TNetMsgForm() = default;

QString TNetMsgForm::MessageFile() const
{
    return inFolder(m_info, kNetMsgFile);
}

void TNetMsgForm::FormCreate()
{
    reg::Registry r(reg::Root::CurrentUser);
    uint32_t ms = 0;
    // The major version is the high 16 bits of ms, and the settings key is built from it, so each
    // major version keeps its own Show tick and MsgNum.
    if (GetProgramVersion(&ms, nullptr)) {
        // If the key cannot be opened, Show stays ticked and m_index is left as it was.
        if (r.openKeyReadOnly(QLatin1Char('\\') + NetMessagesKey(m_info, ms >> 16))) {
            // A missing "Show" counts as ticked.
            ShowCheck->setChecked(r.readString(QStringLiteral("Show")) != QLatin1String("0"));
            // A missing or unreadable number counts as none shown yet.
            m_index = numberOr(r.readString(QStringLiteral("MsgNum")), -1, INT32_MAX, -1);
            r.closeKey();
        }
    }
    if (r.openKeyReadOnly(QLatin1Char('\\') + QLatin1String(kNetProxyKey))) {
        SettingCheck->setChecked(r.readString(QStringLiteral("Use Proxy")) == QLatin1String("1"));
        ProxyEdit->setText(r.readString(QStringLiteral("Proxy")));
        ProxyPortEdit->setText(r.readString(QStringLiteral("Proxy Port")));
        r.closeKey();
    }
    // setChecked on a box that is already in that state emits no toggled, so this call sets the
    // panel's visibility from the stored tick in every case.
    SettingCheckClick();
    // Advances one past the stored MsgNum, so each opening shows the message after the one shown
    // last time. A stored -1 becomes 0, the first message.
    NextBtnClick();
}

void TNetMsgForm::FormDestroy()
{
    reg::Registry r(reg::Root::CurrentUser);
    uint32_t ms = 0;
    // Saves the index of the message on show, so the next opening continues after it. When the
    // version cannot be read, only the proxy settings are saved.
    if (GetProgramVersion(&ms, nullptr) && r.openKey(QLatin1Char('\\') + NetMessagesKey(m_info, ms >> 16), true)) {
        r.writeString(QStringLiteral("Show"), ShowCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        r.writeString(QStringLiteral("MsgNum"), QString::number(m_index));
        r.closeKey();
    }
    if (r.openKey(QLatin1Char('\\') + QLatin1String(kNetProxyKey), true)) {
        r.writeString(QStringLiteral("Use Proxy"), SettingCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        r.writeString(QStringLiteral("Proxy"), ProxyEdit->text());
        r.writeString(QStringLiteral("Proxy Port"), ProxyPortEdit->text());
        r.closeKey();
    }
}

void TNetMsgForm::done(int result)
{
    if (m_updating) {
        // Closing stops the update at once; the dialog closes when it has ended.
        m_closeWhenUpdated = true;
        m_closeResult = result;
        // Abort ends the running Get. UpdateBtnClick then sees m_closeWhenUpdated and calls done
        // again with the result saved here.
        HTTP->Abort();
        return;
    }
    // FormDestroy runs at most once, even when done is reached a second time after a stopped
    // update.
    if (!m_stored) {
        m_stored = true;
        try {
            FormDestroy();
        } catch (const reg::RegistryError& e) {
            // A failed save is reported, but the dialog still closes.
            Prompter::error(this, QStringLiteral("The Net Messages settings could not be saved. %1")
                                      .arg(QString::fromLocal8Bit(e.what())));
        }
    }
    QDialog::done(result);
}

void TNetMsgForm::SettingCheckClick()
{
    SettingPanel->setVisible(SettingCheck->isChecked());
}

int TNetMsgForm::MessageCount() const
{
    // Reads the file anew each time, so a completed download is seen by the next page shown.
    return countOf(ini::IniFile(MessageFile()).readSectionValues(kMsgSection));
}

void TNetMsgForm::ShowMessage(int count)
{
    const QHash<QString, QString> values = ini::IniFile(MessageFile()).readSectionValues(kMsgSection);
    // m_index is widened before 1 is added, so a stored index of INT32_MAX does not overflow int.
    TotalLabel->setText(QStringLiteral("Message %1 of %2").arg(qint64(m_index) + 1).arg(count));
    MsgRichEdit->Lines.Clear();
    // A message with no text shows as an empty page.
    MsgRichEdit->Lines.Add(values.value(valueKey(m_index, ".Msg")));
    const QString go = values.value(valueKey(m_index, ".Go"));
    if (go.isEmpty()) {
        GoURLLabel->hide();
    } else {
        GoURLLabel->setText(go);
        GoURLLabel->setToolTip(go);
        GoURLLabel->URL = QStringLiteral("http://") + go;
        GoURLLabel->show();
    }
    // Paging goes as far as there are messages either way.
    NextBtn->setEnabled(m_index < count - 1);
    PreviousBtn->setEnabled(m_index > 0);
}

void TNetMsgForm::NextBtnClick()
{
    // Traced with 5 messages: index 2 goes to 3, index 4 (the last) stays 4, and -1 goes to 0. An
    // index beyond the last, such as 7, is reset to 0 and then advanced to 1. With no messages the
    // index is left alone and the counter reads "of 0".
    const int m = MessageCount();
    if (m_index > m - 1)
        m_index = 0;
    if (m_index < m - 1)
        ++m_index;
    ShowMessage(m);
}

void TNetMsgForm::PreviousBtnClick()
{
    const int m = MessageCount();
    // Stops at 0, where Previous is also disabled.
    if (m_index > 0)
        --m_index;
    ShowMessage(m);
}

void TNetMsgForm::SetUpdating(bool on)
{
    // While set, done defers closing and UpdateBtnClick ignores further clicks.
    m_updating = on;
    // Close stays: it stops the update and closes the dialog.
    for (QWidget* w : std::initializer_list<QWidget*>{ShowCheck, UpdateBtn, SettingCheck, SettingPanel,
                                                      PreviousBtn, NextBtn})
        w->setEnabled(!on);
    ProgressLabel->setVisible(on);
    ProgressBar->setRange(0, 0); // busy until the size of the reply is known
    ProgressBar->setVisible(on);
}

QString TNetMsgForm::Download(uint32_t majorVersion)
{
    const QString body = inFolder(m_info, kNetMsgBodyFile);
    const QString url = NetMessagesUrl(m_info, majorVersion);
    QString problem;
    try {
        HTTP->Get(url);
        // The close request is checked first, so a body from a stopped transfer is never used,
        // whatever its status.
        const int code = HTTP->ReplyNumber();
        const QFileInfo got(body);
        if (m_closeWhenUpdated)
            problem = QStringLiteral("The update was stopped.");
        else if (code != 200)
            problem = QStringLiteral("The news server answered with status %1.").arg(code);
        else if (!got.exists() || got.size() == 0)
            problem = QStringLiteral("The news server sent an empty file.");
        else if (!IsMessageFile(body))
            problem = QStringLiteral("The news server did not send a message file.");
        else {
            std::error_code ec;
            // The downloaded file replaces the old message file only after every check has passed,
            // so a failed update leaves the old messages readable.
            std::filesystem::rename(QFile::encodeName(body).toStdString(),
                                    QFile::encodeName(MessageFile()).toStdString(), ec);
            if (ec)
                problem = QStringLiteral("The message file %1 cannot be replaced: %2.")
                              .arg(MessageFile(), QString::fromLocal8Bit(ec.message().c_str()));
        }
    } catch (const std::exception& e) {
        // A timeout is reported as such whatever the exception says. The known lookup and
        // connection texts become readable problems naming the proxy when one is set and the host
        // otherwise. Any other text is shown as it stands.
        const QString what = QString::fromLocal8Bit(e.what());
        if (HTTP->TimedOut())
            problem = QStringLiteral("The news server did not answer in time.");
        else if (what == QLatin1String("Null Remote Address") || what == QLatin1String("Host Lookup Failed"))
            problem = QStringLiteral("The server \"%1\" could not be found.")
                          .arg(HTTP->Proxy.isEmpty() ? HTTP->Host : HTTP->Proxy);
        else if (QString::fromLocal8Bit(e.what()) == QLatin1String("Connection Failed"))
            problem = HTTP->Proxy.isEmpty()
                          ? QStringLiteral("No connection could be made to the news server.")
                          : QStringLiteral("No connection could be made to the proxy server %1:%2.")
                                .arg(HTTP->Proxy)
                                .arg(HTTP->ProxyPort);
        else
            problem = QString::fromLocal8Bit(e.what());
    }
    // The body file goes whatever happened.
    QFile::remove(body);
    if (problem.isEmpty())
        return {};
    // An empty result means success. Otherwise the message names the URL and the problem, and says
    // that the old messages remain.
    return QStringLiteral("The Net Messages could not be updated from %1.\n%2\nThe messages you have are kept.")
        .arg(url, problem);
}

void TNetMsgForm::UpdateBtnClick()
{
    // A second click while an update is running does nothing.
    if (m_updating)
        return;
    // Remembered because the progress takes the link's place. Afterwards the link comes back only
    // if it showed before.
    const bool linkVisible = !GoURLLabel->isHidden();
    m_closeWhenUpdated = false;
    SetUpdating(true);
    GoURLLabel->hide();

    // From here the request header and the reply body go through files in the program folder. The
    // body file is what Download checks and renames.
    HTTP->InputFileMode = true;
    HTTP->OutputFileMode = true;
    HTTP->Header = inFolder(m_info, kNetMsgHeaderFile);
    HTTP->Body = inFolder(m_info, kNetMsgBodyFile);
    HTTP->MaxBodySize = kMaxMessageFileSize;
    // An unticked "Use Proxy" connects directly.
    if (SettingCheck->isChecked()) {
        HTTP->Proxy = ProxyEdit->text().trimmed();
        // A port outside 1 to 65535, such as "" or "70000", becomes 0.
        HTTP->ProxyPort = numberOr(ProxyPortEdit->text(), 1, 65535, 0);
    } else {
        HTTP->Proxy.clear();
        HTTP->ProxyPort = 0;
    }

    QString problem;
    uint32_t ms = 0;
    // Without a program version nothing is downloaded, and problem stays empty.
    if (GetProgramVersion(&ms, nullptr))
        problem = Download(ms >> 16);

    SetUpdating(false);
    GoURLLabel->setVisible(linkVisible);
    if (m_closeWhenUpdated) {
        // Stopped by closing the dialog: the messages stay as they were.
        done(m_closeResult);
        return;
    }
    if (problem.isEmpty()) {
        // The new messages show from the first one.
        m_index = -1;
        NextBtnClick();
    } else {
        // Nothing changed: the message on show stays.
        ShowMessage(MessageCount());
        Prompter::error(this, problem);
    }
}

void ShowNetMessages(QWidget* parent, const ProductInfo& info, bool fromMenu)
{
    // Returns without a dialog when NetMessagesWanted says no for this product and for how it was
    // called (fromMenu).
    if (!NetMessagesWanted(info, fromMenu))
        return;
    // The dialog lives on the stack and exec runs it modally. Its settings are saved when it
    // closes through done.
    TNetMsgForm form(parent, info);
    form.exec();
}
