// The scanning source manager: the one entry point `DSM_Entry`, serving the
// scanner module's operations over SANE. One source (a SANE device) can be
// open at a time. Every SANE call is made by the scanner helper `quilsane`
// (beside this library), started when the manager is opened and ended when it
// is closed, so a scanner library that hangs never holds up the program: a
// helper that does not answer in time is killed, and what was asked of it
// fails with a message. While it waits on the helper the program's windows
// are served, and the user may stop waiting (which ends the helper); what
// the manager is asked meanwhile is refused. Why an operation failed is told
// in words to whoever asks (DAT_STATUSUTF8). Scanners are looked for only
// when the user chooses one or no scanner has been chosen yet, so loading
// the manager never waits on the network.
#include "Saneclient.h"
#include "Sanedevice.h"
#include "Sanewait.h"
#include "Scandialog.h"
#include "Twaindef.h"

#include "Registry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>

using namespace sanedsm;

namespace {

const char* const kSettingsKey = "\\Software\\Quillane\\Scanning";
const char* const kDeviceValue = "Device";
// The scanner helper, in the folder of this library.
const char* const kHelperFile = "quilsane";

struct Source {
    std::unique_ptr<Device> device;
    TW_IDENTITY identity;
    unsigned allowedTypes = ~0u;
    int xferCount = -1;
    bool enabled = false;
    QPointer<ScanDialog> dialog;
    TW_UINT16 pendingMessage = MSG_NULL;
    QByteArray image;
    bool imageReady = false;
    bool transferring = false;
};

struct Manager {
    bool open = false;
    std::unique_ptr<SaneClient> helper;  // while open
    QPointer<QWidget> parent;            // the program's window given when opening
    int waiting = 0;                     // waits on the helper under way
    TW_UINT16 condition = TWCC_SUCCESS;  // of the last operation on the manager
    QString reason;                      // why it failed, when more is known
    TW_UINT16 sourceCondition = TWCC_SUCCESS;
    QString sourceReason;
    std::unique_ptr<Source> source;
    QList<DeviceEntry> listed;  // for MSG_GETFIRST / MSG_GETNEXT
    int next = 0;
    TW_UINT32 nextId = 1;
};

Manager g;

void copyField(char (&field)[34], const QString& text)
{
    std::memset(field, 0, sizeof field);
    QByteArray b = text.toUtf8().left(33);
    std::memcpy(field, b.constData(), size_t(b.size()));
}

QString rememberedDevice()
{
    reg::Registry r;
    if (!r.openKeyReadOnly(QString::fromLatin1(kSettingsKey)))
        return {};
    return r.readString(QString::fromLatin1(kDeviceValue));
}

void rememberDevice(const QString& name)
{
    try {
        reg::Registry r;
        if (r.openKey(QString::fromLatin1(kSettingsKey), true))
            r.writeString(QString::fromLatin1(kDeviceValue), name);
    } catch (const reg::RegistryError&) {
        // The choice holds only until the program ends.
    }
}

QString helperProgram()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&helperProgram), &info) == 0 || !info.dli_fname)
        return QString::fromLatin1(kHelperFile);
    QString library = QString::fromLocal8Bit(info.dli_fname);
    return library.left(library.lastIndexOf(QLatin1Char('/')) + 1) + QString::fromLatin1(kHelperFile);
}

// Looks for scanners (this may take a while with network backends).
QList<DeviceEntry> discover()
{
    QList<DeviceEntry> out;
    std::vector<saneproto::DeviceWire> list;
    if (!g.helper || g.helper->devices(&list) != SANE_STATUS_GOOD)
        return out;
    for (const saneproto::DeviceWire& d : list) {
        DeviceEntry e;
        e.name = QString::fromStdString(d.name);
        QString vendor = QString::fromStdString(d.vendor);
        QString model = QString::fromStdString(d.model);
        e.label = QStringLiteral("%1 %2 (%3)").arg(vendor, model, e.name).simplified();
        out.append(e);
    }
    return out;
}

