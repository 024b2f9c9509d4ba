#pragma once
// The "Net Messages" dialog: the maker's short news messages, one at a time,
// from the message file "NetMsg.msg" in the program folder; Update replaces
// that file with the product's newest one, downloaded over HTTP.
//
// The message file is an INI file. Section [Msg]: "Num" = the number of
// messages m; for each message i from 0 to m - 1, "<i>.Msg" = its text and
// the optional "<i>.Go" = a web address without its scheme (host and path),
// shown as the "Go There" link. The file is read afresh for every message
// shown. Paging ends at the last message the file holds (a text or a link)
// when "Num" counts further; a message missing before it shows as empty text.
//
// Per product and major version the dialog remembers (in the settings key
// NetMessagesKey) whether it opens at start ("Show" = "1" or "0") and the
// message on show when it closed ("MsgNum"); the proxy choice is kept for
// all of the maker's programs in "Software\VEK Development\Shared\Proxy"
// ("Use Proxy", "Proxy", "Proxy Port"). All values are strings, written
// when the dialog closes.
//
// Paging: Next goes to the following message and stays on the last one; a
// remembered message beyond a shorter file starts again at the first and
// moves on from there, so the dialog opens on the message after the one
// shown last.
//
// The download goes into "NetMsg.bak" (its reply header into "NetHdr.msg")
// while the dialog stays responsive and shows its progress; closing the
// dialog meanwhile stops the download at once. Only a reply of
// status 200 whose body is a message file replaces "NetMsg.msg", by an
// atomic rename; anything else (an error page, an empty body, a failed or
// timed-out transfer) leaves the previous file as it was and is reported;
// a stopped one leaves it too, without a word.
// "NetMsg.bak" is removed after every attempt.
#include "Productinfo.h"

#include <QDialog>
#include <QString>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;
class TExRichEdit;
class TKqHTTP;
class TURLLabel;

// The settings key of the proxy the news download goes through.
inline constexpr char kNetProxyKey[] = "Software\\VEK Development\\Shared\\Proxy";
// The message file and the download's body and header files, in the program folder.
inline constexpr char kNetMsgFile[] = "NetMsg.msg";
inline constexpr char kNetMsgBodyFile[] = "NetMsg.bak";
inline constexpr char kNetMsgHeaderFile[] = "NetHdr.msg";

// The address of the product's message file on the news server:
// "http://<NewsHost>/<ProductCode>-<major>.msg".
QString NetMessagesUrl(const ProductInfo& info, uint32_t majorVersion);

// Whether the file holds a message file: a [Msg] section whose "Num" is a
// decimal number of messages (0 or more).
bool IsMessageFile(const QString& fileName);

class TNetMsgForm : public QDialog {
    Q_OBJECT
public:
    TNetMsgForm(QWidget* owner, const ProductInfo& info);
    ~TNetMsgForm() override;

    // Controls.
    QCheckBox* ShowCheck;
    TExRichEdit* MsgRichEdit;
    TURLLabel* GoURLLabel;
    TKqHTTP* HTTP;
    QLabel* ProgressLabel;
    QProgressBar* ProgressBar; // the download's progress, beside ProgressLabel
    QLabel* ShadowLabel;       // "Did You Know..." in grey, one pixel off
    QLabel* TitleLabel;        // "Did You Know..." in red
    QGroupBox* UpdateGroup;
    QPushButton* UpdateBtn;
    QCheckBox* SettingCheck;
    QWidget* SettingPanel;
    QLineEdit* ProxyEdit;
    QLineEdit* ProxyPortEdit;
    QLabel* TotalLabel;
    QPushButton* CloseBtn;
    QPushButton* PreviousBtn;
    QPushButton* NextBtn;

    // The 0-based number of the message on show; -1 before one is chosen.
    int MsgIndex() const { return m_index; }
    // Whether an update is running.
    bool Updating() const { return m_updating; }

    // The form's handlers.
    void UpdateBtnClick();
    void PreviousBtnClick();
    void NextBtnClick();
    void SettingCheckClick();

    // The message file in the program folder.
    QString MessageFile() const;

public slots:
    // Closing stores the settings. While an update runs, closing (Close,
    // Escape, the window's close box) stops it at once and the dialog
    // closes when it has ended, with the messages as they were.
    void done(int result) override;

private:
    void FormCreate();
    void FormDestroy();
    // Number of messages in the message file (0 when it or its count is
    // missing), no more than the file holds.
    int MessageCount() const;
    void ShowMessage(int count);
    // Downloads the message file and puts it in place; empty on success,
    // otherwise what went wrong, for the user.
    QString Download(uint32_t majorVersion);
    void SetUpdating(bool on);

    ProductInfo m_info;
    int m_index = -1;
    bool m_updating = false;
    // Closing was asked for while the update ran, with this result.
    bool m_closeWhenUpdated = false;
    int m_closeResult = 0;
    bool m_stored = false;
};

// Shows the news dialog modally over `parent` (none at start) when the rule
// of NetMessagesWanted allows it: always from the menu, at start as the
// remembered choice says.
void ShowNetMessages(QWidget* parent, const ProductInfo& info, bool fromMenu);
