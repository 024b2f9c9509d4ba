// The news message file as the Net Messages dialog reads it: the dialog is
// opened over the file (as at start, on the message after the one shown
// last), paged to the end and back, and the file is checked as an update
// checks a downloaded one. Paging goes only through messages the file
// holds, however large its count.
#include "FuzzSupport.h"
#include "Netmsg.h"
#include "Registry.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = [] {
        const QString f = fuzz::scratchPath(QStringLiteral("news"));
        QDir().mkpath(f);
        return f;
    }();
    const QString file = folder + QLatin1Char('/') + QLatin1String(kNetMsgFile);
    fuzz::writeScratch(QStringLiteral("news/") + QLatin1String(kNetMsgFile), fuzz::bytes(data, size));
    IsMessageFile(file);

    ProductInfo info;
    info.ProductCode = QStringLiteral("QLX");
    info.ProductName = QStringLiteral("Label Maker");
    info.NewsHost = QStringLiteral("127.0.0.1:1");
    info.ProgramFolder = folder;
    try {
        TNetMsgForm form(nullptr, info);
        // The file's size bounds the messages it can hold, and so the pages.
        const QString counter = form.TotalLabel->text();
        const qint64 count = counter.mid(counter.lastIndexOf(QLatin1Char(' ')) + 1).toLongLong();
        if (count > qint64(size)) {
            std::fprintf(stderr, "fuzz: %s from a file of %zu bytes\n", qPrintable(counter), size);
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
