#pragma once
// The design window: one per open design. It owns the design's document
// and its merge-data reader, keeps the layout, file name, linked data file,
// zoom and modified flag, and shows the region on show as live controls on
// its design surface.
#include "Card.h"
#include "Filler.h"
#include "Global.h"
#include "Undo.h"

#include <QImage>
#include <QPointer>
#include <QElapsedTimer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class MergeDataReader;
struct OptionsRecord;
class QLabel;
class QMouseEvent;
class QPainter;
class QFont;
class TPropertyEditor;
class TGridPanel;
class TMainForm;
class TPreviewPrinter;
class TPrintForm;
class TPrintProgressForm;
class TNewScrlBox;
class TRuler;
class TStretchHandle;
namespace alignment {
struct Surface;
}

class TMDIChildForm : public QWidget {
    Q_OBJECT
public:
    // The four ways to make a window: a design or template file (untitled
    // number 0), a blank design on `layout`, a template filled from
    // `wizardData`, an imported file.
    TMDIChildForm(TMainForm* owner, bool maximised, int untitledNumber, DesignWizardData* wizardData,
                  const QString& fileName, const LayoutRecord* layout);
    ~TMDIChildForm() override;

    // Fills the window (reads, fills, imports or sets up the blank design).
    // Returns false when it failed: the message has been shown and the
    // window must be closed.
    bool FormCreate();
    // The window became the active design window.
    void FormActivate();
    // Asks to save a modified design; false keeps the window open.
    bool FormCloseQuery();

    // Takes the grid, snap and unit settings of the options (rulers and
    // unit box).
    void ApplyOptions(const OptionsRecord& options);
    // The design surface's guide picture for the layout's stock type.
    void SetBaseImage(int stockType);
    int SetZoom(int value, bool relative);
    bool SelectRegion(int index);
    int FillObjectList();
    void UndoChange();
    void RedoChange();
    bool CanUndoChange() const { return Card->Undo.CanUndo(); }
    bool CanRedoChange() const { return Card->Undo.CanRedo(); }
    bool EditCurrentLayout();
    bool LinkDBFile();

    // Editing.
    void CardPanelMouseDown(QMouseEvent* e, int x, int y);
    void OnMouseDownHandler(ObjectControl* sender, QMouseEvent* e);
    void CardPanelMouseMove(int x, int y);
    void PaintBoxPaintHandler(TPaintBox* sender, QPainter& painter);
    void DeleteSelectedObjects();
    void SelectAllObjects();
    void ClearSelection();
    // Locks the selection handle when any selected object is locked and
    // unlocks it otherwise, however the selection was made.
    void LockSelectionToObjects();
    // An arrow key: moves the selection by the smallest step the design
    // stores that still shows at the zoom (1 pixel at 100 %, 2 at 200 %).
    // A run of presses is one move entry per object; a press that moves
    // nothing records nothing.
    void MoveSelectionByKey(int dx, int dy);
    // The selected object controls, in the order they were selected.
    QList<ObjectControl*> SelectedObjects() const;
    // The handlers every object control of this window gets.
    ObjectHandlers Handlers();
    // Records for undo that `c` was made (one entry of kind 1).
    void pushCreated(ObjectControl* c);

    // Alignment, margins and background. The alignment commands give each
    // selected object one move entry in the undo history, whether it moved
    // or not; a selection holding a locked object stays where it is.
    // Aligns the selection in `mode` 0..14 (see Alignment.h).
    void AlignObjects(int mode);
    // The Align dialog; true on OK (its choices have run, each in turn).
    bool ShowAlignDialog();
    // Sizes the selection to the margin rectangle.
    void FitSelectedToMargins();
    // The Margins dialog; true on OK (the surface has the new margins).
    bool EditMargins();
    // The picture dialog for the background of the region on show, starting
    // in the program's "Background" folder; true on OK.
    bool PickBackground();

