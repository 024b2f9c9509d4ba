/*
 * Implements the print engine behind the preview and page-setup forms, in two modes. In the
 * element mode, InitNonGenerated stores a first sheet position and a count, and each page is drawn
 * on demand: layoutSheetPage places cells on a sheet of Rows by Columns, and OnDrawElement paints
 * each cell. In the generated mode, BeginDoc, NewPage, NewElement and EndDoc record pages as
 * QPictures, which the text helpers fill cell by cell. Once any page is recorded, DrawPage replays
 * the recorded pictures instead. Print, PrintRange and PrintDialog all end in printPages, which
 * writes file output under a temporary name and moves it into place only after the whole job
 * succeeds.
 */
#include "PrevPrinter.h"

#include "Pagesetupdlg.h"
#include "Prevform.h"
#include "Printjob.h"
#include "Printsetup.h"
#include "Prompter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace {

// Names this unit in the messages raised by assertionFailed.
const char* const kUnitPath = "Lib/Others/PrevPrinter.cpp";

// Whether the PDF file ends with its end-of-file marker, as a whole one does.
bool pdfFileIsComplete(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    // For a file shorter than 64 bytes the seek goes to 0, so the whole file is read.
    if (!f.seek(std::max<qint64>(0, size - 64)))
        return false;
    return f.readAll().trimmed().endsWith("%%EOF");
}

// Restores the cursor when a job ends, however it ends.
class WaitCursor {
public:
    // The override cursor is set only when a QApplication exists. m_set records whether it was
    // set, so the destructor restores it only in that case.
    WaitCursor()
    {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~WaitCursor()
    {
        if (m_set)
            QApplication::restoreOverrideCursor();
    }

private:
    bool m_set = false;
};

// Puts the printer's file name back when a job writing through a temporary
// file ends.
class OutputNameGuard {
public:
    // The guard's destructor puts back the name given here, whichever way the job ends.
    OutputNameGuard(QPrinter* p, const QString& name) : m_printer(p), m_name(name) {}
    ~OutputNameGuard() { m_printer->setOutputFileName(m_name); }

private:
    QPrinter* m_printer;
    QString m_name;
};

// The permissions a finished output file gets: those of the file it
// replaces, or what the user's file-creation mask leaves of read and write
// for everyone, as for any file a program creates.
mode_t outputFileMode(const QString& target)
{
    // Only the permission bits of an existing regular file are kept, including the setuid, setgid
    // and sticky bits.
    struct stat st;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    // umask can only be read by setting it, so it is set to 0 and restored at once. For example, a
    // mask of 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Any alignment value other than right or centre maps to left.
Qt::Alignment toQtAlignment(TAlignment a)
{
    switch (a) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    case taLeftJustify: break;
    }
    return Qt::AlignLeft;
}

} // namespace

// ---------------------------------------------------------------- TTextOptions

TTextOptions::TTextOptions()
{
    // Defaults: body text is Arial 10, the header Arial 18 bold, and the footer Arial 8 italic.
    // The page number starts as a copy of the footer font.
    BodyFont = QFont(QStringLiteral("Arial"));
    BodyFont.setPointSize(10);
    HeaderFont = QFont(QStringLiteral("Arial"));
    HeaderFont.setPointSize(18);
    HeaderFont.setBold(true);
    FooterFont = QFont(QStringLiteral("Arial"));
    FooterFont.setPointSize(8);
    FooterFont.setItalic(true);
    PageNumFont = FooterFont;
}

void TTextOptions::Assign(const TTextOptions&)
{
    QApplication::beep();
}

// ------------------------------------------------------------- free functions

int PrinterMetrics::rightBorder() const
{
    // When the printable width is unknown (0 or less), the left offset is used as the right
    // border. Otherwise the border is what is left of the paper, never below 0. For example, paper
    // 5100, offset 150 and printable 4800 give 150.
    if (PrintableWidth <= 0)
        return PhysicalOffsetX;
    return std::max(0, PhysicalWidth - PhysicalOffsetX - PrintableWidth);
}

int PrinterMetrics::bottomBorder() const
{
    if (PrintableHeight <= 0)
        return PhysicalOffsetY;
    return std::max(0, PhysicalHeight - PhysicalOffsetY - PrintableHeight);
}

// Falls back to 96 when there is no screen or it reports a non-positive resolution.
int screenPixelsPerInch()
{
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const int ppi = qRound(s->logicalDotsPerInchX());
        if (ppi > 0)
            return ppi;
    }
    return 96;
}