void fillIdentity(TW_IDENTITY& id, TW_UINT32 number, const QString& deviceName)
{
    std::memset(&id, 0, sizeof id);
    id.Id = number;
    id.Version.MajorNum = 1;
    id.Version.MinorNum = 0;
    id.Version.Language = 2;
    id.Version.Country = 1;
    copyField(id.Version.Info, QStringLiteral("SANE"));
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 7;
    id.SupportedGroups = DG_SUPPORTED;
    copyField(id.Manufacturer, QStringLiteral("SANE"));
    copyField(id.ProductFamily, QStringLiteral("Scanner"));
    copyField(id.ProductName, deviceName);
}

// ---- capability containers ----

void* oneValue(TW_UINT16 itemType, TW_UINT32 item)
{
    auto* c = static_cast<TW_ONEVALUE*>(std::malloc(sizeof(TW_ONEVALUE)));
    if (c) {
        c->ItemType = itemType;
        c->Item = item;
    }
    return c;
}

void* enumeration16(const QVector<TW_UINT16>& items, TW_UINT32 current, TW_UINT32 def)
{
    size_t size = offsetof(TW_ENUMERATION, ItemList) + std::max<size_t>(1, items.size()) * 2;
    auto* c = static_cast<TW_ENUMERATION*>(std::malloc(size));
    if (c) {
        c->ItemType = TWTY_UINT16;
        c->NumItems = TW_UINT32(items.size());
        c->CurrentIndex = current;
        c->DefaultIndex = def;
        std::memcpy(c->ItemList, items.constData(), size_t(items.size()) * 2);
    }
    return c;
}

TW_UINT32 fix32(double v)
{
    TW_INT32 raw = TW_INT32(std::trunc(v * 65536.0 + (v < 0 ? -0.5 : 0.5)));
    TW_FIX32 f{TW_INT16(raw >> 16), TW_UINT16(raw & 0xffff)};
    TW_UINT32 out;
    std::memcpy(&out, &f, 4);
    return out;
}

double unfix32(TW_UINT32 packed)
{
    TW_FIX32 f;
    std::memcpy(&f, &packed, 4);
    return double(f.Whole) + double(f.Frac) / 65536.0;
}

// The values of a container the program sends: a one value, or the items of
// an array or enumeration (16-bit items only).
bool containerValues(const TW_CAPABILITY& cap, QVector<TW_UINT32>* values, TW_UINT16* itemType)
{
    if (!cap.hContainer)
        return false;
    if (cap.ConType == TWON_ONEVALUE) {
        auto* one = static_cast<const TW_ONEVALUE*>(cap.hContainer);
        *itemType = one->ItemType;
        values->append(one->Item);
        return true;
    }
    if (cap.ConType == TWON_ARRAY || cap.ConType == TWON_ENUMERATION) {
        bool isEnum = cap.ConType == TWON_ENUMERATION;
        auto* arr = static_cast<const TW_ARRAY*>(cap.hContainer);
        auto* en = static_cast<const TW_ENUMERATION*>(cap.hContainer);
        *itemType = arr->ItemType;
        if (twItemSize(*itemType) != 2)
            return false;
        TW_UINT32 n = isEnum ? en->NumItems : arr->NumItems;
        n = n < 64 ? n : 64;
        const TW_UINT8* list = isEnum ? en->ItemList : arr->ItemList;
        for (TW_UINT32 i = 0; i < n; ++i) {
            TW_UINT16 v;
            std::memcpy(&v, list + i * 2, 2);
            values->append(v);
        }
        return true;
    }
    return false;
}

TW_UINT16 sourceFail(TW_UINT16 condition, const QString& reason = QString())
{
    g.sourceCondition = condition;
    g.sourceReason = reason;
    return TWRC_FAILURE;
}

// Hands out a text as a status text request wants it.
TW_UINT16 giveStatusText(TW_MEMREF data, const QString& text)
{
    auto* out = static_cast<TW_STATUSUTF8*>(data);
    const QByteArray utf8 = text.toUtf8();
    void* block = std::malloc(size_t(utf8.size()) + 1);
    if (!block)
        return TWRC_FAILURE;
    std::memcpy(block, utf8.constData(), size_t(utf8.size()) + 1);
    out->Size = TW_UINT32(utf8.size() + 1);
    out->UTF8string = block;
    return TWRC_SUCCESS;
}