    // Saving (Save, Save As): returns the file name saved to, empty when
    // cancelled or failed.
    QString SaveDesign(bool saveAs);
    // Tells the user that the design was saved without its data file link,
    // whose path could not be stored.
    void TellDataFileNotSaved();
    // Tells the user which regions' background pictures a save (or the copy
    // for an order) left out, as (side, face).
    void TellBackgroundsNotSaved(const QList<std::pair<int, int>>& regions, bool forOrder);

    // Save As Template: asks for the template file and its kind (stored in
    // the layout's TemplateKind) and writes the design as a template, which
    // then becomes the window's file. True when saved.
    bool SaveDesignAsTemplate();
    // Save As Graphic: asks for a picture file and writes the region on
    // show, rendered at the window's zoom, as a JPEG or bitmap file. Returns
    // the dialog's result (QDialog::Accepted or Rejected). A file that
    // cannot be written raises EGraphicFileError.
    int SaveDesignAsGraphic(QString* savedFile = nullptr);
    // The region on show drawn from the design at `zoom` percent: the
    // surface's colour, the region's background picture inside the margins
    // and every object, without grid, margin frame or stock outline.
    // Raises EGraphicFileError when the picture cannot be made.
    QImage RenderDesignPicture(int zoom);
    // The order entry: writes a copy of the design and a bitmap of the
    // region on show at 400 % into a private temporary folder, runs
    // `showWizard` with the design copy's path and removes the folder
    // afterwards, also when something failed. The window's file, modified
    // flag and undo history stay as they were. False when the design copy
    // could not be written (the message has been shown).
    bool OrderPrintedCopies(const std::function<void(const QString& designFile)>& showWizard);

    // The region on show as (side, face).
    void ShownSlot(int* side, int* face) const;
    QString Caption() const { return windowTitle(); }
    void SetModified(bool modified);
    // Refills the frame's property editor (when there is one).
    void FillPropertyEditor(bool force);
    // The two lengths of the region-size message, with the unit.
    static QString RegionSizeMessage(bool metric);

    // State.
    std::unique_ptr<::Card> Card;
    LayoutRecord Layout;
    QString DataFileName;
    std::unique_ptr<MergeDataReader> Reader;
    DesignWizardData* WizardData = nullptr;
    int UntitledNumber = 0;
    char EditorKind = ' ';
    std::vector<UndoBounds> MoveRects;
    bool HasMoveRects = false;
    int PrintStart = 1;
    int PrintSide = 0;
    int PrintFlip = 0;
    int Zoom = 100;
    bool Updating = false;
    QString FileName;
    bool Modified = false;
    QString EnteredPassword;
    int RegionIndex = 0;
    bool Maximised = false;

    // The property editor: fills its controls from the selected object
    // (pages rebuilt only when the kind of object changes or with force).
    void FillEditorControls(TPropertyEditor* editor, bool force);
    // Writes the editor's controls back into the selected object and records
    // the change for undo.
    void ApplyProperties();
    // The font dialog for the selected text object; true when the font changed.
    bool ChooseTextFont();
    // Replaces the selected picture object's picture; true when it changed.
    bool ChangeGraphicPicture();
    // True when the design has no protection password or the entered one
    // matches it.
    bool IsDesignUnlocked() const;
    // The font dialog (scalable fonts, with effects): false when cancelled.
    // Replaceable (tests script it).
    std::function<bool(QWidget* parent, QFont* font)> AskFont;
    // The picture a picture object should show instead; empty when
    // cancelled. When unset, the picture dialog asks. Replaceable (tests
    // script it).
    std::function<Graphic(QWidget* parent)> AskPicture;

    // Components.
    QLabel* UnitPanel = nullptr;
    TRuler* HorzRuler = nullptr;
    TRuler* VertRuler = nullptr;
    TNewScrlBox* ScrollBox = nullptr;
    QWidget* ScrollContent = nullptr;
    TGridPanel* CardPanel = nullptr;
    TStretchHandle* Handles = nullptr;

