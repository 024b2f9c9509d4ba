#pragma once
// The main frame: the window that holds one design window per open design,
// the menus, toolbars, status bar and the options.
#include "Config.h"
#include "Global.h"
#include "Graphic.h"
#include "Productinfo.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QPrinter;
class QActionGroup;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolButton;
class TDockBar;
class TToolbar;
class TToolbarButton;
class TToolWindow;
class TFormEnhance;
class THistoryList;
class TJustOne;
class TMDIChildForm;
class TPreviewDialog;
class QPainter;
class TPropertyEditor;
class TDesignWizardForm;
struct DesignWizardData;

// The tool that a click on the design surface uses.
enum class DesignTool { Select, Text, Graphic, Line, Box, RoundBox, Ellipse };

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // `files` are opened when the frame is shown.
    explicit TMainForm(const QStringList& files = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Opens a design or template file, or brings its window forward.
    void OpenFile(const QString& fileName, bool addToHistory);
    // Asks for the active design's protection password when it is needed;
    // true when editing may go on.
    bool CheckDesignUnlocked(bool forApply);
    // Whether CheckDesignUnlocked would ask for the password now.
    bool DesignNeedsPassword(bool forApply) const;
    // Enables every command from the state of the active design window.
    void UpdateMenus();

    // Design windows.
    TMDIChildForm* ActiveDesign() const;
    QList<TMDIChildForm*> DesignWindows() const;
    // Makes and fills a design window; null when it could not be filled.
    TMDIChildForm* CreateDesignWindow(int untitledNumber, DesignWizardData* wizardData, const QString& fileName,
                                      const LayoutRecord* layout);
    // The maximised rule for a new window.
    bool NewWindowMaximised() const;

    // Tools.
    DesignTool CurrentTool() const;
    void PressTool(DesignTool tool);

    // Status bar panels 0..2.
    void SetStatus(int panel, const QString& text);
    QString Status(int panel) const;
    // Fills the region list with the frame's region-list flag set.
    void FillRegionList(const QStringList& names, int index);
    // The guide picture for a stock type (1..3), empty for others.
    Graphic BaseImage(int stockType) const;
    // The merge-data field names of the active design, for the property editor.
    void SetDataFieldNames(const QStringList& names) { DataFieldNames = names; }
    // The icon theme folder in the program folder that holds the program's
    // and its documents' icons.
    static QString iconTheme();
    // Adds a file to the re-open list.
    void AddToHistory(const QString& fileName);
    // Starts the menu refresh after a design window is destroyed.
    void StartEnableTimer() { EnableTimer.start(); }

    // Command handlers.
    void NewMIClick();
    void OpenMIClick();
    // The preview of the design highlighted in the open dialog.
    void CardOpenDialogDrawPreview(TPreviewDialog* sender, const QString& fileName, QPainter& canvas,
                                   const QRect& rect, bool& valid);
    void ImportMIClick();
    void SaveMIClick(bool saveAs);
    void SaveAsTemplateMIClick();
    void SaveAsGraphicMIClick();
    // File > Order Professionally Printed Copies: the order wizard for the
    // active design.
    void OrderMIClick();
    void EditLayoutsMIClick();
    void EditCurrentLayoutMIClick();
    void CloseMIClick();
    void UndoMIClick();
    void RedoMIClick();
    void CutMIClick();
    void CopyMIClick();
    void PasteMIClick();
    // File > Switch to Different Layout: the region on show goes to a new
    // untitled design on a layout the user chooses.
    void SwitchLayoutMIClick();
    void DeleteMIClick();
    void SelectAllMIClick();
    void SelectNoneMIClick();
    void LinkedDBFileMIClick();
    // Edit > Background, the Alignment menu and the alignment buttons.
    void BackgroundMIClick();
    void MarginsMIClick();
    void AlignMIClick();
    void AlignSelectedtoGridMIClick();
    void AlignAlltoGridMIClick();
    void FitToMarginsMIClick();
    // An alignment button: `mode` is its alignment mode (1..14).
    void HandleAlignButtons(int mode);
    void BringtoFrontMIClick();
    void SendtoBackMIClick();
    void ZoomInMIClick();
    void ZoomOutMIClick();
    void ZoomBtnClick();
    void OptionsMIClick();
    void CloseAllMIClick();
    void ToolClick(DesignTool tool);
    void RegionComboChange(int index);
    void ObjectComboChange(int index);
    void WebPageClick(int index);
    // Shows the property editor and moves the focus to its pages.
    void PropertiesMIClick();
    // Files dropped on the frame, or handed over by a second copy.
    void FormEnhanceDropFiles(const QStringList& files);
    // The single-instance guard whose later copies hand their files to this
    // frame (brought forward for them). The files open when the program is
    // free: not under a question, a dialog or a wait, which they wait for.
    // Files that come while the program asks about ending keep it running.
    void SetInstanceGuard(TJustOne* guard);

    // State.
    ProductInfo Product;
    OptionsRecord Options;
    int NextUntitledNumber = 1;
    QStringList DataFieldNames;
    bool PropertyEditorUpdating = false;
    // Asks for a protection password (the protection prompt); tests replace it.
    std::function<bool(QWidget* parent, QString* password)> AskPassword;
    // Shows the design wizard of File > New; true on its OK. Tests put their
    // own in its place.
    std::function<bool(TDesignWizardForm& wizard)> ExecDesignWizard;
    // Refills the property editor for a design window (set by the editor).
    std::function<void(TMDIChildForm* window, bool force)> OnFillPropertyEditor;

    // Components.
    QMdiArea* MdiArea = nullptr;
    QMenu* ObjectPopup = nullptr;
    QMenu* ReOpenPM = nullptr;
    QComboBox* ZoomCombo = nullptr;
    QComboBox* RegionCombo = nullptr;
    QComboBox* ObjectCombo = nullptr;
    // The property editor's tool window and its contents.
    TToolWindow* PropertyEditorWindow = nullptr;
    TPropertyEditor* PropertyEditor = nullptr;
    // File > Open's dialog, made on first use.
    TPreviewDialog* CardOpenDialog = nullptr;
    // The four docks around the design windows and the toolbars on them.
    TDockBar* TopDock = nullptr;
    TDockBar* LeftDock = nullptr;
    TDockBar* BottomDock = nullptr;
    TDockBar* RightDock = nullptr;
    TToolbar* MainBar = nullptr;
    TToolbar* ZoomBar = nullptr;
    TToolbar* ToolsBar = nullptr;
    TToolbar* AlignmentBar = nullptr;
    TToolbar* RegionsBar = nullptr;
    // A toolbar button by its name ("NewBtn", "SelectBtn", ...).
    TToolbarButton* button(const QString& name) const { return m_buttons.value(name); }
    // Where the toolbars' and the property editor's places are kept.
    QString ToolbarPositionsKey() const;
    // The folder of the toolbar pictures in the program folder.
    static QString toolbarGlyphFolder();
    THistoryList* HistoryList = nullptr;
    TFormEnhance* FormEnhance = nullptr;
    QTimer StartupTimer;
    QTimer EnableTimer;
    // Every command by its name ("SaveMI", "PMCutMI", ...).
    QAction* action(const QString& name) const { return m_actions.value(name); }

    // The printer every design window prints on (chosen with Printer Setup).
    QPrinter* Printer();
    // File > Print, File > Print Preview, File > Printer Setup.
    void PrintMIClick();
    void PrintPreviewMIClick();
    void PrintSetupMIClick();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void buildMenus();
    void buildToolbars();
    TToolbarButton* addButton(TToolbar* bar, const QString& name, const QString& hint, const QString& glyph,
                              QAction* action, int width = 25);
    void loadToolbarPositions();
    void saveToolbarPositions();
    void connectAlignmentCommands();
    void registerAtStart();
    QAction* addAction(QMenu* menu, const QString& name, const QString& caption,
                       const QKeySequence& shortcut = QKeySequence());
    void enable(const QString& name, bool on);
    // Enables Paste from what the clipboard holds now.
    void updatePasteCommands(bool anyWindow);
    QMdiSubWindow* subWindowOf(TMDIChildForm* w) const;
    void windowActivated(QMdiSubWindow* sub);

    QHash<QString, QAction*> m_actions;
    QHash<QString, TToolbarButton*> m_buttons;
    QActionGroup* m_tools = nullptr;
    QHash<DesignTool, QAction*> m_toolActions;
    QLabel* m_status[3] = {};
    QStringList m_startFiles;
    bool m_shown = false;
    std::unique_ptr<QPrinter> m_printer;
    QPointer<TJustOne> m_guard;
    bool m_closing = false; // the design windows are asked whether they may close
};

// The frame of the running program (null when there is none).
extern TMainForm* MainForm;