TW_UINT16 capabilityOf(Source& s, TW_UINT16 msg, TW_CAPABILITY* cap)
{
    Device& dev = *s.device;
    bool get = msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT;
    if (msg == MSG_SET && s.enabled)
        return sourceFail(TWCC_SEQERROR);
    if (!get && msg != MSG_SET && msg != MSG_RESET)
        return sourceFail(TWCC_CAPBADOPERATION);

    QVector<TW_UINT32> values;
    TW_UINT16 itemType = 0;
    if (msg == MSG_SET && !containerValues(*cap, &values, &itemType))
        return sourceFail(TWCC_BADVALUE);

    auto giveOne = [&](TW_UINT16 type, TW_UINT32 item) -> TW_UINT16 {
        cap->ConType = TWON_ONEVALUE;
        cap->hContainer = oneValue(type, item);
        return cap->hContainer ? TWRC_SUCCESS : sourceFail(TWCC_LOWMEMORY);
    };

    switch (cap->Cap) {
    case ICAP_PIXELTYPE: {
        unsigned offered = dev.pixelTypes() & s.allowedTypes;
        if (msg == MSG_RESET) {
            s.allowedTypes = ~0u;
            offered = dev.pixelTypes();
        }
        if (msg == MSG_SET) {
            unsigned wanted = 0;
            for (TW_UINT32 v : values)
                if (v < 32)
                    wanted |= 1u << v;
            wanted &= dev.pixelTypes();
            if (wanted == 0)
                return sourceFail(TWCC_BADVALUE);
            if (cap->ConType == TWON_ONEVALUE) {
                if (!dev.setPixelType(int(values[0])))
                    return sourceFail(TWCC_BADVALUE);
            } else {
                s.allowedTypes = wanted;
                if (!(wanted & (1u << dev.pixelType())))
                    for (int t = 0; t < 32; ++t)
                        if (wanted & (1u << t)) {
                            dev.setPixelType(t);
                            break;
                        }
            }
            return TWRC_SUCCESS;
        }
        int current = dev.pixelType();
        if (msg == MSG_GET || msg == MSG_RESET) {
            QVector<TW_UINT16> items;
            TW_UINT32 at = 0;
            for (int t = 0; t < 32; ++t)
                if (offered & (1u << t)) {
                    if (t == current)
                        at = TW_UINT32(items.size());
                    items.append(TW_UINT16(t));
                }
            cap->ConType = TWON_ENUMERATION;
            cap->hContainer = enumeration16(items, at, at);
            return cap->hContainer ? TWRC_SUCCESS : sourceFail(TWCC_LOWMEMORY);
        }
        return giveOne(TWTY_UINT16, TW_UINT32(current));
    }
    case ICAP_XFERMECH:
    case ICAP_UNITS:
        // Native transfer only; inches only.
        if (msg == MSG_SET)
            return values[0] == 0 ? TWRC_SUCCESS : sourceFail(TWCC_BADVALUE);
        if (msg == MSG_GET) {
            cap->ConType = TWON_ENUMERATION;
            cap->hContainer = enumeration16({0}, 0, 0);
            return cap->hContainer ? TWRC_SUCCESS : sourceFail(TWCC_LOWMEMORY);
        }
        return giveOne(TWTY_UINT16, 0);
    case ICAP_BITDEPTH:
        if (msg == MSG_SET)
            return dev.setBitDepth(int(values[0])) ? TWRC_SUCCESS : sourceFail(TWCC_BADVALUE);
        return giveOne(TWTY_UINT16, TW_UINT32(dev.bitDepth()));
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
        if (!dev.hasOption(SANE_NAME_SCAN_RESOLUTION))
            return sourceFail(TWCC_CAPUNSUPPORTED);
        if (msg == MSG_SET) {
            if (itemType != TWTY_FIX32)
                return sourceFail(TWCC_BADVALUE);
            return dev.setResolution(unfix32(values[0])) ? TWRC_SUCCESS : sourceFail(TWCC_BADVALUE);
        }
        return giveOne(TWTY_FIX32, fix32(dev.resolution()));
    case ICAP_BRIGHTNESS:
    case ICAP_CONTRAST: {
        const char* name = cap->Cap == ICAP_BRIGHTNESS ? SANE_NAME_BRIGHTNESS : SANE_NAME_CONTRAST;
        NumberChoices c = dev.numberChoices(name);
        if (!dev.hasOption(name) || !c.valid)
            return sourceFail(TWCC_CAPUNSUPPORTED);
        // The program's scale is -1000 to 1000; the device's is its own range.
        double mid = (c.min + c.max) / 2, half = (c.max - c.min) / 2;
        if (msg == MSG_SET) {
            if (itemType != TWTY_FIX32)
                return sourceFail(TWCC_BADVALUE);
            double v = std::clamp(unfix32(values[0]), -1000.0, 1000.0);
            return dev.setNumber(name, mid + v / 1000.0 * half) ? TWRC_SUCCESS : sourceFail(TWCC_BADVALUE);
        }
        double v = mid;
        dev.getNumber(name, &v);
        return giveOne(TWTY_FIX32, fix32(half > 0 ? (v - mid) / half * 1000.0 : 0.0));
    }
    case CAP_XFERCOUNT:
        if (msg == MSG_SET) {
            TW_INT16 n = TW_INT16(TW_UINT16(values[0]));
            if (n == 0 || n < -1)
                return sourceFail(TWCC_BADVALUE);
            s.xferCount = n;
            return TWRC_SUCCESS;
        }
        return giveOne(TWTY_INT16, TW_UINT32(TW_UINT16(TW_INT16(s.xferCount))));
    default:
        return sourceFail(TWCC_CAPUNSUPPORTED);
    }
}