    // Printing.
    // The window's print engine; its printer is the frame's.
    TPreviewPrinter* PreviewPrinter = nullptr;
    // The whole print or print preview run: the print dialog, the paper and
    // the engine set from the layout, the front and, for a double-sided
    // job, the back after the turning instructions.
    void PrintDesign(bool preview);
    // Prints or previews `quantity` elements from sheet position `start` on
    // `side` (1: the backs of such a front job). False when nothing was
    // printed (cancelled, failed: the message has been shown).
    bool RunPreviewPrinter(bool preview, int side, int start, int quantity);
    // Asks, once before a job, whether to go on when the merge values its
    // texts print for `quantity` elements on the `front` and `back` sides
    // hold characters that print as "?"; true to go on (also when there
    // are none).
    bool ConfirmUnprintableMergeValues(bool preview, bool front, bool back, int quantity);
    // The engine's element callback: draws the element at sheet position
    // `Element`, number `Rec` in the job, into `R` (printer pixels).
    void PreviewPrinterDrawElement(TPreviewPrinter* Sender, int Element, int Rec, const QRect& R, QPainter* Canvas);
    // Draws face `face` of `side` of element `number` (merge record
    // number - 1) from the design's stored region; the canvas maps the
    // region's 1/100 inch onto the element already.
    void DrawPrintElement(int number, QPainter* canvas, int side, int face);

protected:
    void closeEvent(QCloseEvent* e) override;
    // Arrow keys on the scroll box or the selection handle move the selection.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Typing in one text field of the property editor applies each keystroke;
    // the keystrokes of one visit to the field make one undo step. The field
    // typed in last and the undo head after its step; cleared when the focus
    // moves.
    QPointer<QWidget> m_typingField;
    int m_typingHead = -1;

    void HandlesMouseDown();
    void HandlesMouseMove();
    void HandlesMouseUp();
    void setCaptionFromState();
    void sizePanelToRegion();
    void applyZoomToPanel();
    void updateScrollContent();
    void recordKeyMove(const std::vector<QRect>& oldBounds);
    // One move entry per selected object, from `before` (their bounds at
    // 100 %, in selection order) to where they are now.
    void pushMoves(const std::vector<UndoBounds>& before);
    // The selected objects' bounds at 100 %, in selection order, taking what
    // the user changed on screen first.
    std::vector<UndoBounds> selectedBoundsAt100();
    // The design surface's size, margins and grid, in surface pixels at 100 %.
    alignment::Surface alignSurface() const;
    // The rectangles of bounds at 100 % (sizes below 0 as 0).
    static std::vector<QRect> rectsAt100(const std::vector<UndoBounds>& bounds);
    // Stores rectangles at 100 % into the selected objects, in selection
    // order, and shows them at the zoom; `before` are the rectangles the
    // command started from (a size it left alone stays as stored).
    void placeSelected(const std::vector<QRect>& before, const std::vector<QRect>& after);
    UndoBounds boundsAt100(ObjectControl* c);
    // Takes an object's shown bounds into its record and shows it where the
    // record puts it.
    void takeShownBounds(ObjectControl* c);

    // A stored region read for printing: its objects, background and margins.
    struct PrintRegion {
        bool read = false;
        std::vector<std::unique_ptr<ObjectRecord>> objects;
        Graphic background;
        int32_t margins[4] = {};
        // The box around the objects, 1/100 inch.
        int32_t left = 0;
        int32_t top = 0;
        int64_t right = 0;
        int64_t bottom = 0;
        bool overhangs(int32_t width, int32_t height) const
        {
            return left < 0 || top < 0 || right > width || bottom > height;
        }
    };
    const PrintRegion& printRegion(int side, int face);
    void setUpPrinter();

    TMainForm* m_frame;
    // The print job under way: its regions read once, the front job a back
    // job lines up with, the progress dialog and whether the user cancelled.
    PrintRegion m_printRegions[2][4];
    int m_frontStart = 1;
    int m_frontCount = 0;
    TPrintProgressForm* m_progress = nullptr;
    QElapsedTimer m_progressClock;
    bool m_printCancelled = false;
    bool m_keyRun = false;
    bool m_closeConfirmed = false;
};
