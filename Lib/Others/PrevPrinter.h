#pragma once
// The sheet print engine: lays equal elements (labels, cards) out in a grid
// of Columns x Rows cells per sheet and prints them, or shows them in the
// preview window, calling its owner back once per element to draw it.
//
// Coordinates handed to the owner are printer pixels. When printing, the
// canvas starts at the printer's printable area; in the preview it starts at
// the paper's corner and the painter's window/viewport scale the page onto
// the screen. A drawing handler therefore draws by transforming the painter
// (translate/scale inside save/restore) and never resets the painter's window
// or viewport.
#include "Prevform.h"

#include <QFont>
#include <QLine>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class QPicture;
class QPrinter;
class QTextDocument;
class QWidget;
class TPreviewPrinter;

enum TUnits { unInches, unCentimeters };
enum TZoomOption { zoFitToPage, zoFitToWidth, zoTwoPages, zoCustom };
enum TStatusType { stPaginating, stPrinting, stPaginationFinished, stPrintFinished };
enum TPrintPageNumber { pnBottom, pnTop, pnNone };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Failures of the print engine: a job that could not be started or finished,
// bad job parameters, and broken assertions of the generated mode.
class EPreviewPrinterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Element: the cell's position on the sheet (1 = top left, row by row);
// Rec: the running number of the element in the job (from 1); R: the cell's
// rectangle on the canvas in printer pixels (R.width() = right - left).
using TDrawElementProc =
    std::function<void(TPreviewPrinter* Sender, int Element, int Rec, const QRect& R, QPainter* Canvas)>;
using TNewPageProc = std::function<void(TPreviewPrinter* Sender, int Page)>;
using TNewElementProc = std::function<void(TPreviewPrinter* Sender, int Element, int Row, int Column)>;
using TStatusProc =
    std::function<void(TPreviewPrinter* Sender, const QString& StatMsg, int PageNum, TStatusType StatusType)>;

// Page set-up of a job; lengths in the print engine's Units.
class TTextOptions {
public:
    TTextOptions();

    double MarginLeft = 1.0;
    double MarginTop = 1.0;
    double MarginRight = 1.0;
    double MarginBottom = 1.0;
    QFont BodyFont;
    QFont HeaderFont;
    QFont FooterFont;
    QFont PageNumFont;
    QString Header;
    QString Footer;
    double HeaderMargin = 0.5;
    double FooterMargin = 0.75;
    TAlignment HeaderAlign = taCenter;
    TAlignment FooterAlign = taCenter;
    TPrintPageNumber PrintPageNumber = pnBottom;
    TAlignment PageNumAlign = taRightJustify;
    QString PageNumText = QStringLiteral("Page %d");
    int32_t Columns = 1;
    double ColumnWidth = 0;
    double ColumnSpace = 0;
    int32_t Rows = 1;
    double RowHeight = 0;
    double RowSpace = 0;
    int32_t Border = 0;
    bool CropMarks = false;
    bool AllowEditUnits = true;
    bool AllowEditMargins = true;
    bool AllowEditOrientation = true;
    bool AllowEditPageNum = true;
    bool AllowEditHeader = true;
    bool AllowEditFooter = true;
    bool AllowEditElements = true;
    bool AllowSetup = true;

    // Copies nothing: it only sounds the beep; owners set the fields one by one.
    void Assign(const TTextOptions& source);

private:
    TTextOptions(const TTextOptions&) = delete;
    TTextOptions& operator=(const TTextOptions&) = delete;
};

// The device metrics the layout works from: pixels per inch, the paper's
// size, the offset of the printable area from the paper's corner and the
// printable area's size, all in printer pixels.
struct PrinterMetrics {
    int LogPixelsX = 0;
    int LogPixelsY = 0;
    int PhysicalWidth = 0;
    int PhysicalHeight = 0;
    int PhysicalOffsetX = 0;
    int PhysicalOffsetY = 0;
    int PrintableWidth = 0;
    int PrintableHeight = 0;

    // The unprintable border at the right and at the bottom of the paper.
    int rightBorder() const;
    int bottomBorder() const;
};

// Reads a printer's metrics. Without a printer (or one reporting no paper)
// the page becomes 8.5 x 11 inches at the screen's pixels per inch, with no
// unprintable border.
PrinterMetrics readPrinterMetrics(const QPrinter* printer);
int screenPixelsPerInch();

// Length conversions: units (inches, or centimetres with factor 2.54) to
// pixels rounded to nearest with halves to even, and back.
int unitsToPixels(double units, int pixelsPerInch, double unitFactor);
double pixelsToUnits(int pixels, int pixelsPerInch, double unitFactor);

// The number of pages a job of `count` elements from sheet position `first`
// takes on sheets of rows x columns cells; 0 for a job that is not valid.
int sheetPageCount(int rows, int columns, int first, int count);

// One placed element of a page.
struct ElementPlacement {
    int Element = 0; // sheet position, 1 = top left
    int Rec = 0;     // number in the job, from 1
    int Row = 0;     // 1-based
    int Column = 0;  // 1-based
    QRect R;         // printer pixels on the canvas
    bool operator==(const ElementPlacement&) const = default;
};

// The elements of `page` (from 0) of a job, in drawing order. In preview the
// canvas starts at the paper's corner, when printing at the printable area.
std::vector<ElementPlacement> layoutSheetPage(const PrinterMetrics& m, const TTextOptions& o, double unitFactor,
                                              int first, int count, int page, bool preview);

// The crop-mark lines of a sheet. Every mark ends one eighth of an inch
// inside the printable area, on paper and in the preview alike.
std::vector<QLine> cropMarkLines(const PrinterMetrics& m, const TTextOptions& o, double unitFactor, bool preview);

