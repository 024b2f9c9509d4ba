// The scanner module: states, the source manager loaded at run time, source
// sessions, pixel-type negotiation, native transfer in a modal loop, and the
// failure record with its message texts.
#include "Vektwain.h"

#include "Dib.h"
#include "Openfile.h"
#include "Prompter.h"
#include "Savefile.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

// Drives a TWAIN scanning session from a Qt program. The source manager library, named here, is
// loaded from a folder at run time and its entry point is called through TWAIN_Mgr and TWAIN_DS,
// which move one module-wide state number up and down as open and close triplets succeed. An
// acquisition climbs from loading the manager through opening the default source, negotiating
// pixel types and enabling it. It then runs a modal loop that polls the source until a transfer is
// ready, copies one native image out as a packed DIB, and unloads the whole session again. The
// first failure of each acquisition is recorded with its result and condition codes and the
// source's own reason text and shown in a message box; capability, Fix32, DIB and BMP file helpers
// sit on top of this, and a busy counter refuses a second acquisition or source choice while one
// waits.
const char* const kSourceManagerFile = "libquiltwain.so";

// Debug lines, including each state change, are hidden by default because the category's threshold
// is warnings; they appear only when logging rules enable its debug level.
Q_LOGGING_CATEGORY(lcTwain, "quillane.twain", QtWarningMsg)