// Both rectangles are in device pixels, so each offset is the printable area's corner measured
// from the paper's corner.
PrinterMetrics readPrinterMetrics(const QPrinter* printer)
{
    PrinterMetrics m;
    if (printer && printer->isValid()) {
        m.LogPixelsX = printer->logicalDpiX();
        m.LogPixelsY = printer->logicalDpiY();
        const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
        const QRectF page = printer->pageRect(QPrinter::DevicePixel);
        m.PhysicalWidth = qRound(paper.width());
        m.PhysicalHeight = qRound(paper.height());
        m.PhysicalOffsetX = qRound(page.left() - paper.left());
        m.PhysicalOffsetY = qRound(page.top() - paper.top());
        m.PrintableWidth = qRound(page.width());
        m.PrintableHeight = qRound(page.height());
    }
    // Any missing size or resolution replaces every field. At 96 pixels per inch the result is an
    // 816 by 1056 letter page with no border.
    if (m.PhysicalWidth <= 0 || m.PhysicalHeight <= 0 || m.LogPixelsX <= 0 || m.LogPixelsY <= 0) {
        // No printer: a letter page at the screen's resolution.
        const int ppi = screenPixelsPerInch();
        m.LogPixelsX = m.LogPixelsY = ppi;
        m.PhysicalWidth = static_cast<int>(std::nearbyint(ppi * 8.5));
        m.PhysicalHeight = ppi * 11;
        m.PhysicalOffsetX = m.PhysicalOffsetY = 0;
        m.PrintableWidth = m.PhysicalWidth;
        m.PrintableHeight = m.PhysicalHeight;
    }
    return m;
}

// pixelsPerInch * units / unitFactor, computed in long double. For example, 1.27 cm at 600 dpi
// with a factor of 2.54 gives 300 pixels. Results beyond the int range saturate at INT_MAX or
// INT_MIN.
int unitsToPixels(double units, int pixelsPerInch, double unitFactor)
{
    // Rounded to nearest, halves to even (the default floating-point mode).
    const long double v = static_cast<long double>(pixelsPerInch) * units / unitFactor;
    const long double r = std::nearbyintl(v);
    if (r > 2147483647.0L)
        return 2147483647;
    if (r < -2147483648.0L)
        return -2147483647 - 1;
    return static_cast<int>(r);
}

// A resolution of 0 gives 0 instead of dividing by zero.
double pixelsToUnits(int pixels, int pixelsPerInch, double unitFactor)
{
    if (pixelsPerInch == 0)
        return 0;
    return static_cast<double>(pixels) / pixelsPerInch * unitFactor;
}

// Positions before first count as occupied on the first sheet. For example, 2 rows by 3 columns
// (cap 6) with first 5 and count 10 puts the last element at position 14, which gives (14 + 5) / 6
// = 3 pages.
int sheetPageCount(int rows, int columns, int first, int count)
{
    if (rows < 1 || columns < 1 || count < 1)
        return 0;
    const long long cap = static_cast<long long>(rows) * columns;
    if (first < 1 || first > cap)
        return 0;
    const long long last = static_cast<long long>(first) + count - 1;
    return static_cast<int>((last + cap - 1) / cap);
}

// The first page starts at position first and holds n1 = min(count, cap - first + 1) elements.
// Later pages start at position 1 and continue the record numbering. For example, with cap 6,
// first 5 and count 10: page 0 holds records 1 and 2, page 1 holds records 3 to 8, and page 2
// holds records 9 and 10.
std::vector<ElementPlacement> layoutSheetPage(const PrinterMetrics& m, const TTextOptions& o, double f, int first,
                                              int count, int page, bool preview)
{
    std::vector<ElementPlacement> out;
    const int pages = sheetPageCount(o.Rows, o.Columns, first, count);
    if (page < 0 || page >= pages)
        return out;
    const long long cap = static_cast<long long>(o.Rows) * o.Columns;
    const long long n1 = std::min<long long>(count, cap - first + 1);
    long long pos = 1, rec = 1, cells = 0;
    if (page == 0) {
        pos = first;
        rec = 1;
        cells = n1;
    } else {
        pos = 1;
        rec = static_cast<long long>(page - 1) * cap + n1 + 1;
        cells = std::min<long long>(cap, count - (static_cast<long long>(page - 1) * cap + n1));
    }
    // Positions fill rows left to right. For example, position 5 with 3 columns is row 2, column
    // 2.
    int row = static_cast<int>((pos - 1) / o.Columns) + 1;
    int col = static_cast<int>(pos - static_cast<long long>(row - 1) * o.Columns);
    // A printer painter starts at the printable area's corner, so printing subtracts the physical
    // offset. The preview draws the whole paper from its own corner.
    const double offX = preview ? 0.0 : pixelsToUnits(m.PhysicalOffsetX, m.LogPixelsX, f);
    const double offY = preview ? 0.0 : pixelsToUnits(m.PhysicalOffsetY, m.LogPixelsY, f);
    out.reserve(static_cast<size_t>(cells));
    for (long long i = 0; i < cells; ++i) {
        const double left = (o.ColumnSpace + o.ColumnWidth) * (col - 1) + o.MarginLeft - offX;
        const double right = left + o.ColumnWidth;
        const double top = (o.RowSpace + o.RowHeight) * (row - 1) + o.MarginTop - offY;
        const double bottom = top + o.RowHeight;
        // Each edge is rounded on its own, so cells keep their exact place on the sheet while
        // widths may vary by one pixel.
        const int l = unitsToPixels(left, m.LogPixelsX, f);
        const int t = unitsToPixels(top, m.LogPixelsY, f);
        const int r = unitsToPixels(right, m.LogPixelsX, f);
        const int b = unitsToPixels(bottom, m.LogPixelsY, f);
        out.push_back({static_cast<int>(pos), static_cast<int>(rec), row, col, QRect(l, t, r - l, b - t)});
        if (++col > o.Columns) {
            col = 1;
            ++row;
        }
        ++pos;
        ++rec;
    }
    return out;
}