TW_UINT16 capability(Source& s, TW_UINT16 msg, TW_CAPABILITY* cap)
{
    if (!cap)
        return sourceFail(TWCC_BADVALUE);
    // A device whose helper was ended (before or during the operation)
    // answers nothing, not a value made up in its place.
    if (!s.device->available())
        return sourceFail(TWCC_BUMMER, s.device->failure());
    TW_UINT16 rc = capabilityOf(s, msg, cap);
    if (!s.device->available()) {
        if (rc == TWRC_SUCCESS && (msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT
                                   || msg == MSG_RESET)) {
            std::free(cap->hContainer);
            cap->hContainer = nullptr;
        }
        return sourceFail(TWCC_BUMMER, s.device->failure());
    }
    return rc;
}

// Scans with the device's current settings; on success the image waits for
// the program's transfer.
void runScan(Source& s)
{
    QPointer<ScanDialog> dialog = s.dialog;
    const bool windowed = dialog;
    ScanResult result;
    if (dialog) {
        // Scanning from here on: a further Scan is refused, Cancel and
        // closing the window stop the scan.
        dialog->setScanning(true);
        dialog->applySettings();
    }
    if (dialog && dialog->stopRequested()) {
        result.cancelled = true;
    } else {
        result = s.device->scan([dialog] {
            if (!dialog)
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return !(dialog && dialog->stopRequested());
        });
    }
    if (dialog)
        dialog->setScanning(false);
    // The window was closed while it scanned: the acquisition ends, as a
    // close at any other time ends it.
    if (windowed && (!dialog || dialog->closed())) {
        s.pendingMessage = MSG_CLOSEDSREQ;
        return;
    }
    if (!result.dib.isEmpty()) {
        s.image = result.dib;
        s.imageReady = true;
        s.pendingMessage = MSG_XFERREADY;
        if (dialog)
            dialog->setStatus(QString());
        return;
    }
    if (dialog) {
        dialog->setStatus(result.cancelled ? QStringLiteral("The scan was cancelled.") : result.error);
    } else {
        // Without a window of its own the source gives up.
        g.sourceCondition = result.cancelled            ? TWCC_SUCCESS
                            : !s.device->available() ? TWCC_BUMMER
                                                       : TWCC_OPERATIONERROR;
        s.pendingMessage = MSG_CLOSEDSREQ;
    }
}

