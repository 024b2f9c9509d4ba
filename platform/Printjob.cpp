#include "Printjob.h"

#include <QPrinter>
#include <cups/cups.h>

namespace {

// The printer's state message ("Out of labels", a reason given when it was
// told to reject jobs); empty when it has none or cannot be asked.
QString printerStateMessage(const QString& name)
{
    const QByteArray queue = name.section(QLatin1Char('/'), 0, 0).toUtf8();
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         queue.constData())
        != HTTP_URI_STATUS_OK)
        return {};
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-state-message");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QString message;
    if (response) {
        if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
            message = QString::fromUtf8(ippGetString(a, 0, nullptr)).trimmed();
        ippDelete(response);
    }
    return message;
}

} // namespace

QString PrintJobRefusal(const QPrinter* printer)
{
    if (!printer || printer->outputFormat() != QPrinter::NativeFormat || printer->printerName().isEmpty())
        return {};
    // The job was handed over by the last request of this thread.
    const ipp_status_t status = cupsLastError();
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return {};
    QString reason = QString::fromUtf8(cupsLastErrorString()).trimmed();
    if (reason.isEmpty())
        reason = QString::fromUtf8(ippErrorString(status));
    const QString message = printerStateMessage(printer->printerName());
    if (!message.isEmpty() && !reason.contains(message))
        reason += QStringLiteral(" (%1)").arg(message);
    return reason;
}