// Marks are drawn at both edges of every column, at the top and bottom of the sheet, and at both
// edges of every row, at its left and right. That gives 4 × (Columns + Rows) lines; a 2 by 3 sheet
// gets 20. With no spacing, the facing marks of neighbouring cells coincide.
std::vector<QLine> cropMarkLines(const PrinterMetrics& m, const TTextOptions& o, double f, bool preview)
{
    std::vector<QLine> lines;
    if (!o.CropMarks || o.Rows < 1 || o.Columns < 1)
        return lines;
    auto ux = [&](double u) { return unitsToPixels(u, m.LogPixelsX, f); };
    auto uy = [&](double u) { return unitsToPixels(u, m.LogPixelsY, f); };
    const double shiftX = preview ? 0.0 : pixelsToUnits(m.PhysicalOffsetX, m.LogPixelsX, f);
    const double shiftY = preview ? 0.0 : pixelsToUnits(m.PhysicalOffsetY, m.LogPixelsY, f);
    // An eighth of an inch in the current unit: 0.125 for inches, 0.3175 for centimetres.
    const double markLength = 0.125 * f;
    const int lenX = ux(markLength);
    const int lenY = uy(markLength);
    // On paper every mark reaches one mark length past the unprintable border
    // of its own edge; the preview shows the paper, so it adds that border.
    const int lenTop = lenY + (preview ? m.PhysicalOffsetY : 0);
    const int lenBottom = lenY + (preview ? m.bottomBorder() : 0);
    const int lenLeft = lenX + (preview ? m.PhysicalOffsetX : 0);
    const int lenRight = lenX + (preview ? m.rightBorder() : 0);

    // The paper height implied by the layout. For example, 2 rows of 1.0 with 0.25 spacing and
    // margins of 0.5 give 2 × 1.25 + 0.5 - 0.25 + 0.5 = 3.25.
    double bottomExtent = o.Rows * (o.RowSpace + o.RowHeight) + o.MarginTop - o.RowSpace + o.MarginBottom;
    double rightExtent = o.Columns * (o.ColumnSpace + o.ColumnWidth) + o.MarginLeft - o.ColumnSpace + o.MarginRight;
    if (!preview) {
        // Printer canvas: from the printable area's corner to its far edges.
        bottomExtent -= pixelsToUnits(m.PhysicalOffsetY + m.bottomBorder(), m.LogPixelsY, f);
        rightExtent -= pixelsToUnits(m.PhysicalOffsetX + m.rightBorder(), m.LogPixelsX, f);
    }
    // The bottom and right marks are drawn inward from these far edges.
    const int by = uy(bottomExtent);
    const int rx = ux(rightExtent);

    auto vertical = [&](double x) {
        const int X = ux(x);
        lines.emplace_back(X, 0, X, lenTop);
        lines.emplace_back(X, by, X, by - lenBottom);
    };
    auto horizontal = [&](double y) {
        const int Y = uy(y);
        lines.emplace_back(0, Y, lenLeft, Y);
        lines.emplace_back(rx, Y, rx - lenRight, Y);
    };
    double x = 0;
    for (int i = 1; i <= o.Columns; ++i) {
        x = (i - 1) * (o.ColumnSpace + o.ColumnWidth) + o.MarginLeft - shiftX;
        if (i > 1)
            vertical(x - o.ColumnSpace);
        vertical(x);
    }
    // After the loop, x holds the left edge of the last column, so this closes the sheet at that
    // column's right edge. The early return guarantees at least one column.
    vertical(x + o.ColumnWidth);
    double y = 0;
    for (int j = 1; j <= o.Rows; ++j) {
        y = (j - 1) * (o.RowSpace + o.RowHeight) + o.MarginTop - shiftY;
        if (j > 1)
            horizontal(y - o.RowSpace);
        horizontal(y);
    }
    horizontal(y + o.RowHeight);
    return lines;
}

// ------------------------------------------------------------ TPreviewPrinter

TPreviewPrinter::TPreviewPrinter(QObject* owner) : QObject(owner)
{
    // Until a printer is read, the metrics are those of the screen-resolution letter page.
    m_metrics = readPrinterMetrics(nullptr);
}

// Ends a recording painter left open by a document that EndDoc never closed.
TPreviewPrinter::~TPreviewPrinter()
{
    if (m_pageCanvas && m_pageCanvas->isActive())
        m_pageCanvas->end();
}

void TPreviewPrinter::SetUnits(TUnits value)
{
    // The factor is units per inch: 1 for inches and 2.54 for centimetres.
    m_units = value;
    m_unitFactor = value == unCentimeters ? 2.54 : 1.0;
}

// A printer set through SetPrinter takes precedence. Otherwise a high-resolution printer is
// created on first use and kept.
QPrinter* TPreviewPrinter::Printer()
{
    if (m_printer)
        return m_printer;
    if (!m_ownPrinter)
        m_ownPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_ownPrinter.get();
}

void TPreviewPrinter::SetPrinter(QPrinter* printer)
{
    // The printer is not owned. Passing null goes back to the engine's own printer.
    m_printer = printer;
}

