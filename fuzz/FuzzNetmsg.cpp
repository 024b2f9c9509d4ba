// The news message file as the Net Messages dialog reads it: the dialog is
// opened over the file (as at start, on the message after the one shown
// last), paged to the end and back, and the file is checked as an update
// checks a downloaded one. Paging ends at the last message the file holds,
// however large its count.
#include "FuzzSupport.h"
#include "Inifile.h"
#include "Netmsg.h"
#include "Registry.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

namespace {

// Whether the message file holds message `index`: a text or a link.
bool holdsMessage(const QString& file, qint64 index)
{
    const QHash<QString, QString> values = ini::IniFile(file).readSectionValues(QStringLiteral("Msg"));
    const QString number = QString::number(index);
    return values.contains((number + QLatin1String(".Msg")).toCaseFolded())
           || values.contains((number + QLatin1String(".Go")).toCaseFolded());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = [] {
        const QString f = fuzz::scratchPath(QStringLiteral("news"));
        QDir().mkpath(f);
        return f;
    }();
    // The message file; after a line "====" what the dialog remembers from
    // when it was last closed, as lines "name=value": "Show" and "MsgNum"
    // of the product's messages, "Use Proxy", "Proxy" and "Proxy Port" of
    // the shared proxy.
    const QList<QByteArray> in = fuzz::parts(fuzz::bytes(data, size), 2);
    const QString file = folder + QLatin1Char('/') + QLatin1String(kNetMsgFile);
    fuzz::writeScratch(QStringLiteral("news/") + QLatin1String(kNetMsgFile), in[0]);
    IsMessageFile(file);

    ProductInfo info;
    info.ProductCode = QStringLiteral("QLX");
    info.ProductName = QStringLiteral("Label Maker");
    info.NewsHost = QStringLiteral("127.0.0.1:1");
    info.ProgramFolder = folder;

    // Every input starts from the same settings: an empty store, so what the
    // dialog remembered when an earlier input closed it is never read, with
    // only what the input gives written into it.
    QDir store(fuzz::storeFolder());
    for (const QString& name : store.entryList(QDir::Files | QDir::Hidden))
        if (!store.remove(name)) {
            std::fprintf(stderr, "fuzz: cannot empty the settings store (%s)\n", qPrintable(name));
            std::abort();
        }
    uint32_t ms = 0;
    const QString messagesKey = GetProgramVersion(&ms, nullptr) ? NetMessagesKey(info, ms >> 16) : QString();
    for (const QByteArray& line : in[1].split('\n')) {
        const qsizetype eq = line.indexOf('=');
        const QString name = QString::fromLatin1(line.left(eq));
        const QString key = (name == QLatin1String("Show") || name == QLatin1String("MsgNum")) ? messagesKey
                            : (name == QLatin1String("Use Proxy") || name == QLatin1String("Proxy")
                               || name == QLatin1String("Proxy Port"))
                                ? QString::fromLatin1(kNetProxyKey)
                                : QString();
        reg::Registry r(reg::Root::CurrentUser);
        if (eq > 0 && !key.isEmpty() && r.openKey(QLatin1Char('\\') + key, true)) {
            r.writeString(name, QString::fromLatin1(line.mid(eq + 1)));
            r.closeKey();
        }
    }
    try {
        TNetMsgForm form(nullptr, info);
        // The last page is a message the file holds (a text or a link), so
        // no count pages beyond them.
        const QString counter = form.TotalLabel->text();
        const qint64 count = counter.mid(counter.lastIndexOf(QLatin1Char(' ')) + 1).toLongLong();
        if (count > 0 && !holdsMessage(file, count - 1)) {
            std::fprintf(stderr, "fuzz: %s from a file without message %lld\n", qPrintable(counter),
                         static_cast<long long>(count - 1));
            std::abort();
        }
        for (int i = 0; i < 64 && form.NextBtn->isEnabled(); ++i)
            form.NextBtnClick();
        for (int i = 0; i < 3 && form.PreviousBtn->isEnabled(); ++i)
            form.PreviousBtnClick();
        form.done(0);
    } catch (const reg::RegistryError&) {
    }
    return 0;
}