void closeDialog(Source& s)
{
    if (s.dialog) {
        s.dialog->hide();
        delete s.dialog.data();
    }
}

TW_UINT16 enable(Source& s, TW_USERINTERFACE* ui)
{
    if (!ui)
        return sourceFail(TWCC_BADVALUE);
    if (s.enabled)
        return sourceFail(TWCC_SEQERROR);
    s.enabled = true;
    s.pendingMessage = MSG_NULL;
    s.imageReady = false;
    s.image.clear();
    if (!ui->ShowUI) {
        runScan(s);
        return TWRC_SUCCESS;
    }
    auto* parent = static_cast<QWidget*>(ui->hParent);
    auto* dialog = new ScanDialog(*s.device, s.allowedTypes, nullptr);
    s.dialog = dialog;
    Source* sp = &s;
    QObject::connect(dialog, &ScanDialog::scanRequested, dialog, [sp] { runScan(*sp); });
    QObject::connect(dialog, &ScanDialog::cancelRequested, dialog, [sp] { sp->pendingMessage = MSG_CLOSEDSREQ; });
    // Modal like the calling window may be (the picture dialog is), so the
    // user can reach it; the caller is disabled meanwhile anyway.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->adjustSize();
    QWidget* over = parent ? parent->window() : nullptr;
    if (over && over->isVisible())
        dialog->move(over->geometry().center() - dialog->rect().center());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return TWRC_SUCCESS;
}

TW_UINT16 toSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    Source& s = *g.source;
    // A status request reports on the operation before it.
    if (dat != DAT_STATUS && dat != DAT_STATUSUTF8) {
        g.sourceCondition = TWCC_SUCCESS;
        g.sourceReason.clear();
    }
    if (dg == DG_CONTROL) {
        switch (dat) {
        case DAT_CAPABILITY:
            return capability(s, msg, static_cast<TW_CAPABILITY*>(data));
        case DAT_STATUS:
            if (msg != MSG_GET || !data)
                return sourceFail(TWCC_BADPROTOCOL);
            static_cast<TW_STATUS*>(data)->ConditionCode = g.sourceCondition;
            return TWRC_SUCCESS;
        case DAT_STATUSUTF8:
            if (msg != MSG_GET || !data)
                return sourceFail(TWCC_BADPROTOCOL);
            return giveStatusText(data, g.sourceReason);
        case DAT_USERINTERFACE:
            if (msg == MSG_ENABLEDS)
                return enable(s, static_cast<TW_USERINTERFACE*>(data));
            if (msg == MSG_DISABLEDS) {
                if (!s.enabled)
                    return sourceFail(TWCC_SEQERROR);
                closeDialog(s);
                s.enabled = false;
                s.pendingMessage = MSG_NULL;
                s.imageReady = false;
                s.image.clear();
                return TWRC_SUCCESS;
            }
            return sourceFail(TWCC_BADPROTOCOL);
        case DAT_EVENT: {
            if (msg != MSG_PROCESSEVENT || !data)
                return sourceFail(TWCC_BADPROTOCOL);
            auto* ev = static_cast<TW_EVENT*>(data);
            ev->TWMessage = s.pendingMessage;
            s.pendingMessage = MSG_NULL;
            return ev->TWMessage != MSG_NULL ? TWRC_DSEVENT : TWRC_NOTDSEVENT;
        }
        case DAT_PENDINGXFERS: {
            auto* px = static_cast<TW_PENDINGXFERS*>(data);
            if (!px || (msg != MSG_ENDXFER && msg != MSG_RESET && msg != MSG_GET))
                return sourceFail(TWCC_BADPROTOCOL);
            if (msg != MSG_GET) {
                s.imageReady = false;
                s.image.clear();
                s.transferring = false;
            }
            px->Count = s.imageReady ? 1 : 0;
            px->Reserved = 0;
            return TWRC_SUCCESS;
        }
        case DAT_SETUPMEMXFER: {
            auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
            if (msg != MSG_GET || !setup)
                return sourceFail(TWCC_BADPROTOCOL);
            setup->MinBufSize = 4096;
            setup->MaxBufSize = 1 << 20;
            setup->Preferred = 64 * 1024;
            return TWRC_SUCCESS;
        }
        default:
            return sourceFail(TWCC_BADPROTOCOL);
        }
    }
    if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET) {
        auto* out = static_cast<TW_HANDLE*>(data);
        if (!out || !s.imageReady)
            return sourceFail(TWCC_SEQERROR);
        void* block = std::malloc(size_t(s.image.size()));
        if (!block)
            return sourceFail(TWCC_LOWMEMORY);
        std::memcpy(block, s.image.constData(), size_t(s.image.size()));
        *out = block;
        s.transferring = true;
        return TWRC_XFERDONE;
    }
    return sourceFail(TWCC_BADPROTOCOL);
}