void TPreviewPrinter::InitPrinterVars(const QPrinter* printer)
{
    m_metrics = readPrinterMetrics(printer);
}

int TPreviewPrinter::UnitToX(double u) const { return unitsToPixels(u, m_metrics.LogPixelsX, m_unitFactor); }
int TPreviewPrinter::UnitToY(double u) const { return unitsToPixels(u, m_metrics.LogPixelsY, m_unitFactor); }
double TPreviewPrinter::XToUnit(int px) const { return pixelsToUnits(px, m_metrics.LogPixelsX, m_unitFactor); }
double TPreviewPrinter::YToUnit(int px) const { return pixelsToUnits(px, m_metrics.LogPixelsY, m_unitFactor); }

// Checks everything before storing anything. For example, with 2 rows and 3 columns the start
// position must be between 1 and 6.
void TPreviewPrinter::InitNonGenerated(int first, int count)
{
    const TTextOptions& o = m_textOptions;
    if (o.Rows < 1 || o.Columns < 1)
        throw EPreviewPrinterError("The sheet must have at least one row and one column of elements.");
    const long long cap = static_cast<long long>(o.Rows) * o.Columns;
    if (first < 1 || first > cap)
        throw EPreviewPrinterError(QStringLiteral("The start position must be between 1 and %1.")
                                       .arg(cap)
                                       .toStdString());
    if (count < 1)
        throw EPreviewPrinterError("At least one element must be printed.");
    m_first = first;
    m_count = count;
    InitPrinterVars(Printer());
}

// Recorded pages take precedence over the element layout.
int TPreviewPrinter::GetPageNum() const
{
    if (!m_pages.empty())
        return static_cast<int>(m_pages.size());
    return sheetPageCount(m_textOptions.Rows, m_textOptions.Columns, m_first, m_count);
}

void TPreviewPrinter::status(const QString& msg, int page, TStatusType type)
{
    if (OnStatus)
        OnStatus(this, msg, page, type);
}

// Always throws; it never returns to its caller.
void TPreviewPrinter::assertionFailed(const char* text, int line) const
{
    throw EPreviewPrinterError(QStringLiteral("%1 (%2, line %3)")
                                   .arg(QString::fromLatin1(text ? text : "Assertion failure"),
                                        QString::fromLatin1(kUnitPath))
                                   .arg(line)
                                   .toStdString());
}

void TPreviewPrinter::DrawCropMarks(QPainter* canvas, bool preview)
{
    const std::vector<QLine> lines = cropMarkLines(m_metrics, m_textOptions, m_unitFactor, preview);
    if (lines.empty())
        return;
    canvas->save();
    QPen pen(Qt::black);
    pen.setWidth(1);
    pen.setCapStyle(Qt::FlatCap); // a mark ends where it ends
    // In the preview the page is scaled down: keep the marks one screen pixel wide.
    pen.setCosmetic(preview);
    canvas->setPen(pen);
    canvas->drawLines(lines.data(), static_cast<int>(lines.size()));
    canvas->restore();
}

// Without OnDrawElement nothing is drawn, not even crop marks. The painter is saved and restored
// around each cell, also when the handler throws, so one cell's painter changes never reach the
// next.
void TPreviewPrinter::DrawNonGeneratedPage(QPainter* canvas, int page, bool preview)
{
    if (!OnDrawElement)
        return;
    DrawCropMarks(canvas, preview);
    const std::vector<ElementPlacement> cells =
        layoutSheetPage(m_metrics, m_textOptions, m_unitFactor, m_first, m_count, page, preview);
    for (const ElementPlacement& c : cells) {
        canvas->save();
        try {
            OnDrawElement(this, c.Element, c.Rec, c.R, canvas);
        } catch (...) {
            canvas->restore();
            throw;
        }
        canvas->restore();
    }
}

// Recorded pages are in paper coordinates. On a printer the canvas is shifted back by the physical
// offset so the paper's corner lines up.
void TPreviewPrinter::DrawPage(QPainter* canvas, int page, bool preview)
{
    if (!m_pages.empty()) {
        if (m_inDoc)
            assertionFailed("Pages cannot be drawn while a document is open", __LINE__);
        if (page < 0 || page >= static_cast<int>(m_pages.size()))
            return;
        const QPicture& pic = *m_pages[static_cast<size_t>(page)];
        canvas->save();
        if (!preview)
            canvas->translate(-m_metrics.PhysicalOffsetX, -m_metrics.PhysicalOffsetY);
        // Playing a picture scales it by the device's resolution over the
        // picture's own; the recorded pages are in printer pixels already.
        if (QPaintDevice* dev = canvas->device()) {
            if (dev->logicalDpiX() > 0 && dev->logicalDpiY() > 0)
                canvas->scale(static_cast<double>(pic.logicalDpiX()) / dev->logicalDpiX(),
                              static_cast<double>(pic.logicalDpiY()) / dev->logicalDpiY());
        }
        canvas->drawPicture(0, 0, pic);
        canvas->restore();
        return;
    }
    DrawNonGeneratedPage(canvas, page, preview);
}

bool TPreviewPrinter::Print()
{
    // With no pages this asks for 0 to -1, which clampRange rejects, so the result is false.
    return PrintRange(0, GetPageNum() - 1);
}