class TPreviewPrinter : public QObject {
public:
    explicit TPreviewPrinter(QObject* owner = nullptr);
    ~TPreviewPrinter() override;

    // Published properties.
    QString Title;
    TTextOptions& TextOptions() { return m_textOptions; }
    const TTextOptions& TextOptions() const { return m_textOptions; }
    void SetTextOptions(const TTextOptions& value) { m_textOptions.Assign(value); }
    TUnits Units() const { return m_units; }
    void SetUnits(TUnits value);
    double UnitFactor() const { return m_unitFactor; }
    bool ShowGrid = false;
    TZoomOption ZoomOption = zoFitToPage;
    int32_t ZoomVal = 100;
    TDrawElementProc OnDrawElement;
    TNewPageProc OnNewPage;
    TNewElementProc OnNewElement;
    TStatusProc OnStatus;

    // The printer jobs go to: the engine's own until one is set (not owned;
    // nullptr returns to the engine's own). Without a system printer it
    // writes PDF files.
    QPrinter* Printer();
    void SetPrinter(QPrinter* printer);
    // Parent of the dialogs the engine shows.
    QWidget* DialogParent = nullptr;

    // Device metrics read by InitPrinterVars.
    const PrinterMetrics& Metrics() const { return m_metrics; }
    void InitPrinterVars(const QPrinter* printer);
    void SetMetrics(const PrinterMetrics& m) { m_metrics = m; }

    int UnitToX(double u) const;
    int UnitToY(double u) const;
    double XToUnit(int px) const;
    double YToUnit(int px) const;

    // Starts a job of `count` elements from sheet position `first` (1-based)
    // and reads the printer's metrics. Raises EPreviewPrinterError for a
    // sheet without cells, a position off the sheet or a count below 1.
    void InitNonGenerated(int first, int count);
    int FirstPosition() const { return m_first; }
    int ElementCount() const { return m_count; }

    // Recorded pages when there are any, else the pages of the job.
    int GetPageNum() const;
    int GetLastAvailPage() const { return GetPageNum(); }

    // Prints all pages, or pages first..last (from 0). Returns false when
    // there is nothing to print or the user cancelled the file name; raises
    // EPreviewPrinterError when the job fails (nothing is reported complete
    // then, and a PDF file being written is not left behind half done).
    bool Print();
    bool PrintRange(int firstPage, int lastPage);
    // Shows the print dialog for the job's pages and prints what it asks
    // for, each copy a separate job on a printer; returns whether confirmed.
    bool PrintDialog();
    // Shows the pages in the modal preview window.
    void Preview();
    // The preview window for this engine (refused while a generated document
    // is open).
    std::unique_ptr<TPreviewForm> GetPreviewForm(QWidget* parent = nullptr);
    // Shows the page-setup form on TextOptions; returns whether confirmed.
    bool PageSetup();

    // Draws one page of the job; an exception raised by OnDrawElement ends
    // the page's drawing and is passed on to the caller.
    void DrawNonGeneratedPage(QPainter* canvas, int page, bool preview);
    void DrawCropMarks(QPainter* canvas, bool preview);
    // Draws page `page` as it should appear: a recorded page or a job page.
    void DrawPage(QPainter* canvas, int page, bool preview);

    // Generated mode: the owner paints the pages itself and they are recorded.
    void BeginDoc();
    void NewPage();
    void NewElement();
    QPainter* GetCanvas();
    void EndDoc();
    bool InDocument() const { return m_inDoc; }
    int RecordedPageCount() const { return static_cast<int>(m_pages.size()); }
    const QPicture& RecordedPage(int page) const;
    // Current cell of the generated document.
    int CurrentElement() const { return m_genElement; }
    int CurrentRow() const { return m_genRow; }
    int CurrentColumn() const { return m_genColumn; }
    int CurrentPage() const { return static_cast<int>(m_pages.size()); }
    // The current cell on the page, in printer pixels from the paper's corner.
    QRect CurrentCellRect() const;
    // Writes `text` word-wrapped into R (printer pixels) aligned as given,
    // in `font`; returns the height used.
    int DrawAlignTextRect(const QRect& R, const QString& text, TAlignment align, const QFont& font);
    // Writes the header, the footer and the page number of the current page.
    void DrawHdrFtrPageRect();
    // Writes one line of body text in the current cell, moving on to the
    // next cell (and page) when the cell is full.
    void DrawLine(const QString& line);
    void DrawStringList(const QStringList& lines);
    // Writes rich text across cells and pages.
    void DrawRichText(const QTextDocument& document);

private:
    void status(const QString& msg, int page, TStatusType type);
    [[noreturn]] void assertionFailed(const char* text, int line) const;
    void printPages(QPrinter* printer, int firstPage, int lastPage, int copies);
    bool clampRange(int& firstPage, int& lastPage) const;
    bool ensureOutputName(QPrinter* printer);
    void finishPageRecording();
    QFont deviceFont(const QFont& f) const;
    void beginPageCanvas();

    TTextOptions m_textOptions;
    TUnits m_units = unInches;
    double m_unitFactor = 1.0;
    PrinterMetrics m_metrics;
    int m_first = 1;
    int m_count = 0;
    std::unique_ptr<QPrinter> m_ownPrinter;
    QPrinter* m_printer = nullptr;

    // Generated mode.
    bool m_inDoc = false;
    std::vector<std::unique_ptr<QPicture>> m_pages;
    std::unique_ptr<QPainter> m_pageCanvas;
    bool m_pageUsed = false;
    int m_genElement = 1;
    int m_genRow = 1;
    int m_genColumn = 1;
    int m_textY = 0;
};