namespace {

// ---- module-wide variables ----
int nState = TWAIN_PRESESSION;
// The application identity passed first on every entry-point call; initAppId fills it with
// defaults on first use unless TWAIN_RegisterApp has already filled it.
TW_IDENTITY AppId;
// Identity of the open source, filled by the manager on MSG_OPENDS and passed back as the
// destination of every TWAIN_DS call and of MSG_CLOSEDS.
TW_IDENTITY SourceId;
bool appIdSet = false;
std::unique_ptr<QLibrary> hSMLib;
DSMENTRYPROC pSM_Entry = nullptr;
int iAvailable = 0; // 0 not tried, 1 available, -1 not available
// Result code of the last triplet, set by TWAIN_Mgr and TWAIN_DS; callers read it right after a
// call, so anything that issues another triplet in between, such as askStatus, must restore it.
TW_UINT16 rc = TWRC_SUCCESS;
// First failure code of the current acquisition, 0 for none, used as an index into
// TWAIN_FailureText's table; nErrorRC, nErrorCC and nErrorReason are filled only for codes 2 to 5.
int nErrorCode = 0;
TW_UINT16 nErrorRC = TWRC_SUCCESS;
TW_UINT16 nErrorCC = TWCC_SUCCESS;
QString nErrorReason;
bool bHideUI = false;
TW_USERINTERFACE twUI;
TW_PENDINGXFERS pendingXfers;
// Stops TWAIN_ModalEventLoop; set by a finished transfer, a cancelled memory transfer or a quit
// request, and cleared by the loop on entry and on exit.
bool bBreakModalLoop = false;
// Memory-transfer blocks received since the last DAT_SETUPMEMXFER; TWAIN_DS uses zero to tell a
// failure before any block (back to transfer ready) from one in mid-transfer.
int nMemBuffer = 0;
// Image of the current acquisition, meaningful only while hDibSet is true; TWAIN_AcquireNative
// clears both before and after each scan so nothing carries over.
TwainDib hDib;
bool hDibSet = false;
QString smFolder;
// A guarded pointer, so it turns null if the proxy widget is deleted and proxy() then builds a new
// one.
QPointer<QWidget> proxyWindow;

// Only logs the failed expression and carries on, so each use is followed by code that still
// handles the bad case itself.
#define TWAIN_ASSERT(expr)                                                                      \
    do {                                                                                        \
        if (!(expr))                                                                            \
            qWarning("Assertion failed: %s, file %s, line %d", #expr, __FILE__, __LINE__);     \
    } while (0)

void debugOut(const char* text)
{
    // trimmed() drops the trailing newlines that callers put on their texts.
    qCDebug(lcTwain).noquote() << QString::fromLatin1(text).trimmed();
}

void setState(int n)
{
    // Every state change goes through here, so the debug log shows each step of the session.
    nState = n;
    qCDebug(lcTwain).noquote() << QStringLiteral("EZTW:State %1").arg(n);
}

// Copies text into an identity field, cut to the field's 33 characters.
void copyField(char (&field)[34], const char* text)
{
    // Zeroing the whole field and copying at most 33 characters leaves a terminating zero even for
    // long text; null text leaves the field empty.
    std::memset(field, 0, sizeof field);
    if (text)
        std::strncpy(field, text, sizeof field - 1);
}

void initAppId()
{
    // Runs once; after TWAIN_RegisterApp has filled the identity appIdSet is already true, so
    // these defaults never overwrite it.
    if (appIdSet)
        return;
    std::memset(&AppId, 0, sizeof AppId);
    // Id 0 lets the manager assign the application's number when it opens.
    AppId.Id = 0;
    AppId.Version.MajorNum = 1;
    AppId.Version.MinorNum = 0;
    AppId.Version.Language = 13;
    AppId.Version.Country = 1;
    copyField(AppId.Version.Info, "Unknown Version");
    AppId.ProtocolMajor = 1;
    AppId.ProtocolMinor = 7;
    AppId.SupportedGroups = DG_SUPPORTED;
    copyField(AppId.Manufacturer, "Unspecified Developer");
    copyField(AppId.ProductFamily, "TWAIN Application");
    copyField(AppId.ProductName, "Client Application");
    appIdSet = true;
}

// Asks whoever is open for a status of the last triplet: the source while
// one is open, else the source manager from state `managerFrom` on. The
// result code is kept as it was. Empty when neither was asked, else whether
// the answer came.
std::optional<bool> askStatus(TW_UINT16 dat, TW_MEMREF data, int managerFrom)
{
    // Saved because the status call overwrites rc, and callers such as TWAIN_RecordError need the
    // code of the failed triplet, not of this query.
    const TW_UINT16 saved = rc;
    std::optional<bool> told;
    // An open source answers for itself; otherwise the manager is asked, but only from state
    // managerFrom up, below which no call is made and the result stays empty.
    if (nState >= TWAIN_SOURCE_OPEN)
        told = TWAIN_DS(DG_CONTROL, dat, MSG_GET, data);
    else if (nState >= managerFrom)
        told = TWAIN_Mgr(DG_CONTROL, dat, MSG_GET, data);
    rc = saved;
    return told;
}

// Why the last operation failed, in the words of the source (while one is
// open) or of the source manager; empty when it cannot say. The result code
// is kept as it was.
QString askFailureReason()
{
    TW_STATUSUTF8 status;
    std::memset(&status, 0, sizeof status);
    // The manager is asked from the loaded state on, since its entry point exists as soon as the
    // library is loaded, so even a failed MSG_OPENDSM can be explained.
    const bool told = askStatus(DAT_STATUSUTF8, &status, TWAIN_SM_LOADED).value_or(false);
    QString reason;
    if (told && status.UTF8string && status.Size > 0) {
        const char* text = static_cast<const char*>(status.UTF8string);
        // strnlen bounds the read to Size bytes, so text without a terminator in the block is
        // still cut at Size.
        reason = QString::fromUtf8(text, qsizetype(strnlen(text, status.Size))).trimmed();
    }
    // Freed whether or not the block was filled; it starts null from the memset, so nothing is
    // released when nobody answered.
    std::free(status.UTF8string);
    return reason;
}

// The module's message, and under it why, when that is known.
QString withReason(const QString& message, const QString& reason)
{
    // Example: a message "Unable to open" and a reason "No device" come out as the two texts
    // separated by one blank line.
    return reason.isEmpty() ? message : message + QStringLiteral("\n\n") + reason;
}

void errorBox(const QString& text)
{
    // Shown without a parent window, as a warning with a single OK button.
    Prompter::instance().message(nullptr, QStringLiteral("TWAIN Error"), text, Prompter::Icon::Warning,
                                 QMessageBox::Ok, QMessageBox::Ok);
}

void managerDidNotOpen()
{
    errorBox(withReason(QStringLiteral("Unable to open Source Manager (TWAIN_32.DLL)"), askFailureReason()));
}

// One acquisition or choice of scanner at a time. While one waits, the
// program's windows are served; one asked for meanwhile is refused, before
// it touches the module's state.
int busyDepth = 0;

// Raises busyDepth for the object's lifetime, so every early return of the guarded function also
// drops the busy mark.
class BusyScope {
public:
    BusyScope() { ++busyDepth; }
    ~BusyScope() { --busyDepth; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

bool refusedAsBusy()
{
    // Called before BusyScope is created, so a refused call never counts itself.
    if (busyDepth == 0)
        return false;
    errorBox(QStringLiteral("The scanner is busy: another scan or choice of scanner is under way."));
    return true;
}

// Watches for a request to end the program while the modal loop runs: the
// loop stops and the request goes on to the program.
class QuitWatcher : public QObject {
public:
    bool quitRequested = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the Quit event sent to the application object is watched; events to windows pass
        // untouched.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            quitRequested = true;
            bBreakModalLoop = true;
        }
        // Returning false lets the Quit event go on to the program's own loop; the watcher only
        // records it and stops the modal loop.
        return false;
    }
};

QWidget* proxy()
{
    if (!proxyWindow) {
        // Top-level, frameless and never shown on screen; it is passed as the parent window to the
        // manager and source when the caller gives none.
        proxyWindow = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        proxyWindow->setWindowTitle(QStringLiteral("Acquire Proxy"));
        proxyWindow->setAttribute(Qt::WA_DontShowOnScreen);
    }
    return proxyWindow;
}

// Header facts of a DIB, or false when it cannot be read.
bool dibHeader(const TwainDib& dib, dib::Header& h)
{
    // An empty DIB is refused before parsing, so header fields are only used after parseHeader
    // succeeded.
    return !dib.isEmpty() && dib::parseHeader(dib.constData(), dib.size(), h);
}

// Copies the packed DIB of a native transfer out of the source's block. The
// block's size follows from its 40-byte header: the colour table and the
// uncompressed rows; anything else is refused.
QByteArray nativeBlockToDib(const char* p)
{
    // Only the 40-byte info header is read to work out the size; the rest of the block is read
    // once the size is known.
    QByteArray head(p, dib::kInfoHeaderSize);
    uint32_t headerSize, compression, clrUsed;
    int32_t width, height;
    uint16_t bitCount;
    std::memcpy(&headerSize, head.constData(), 4);
    std::memcpy(&width, head.constData() + 4, 4);
    std::memcpy(&height, head.constData() + 8, 4);
    std::memcpy(&bitCount, head.constData() + 14, 2);
    std::memcpy(&compression, head.constData() + 16, 4);
    std::memcpy(&clrUsed, head.constData() + 32, 4);
    // Only an uncompressed 40-byte header with positive width, non-zero height (negative means
    // rows stored top-down) and sides and area within the dib limits passes; otherwise an empty
    // array comes back and no image is kept.
    if (headerSize != uint32_t(dib::kInfoHeaderSize) || compression != dib::BI_RGB || width <= 0 || height == 0
        || width > dib::kMaxSide || std::abs(height) > dib::kMaxSide
        || qint64(width) * std::abs(height) > dib::kMaxPixels)
        return {};
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return {};
    qint64 table = dib::Header::defaultTableSize(bitCount);
    // A colour count in the header can shorten the table for depths up to 8 but never lengthen it
    // past the default for that depth.
    if (clrUsed != 0 && bitCount <= 8)
        table = std::min<qint64>(clrUsed, table);
    // Rows are padded to 4 bytes: 24 bits at width 100 gives ((2400 + 31) / 32) * 4 = 300 bytes.
    qint64 stride = ((qint64(bitCount) * width + 31) / 32) * 4;
    // Example: 100 by -50 at 24 bits with no table gives 40 + 0 + 300 * 50 = 15040 bytes copied.
    qint64 size = dib::kInfoHeaderSize + table * 4 + stride * std::abs(height);
    return QByteArray(p, size);
}

// The one transfer after MSG_XFERREADY.
void doOneTransfer()
{
    // Queried from the source; -1 from a failed query matches no branch, so then only the loop is
    // stopped and the transfer ended.
    int mech = TWAIN_XferMech();
    if (mech == TWSX_NATIVE) {
        TWAIN_ASSERT(nState == TWAIN_TRANSFER_READY);
        TW_HANDLE handle = nullptr;
        // The image is kept only when the source reported TWRC_XFERDONE and handed over a block;
        // TWAIN_DS has already moved the state to transferring or back to transfer ready.
        if (TWAIN_DS(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle) && handle) {
            hDib = nativeBlockToDib(static_cast<const char*>(handle));
            // A block that nativeBlockToDib refuses leaves hDibSet false, so the acquisition
            // returns nothing.
            hDibSet = !hDib.isEmpty();
        }
        // The source's block is released here once its bytes are in hDib.
        if (handle)
            std::free(handle);
    } else if (mech == TWSX_FILE) {
        errorBox(QStringLiteral("EZTW: File Transfer mode not supported."));
    } else if (mech == TWSX_MEMORY) {
        errorBox(QStringLiteral("EZTW: Memory Transfer mode not supported."));
    }
    // Set for every mechanism, so one acquisition takes at most one image; images still pending
    // are dropped when the session is unloaded.
    bBreakModalLoop = true;
    // Acts only in the transferring state; after a failed GET the state is transfer ready and this
    // returns without a call.
    TWAIN_EndXfer();
}


// The text at `index` of a table of texts, or "<index> (undefined)" for an
// index outside it.
template <size_t N>
QString tableText(const char* const (&texts)[N], int index)
{
    // Example: a table of 14 texts asked for index 20 gives "20 (undefined)"; negative indexes
    // take the same path.
    if (index >= 0 && index < int(N))
        return QString::fromLatin1(texts[index]);
    return QStringLiteral("%1 (undefined)").arg(index);
}

} // namespace

QString TWAIN_SourceManagerFolder()
{
    // An empty setting means the directory of the program's executable.
    if (!smFolder.isEmpty())
        return smFolder;
    return QCoreApplication::applicationDirPath();
}

void TWAIN_SetSourceManagerFolder(const QString& folder)
{
    // Whether a manager is there was learnt for the old folder.
    if (folder != smFolder)
        iAvailable = 0;
    smFolder = folder;
}

// ---- used by the program ----

void TWAIN_RegisterApp(int major, int minor, int language, int country, const char* versionText,
                       const char* manufacturer, const char* family, const char* product)
{
    // initAppId runs first so appIdSet is true and its defaults never replace these values later;
    // null texts leave fields empty through copyField.
    initAppId();
    AppId.Id = 0;
    AppId.Version.MajorNum = TW_UINT16(major);
    AppId.Version.MinorNum = TW_UINT16(minor);
    AppId.Version.Language = TW_UINT16(language);
    AppId.Version.Country = TW_UINT16(country);
    copyField(AppId.Version.Info, versionText);
    AppId.ProtocolMajor = 1;
    AppId.ProtocolMinor = 7;
    AppId.SupportedGroups = DG_SUPPORTED;
    copyField(AppId.Manufacturer, manufacturer);
    copyField(AppId.ProductFamily, family);
    copyField(AppId.ProductName, product);
}

bool TWAIN_IsAvailable()
{
    // A loaded manager answers at once, without touching the cached result.
    if (pSM_Entry)
        return true;
    if (iAvailable == 0) {
        // The trial load is undone at once so asking leaves no session behind; the answer is
        // cached until the folder changes.
        if (TWAIN_LoadSourceManager()) {
            iAvailable = 1;
            TWAIN_UnloadSourceManager();
        } else {
            iAvailable = -1;
        }
    }
    return iAvailable > 0;
}

bool TWAIN_SelectImageSource(QWidget* window)
{
    // Checked before BusyScope, so a refused call changes neither the counter nor the session.
    if (refusedAsBusy())
        return false;
    BusyScope busy;
    // Remembered so the session returns to its entry level: a manager that was already open stays
    // open.
    int entryState = nState;
    if (nState < TWAIN_SM_OPEN && !TWAIN_OpenSourceManager(window)) {
        managerDidNotOpen();
        return false;
    }
    TW_IDENTITY newSource;
    std::memset(&newSource, 0, sizeof newSource);
    // The manager shows its own selection dialog and the choice becomes the default source that
    // TWAIN_OpenDefaultSource opens; ok is false on cancel as well as on failure.
    bool ok = TWAIN_Mgr(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &newSource);
    if (entryState < TWAIN_SM_OPEN) {
        TWAIN_CloseSourceManager(window);
        if (entryState < TWAIN_SM_LOADED)
            TWAIN_UnloadSourceManager();
    }
    return ok;
}

TwainDib TWAIN_AcquireNative(QWidget* window, unsigned pixelTypeMask)
{
    if (refusedAsBusy())
        return {};
    BusyScope busy;
    // The error record starts empty, so the first failure of this acquisition is the one reported.
    TWAIN_ClearError();
    hDib.clear();
    hDibSet = false;
    // Without a window the hidden proxy is the parent, and it is the window disabled below.
    if (!window)
        window = proxy();

    // A session already enabled or further is used as it stands; otherwise each step runs in turn
    // and any failure reports, unloads and returns an empty result.
    if (nState < TWAIN_SOURCE_ENABLED) {
        if (!TWAIN_OpenSourceManager(window)) {
            managerDidNotOpen();
            TWAIN_UnloadSourceManager();
            return {};
        }
        if (!TWAIN_OpenDefaultSource()) {
            TWAIN_ReportLastError(QStringLiteral("Unable to open default Data Source."));
            TWAIN_UnloadSourceManager();
            return {};
        }
        // With mask 0 this returns true at once and the source keeps its own pixel types.
        if (!TWAIN_NegotiatePixelTypes(pixelTypeMask)) {
            TWAIN_ReportLastError(QStringLiteral("Failed to negotiate Pixel Type."));
            TWAIN_UnloadSourceManager();
            return {};
        }
    }

    if (nState >= TWAIN_SOURCE_OPEN) {
        // The mechanism is set only in the source-open state, the one state TWAIN_SetCapOneValue
        // accepts; a session entered further along keeps whatever mechanism it has.
        bool mechOk = nState != TWAIN_SOURCE_OPEN || TWAIN_SetXferMech(TWSX_NATIVE);
        if (!mechOk) {
            TWAIN_ReportLastError(QStringLiteral("Error setting Native Transfer mode"));
        } else {
            bool wasEnabled = window->isEnabled();
            // Input to the window is blocked while the loop serves events, and afterwards its
            // previous enabled state is restored rather than simply switched on.
            window->setEnabled(false);
            // A session that already has a transfer ready takes it at once without entering the
            // loop.
            if (nState == TWAIN_TRANSFER_READY) {
                doOneTransfer();
            } else if (nState >= TWAIN_SOURCE_ENABLED || TWAIN_EnableSource(window)) {
                TWAIN_ModalEventLoop();
            } else {
                TWAIN_ReportLastError(QStringLiteral("Failed to enable Data Source."));
            }
            window->setEnabled(wasEnabled);
        }
    }

    // Always unloads, which aborts pending transfers, disables and closes the source and closes
    // the manager in that order, leaving the module in the pre-session state after every
    // acquisition.
    TWAIN_UnloadSourceManager();
    // The image is taken into result before the globals are cleared, so nothing of it is left in
    // the module.
    TwainDib result = hDibSet ? hDib : TwainDib();
    hDib.clear();
    hDibSet = false;
    return result;
}

// ---- the session ----

int TWAIN_State()
{
    return nState;
}

bool TWAIN_LoadSourceManager()
{
    // Already loaded counts as success; the folder is not looked at again.
    if (nState >= TWAIN_SM_LOADED)
        return true;
    QString folder = TWAIN_SourceManagerFolder();
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += QString::fromLatin1(kSourceManagerFile);
    // A missing file gives no message, only false, and the state stays pre-session.
    if (QFileInfo(path).isFile()) {
        auto lib = std::make_unique<QLibrary>(path);
        if (lib->load()) {
            // The library is kept only when it exports DSM_Entry; otherwise it is unloaded and
            // pSM_Entry stays null, so TWAIN_Mgr refuses every call.
            pSM_Entry = reinterpret_cast<DSMENTRYPROC>(lib->resolve("DSM_Entry"));
            if (pSM_Entry) {
                hSMLib = std::move(lib);
                setState(TWAIN_SM_LOADED);
            } else {
                lib->unload();
            }
        }
    }
    return nState >= TWAIN_SM_LOADED;
}

bool TWAIN_OpenSourceManager(QWidget* window)
{
    if (nState < TWAIN_SM_OPEN) {
        if (TWAIN_LoadSourceManager())
            TWAIN_Mgr(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, window);
    }
    return nState >= TWAIN_SM_OPEN;
}

bool TWAIN_OpenDefaultSource()
{
    if (nState < TWAIN_SOURCE_OPEN) {
        if (nState < TWAIN_SM_OPEN && !TWAIN_OpenSourceManager(nullptr))
            return false;
        // Cleared first so a failed open leaves no identity of an earlier source.
        std::memset(&SourceId, 0, sizeof SourceId);
        TW_IDENTITY id;
        std::memset(&id, 0, sizeof id);
        // A zeroed identity asks the manager for its default source; on success the filled
        // identity is kept for all later source calls, on failure code 4 is recorded with the
        // manager's codes.
        if (TWAIN_Mgr(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id))
            SourceId = id;
        else
            TWAIN_RecordError(4);
    }
    return nState >= TWAIN_SOURCE_OPEN;
}

bool TWAIN_EnableSource(QWidget* window)
{
    if (nState < TWAIN_SOURCE_OPEN && !TWAIN_OpenDefaultSource())
        return false;
    if (nState == TWAIN_SOURCE_OPEN) {
        // The source shows its own dialog unless TWAIN_SetHideUI(true) was called; ModalUI 0 asks
        // for a modeless interface, which is why the modal loop must keep serving events.
        twUI.ShowUI = !bHideUI;
        twUI.ModalUI = 0;
        twUI.hParent = window;
        TWAIN_DS(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &twUI);
        // Only outright failure is recorded; any other code already counts as enabled in TWAIN_DS.
        if (rc == TWRC_FAILURE)
            TWAIN_RecordError(5);
    }
    return nState >= TWAIN_SOURCE_ENABLED;
}

bool TWAIN_DisableSource()
{
    // Only from the enabled state; in the transfer states transfers are ended or aborted first.
    if (nState == TWAIN_SOURCE_ENABLED)
        TWAIN_DS(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI);
    return nState < TWAIN_SOURCE_ENABLED;
}

bool TWAIN_CloseSource()
{
    // A transfer still pending is ended first, so the source can close.
    if (nState > TWAIN_SOURCE_ENABLED)
        TWAIN_AbortAllPendingXfers();
    // Each step runs only if the one before brought the state down, so a refused step skips the
    // rest and the result is false.
    if (nState == TWAIN_SOURCE_ENABLED)
        TWAIN_DisableSource();
    if (nState == TWAIN_SOURCE_OPEN)
        TWAIN_Mgr(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &SourceId);
    return nState <= TWAIN_SM_OPEN;
}

bool TWAIN_CloseSourceManager(QWidget* window)
{
    // The manager is closed only when closing the source brought the state down to manager-open.
    TWAIN_CloseSource();
    if (nState == TWAIN_SM_OPEN)
        TWAIN_Mgr(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, window);
    return nState <= TWAIN_SM_LOADED;
}

bool TWAIN_UnloadSourceManager()
{
    // Unloading walks down through every lower step first, with no parent window.
    TWAIN_CloseSourceManager(nullptr);
    if (nState == TWAIN_SM_LOADED) {
        // Cleared before the library is released, so no later call reaches it.
        pSM_Entry = nullptr;
        if (hSMLib) {
            // Unloading a library that made Qt widgets or loaded further
            // libraries is not safe while the program runs: it stays mapped
            // and is used again by the next scan.
            hSMLib.reset();
        }
        setState(TWAIN_PRESESSION);
    }
    return nState == TWAIN_PRESESSION;
}

bool TWAIN_EndXfer()
{
    // True when the source still has images pending, since TWAIN_DS then leaves the state at
    // transfer ready.
    if (nState == TWAIN_TRANSFERRING)
        TWAIN_DS(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pendingXfers);
    return nState == TWAIN_TRANSFER_READY;
}

void TWAIN_AbortAllPendingXfers()
{
    // The current transfer is ended first, which may leave more pending; the reset then drops the
    // rest so the state falls to source enabled.
    if (nState == TWAIN_TRANSFERRING)
        TWAIN_DS(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pendingXfers);
    if (nState == TWAIN_TRANSFER_READY)
        TWAIN_DS(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pendingXfers);
}

bool TWAIN_Mgr(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // Makes sure AppId is filled even if the program never registered itself.
    initAppId();
    // Set to failure before the check, so a caller reading rc after a call with no manager loaded
    // sees a failure.
    rc = TWRC_FAILURE;
    if (!pSM_Entry)
        return false;
    rc = pSM_Entry(&AppId, nullptr, dg, dat, msg, data);
    // Only the open and close triplets of manager and source move the state, and only on
    // TWRC_SUCCESS; every other triplet leaves it as it was.
    if (dg == DG_CONTROL) {
        if (dat == DAT_PARENT) {
            if (msg == MSG_OPENDSM && rc == TWRC_SUCCESS)
                setState(TWAIN_SM_OPEN);
            else if (msg == MSG_CLOSEDSM && rc == TWRC_SUCCESS)
                setState(TWAIN_SM_LOADED);
        } else if (dat == DAT_IDENTITY) {
            if (msg == MSG_OPENDS && rc == TWRC_SUCCESS)
                setState(TWAIN_SOURCE_OPEN);
            else if (msg == MSG_CLOSEDS && rc == TWRC_SUCCESS)
                setState(TWAIN_SM_OPEN);
        }
    }
    return rc == TWRC_SUCCESS;
}

bool TWAIN_DS(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // The state is still checked below, since the assertion only warns.
    TWAIN_ASSERT(nState >= TWAIN_SOURCE_OPEN);
    rc = TWRC_FAILURE;
    if (nState < TWAIN_SOURCE_OPEN || !pSM_Entry)
        return false;
    // Only when a buffer was given; the full TW_IMAGEMEMXFER size is written, so data must point
    // at one.
    if (dg == DG_IMAGE && dat == DAT_IMAGEMEMXFER && msg == MSG_GET && data) {
        // No preference in any field.
        std::memset(data, 0xff, sizeof(TW_IMAGEMEMXFER));
    }
    rc = pSM_Entry(&AppId, &SourceId, dg, dat, msg, data);
    // Plain success is the default answer; cases below redefine it for triplets whose meaningful
    // code is another.
    bool result = rc == TWRC_SUCCESS;

    if (dg == DG_CONTROL) {
        switch (dat) {
        case DAT_EVENT:
            if (msg == MSG_PROCESSEVENT) {
                auto* ev = static_cast<TW_EVENT*>(data);
                // MSG_XFERREADY moves the state to transfer ready here, before TWAIN_MessageHook
                // runs the transfer.
                if (ev && ev->TWMessage == MSG_XFERREADY)
                    setState(TWAIN_TRANSFER_READY);
                // True here means the event belonged to the source, not that the call succeeded.
                result = rc == TWRC_DSEVENT;
            }
            break;
        case DAT_PENDINGXFERS:
            if (msg == MSG_ENDXFER && rc == TWRC_SUCCESS) {
                auto* px = static_cast<TW_PENDINGXFERS*>(data);
                // Example: a Count of 2 left means more images wait, so the state returns to
                // transfer ready; 0 returns it to source enabled.
                setState(px && px->Count != 0 ? TWAIN_TRANSFER_READY : TWAIN_SOURCE_ENABLED);
            } else if (msg == MSG_RESET && rc == TWRC_SUCCESS) {
                setState(TWAIN_SOURCE_ENABLED);
            }
            break;
        case DAT_SETUPMEMXFER:
            // A new memory setup restarts the block count.
            if (msg == MSG_GET && rc == TWRC_SUCCESS)
                nMemBuffer = 0;
            break;
        case DAT_USERINTERFACE:
            // Anything but failure counts as enabled, so TWRC_CHECKSTATUS, for instance, still
            // reaches the enabled state and returns true.
            if (msg == MSG_ENABLEDS && rc != TWRC_FAILURE) {
                setState(TWAIN_SOURCE_ENABLED);
                result = true;
            } else if (msg == MSG_DISABLEDS && rc == TWRC_SUCCESS) {
                setState(TWAIN_SOURCE_OPEN);
            }
            break;
        default:
            break;
        }
    } else if (dg == DG_IMAGE) {
        if ((dat == DAT_IMAGENATIVEXFER || dat == DAT_IMAGEFILEXFER) && msg == MSG_GET) {
            // Only XFERDONE gives true; CANCEL also moves to transferring so MSG_ENDXFER can
            // follow, and any other code leaves transfer ready.
            result = rc == TWRC_XFERDONE;
            setState(rc == TWRC_XFERDONE || rc == TWRC_CANCEL ? TWAIN_TRANSFERRING : TWAIN_TRANSFER_READY);
        } else if (dat == DAT_IMAGEMEMXFER && msg == MSG_GET) {
            if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
                // Each block, including the last one with XFERDONE, is counted and keeps the
                // transferring state.
                nMemBuffer++;
                setState(TWAIN_TRANSFERRING);
                result = true;
            } else if (rc == TWRC_FAILURE) {
                setState(nMemBuffer == 0 ? TWAIN_TRANSFER_READY : TWAIN_TRANSFERRING);
            } else if (rc == TWRC_CANCEL) {
                // A cancelled memory transfer stops the modal loop but leaves the state unchanged.
                bBreakModalLoop = true;
            }
        }
    }
    return result;
}