// Clips the range to the pages that exist. For example, with 5 pages a request for 3 to 10 becomes
// 3 to 4.
bool TPreviewPrinter::clampRange(int& firstPage, int& lastPage) const
{
    const int pages = GetPageNum();
    firstPage = std::max(firstPage, 0);
    lastPage = std::min(lastPage, pages - 1);
    return pages >= 1 && firstPage <= lastPage;
}

// Asks for a file name only for PDF output that has none yet. A name without a suffix gets ".pdf".
// Cancelling returns false, so nothing is printed.
bool TPreviewPrinter::ensureOutputName(QPrinter* printer)
{
    if (printer->outputFormat() != QPrinter::PdfFormat || !printer->outputFileName().isEmpty())
        return true;
    QString name = Prompter::instance().saveFileName(DialogParent, QStringLiteral("Print to File"), LastPrintFolder(),
                                                      QStringLiteral("PDF files (*.pdf)"));
    if (name.isEmpty())
        return false;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    RememberPrintFile(name);
    printer->setOutputFileName(name);
    return true;
}

// Returns false for an empty range or a cancelled file prompt. Errors during printing are thrown.
bool TPreviewPrinter::PrintRange(int firstPage, int lastPage)
{
    if (!clampRange(firstPage, lastPage))
        return false;
    QPrinter* printer = Printer();
    if (!ensureOutputName(printer))
        return false;
    printPages(printer, firstPage, lastPage, 1);
    return true;
}

void TPreviewPrinter::printPages(QPrinter* printer, int firstPage, int lastPage, int copies)
{
    if (m_inDoc)
        assertionFailed("Pages cannot be printed while a document is open", __LINE__);

    // A file is written under a temporary name and put in place only when the
    // whole job succeeded.
    const QString target = printer->outputFileName();
    QString tempName;
    std::unique_ptr<OutputNameGuard> nameGuard;
    if (!target.isEmpty()) {
        // The temporary file sits next to the target, so the final rename stays within one folder.
        // autoRemove is off because the printer writes the file after this object is gone.
        QTemporaryFile temp(target + QStringLiteral(".XXXXXX"));
        temp.setAutoRemove(false);
        if (!temp.open())
            throw EPreviewPrinterError(
                QStringLiteral("The file %1 could not be written.").arg(QDir::toNativeSeparators(target)).toStdString());
        tempName = temp.fileName();
        // The file is closed so the printer can open it by name.
        temp.close();
        nameGuard = std::make_unique<OutputNameGuard>(printer, target);
        printer->setOutputFileName(tempName);
    }
    auto discardTemp = [&] {
        if (!tempName.isEmpty())
            QFile::remove(tempName);
    };

    // The metrics are read from the printer that is actually used, so cells are laid out for its
    // resolution and border.
    InitPrinterVars(printer);
    // The job's title is part of the document: it is set before it begins.
    printer->setDocName(Title);
    WaitCursor cursor;
    QPainter painter;
    // Tracks the page being printed for the error messages.
    int current = firstPage;
    try {
        if (!painter.begin(printer))
            throw EPreviewPrinterError("The printer could not start the print job.");
        bool firstSheet = true;
        for (int copy = 0; copy < copies; ++copy) {
            for (int page = firstPage; page <= lastPage; ++page) {
                current = page;
                // newPage runs before every sheet except the first, copies included, so all copies
                // follow one another in a single document.
                if (!firstSheet && !printer->newPage())
                    throw EPreviewPrinterError(
                        QStringLiteral("The printer could not start page %1.").arg(page + 1).toStdString());
                firstSheet = false;
                status(QStringLiteral("Printing page %1").arg(page + 1), page, stPrinting);
                DrawPage(&painter, page, false);
            }
        }
        if (!painter.end())
            throw EPreviewPrinterError("The printer could not finish the print job.");
        // PrintJobRefusal reports a refusal as non-empty text.
        const QString refusal = PrintJobRefusal(printer);
        if (!refusal.isEmpty())
            throw EPreviewPrinterError(QStringLiteral("The printer %1 did not take the print job: %2")
                                           .arg(printer->printerName(), refusal)
                                           .toStdString());
        // The PDF writer does not report failed writes (a full disk): a file
        // without its end-of-file marker was cut short.
        if (!tempName.isEmpty() && printer->outputFormat() == QPrinter::PdfFormat && !pdfFileIsComplete(tempName))
            throw EPreviewPrinterError(QStringLiteral("The file %1 could not be written.")
                                           .arg(QDir::toNativeSeparators(target))
                                           .toStdString());
        if (!tempName.isEmpty()) {
            // The temporary file is private to its owner; the file put in
            // place is not.
            if (::chmod(QFile::encodeName(tempName).constData(), outputFileMode(target)) != 0)
                throw EPreviewPrinterError(QStringLiteral("The file %1 could not be written.")
                                               .arg(QDir::toNativeSeparators(target))
                                               .toStdString());
            // The finished file is put in place only after every check above has passed.
            if (std::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(target).constData()) != 0)
                throw EPreviewPrinterError(QStringLiteral("The file %1 could not be written.")
                                               .arg(QDir::toNativeSeparators(target))
                                               .toStdString());
            // Clearing the name keeps discardTemp from removing the file that is now in place.
            tempName.clear();
        }
    } catch (const EPreviewPrinterError&) {
        if (painter.isActive()) {
            printer->abort();
            painter.end();
        }
        discardTemp();
        throw;
    } catch (const std::exception& e) {
        if (painter.isActive()) {
            printer->abort();
            painter.end();
        }
        discardTemp();
        throw EPreviewPrinterError(QStringLiteral("Printing stopped on page %1: %2")
                                       .arg(current + 1)
                                       .arg(QString::fromLocal8Bit(e.what()))
                                       .toStdString());
    } catch (...) {
        if (painter.isActive()) {
            printer->abort();
            painter.end();
        }
        discardTemp();
        throw EPreviewPrinterError(QStringLiteral("Printing stopped on page %1.").arg(current + 1).toStdString());
    }
    // Reached only when the whole job succeeded.
    status(QStringLiteral("Print Job Complete"), -1, stPrintFinished);
    // A stopped printer takes the job but holds it: the user is told why
    // nothing comes out.
    const PrintQueueState queue = PrinterQueueState(printer);
    if (queue.stopped)
        Prompter::warning(DialogParent, StoppedPrinterMessage(printer->printerName(), queue.reason));
}