TW_UINT16 managerFail(TW_UINT16 condition, const QString& reason = QString())
{
    g.condition = condition;
    g.reason = reason;
    return TWRC_FAILURE;
}

// The helper stopped answering, ended, or the user stopped waiting for it.
TW_UINT16 helperFail()
{
    return managerFail(TWCC_BUMMER, g.helper ? g.helper->failure() : QString());
}

void closeSource()
{
    if (!g.source)
        return;
    closeDialog(*g.source);
    if (g.helper && g.helper->alive())
        g.helper->close();
    g.source.reset();
}

TW_UINT16 openSource(TW_IDENTITY* id)
{
    if (!id)
        return managerFail(TWCC_BADVALUE);
    if (g.source)
        return managerFail(TWCC_MAXCONNECTIONS);
    // The source asked for by name, else the one chosen last, else the first found.
    QString name = QString::fromUtf8(id->ProductName, int(strnlen(id->ProductName, sizeof id->ProductName)));
    // Identity fields hold 33 characters: a longer name listed before is
    // found again by its first 33.
    for (const DeviceEntry& e : g.listed)
        if (!name.isEmpty() && e.name.toUtf8().left(33) == name.toUtf8())
            name = e.name;
    if (name.isEmpty())
        name = rememberedDevice();
    if (name.isEmpty()) {
        QList<DeviceEntry> found = discover();
        if (found.isEmpty())
            return g.helper->alive() ? managerFail(TWCC_NODS) : helperFail();
        name = found.first().name;
    }
    if (!g.helper->alive())
        return helperFail();
    int status = g.helper->open(name.toUtf8().toStdString());
    if (status != SANE_STATUS_GOOD)
        return status == SaneClient::kNoAnswer ? helperFail() : managerFail(TWCC_NODS);
    auto s = std::make_unique<Source>();
    s->device = std::make_unique<Device>(*g.helper);
    // Without its settings there is nothing to scan with.
    if (!g.helper->alive())
        return helperFail();
    fillIdentity(s->identity, g.nextId++, name);
    *id = s->identity;
    g.source = std::move(s);
    return TWRC_SUCCESS;
}

TW_UINT16 userSelect(TW_IDENTITY* id)
{
    if (!id)
        return managerFail(TWCC_BADVALUE);
    QList<DeviceEntry> devices = discover();
    // A helper that stopped answering while looking: say so, not "none found".
    QString problem = g.helper->alive() ? QString() : g.helper->failure();
    SourceDialog dialog(devices, rememberedDevice(), QApplication::activeWindow(), problem);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedName().isEmpty())
        return TWRC_CANCEL;
    QString name = dialog.selectedName();
    rememberDevice(name);
    fillIdentity(*id, 0, name);
    return TWRC_SUCCESS;
}

