#pragma once
// The print system's side of a job sent to a printer. A printer may refuse
// a job (it is stopped, rejects jobs, or is gone); the toolkit finishes such
// a job as if it had been printed, so the caller asks here once it has ended.
#include <QString>

class QPrinter;

// After a job to `printer` has ended on this thread: the print system's
// reason for refusing it, or an empty string when the job was taken (and
// for output that is not sent to a printer, such as PDF files). The
// printer's own message is added when it has one.
QString PrintJobRefusal(const QPrinter* printer);

// The print system's word on a printer's queue.
struct PrintQueueState {
    bool stopped = false; // the printer is stopped: jobs wait in its queue
    QString reason;       // the reason it was given, or what it reports; may be empty
};

// Asks the print system about the queue of `printer`: nothing is stopped
// for output that is not sent to a printer (PDF files), or when the print
// system cannot be asked.
PrintQueueState PrinterQueueState(const QPrinter* printer);

// What the user is told once a job went to a stopped printer: which
// printer, why it is stopped, and that the job waits.
QString StoppedPrinterMessage(const QString& printerName, const QString& reason);