// Returns false only when the dialog is cancelled. Once it is accepted the result is true, even if
// the range turns out empty.
bool TPreviewPrinter::PrintDialog()
{
    const int pages = GetPageNum();
    QPrinter* printer = Printer();
    // The pages were laid out on this paper: the job prints on it, whatever
    // paper the print dialog brings in from the printer's own settings.
    const QPageLayout laidOut = printer->pageLayout();
    // The dialog proposes a file named after the document: the job's title
    // without any folder, so the proposal is a file it can write.
    printer->setDocName(QFileInfo(Title).fileName());
    // The dialog offers pages 1 to max(pages, 1).
    if (!Prompter::instance().printDialog(DialogParent, printer, 1, std::max(pages, 1)))
        return false;
    if (!printer->pageLayout().pageSize().isEquivalentTo(laidOut.pageSize()))
        printer->setPageSize(laidOut.pageSize());
    if (printer->pageLayout().orientation() != laidOut.orientation())
        printer->setPageOrientation(laidOut.orientation());
    int first = 0;
    int last = pages - 1;
    // The dialog's pages are 1-based. For example, 2 to 4 becomes 1 to 3; a toPage below fromPage
    // prints only fromPage.
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() >= 1) {
        first = printer->fromPage() - 1;
        last = std::max(printer->fromPage(), printer->toPage()) - 1;
    }
    // The copy count is taken out of the printer, so copies come only from the loops below.
    // CopyRestore puts it back on every exit.
    const int copies = std::max(1, printer->copyCount());
    printer->setCopyCount(1);
    struct CopyRestore {
        QPrinter* p;
        int n;
        ~CopyRestore() { p->setCopyCount(n); }
    } restore{printer, copies};
    if (!clampRange(first, last))
        return true;
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat || !printer->outputFileName().isEmpty();
    if (toFile) {
        // Copies written to a file go into that one file, one after the other.
        if (ensureOutputName(printer))
            printPages(printer, first, last, copies);
    } else {
        // Each copy is a separate print job.
        for (int i = 0; i < copies; ++i)
            PrintRange(first, last);
    }
    return true;
}

// A preview is not available while a document is being recorded.
std::unique_ptr<TPreviewForm> TPreviewPrinter::GetPreviewForm(QWidget* parent)
{
    if (m_inDoc)
        assertionFailed(nullptr, __LINE__);
    return std::make_unique<TPreviewForm>(this, parent);
}

// Shows the preview form modally and destroys it when it closes.
void TPreviewPrinter::Preview()
{
    std::unique_ptr<TPreviewForm> form = GetPreviewForm(DialogParent);
    form->exec();
}

// True when the form was closed with OK.
bool TPreviewPrinter::PageSetup()
{
    TPageSetupForm form(*this, DialogParent);
    return form.exec() == QDialog::Accepted;
}

// -------------------------------------------------------------- generated mode

const QPicture& TPreviewPrinter::RecordedPage(int page) const
{
    // A missing page throws instead of indexing past the end.
    if (page < 0 || page >= static_cast<int>(m_pages.size()))
        assertionFailed("No such page", __LINE__);
    return *m_pages[static_cast<size_t>(page)];
}

// Ending the painter completes the QPicture before it is replayed or another page starts.
void TPreviewPrinter::finishPageRecording()
{
    if (m_pageCanvas) {
        if (m_pageCanvas->isActive())
            m_pageCanvas->end();
        m_pageCanvas.reset();
    }
}

// Converts the point size to pixels at the printer's vertical resolution, so text recorded in
// printer pixels prints at its point size. For example, 10 pt at 600 dpi gives 83 pixels. Fonts
// sized in pixels are left as they are.
QFont TPreviewPrinter::deviceFont(const QFont& f) const
{
    QFont df(f);
    if (f.pointSizeF() > 0)
        df.setPixelSize(std::max(1, qRound(f.pointSizeF() * m_metrics.LogPixelsY / 72.0)));
    return df;
}

