/*
 * Asks the local CUPS server about a printer queue and turns its answers into text for the user.
 * PrintJobRefusal reads the error left by the last CUPS request on this thread and adds the
 * queue's state message to it. PrinterQueueState reports a queue as stopped only when the server
 * answered and said so. Both go through queueAttributes, which makes one Get-Printer-Attributes
 * request per call; StoppedPrinterMessage only formats text.
 */
#include "Printjob.h"

#include <QPrinter>
#include <QStringList>
#include <cups/cups.h>

namespace {

struct QueueAttributes {
    // Set only when the server replied with a success status; otherwise every field keeps its
    // default.
    bool answered = false;
    int state = 0;          // printer-state: 3 idle, 4 processing, 5 stopped
    QString message;        // printer-state-message
    QStringList reasons;    // printer-state-reasons other than "none"
};

// The printer's state, its state message ("Out of labels", a reason given
// when it was stopped or told to reject jobs) and its state reasons; not
// answered when the print system cannot be asked.
QueueAttributes queueAttributes(const QString& name)
{
    QueueAttributes out;
    // Only the part before the first slash names the queue, so "office/labels" asks about
    // "office"; an empty queue name asks nothing.
    const QByteArray queue = name.section(QLatin1Char('/'), 0, 0).toUtf8();
    char uri[HTTP_MAX_URI];
    if (queue.isEmpty()
        || httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                            queue.constData())
               != HTTP_URI_STATUS_OK)
        return out;
    static const char* const wanted[] = {"printer-state", "printer-state-message", "printer-state-reasons"};
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    // cupsDoRequest frees the request itself, so only the response is deleted below.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return out;
    // Success status codes run up to IPP_STATUS_OK_EVENTS_COMPLETE; any larger code means the
    // request was refused.
    if (ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        out.answered = true;
        if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
            out.state = ippGetInteger(a, 0);
        if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
            out.message = QString::fromUtf8(ippGetString(a, 0, nullptr)).trimmed();
        if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
            // Every value of this multi-valued attribute is read; "none", which a printer without
            // problems reports, is dropped.
            for (int i = 0; i < ippGetCount(a); ++i) {
                const QString r = QString::fromUtf8(ippGetString(a, i, nullptr)).trimmed();
                if (!r.isEmpty() && r != QLatin1String("none"))
                    out.reasons << r;
            }
        }
    }
    ippDelete(response);
    return out;
}

bool sentToPrinter(const QPrinter* printer)
{
    return printer && printer->outputFormat() == QPrinter::NativeFormat && !printer->printerName().isEmpty()
        && printer->outputFileName().isEmpty();
}

} // namespace

QString PrintJobRefusal(const QPrinter* printer)
{
    if (!printer || printer->outputFormat() != QPrinter::NativeFormat || printer->printerName().isEmpty())
        return {};
    // The job was handed over by the last request of this thread.
    const ipp_status_t status = cupsLastError();
    // The status and its text are read before queueAttributes below, because that makes a request
    // of its own and replaces this thread's last error.
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return {};
    QString reason = QString::fromUtf8(cupsLastErrorString()).trimmed();
    if (reason.isEmpty())
        reason = QString::fromUtf8(ippErrorString(status));
    // For example, reason "Printer stopped" and message "Out of labels" give "Printer stopped (Out
    // of labels)"; a message already in the reason is not repeated.
    const QString message = queueAttributes(printer->printerName()).message;
    if (!message.isEmpty() && !reason.contains(message))
        reason += QStringLiteral(" (%1)").arg(message);
    return reason;
}

PrintQueueState PrinterQueueState(const QPrinter* printer)
{
    PrintQueueState state;
    if (!sentToPrinter(printer))
        return state;
    const QueueAttributes a = queueAttributes(printer->printerName());
    // A server that cannot be asked, or any state other than stopped (idle or processing), leaves
    // the default: not stopped.
    if (!a.answered || a.state != IPP_PSTATE_STOPPED)
        return state;
    state.stopped = true;
    // The reason the printer was stopped with; else what it reports.
    state.reason = !a.message.isEmpty() ? a.message : a.reasons.join(QStringLiteral(", "));
    return state;
}

QString StoppedPrinterMessage(const QString& printerName, const QString& reason)
{
    QString why = reason;
    // A full stop is added unless the reason already ends a sentence: "Out of labels" becomes "Out
    // of labels.", while "Jam!" is kept.
    if (!why.isEmpty() && !why.endsWith(QLatin1Char('.')) && !why.endsWith(QLatin1Char('!')))
        why += QLatin1Char('.');
    const QString stopped = why.isEmpty() ? QStringLiteral("The printer %1 is stopped.").arg(printerName)
                                          : QStringLiteral("The printer %1 is stopped: %2").arg(printerName, why);
    return stopped + QStringLiteral("\n\nThe print job waits in the printer's queue and prints once the printer "
                                    "is started again.");
}
