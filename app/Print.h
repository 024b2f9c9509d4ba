#pragma once
// Printing a design: the print dialog (start position, quantity, sides and
// the turning instructions of a double-sided job), and the sheet geometry a
// design's layout gives the print engine and the printer.
#include "Global.h"

#include <QDialog>
#include <QPageSize>
#include <QRect>
#include <QString>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QWidget;
class TTextOptions;

// The sheet a layout is printed on: the paper, its orientation and the
// engine's lengths in inches.
struct PrintSheet {
    int PaperCode = 0;      // the printer's paper number
    int PaperWidth = 0;     // 1/100 inch, portrait
    int PaperHeight = 0;
    bool Landscape = false; // the paper is turned (the margins follow it)
    int32_t Rows = 1;
    int32_t Columns = 1;
    double ColumnWidth = 0;
    double RowHeight = 0;
    double ColumnSpace = 0;
    double RowSpace = 0;
    double MarginLeft = 0;
    double MarginTop = 0;
    double MarginRight = 0;
    double MarginBottom = 0;
};

// The width the layout's elements take from the paper's left edge (left
// margin, columns and the spaces between them), in 1/100 inch.
double LayoutUsedWidth(const LayoutRecord& layout);
double LayoutUsedHeight(const LayoutRecord& layout);
// The sheet for `layout`. The paper is turned when `setOrientation` is on
// and the used width exceeds the paper's width; otherwise it keeps
// `printerLandscape`, the printer's own orientation. The right and bottom
// margins are what the paper, in that orientation, leaves (0 when nothing).
PrintSheet ComputePrintSheet(const LayoutRecord& layout, bool setOrientation, bool printerLandscape);
// Programs the engine's sheet lengths and crop marks.
void ApplyPrintSheet(const PrintSheet& sheet, bool cropMarks, TTextOptions& options);
// The printer's paper for `sheet`: the standard paper of its code when that
// has the sheet's size, else a paper of that size.
QPageSize SheetPageSize(const PrintSheet& sheet);
// Sets the printer up for a design's sheet as printing it does: the
// layout's paper, and with `setOrientation` the orientation the sheet needs.
void ApplySheetToPrinter(const PrintSheet& sheet, bool setOrientation, QPrinter& printer);

// Whether a job may write the file `printer` was set to print into: true
// when it prints to no named file, the file is not there yet, or the user
// agrees to replace it; false (nothing may be printed) on Cancel.
bool ConfirmPrintFileReplace(QWidget* parent, const QPrinter& printer);

// The part of an element's rectangle `r` face `face` of `side` takes: the
// left or upper half for face 0 of a folded front, the right or lower half
// for face 1 and for the back's only face; the whole rectangle on flat stock.
QRect PrintFaceRect(const QRect& r, int regionType, int side, int face);

// The sheet position behind `element` once the sheet is turned over: the
// mirror by column (`flip` 1, turned side to side) or by row (`flip` 0,
// turned top to bottom). Mirroring twice gives the position back.
int MirrorElement(int element, int rows, int columns, int flip);

// The job number of the front printed at sheet position `position` on sheet
// `sheet` (from 0) of a job of `count` elements starting at `start`; 0 when
// that cell was not printed.
int FrontJobNumber(int sheet, int position, int rows, int columns, int start, int count);

// The largest number of elements one job may print on sheets of
// `elementsPerSheet` elements.
int MaxPrintQuantity(int elementsPerSheet);

// The PDF file printing a design to a file proposes: the design's name
// (`designFile`, or `untitledName` for a design never saved) with ".pdf", in
// `lastFolder` (the folder last printed to) when there is one, else in the
// design's own folder, else in the home folder.
QString PrintFileProposal(const QString& designFile, const QString& untitledName, const QString& lastFolder);

// The print dialog. Shown first with the print options; for the second side
// of a double-sided job it is shown again with the turning instructions.
class TPrintForm : public QDialog {
    Q_OBJECT
public:
    TPrintForm(QWidget* owner, int32_t elementsPerSheet, int32_t recordCount);

    int32_t ElementsPerSheet;
    int32_t RecordCount;

    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
    QWidget* Panel2;
    QGroupBox* OptionsGroup;
    QLineEdit* StartEdit;
    QScrollBar* StartUpDown;
    QLineEdit* QtyEdit;
    QRadioButton* IndividualRadio;
    QRadioButton* PagesRadio;
    QWidget* SidePanel;
    QComboBox* SideCombo;
    QPushButton* AllInDBBtn;
    QWidget* FlipPanel;
    QCheckBox* FlipCheck;
    QGroupBox* InstructionsGroup;
    QPlainTextEdit* SingleSideMemo;
    QPlainTextEdit* TopFlipMemo;
    QPlainTextEdit* SideFlipMemo;

    // Checks the start position and the quantity and closes with OK; a
    // quantity of pages becomes the number of elements.
    void OkBtnClick();
    void AllInDBBtnClick();
    void FlipCheckClick();
    // The turning instructions of a preview: the first side's preview is
    // finished and the second side's follows; nothing was printed.
    void UsePreviewInstructions();
};