// The painter records onto the newest page and starts with the body font in black.
void TPreviewPrinter::beginPageCanvas()
{
    m_pageCanvas = std::make_unique<QPainter>(m_pages.back().get());
    m_pageCanvas->setFont(deviceFont(m_textOptions.BodyFont));
    m_pageCanvas->setPen(Qt::black);
}

// Any unfinished recording and all earlier pages are discarded. When elements cannot be edited or
// have no size, the sheet becomes one cell covering the paper inside the margins. For example, an
// 8.5 inch wide page with 1 inch margins gives a column width of 6.5.
void TPreviewPrinter::BeginDoc()
{
    finishPageRecording();
    m_pages.clear();
    m_inDoc = true;
    InitPrinterVars(Printer());
    TTextOptions& o = m_textOptions;
    if (!o.AllowEditElements || o.RowHeight == 0 || o.ColumnWidth == 0) {
        o.Rows = 1;
        o.Columns = 1;
        o.RowSpace = 0;
        o.ColumnSpace = 0;
        o.ColumnWidth = XToUnit(m_metrics.PhysicalWidth) - o.MarginLeft - o.MarginRight;
        o.RowHeight = YToUnit(m_metrics.PhysicalHeight) - o.MarginTop - o.MarginBottom;
    }
    // m_inDoc is reset before throwing, so later calls see no open document.
    if (o.Rows < 1 || o.Columns < 1) {
        m_inDoc = false;
        throw EPreviewPrinterError("The sheet must have at least one row and one column of elements.");
    }
    // The first page is opened at once, so GetCanvas works straight after BeginDoc.
    NewPage();
}

// Resets the position to element 1, row 1, column 1. OnNewPage is called by NewElement, not here.
void TPreviewPrinter::NewPage()
{
    if (!m_inDoc)
        assertionFailed("NewPage is not available before BeginDoc", __LINE__);
    finishPageRecording();
    m_pages.push_back(std::make_unique<QPicture>());
    beginPageCanvas();
    m_pageUsed = false;
    m_genElement = 1;
    m_genRow = 1;
    m_genColumn = 1;
    m_textY = 0;
    const int n = static_cast<int>(m_pages.size());
    status(QStringLiteral("Paginating page %1").arg(n), n - 1, stPaginating);
    // Recorded pages are in paper coordinates, as the preview shows them.
    DrawCropMarks(m_pageCanvas.get(), true);
}

// The column advances first, then the row. For example, on a 2 by 3 sheet the step after row 2,
// column 3 gives row 3, which opens a new page; that page's reset means OnNewElement receives
// element 1, row 1, column 1.
void TPreviewPrinter::NewElement()
{
    if (!m_inDoc)
        assertionFailed("NewElement is not available before BeginDoc", __LINE__);
    ++m_genElement;
    if (++m_genColumn > m_textOptions.Columns) {
        m_genColumn = 1;
        ++m_genRow;
    }
    m_textY = 0;
    if (m_genRow > m_textOptions.Rows) {
        NewPage();
        if (OnNewPage)
            OnNewPage(this, static_cast<int>(m_pages.size()));
    }
    if (OnNewElement)
        OnNewElement(this, m_genElement, m_genRow, m_genColumn);
}

// Asking for the canvas marks the page as used. EndDoc drops the last page if nothing ever asked
// for its canvas.
QPainter* TPreviewPrinter::GetCanvas()
{
    if (!m_inDoc || !m_pageCanvas)
        assertionFailed("Canvas is not available before BeginDoc", __LINE__);
    m_pageUsed = true;
    return m_pageCanvas.get();
}

// Only the last page is checked, which removes an empty page left by a final NewElement overflow.
void TPreviewPrinter::EndDoc()
{
    if (!m_inDoc)
        return;
    finishPageRecording();
    if (!m_pageUsed && !m_pages.empty())
        m_pages.pop_back();
    m_inDoc = false;
    status(QStringLiteral("Pagination Complete"), -1, stPaginationFinished);
}

// In paper coordinates with no offset removed, matching the recorded pages.
QRect TPreviewPrinter::CurrentCellRect() const
{
    const TTextOptions& o = m_textOptions;
    const double left = (o.ColumnSpace + o.ColumnWidth) * (m_genColumn - 1) + o.MarginLeft;
    const double top = (o.RowSpace + o.RowHeight) * (m_genRow - 1) + o.MarginTop;
    const int l = UnitToX(left);
    const int t = UnitToY(top);
    return QRect(l, t, UnitToX(left + o.ColumnWidth) - l, UnitToY(top + o.RowHeight) - t);
}

// Returns the height of the text as actually drawn, which for wrapped text may differ from R's
// height.
int TPreviewPrinter::DrawAlignTextRect(const QRect& R, const QString& text, TAlignment align, const QFont& font)
{
    QPainter* c = GetCanvas();
    c->save();
    c->setFont(deviceFont(font));
    QRect used;
    c->drawText(R, static_cast<int>(toQtAlignment(align) | Qt::AlignTop | Qt::TextWordWrap), text, &used);
    c->restore();
    return used.height();
}