bool TWAIN_NegotiatePixelTypes(unsigned mask)
{
    if (mask == 0)
        return true; // anything will do, no need to ask
    // Capabilities are negotiated only with the source open but not enabled; code 7 gives the "not
    // in State 4" text.
    if (nState != TWAIN_SOURCE_OPEN) {
        TWAIN_RecordError(7);
        return false;
    }
    TW_CAPABILITY cap;
    cap.Cap = ICAP_PIXELTYPE;
    // DONTCARE lets the source choose the container; its type comes back in ConType with a block
    // in hContainer that is freed at the end.
    cap.ConType = TWON_DONTCARE16;
    cap.hContainer = nullptr;
    // A failed GET records code 2 together with the source's codes and reason.
    if (!TWAIN_DS(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap)) {
        TWAIN_RecordError(2);
        return false;
    }
    if (!cap.hContainer) {
        TWAIN_RecordError(8);
        return false;
    }
    bool ok = false;
    bool send = false;
    auto fail = [&](int code) {
        TWAIN_RecordError(code);
        ok = false;
    };
    auto item16 = [](TW_UINT8* list, TW_UINT32 i) {
        TW_UINT16 v;
        std::memcpy(&v, list + i * 2, 2);
        return v;
    };
    // Read through the one-value layout, which fits all three container kinds since each starts
    // with ItemType.
    TW_UINT16 itemType = static_cast<TW_ONEVALUE*>(cap.hContainer)->ItemType;
    if (cap.ConType != TWON_ARRAY && cap.ConType != TWON_ENUMERATION && cap.ConType != TWON_ONEVALUE) {
        fail(10);
    } else if (itemType != TWTY_UINT16 && itemType != TWTY_INT16) {
        fail(11);
    } else if (cap.ConType == TWON_ONEVALUE) {
        auto* one = static_cast<TW_ONEVALUE*>(cap.hContainer);
        TW_UINT16 v = TW_UINT16(one->Item);
        // Mask bit v accepts pixel type v: a mask with bits 0 and 2 accepts types 0 and 2; values
        // of 32 or more never match.
        ok = v < 32 && (mask & (1u << v));
        if (!ok)
            fail(13);
    } else {
        bool isEnum = cap.ConType == TWON_ENUMERATION;
        auto* arr = static_cast<TW_ARRAY*>(cap.hContainer);
        auto* en = static_cast<TW_ENUMERATION*>(cap.hContainer);
        // Array and enumeration keep their count and list at different offsets, so each is read
        // through its own layout.
        TW_UINT32 n = isEnum ? en->NumItems : arr->NumItems;
        TW_UINT8* list = isEnum ? en->ItemList : arr->ItemList;
        if (n == 0) {
            fail(12);
        } else {
            // -1 matches no 16-bit item, so an index out of range leaves current and default at
            // index 0 after filtering.
            int oldCurrent = -1, oldDefault = -1;
            if (isEnum) {
                if (en->CurrentIndex < n)
                    oldCurrent = item16(list, en->CurrentIndex);
                if (en->DefaultIndex < n)
                    oldDefault = item16(list, en->DefaultIndex);
            }
            // The pixel types both sides accept, increasing, no duplicates.
            TW_UINT32 present = 0;
            // Example: a mask with bits 0 and 2 and a list of 2, 0, 2, 5 gives present bits 0 and
            // 2.
            for (TW_UINT32 i = 0; i < n; ++i) {
                TW_UINT16 v = item16(list, i);
                if (v < 32 && (mask & (1u << v)))
                    present |= 1u << v;
            }
            TW_UINT32 count = 0;
            // The list is rewritten in place, ascending: 0, 2 in the example with count 2; count
            // never exceeds n, so it fits in the source's own list.
            for (TW_UINT16 v = 0; v < 32; ++v) {
                if (present & (1u << v)) {
                    std::memcpy(list + count * 2, &v, 2);
                    ++count;
                }
            }
            if (count == 0) {
                fail(13);
            } else {
                if (isEnum) {
                    en->NumItems = count;
                    // Current and default return to the values they pointed at if those survived:
                    // in the example a current of 2 becomes index 1, a current of 5 falls to index
                    // 0.
                    en->CurrentIndex = 0;
                    en->DefaultIndex = 0;
                    for (TW_UINT32 i = 0; i < count; ++i) {
                        if (item16(list, i) == oldCurrent)
                            en->CurrentIndex = i;
                        if (item16(list, i) == oldDefault)
                            en->DefaultIndex = i;
                    }
                } else {
                    arr->NumItems = count;
                }
                send = true;
                ok = true;
            }
        }
    }
    // The trimmed container is sent back as the new allowed set, failure recording code 3; a
    // one-value container that matched is not sent back.
    if (send && !TWAIN_DS(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap)) {
        fail(3);
    }
    // Freed on every path once the GET produced a container.
    std::free(cap.hContainer);
    if (ok)
        debugOut("EZTW:Pixel Types negotiated.\n");
    return ok;
}