TW_UINT16 identity(TW_UINT16 msg, TW_IDENTITY* id)
{
    switch (msg) {
    case MSG_OPENDS:
        return openSource(id);
    case MSG_CLOSEDS:
        if (!g.source)
            return managerFail(TWCC_SEQERROR);
        if (g.source->enabled)
            return managerFail(TWCC_SEQERROR);
        closeSource();
        return TWRC_SUCCESS;
    case MSG_USERSELECT:
        return userSelect(id);
    case MSG_GETDEFAULT: {
        if (!id)
            return managerFail(TWCC_BADVALUE);
        QString name = rememberedDevice();
        if (name.isEmpty()) {
            QList<DeviceEntry> found = discover();
            if (found.isEmpty())
                return g.helper->alive() ? managerFail(TWCC_NODS) : helperFail();
            name = found.first().name;
        }
        fillIdentity(*id, 0, name);
        return TWRC_SUCCESS;
    }
    case MSG_GETFIRST:
        g.listed = discover();
        g.next = 0;
        [[fallthrough]];
    case MSG_GETNEXT:
        if (!id)
            return managerFail(TWCC_BADVALUE);
        if (g.next >= g.listed.size())
            return TWRC_ENDOFLIST;
        fillIdentity(*id, 0, g.listed[g.next++].name);
        return TWRC_SUCCESS;
    default:
        return managerFail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 toManager(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    if (dat != DAT_STATUS && dat != DAT_STATUSUTF8) {
        g.condition = TWCC_SUCCESS;
        g.reason.clear();
    }
    if (dg != DG_CONTROL)
        return managerFail(TWCC_BADPROTOCOL);
    if (dat == DAT_PARENT) {
        if (msg == MSG_OPENDSM) {
            if (g.open)
                return managerFail(TWCC_SEQERROR);
            g.parent = static_cast<QWidget*>(data);
            auto helper = std::make_unique<SaneClient>(helperProgram());
            helper->setWaiter([](const HelperWait& wait) {
                ++g.waiting;
                WaitOutcome outcome = waitServingWindows(wait, g.parent);
                --g.waiting;
                return outcome;
            });
            if (!helper->start()) {
                qWarning("%s", qPrintable(helper->failure()));
                return managerFail(TWCC_BUMMER, helper->failure());
            }
            g.helper = std::move(helper);
            g.open = true;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDSM) {
            if (!g.open)
                return managerFail(TWCC_SEQERROR);
            if (g.source)
                return managerFail(TWCC_SEQERROR);
            g.listed.clear();
            // Within a short limit, whatever SANE does at its end.
            g.helper->finish();
            g.helper.reset();
            g.open = false;
            return TWRC_SUCCESS;
        }
        return managerFail(TWCC_BADPROTOCOL);
    }
    if (dat == DAT_STATUS) {
        if (msg != MSG_GET || !data)
            return managerFail(TWCC_BADPROTOCOL);
        static_cast<TW_STATUS*>(data)->ConditionCode = g.condition;
        return TWRC_SUCCESS;
    }
    if (dat == DAT_STATUSUTF8) {
        if (msg != MSG_GET || !data)
            return managerFail(TWCC_BADPROTOCOL);
        return giveStatusText(data, g.reason);
    }
    if (!g.open)
        return managerFail(TWCC_SEQERROR);
    if (dat == DAT_IDENTITY)
        return identity(msg, static_cast<TW_IDENTITY*>(data));
    return managerFail(TWCC_BADPROTOCOL);
}

} // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest,
                                                                       TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                                                       TW_MEMREF data)
{
    if (!origin)
        return managerFail(TWCC_BADDEST);
    // Something the program's windows started while the manager waits on
    // its helper: refused, as the helper is busy (and must not be closed
    // under the wait). Status requests still answer.
    if (g.waiting > 0 && !(dg == DG_CONTROL && (dat == DAT_STATUS || dat == DAT_STATUSUTF8))) {
        const QString busy = QStringLiteral("The scanner is busy: the program is waiting for it.");
        if (dest)
            return sourceFail(TWCC_SEQERROR, busy);
        return managerFail(TWCC_SEQERROR, busy);
    }
    if (!dest)
        return toManager(dg, dat, msg, data);
    if (!g.open || !g.source || dest->Id != g.source->identity.Id) {
        g.sourceCondition = TWCC_BADDEST;
        // A status request still answers with what went wrong.
        if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET && data) {
            static_cast<TW_STATUS*>(data)->ConditionCode = TWCC_BADDEST;
            return TWRC_SUCCESS;
        }
        return TWRC_FAILURE;
    }
    return toSource(dg, dat, msg, data);
}