// The header is drawn HeaderMargin from the top, and the footer ends FooterMargin above the
// paper's bottom. Each text box is four lines of its font tall, giving room for wrapped text.
void TPreviewPrinter::DrawHdrFtrPageRect()
{
    const TTextOptions& o = m_textOptions;
    GetCanvas();
    const int left = UnitToX(o.MarginLeft);
    const int width = std::max(1, m_metrics.PhysicalWidth - UnitToX(o.MarginRight) - left);
    auto lineHeight = [&](const QFont& f) { return QFontMetrics(deviceFont(f)).height(); };
    const int headerTop = UnitToY(o.HeaderMargin);
    // The taller of the footer and page-number fonts sets the footer's height, so a page number
    // drawn at the bottom starts on the footer's line.
    const int footerHeight = std::max(lineHeight(o.FooterFont), lineHeight(o.PageNumFont));
    const int footerTop = m_metrics.PhysicalHeight - UnitToY(o.FooterMargin) - footerHeight;
    if (!o.Header.isEmpty())
        DrawAlignTextRect(QRect(left, headerTop, width, lineHeight(o.HeaderFont) * 4), o.Header, o.HeaderAlign,
                          o.HeaderFont);
    if (!o.Footer.isEmpty())
        DrawAlignTextRect(QRect(left, footerTop, width, footerHeight * 4), o.Footer, o.FooterAlign, o.FooterFont);
    if (o.PrintPageNumber != pnNone) {
        QString text = o.PageNumText;
        // The number of recorded pages is the current page's 1-based number.
        text.replace(QStringLiteral("%d"), QString::number(m_pages.size()));
        const int top = o.PrintPageNumber == pnTop ? headerTop : footerTop;
        DrawAlignTextRect(QRect(left, top, width, lineHeight(o.PageNumFont) * 4), text, o.PageNumAlign,
                          o.PageNumFont);
    }
}

// Draws one unwrapped line of body text. It moves to the next element only when the current one
// already has text, so a line taller than an empty cell is still drawn there.
void TPreviewPrinter::DrawLine(const QString& line)
{
    const QFont font = deviceFont(m_textOptions.BodyFont);
    const int h = QFontMetrics(font).height();
    GetCanvas();
    QRect cell = CurrentCellRect();
    if (m_textY > 0 && m_textY + h > cell.height()) {
        NewElement();
        cell = CurrentCellRect();
    }
    QPainter* c = GetCanvas();
    c->save();
    c->setFont(font);
    c->drawText(QRect(cell.left(), cell.top() + m_textY, cell.width(), h),
                static_cast<int>(Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine), line);
    c->restore();
    m_textY += h;
}

void TPreviewPrinter::DrawStringList(const QStringList& lines)
{
    for (const QString& line : lines)
        DrawLine(line);
}

// Works on a clone, so the caller's document keeps its own width and layout. At 600 dpi on a 96
// dpi screen the scale is 6.25.
void TPreviewPrinter::DrawRichText(const QTextDocument& document)
{
    GetCanvas();
    std::unique_ptr<QTextDocument> doc(document.clone());
    // The document is laid out at the screen's resolution and scaled onto the page.
    const double layoutDpi = screenPixelsPerInch();
    const double sx = m_metrics.LogPixelsX / layoutDpi;
    const double sy = m_metrics.LogPixelsY / layoutDpi;
    QRect cell = CurrentCellRect();
    const double docWidth = std::max(1.0, cell.width() / sx);
    doc->setTextWidth(docWidth);
    // Asking for the size forces the layout, so the line positions read below exist.
    doc->documentLayout()->documentSize();

    // Line boxes in document coordinates, so slices break between lines.
    std::vector<std::pair<double, double>> lineBoxes;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        if (!layout)
            continue;
        const QPointF pos = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine ln = layout->lineAt(i);
            lineBoxes.emplace_back(pos.y() + ln.y(), pos.y() + ln.y() + ln.height());
        }
    }
    if (lineBoxes.empty())
        return;
    const double total = std::max(lineBoxes.back().second, doc->size().height());
    double y0 = 0;
    size_t next = 0;
    // Each pass draws the whole lines that end within the space left in the cell, then moves to
    // the next element if lines remain.
    while (next < lineBoxes.size()) {
        cell = CurrentCellRect();
        const double avail = (cell.height() - m_textY) / sy;
        size_t end = next;
        while (end < lineBoxes.size() && lineBoxes[end].second - y0 <= avail)
            ++end;
        // When no line fits, a cell that already has text is left for the next element. An empty
        // cell takes one line anyway.
        if (end == next) {
            if (m_textY > 0) {
                NewElement();
                continue;
            }
            end = next + 1; // a line taller than a whole cell is clipped
        }
        const double y1 = end == lineBoxes.size() ? total : lineBoxes[end].first;
        QPainter* c = GetCanvas();
        c->save();
        c->translate(cell.left(), cell.top() + m_textY);
        c->scale(sx, sy);
        c->translate(0, -y0);
        const QRectF slice(0, y0, docWidth, std::min(y1 - y0, avail));
        c->setClipRect(slice);
        doc->drawContents(c, slice);
        c->restore();
        // The slice height is rounded up to whole pixels, so the next text never overlaps it.
        m_textY += static_cast<int>(std::ceil((y1 - y0) * sy));
        y0 = y1;
        next = end;
        if (next < lineBoxes.size())
            NewElement();
    }
}