void TWAIN_ModalEventLoop()
{
    // The filter is on the application only while the loop runs and comes off on each way out of
    // it.
    QuitWatcher watcher;
    QCoreApplication* app = QCoreApplication::instance();
    if (app)
        app->installEventFilter(&watcher);
    // Cleared on entry so a stop left from an earlier transfer does not end this loop at once.
    bBreakModalLoop = false;
    while (nState >= TWAIN_SOURCE_ENABLED && !bBreakModalLoop) {
        // The source is asked after every batch of events; when it had
        // nothing to say, the loop sleeps until the next event.
        if (TWAIN_MessageHook())
            continue;
        // Rechecked after the source was asked, since that call may have run a transfer or a close
        // request; with no application object there is nothing to wait on, so the loop ends
        // instead of spinning.
        if (nState < TWAIN_SOURCE_ENABLED || bBreakModalLoop || !app)
            break;
        // Blocks until at least one event arrives and processes what is queued; the source is
        // asked again on the next round.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    bBreakModalLoop = false;
    if (app)
        app->removeEventFilter(&watcher);
    if (watcher.quitRequested) {
        // The program is ending: the request already reached the program's
        // own loop; the session is closed by the caller.
        debugOut("EZTW: quit requested during acquisition\n");
    }
}

bool TWAIN_MessageHook()
{
    if (nState < TWAIN_SOURCE_ENABLED)
        return false;
    TW_EVENT event;
    // No platform event is passed; the call only polls the source for a message of its own,
    // returned in TWMessage.
    event.pEvent = nullptr;
    event.TWMessage = MSG_NULL;
    bool consumed = TWAIN_DS(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    // Acted on even when the call returned false; MSG_NULL is preset, so only a message from the
    // source takes a branch.
    switch (event.TWMessage) {
    case MSG_XFERREADY:
        doOneTransfer();
        break;
    case MSG_CLOSEDSREQ:
        // A close request only disables the source; the drop to source open ends the modal loop,
        // and the caller's unload closes the rest.
        TWAIN_DisableSource();
        break;
    default:
        break;
    }
    return consumed;
}

bool TWAIN_GetHideUI()
{
    return bHideUI;
}

void TWAIN_SetHideUI(bool hide)
{
    bHideUI = hide;
}

int TWAIN_GetResultCode()
{
    // The code of whatever triplet ran last, including queries made by the capability getters.
    return rc;
}

namespace {

// The condition of the last triplet, asked of whoever is open (the source,
// else the source manager) without changing the result code; `whenClosed`
// when neither is open.
TW_UINT16 askConditionCode(TW_UINT16 whenClosed)
{
    // Preset to success, so a query that fills nothing reports success.
    TW_STATUS status{TWCC_SUCCESS, 0};
    // The manager is asked only once open, unlike the reason query, which starts at loaded.
    if (!askStatus(DAT_STATUS, &status, TWAIN_SM_OPEN).has_value())
        status.ConditionCode = whenClosed;
    return status.ConditionCode;
}

} // namespace

// While a manager or source is open this asks afresh about the last triplet; only when neither is
// open is the recorded code returned.
int TWAIN_GetConditionCode() { return askConditionCode(nErrorCC); }

void TWAIN_ClearError()
{
    // Resets the record so the next TWAIN_RecordError call sets it.
    nErrorCode = 0;
    nErrorRC = TWRC_SUCCESS;
    nErrorCC = TWCC_SUCCESS;
    nErrorReason.clear();
}

void TWAIN_RecordError(int failureCode)
{
    if (nErrorCode != 0)
        return; // only the first failure is kept
    nErrorCode = failureCode;
    // Codes 2 to 5 follow a failed triplet, so rc and the status queries still describe it; other
    // codes come from this module's own checks and store only the code, as with 13.
    if (failureCode >= 2 && failureCode <= 5) {
        nErrorRC = rc;
        nErrorCC = askConditionCode(TWCC_SUCCESS);
        nErrorReason = askFailureReason();
    }
}

QString TWAIN_FailureText(int failureCode)
{
    // Indexed by failure code; 0 gives the generic text.
    static const char* const texts[] = {
        "[no details available]",
        "",
        "DAT_CAPABILITY/MSG_GET failed",
        "DAT_CAPABILITY/MSG_SET failed",
        "Source Manager operation failed",
        "DataSource operation failed",
        "",
        "TWAIN session not in State 4 (Source Open)",
        "MSG_GET returned a NULL container handle",
        "MSG_GET returned an invalid container handle",
        "Returned container is not valid type",
        "Returned container has invalid ItemType",
        "Returned container is empty",
        "App and source found NO values in common",
    };
    return tableText(texts, failureCode);
}

QString TWAIN_ResultCodeName(int code)
{
    // Indexed by the numeric TWRC code, starting at 0 for success.
    static const char* const names[] = {
        "TWRC_SUCCESS", "TWRC_FAILURE", "TWRC_CHECKSTATUS ('tried hard')", "TWRC_CANCEL",
        "TWRC_DSEVENT", "TWRC_NOTDSEVENT", "TWRC_XFERDONE", "TWRC_ENDOFLIST",
        "TWRC_INFONOTSUPPORTED", "TWRC_DATANOTAVAILABLE",
    };
    return tableText(names, code);
}

QString TWAIN_ConditionCodeName(int code)
{
    // Indexed by TWCC code; 7 and 8 have their own undefined texts so later codes keep their
    // places.
    static const char* const names[] = {
        "TWCC_SUCCESS",
        "TWCC_BUMMER (Failure due to unknown causes)",
        "TWCC_LOWMEMORY",
        "TWCC_NODS (No Data Source)",
        "TWCC_MAXCONNECTIONS (DS is connected to max possible apps)",
        "TWCC_OPERATIONERROR (DS/DSM reported error, app shouldn't)",
        "TWCC_BADCAP (Unknown capability)",
        "7 (undefined)",
        "8 (undefined)",
        "TWCC_BADPROTOCOL (Unrecognized triplet)",
        "TWCC_BADVALUE (Data parameter out of range)",
        "TWCC_SEQERROR (Triplet out of sequence)",
        "TWCC_BADDEST (Unknown dest. App/Src in DSM_Entry)",
        "TWCC_CAPUNSUPPORTED (Cap not supported by source)",
        "TWCC_CAPBADOPERATION (Operation not supported by cap)",
        "TWCC_CAPSEQERROR (Cap has dependancy on other cap)",
    };
    return tableText(names, code);
}

void TWAIN_ReportLastError(const QString& message)
{
    // Failure with an operation error is only logged, since by that condition's own text the
    // source or manager has already reported it.
    if (nErrorRC == TWRC_FAILURE && nErrorCC == TWCC_OPERATIONERROR) {
        debugOut("EZTW: TWRC_FAILURE, TWCC_OPERATIONERROR\n");
        return;
    }
    QString text;
    // Example: the message, "DAT_CAPABILITY/MSG_GET failed", "RC:   TWRC_FAILURE" and "CC:
    // TWCC_CAPUNSUPPORTED ...", one per line, then the reason after a blank line when known.
    if (nErrorCode >= 2 && nErrorCode <= 5)
        text = QStringLiteral("%1\n%2\nRC:   %3\nCC:   %4")
                   .arg(message, TWAIN_FailureText(nErrorCode), TWAIN_ResultCodeName(nErrorRC),
                        TWAIN_ConditionCodeName(nErrorCC));
    else
        text = QStringLiteral("%1\n%2").arg(message, TWAIN_FailureText(nErrorCode));
    errorBox(withReason(text, nErrorReason));
}

// ---- capabilities ----

bool TWAIN_SetCapOneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value)
{
    // Only in state 4, the source open but not enabled; any other state gives an error box and
    // false.
    TWAIN_ASSERT(nState == TWAIN_SOURCE_OPEN);
    if (nState != TWAIN_SOURCE_OPEN) {
        errorBox(QStringLiteral("Attempt to set capability outside State 4."));
        return false;
    }
    // The container comes from malloc and is freed after the call; the value goes into the 32-bit
    // Item whatever the item type.
    auto* one = static_cast<TW_ONEVALUE*>(std::malloc(sizeof(TW_ONEVALUE)));
    if (!one) {
        errorBox(QStringLiteral("Insufficient Memory"));
        return false;
    }
    one->ItemType = itemType;
    one->Item = value;
    TW_CAPABILITY c;
    c.Cap = cap;
    c.ConType = TWON_ONEVALUE;
    c.hContainer = one;
    bool ok = TWAIN_DS(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
    std::free(c.hContainer);
    return ok;
}

bool TWAIN_GetCapCurrent(TW_UINT16 cap, TW_UINT16 itemType, void* value)
{
    TWAIN_ASSERT(value != nullptr);
    if (nState < TWAIN_SOURCE_OPEN) {
        errorBox(QStringLiteral("Attempt to get capability value below State 4."));
        return false;
    }
    if (!value)
        return false;
    TW_CAPABILITY c;
    c.Cap = cap;
    c.ConType = TWON_DONTCARE16;
    c.hContainer = nullptr;
    // A failed call or a missing container gives false; freeing null does nothing.
    if (!TWAIN_DS(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &c) || !c.hContainer) {
        std::free(c.hContainer);
        return false;
    }
    bool ok = false;
    int want = twItemSize(itemType);
    // Integer types up to TWTY_UINT32, Fix32 and Bool are read; other types, and array or range
    // containers, give false.
    if (itemType <= TWTY_UINT32 || itemType == TWTY_FIX32 || itemType == TWTY_BOOL) {
        if (c.ConType == TWON_ENUMERATION) {
            auto* en = static_cast<TW_ENUMERATION*>(c.hContainer);
            int have = twItemSize(en->ItemType);
            // The item is copied only when its size equals the size of the asked type; an
            // enumeration supplies its item at CurrentIndex.
            if (have == want && en->CurrentIndex < en->NumItems) {
                std::memcpy(value, en->ItemList + size_t(en->CurrentIndex) * have, have);
                ok = true;
            }
        } else if (c.ConType == TWON_ONEVALUE) {
            auto* one = static_cast<TW_ONEVALUE*>(c.hContainer);
            int have = twItemSize(one->ItemType);
            if (have == want) {
                // Copies the first bytes of Item, which on a little-endian machine hold a smaller
                // value's own bytes.
                std::memcpy(value, &one->Item, have);
                ok = true;
            }
        }
    }
    std::free(c.hContainer);
    return ok;
}

bool TWAIN_NegotiateXferCount(int n)
{
    // Example: n = -1 becomes INT16 -1, then 0xFFFF, stored as 65535, so the Item's low two bytes
    // read back as -1.
    return TWAIN_SetCapOneValue(CAP_XFERCOUNT, TWTY_INT16, TW_UINT32(TW_UINT16(TW_INT16(n))));
}

namespace {
int getUint16Cap(TW_UINT16 cap)
{
    TW_UINT16 v = 0;
    // -1 marks a failed read, since valid values fall in 0 to 65535.
    return TWAIN_GetCapCurrent(cap, TWTY_UINT16, &v) ? int(v) : -1;
}
double getFix32Cap(TW_UINT16 cap)
{
    TW_FIX32 v{0, 0};
    // -1.0 marks a failed read; a current value of exactly -1.0 reads the same.
    return TWAIN_GetCapCurrent(cap, TWTY_FIX32, &v) ? TWAIN_Fix32ToFloat(v) : -1.0;
}
bool setFix32Cap(TW_UINT16 cap, double value)
{
    TW_FIX32 f = TWAIN_ToFix32(value);
    TW_UINT32 packed;
    // The two Fix32 halves are copied byte for byte into the 32-bit Item, so the source reads back
    // the same struct.
    std::memcpy(&packed, &f, sizeof packed);
    return TWAIN_SetCapOneValue(cap, TWTY_FIX32, packed);
}
} // namespace

int TWAIN_GetCurrentUnits() { return getUint16Cap(ICAP_UNITS); }
bool TWAIN_SetCurrentUnits(int units) { return TWAIN_SetCapOneValue(ICAP_UNITS, TWTY_UINT16, TW_UINT16(units)); }
int TWAIN_GetBitDepth() { return getUint16Cap(ICAP_BITDEPTH); }
bool TWAIN_SetBitDepth(int bits) { return TWAIN_SetCapOneValue(ICAP_BITDEPTH, TWTY_UINT16, TW_UINT16(bits)); }
int TWAIN_GetPixelType() { return getUint16Cap(ICAP_PIXELTYPE); }
bool TWAIN_SetCurrentPixelType(int pixelType)
{
    return TWAIN_SetCapOneValue(ICAP_PIXELTYPE, TWTY_UINT16, TW_UINT16(pixelType));
}
int TWAIN_XferMech() { return getUint16Cap(ICAP_XFERMECH); }
bool TWAIN_SetXferMech(int mech) { return TWAIN_SetCapOneValue(ICAP_XFERMECH, TWTY_UINT16, TW_UINT16(mech)); }
double TWAIN_GetCurrentResolution() { return getFix32Cap(ICAP_XRESOLUTION); }
double TWAIN_GetYResolution() { return getFix32Cap(ICAP_YRESOLUTION); }
bool TWAIN_SetCurrentResolution(double dpi)
{
    // Y is set first and X only if Y succeeded; a failure on X leaves Y changed.
    return setFix32Cap(ICAP_YRESOLUTION, dpi) && setFix32Cap(ICAP_XRESOLUTION, dpi);
}
bool TWAIN_SetContrast(double contrast) { return setFix32Cap(ICAP_CONTRAST, contrast); }
bool TWAIN_SetBrightness(double brightness) { return setFix32Cap(ICAP_BRIGHTNESS, brightness); }

TW_FIX32 TWAIN_ToFix32(double value)
{
    // Rounds to the nearest 1/65536, halves away from zero: 1.5 gives 98304, Whole 1 and Frac
    // 32768.
    TW_INT32 v = TW_INT32(std::trunc(value * 65536.0 + (value < 0 ? -0.5 : 0.5)));
    TW_FIX32 f;
    // The high half is Whole and the low half Frac, so Frac stays positive: -1.25 gives -81920,
    // Whole -2 and Frac 49152, read back as -2 + 0.75.
    f.Whole = TW_INT16(v >> 16);
    f.Frac = TW_UINT16(v & 0xffff);
    return f;
}

double TWAIN_Fix32ToFloat(TW_FIX32 fix)
{
    // Frac is always added, matching the split made by TWAIN_ToFix32.
    return double(fix.Whole) + double(fix.Frac) / 65536.0;
}

// ---- acquiring elsewhere ----

bool TWAIN_AcquireToClipboard(QWidget* window, unsigned pixelTypeMask)
{
    // False when nothing was acquired or the DIB does not convert; the clipboard changes only on
    // success.
    TwainDib d = TWAIN_AcquireNative(window, pixelTypeMask);
    if (d.isEmpty())
        return false;
    QImage image = dib::toImage(d);
    if (image.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(image);
    return true;
}

int TWAIN_AcquireToFilename(QWidget* window, const QString& fileName)
{
    // No pixel-type mask, so the source keeps its own types; -1 means no image, and other codes
    // come from TWAIN_WriteNativeToFilename, which prompts only for an empty name.
    TwainDib d = TWAIN_AcquireNative(window, 0);
    if (d.isEmpty())
        return -1;
    return TWAIN_WriteNativeToFilename(d, fileName);
}

// ---- DIB helpers ----

void TWAIN_FreeNative(TwainDib& d)
{
    d.clear();
}

int TWAIN_DibDepth(const TwainDib& d)
{
    dib::Header h;
    // 0 marks an unreadable DIB in each of these getters.
    return dibHeader(d, h) ? h.bitCount : 0;
}

int TWAIN_DibWidth(const TwainDib& d)
{
    dib::Header h;
    return dibHeader(d, h) ? h.width : 0;
}

int TWAIN_DibHeight(const TwainDib& d)
{
    dib::Header h;
    return dibHeader(d, h) ? h.absHeight() : 0;
}

int TWAIN_DibNumColors(const TwainDib& d)
{
    dib::Header h;
    if (!dibHeader(d, h))
        return 0;
    // Example: an 8-bit core header gives 256; 24 bits gives 0, as such DIBs carry no table.
    if (h.core)
        return h.bitCount <= 8 ? 1 << h.bitCount : 0;
    if (h.clrUsed != 0)
        return int(std::min<uint32_t>(h.clrUsed, 1u << 16));
    return h.bitCount <= 8 ? 1 << h.bitCount : 0;
}

int TWAIN_RowBytes(const TwainDib& d)
{
    dib::Header h;
    return dibHeader(d, h) ? int(h.stride()) : 0;
}

bool TWAIN_ReadRow(const TwainDib& d, int row, char* buffer)
{
    dib::Header h;
    if (!dibHeader(d, h) || row < 0 || row >= h.absHeight() || h.compression != dib::BI_RGB)
        return false;
    qint64 stride = h.stride();
    // Bottom-up DIBs store the last row first: row 0 of a 100-row image is stored row 99.
    int stored = h.topDown() ? row : h.absHeight() - 1 - row;
    qint64 offset = h.bitsOffset + stride * stored;
    // The whole row must lie inside the data; the buffer must hold TWAIN_RowBytes bytes.
    if (offset + stride > d.size())
        return false;
    std::memcpy(buffer, d.constData() + offset, size_t(stride));
    return true;
}

QVector<QRgb> TWAIN_CreateDibPalette(const TwainDib& d)
{
    dib::Header h;
    if (dibHeader(d, h)) {
        // The DIB's own table comes first; the palette below serves unreadable DIBs and those
        // without a table.
        QVector<QRgb> table = dib::colorTable(d.constData(), h);
        if (!table.isEmpty())
            return table;
    }
    // A built-in palette: the 6 x 6 x 6 colour cube and 40 grey levels.
    QVector<QRgb> pal;
    pal.reserve(256);
    // Channel steps of 51 run 0, 51, up to 255, giving 216 colours.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                pal.append(qRgb(r * 51, g * 51, b * 51));
    for (int i = 0; i < 40; ++i) {
        // Evenly spaced and rounded: i = 0 gives 0, i = 1 gives 7, i = 39 gives 255, for 256
        // entries in all.
        int v = (i * 255 + 19) / 39;
        pal.append(qRgb(v, v, v));
    }
    return pal;
}

void TWAIN_DrawDibToDC(QPainter& dc, int x, int y, int w, int h, const TwainDib& d, int srcX, int srcY)
{
    QImage image = dib::toImage(d);
    if (image.isNull())
        return;
    // The source rectangle runs from (srcX, srcY) to the image's far corner and is scaled into w
    // by h.
    QRect source(srcX, srcY, image.width() - srcX, image.height() - srcY);
    dc.drawImage(QRect(x, y, w, h), image, source);
}

int TWAIN_WriteDibToFile(const TwainDib& d, QIODevice& file)
{
    dib::Header h;
    // -3 for an unreadable DIB, -4 for a short write, 0 on success.
    if (!dibHeader(d, h))
        return -3;
    QByteArray packed = d;
    qint64 imageSize = h.sizeImage;
    // Example: 100 by 50 at 24 bits has 300-byte rows, so 15000 goes into the size field at byte
    // 20 of the local copy; the caller's DIB is not altered.
    if (h.compression == dib::BI_RGB && !h.core) {
        // An uncompressed DIB gets its image size computed first.
        imageSize = h.stride() * h.absHeight();
        uint32_t v = uint32_t(imageSize);
        packed.replace(20, 4, reinterpret_cast<const char*>(&v), 4);
    }
    qint64 colours = h.tableEntries;
    // 54 is the 14-byte file header plus the 40-byte info header; each table entry adds 4.
    qint64 offset = colours * 4 + 54;
    QByteArray header(14, '\0');
    header[0] = 'B';
    header[1] = 'M';
    // Total size goes at byte 2 and the offset of the pixel data at byte 10, in the machine's byte
    // order; for the example, 15054 and 54.
    uint32_t size = uint32_t(offset + imageSize);
    uint32_t off = uint32_t(offset);
    std::memcpy(header.data() + 2, &size, 4);
    std::memcpy(header.data() + 10, &off, 4);
    // Writes no more than the DIB holds and stops after the image data.
    qint64 body = std::min<qint64>(packed.size(), h.bitsOffset + imageSize);
    if (file.write(header) != header.size() || file.write(packed.constData(), body) != body)
        return -4;
    return 0;
}

int TWAIN_WriteNativeToFile(const TwainDib& d, QIODevice& file)
{
    return TWAIN_WriteDibToFile(d, file);
}

int TWAIN_WriteNativeToFilename(const TwainDib& d, const QString& fileName)
{
    QString name = fileName;
    if (name.isEmpty()) {
        // An empty name asks the user; cancelling returns -1 without touching any file.
        name = Prompter::instance().saveFileName(nullptr, QString(), QString(),
                                                 QStringLiteral("Windows Bitmap (*.bmp)"));
        if (name.isEmpty())
            return -1;
        // ".bmp" is added only when the chosen name has no suffix at all.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".bmp");
    }
    dib::Header h;
    if (!dibHeader(d, h))
        return -3;
    // QSaveFile writes to a temporary file, and a failed write is cancelled so a file already
    // under that name stays as it was; -2 when it cannot open, -4 when commitWhole reports
    // failure.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return -2;
    int result = TWAIN_WriteDibToFile(d, file);
    if (result != 0) {
        file.cancelWriting();
        return result;
    }
    return commitWhole(file) ? 0 : -4;
}

TwainDib TWAIN_LoadNativeFromFile(QIODevice& file)
{
    // At most 1 GiB is read; fewer than two bytes, or a start other than "BM", gives an empty DIB.
    QByteArray bytes = file.read(qint64(1) << 30);
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        return {};
    return dib::fromBmpFile(bytes);
}

TwainDib TWAIN_LoadNativeFromFilename(const QString& fileName)
{
    QString name = fileName;
    if (name.isEmpty()) {
        name = Prompter::instance().openFileName(nullptr, QString(), QString(),
                                                 QStringLiteral("Windows Bitmaps (*.bmp)"));
        if (name.isEmpty())
            return {};
    }
    QFile file;
    // A name that openRegularFile refuses gives an empty DIB.
    if (!openRegularFile(file, name, QIODevice::ReadOnly))
        return {};
    return TWAIN_LoadNativeFromFile(file);
}
