/*
 * Implements the design window: a document (Card) shown on a zoomable grid panel inside a scroll
 * box with two rulers, plus stretch handles for the selection, a merge-data reader and the print
 * path. FormCreate fills the document from a design, a template, an import or a blank layout, and
 * sets the panel size, the options and the guide picture. Mouse events on the panel and on the
 * objects create, select and move objects, and each change is pushed on the document's undo
 * history. The property editor is filled through the frame's callback and written back by
 * ApplyProperties. Printing stores the shown region, decodes each stored region once into
 * PrintRegion caches, and draws every element through the preview printer's callback.
 */
#include "Mdichild.h"
#include "Docktlwn.h"

#include "Datareader.h"
#include "Docfile.h"
#include "Editlayout.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Import.h"
#include "Layouts.h"
#include "Main.h"
#include "Mscrlbox.h"
#include "Objpaint.h"
#include "Pickpic.h"
#include "Picture.h"
#include "PrevPrinter.h"
#include "Print.h"
#include "Printprogress.h"
#include "Prompter.h"
#include "Ruler.h"
#include "Saveasgraphic.h"
#include "Saveastemp.h"
#include "Strings.h"
#include "Bytes.h"
#include "Codepage.h"
#include "Fnpcombocolor.h"
#include "Fontcombobox.h"
#include "Propedit.h"
#include "Textstyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <climits>
#include <QCoreApplication>
#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QFontDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <limits>

namespace {

// Thickness in pixels of the two ruler strips and of the unit panel in the grid's corner.
constexpr int kRulerBand = 23;

const QString kDesignFilter = QStringLiteral("Quillane Designs (*.qul);;Quillane Templates (*.cct)");

// Scales a 100 % length to a zoom percentage through 64 bits, so a large length times the zoom
// cannot overflow. Division truncates: 333 at 150 % gives 49950 / 100 = 499.
int toZoom(int v, int zoom) { return static_cast<int>(static_cast<int64_t>(v) * zoom / 100); }
// The inverse, from screen pixels back to 100 % units, also truncating: 499 at 150 % gives 49900 /
// 150 = 332, not 333.
int from100(int v, int zoom) { return static_cast<int>(static_cast<int64_t>(v) * 100 / zoom); }

// Name order for object names: letters without regard to case, a run of
// digits by its value ("Shape2" before "Shape10").
bool NameOrderLess(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Where both names have a digit at the current place, the whole digit runs are compared as
        // numbers before the walk goes on.
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            // Compare the values digit by digit, leading zeros aside.
            QStringView da = QStringView(a).mid(i, ie - i), db = QStringView(b).mid(j, je - j);
            // Zeros are stripped but never the last digit, so "0" and "000" both become "0". After
            // that the shorter run is the smaller number: "2" against "10" is decided by length
            // alone.
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            // Runs of equal length compare digit by digit, which for equal lengths is numeric
            // order.
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ie;
            j = je;
            continue;
        }
        // Other characters compare case-folded, so "box" and "Box" tie here and go on to the next
        // character.
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // When one name runs out first, the side with fewer characters left sorts first, so "Box"
    // comes before "Box1".
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b; // alike but for case or leading zeros: a fixed order still
}

} // namespace

// The widget has no Qt parent; the frame is kept in m_frame and may be null, which several
// handlers test for. A layout, when one is given, is copied into the window.
TMDIChildForm::TMDIChildForm(TMainForm* owner, bool maximised, int untitledNumber, DesignWizardData* wizardData,
                             const QString& fileName, const LayoutRecord* layout)
    : QWidget(nullptr), WizardData(wizardData), UntitledNumber(untitledNumber), FileName(fileName),
      Maximised(maximised), m_frame(owner)
{
    setWindowTitle(QStringLiteral("Child"));
    if (layout)
        Layout = *layout;
    // Leaving a field of the property editor ends its run of typing.
    connect(qApp, &QApplication::focusChanged, this, [this] { m_typingField = nullptr; });

    // Cell (0,0) holds the unit panel, the rest of row 0 the horizontal ruler, the rest of column
    // 0 the vertical ruler, and cell (1,1) the scroll box.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    UnitPanel = new QLabel(QStringLiteral("I"), this);
    UnitPanel->setFixedSize(kRulerBand, kRulerBand);
    UnitPanel->setAlignment(Qt::AlignCenter);
    UnitPanel->setAutoFillBackground(true);
    UnitPanel->setStyleSheet(QStringLiteral("background: cyan; font-size: 7pt;"));
    grid->addWidget(UnitPanel, 0, 0);

    HorzRuler = new TRuler(this);
    HorzRuler->setFixedHeight(kRulerBand);
    VertRuler = new TRuler(this);
    VertRuler->SetDirection(rdVertical);
    VertRuler->setFixedWidth(kRulerBand);
    // Both rulers start in inches at 100 pixels per inch and 100 % scale. FormCreate later sets
    // their scale to the zoom, and ApplyOptions sets their measure.
    for (TRuler* r : {HorzRuler, VertRuler}) {
        r->SetMeasure(rmInch);
        r->SetPPI(100);
        r->SetScale(100);
        r->SetOffsetStart(-6);
        r->SetPositionColor(gdi::clWhite);
    }
    grid->addWidget(HorzRuler, 0, 1);
    grid->addWidget(VertRuler, 1, 0);

    ScrollBox = new TNewScrlBox(this);
    ScrollBox->setWidgetResizable(false);
    ScrollContent = new QWidget;
    ScrollContent->setAutoFillBackground(true);
    QPalette pal = ScrollContent->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Mid));
    ScrollContent->setPalette(pal);
    ScrollBox->setWidget(ScrollContent);
    ScrollBox->setFocusPolicy(Qt::StrongFocus);
    grid->addWidget(ScrollBox, 1, 1);
    // Scrolling shifts each ruler's origin by the scroll position, so the marks stay over the same
    // point of the surface. resizeEvent does the same after a resize.
    ScrollBox->OnScrollHorz = [this](TNewScrlBox*) {
        HorzRuler->SetOffsetStart(-ScrollBox->horizontalScrollBar()->value());
    };
    ScrollBox->OnScrollVert = [this](TNewScrlBox*) {
        VertRuler->SetOffsetStart(-ScrollBox->verticalScrollBar()->value());
    };

    CardPanel = new TGridPanel(ScrollContent);
    // The surface sits 3 pixels into the scroll content. updateScrollContent makes the content 6
    // pixels larger than the panel, which leaves that border on every side.
    CardPanel->move(3, 3);
    CardPanel->SetColor(gdi::clWhite);
    CardPanel->SetShowGrid(false);
    CardPanel->SetMarginLeft(0);
    CardPanel->SetMarginTop(0);
    CardPanel->SetMarginRight(0);
    CardPanel->SetMarginBottom(0);
    CardPanel->OnMouseDown = [this](TGridPanel*, QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        CardPanelMouseDown(e, p.x(), p.y());
    };
    // A double click on the empty surface picks its background picture.
    CardPanel->OnDblClick = [this](TGridPanel*, QMouseEvent*) {
        if (m_frame)
            m_frame->BackgroundMIClick();
        else
            PickBackground();
    };
    CardPanel->OnMouseMove = [this](TGridPanel*, QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        CardPanelMouseMove(p.x(), p.y());
    };

    // The stretch handles carry the selection: their child controls are the selected objects, and
    // SelectedObjects reads them back from there.
    Handles = new TStretchHandle(this);
    Handles->SetSecondaryColor(gdi::rgb(255, 0, 0));
    Handles->SetSnapToGrid(true);
    if (m_frame)
        Handles->SetPopupMenu(m_frame->ObjectPopup);
    Handles->OnMouseDown = [this](TStretchHandle*, QMouseEvent*) { HandlesMouseDown(); };
    Handles->OnMouseMove = [this](TStretchHandle*, QMouseEvent*) { HandlesMouseMove(); };
    Handles->OnMouseUp = [this](TStretchHandle*, QMouseEvent*) { HandlesMouseUp(); };
    // Events of the scroll box and of the handles go through this window's event filter.
    ScrollBox->installEventFilter(this);
    Handles->installEventFilter(this);

    // The document is built on this window and the panel. The reader stays closed until a data
    // file is linked or found in the design.
    Card = std::make_unique<::Card>(this, CardPanel);
    Reader = std::make_unique<MergeDataReader>();
}

TMDIChildForm::~TMDIChildForm()
{
    // Menus are refreshed from the frame's timer rather than here, while this window is still
    // being torn down.
    if (m_frame)
        m_frame->StartEnableTimer();
    // The object controls go with the panel; the document after them.
    delete Handles;
    Handles = nullptr;
}

ObjectHandlers TMDIChildForm::Handlers()
{
    // Bundles what every object control needs: the frame's object popup (null without a frame),
    // the route to OnMouseDownHandler and the painter for paint boxes. It is rebuilt on each call
    // and handed to reading, region changes, undo and redo.
    ObjectHandlers h;
    h.PopupMenu = m_frame ? m_frame->ObjectPopup : nullptr;
    h.OnMouseDown = [this](ObjectControl* c, QMouseEvent* e) { OnMouseDownHandler(c, e); };
    h.OnPaint = [this](TPaintBox* pb, QPainter& p) { PaintBoxPaintHandler(pb, p); };
    return h;
}

QString TMDIChildForm::RegionSizeMessage(bool metric)
{
    // Both limits are shown in the user's units with two decimals, followed by " mm" or " in".
    const auto shown = [metric](int v) { return QString::number(FromInternalUnits(v, metric, 0), 'f', 2); };
    return QStringLiteral("The width and height or each region must be between ") + shown(kMinRegionSize)
        + QStringLiteral(" and ") + shown(kMaxRegionSize) + (metric ? QStringLiteral(" mm") : QStringLiteral(" in"));
}

bool TMDIChildForm::FormCreate()
{
    // The source is chosen in order. UntitledNumber 0 reads an existing design. Otherwise an empty
    // name gives a blank design on the layout's first region, a name with wizard data fills a
    // template, and any other name is imported.
    bool ok = true;
    int result = 1;
    QString failure; // what is wrong with a file that could not be read
    // The name is kept before untitled windows clear FileName, so a failure message can still name
    // the file that was tried.
    const QString loaded = FileName;
    const ObjectHandlers handlers = Handlers();
    if (UntitledNumber == 0) {
        result = DocumentReader(*Card, FileName, &Layout, &DataFileName, &Zoom, handlers, &failure);
        if (result == 1)
            setWindowTitle(FileName);
    } else if (FileName.isEmpty()) {
        int side = 0, face = 0;
        // The blank design shows the slot of region 0. The old slot passed as -1, -1 means no
        // shown region is stored first.
        GetRegionSlot(Layout.RegionType, 0, &side, &face);
        Card->ChangeRegion(-1, -1, side, face, Zoom, handlers);
    } else if (WizardData) {
        result = TemplateFiller(*Card, FileName, &Layout, &DataFileName, &Zoom, WizardData, handlers, &failure);
        // A filled template or an import counts as unsaved, so closing the window asks about
        // saving it.
        if (result == 1)
            Modified = true;
    } else {
        const QString suffix = QFileInfo(FileName).suffix();
        // The importer gets the suffix upper-cased behind a dot ("name.txt" gives ".TXT"), and an
        // empty string when the name has no suffix.
        const QString extension = suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix.toUpper();
        result = SiblingImporter(*Card, FileName, &Layout, &DataFileName, extension, handlers.PopupMenu,
                                 handlers.OnMouseDown, handlers.OnPaint, &failure);
        if (result == 1)
            Modified = true;
    }
    // Blank designs, templates and imports never keep their source name, so the first Save asks
    // for a name.
    if (UntitledNumber != 0) {
        FileName.clear();
        setWindowTitle(QStringLiteral("Untitled %1").arg(UntitledNumber));
    }
    if (result != 1) {
        // A design or template that could not be read is named, with what
        // is wrong with it.
        const QString message = failure.isEmpty() ? LoadStr(result) : LoadFailureMessage(result, loaded, failure);
        Prompter::instance().message(this, QString(), message,
                                     Prompter::Icon::Critical, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }

    const OptionsRecord& options = m_frame->Options;
    int32_t w = 0, h = 0;
    GetRegionGeometry(Layout, false, nullptr, &w, &h);
    // The front region's size is checked. A size outside the limits is reported, but setup still
    // finishes; only the return value becomes false.
    if (w < kMinRegionSize || w > kMaxRegionSize || h < kMinRegionSize || h > kMaxRegionSize) {
        Prompter::instance().message(this, QString(), RegionSizeMessage(options.MetricUnits), Prompter::Icon::Critical,
                                     QMessageBox::Ok, QMessageBox::Ok);
        ok = false;
    }
    applyZoomToPanel();
    // A linked data file from the design is opened here so the frame can offer its field names.
    if (!DataFileName.isEmpty()) {
        QStringList names;
        Reader->Open(DataFileName, names);
        m_frame->SetDataFieldNames(names);
    }
    RegionIndex = 0;
    ApplyOptions(options);
    // The rulers follow the zoom that was read from the design or left at its start value.
    for (TRuler* r : {HorzRuler, VertRuler})
        r->SetScale(Zoom);
    SetBaseImage(Layout.StockType);
    return ok;
}

void TMDIChildForm::ApplyOptions(const OptionsRecord& options)
{
    CardPanel->SetShowGrid(options.ShowGrid);
    CardPanel->SetGridX(options.GridSize);
    CardPanel->SetGridY(options.GridSize);
    UnitPanel->setText(options.MetricUnits ? QStringLiteral("CM") : QStringLiteral("I"));
    for (TRuler* r : {HorzRuler, VertRuler})
        r->SetMeasure(options.MetricUnits ? rmCentimeter : rmInch);
    // With snapping off, the handles get a 1-pixel grid and move freely. With snapping on, they
    // snap to the surface's grid size.
    Handles->SetGridX(options.SnapToGrid ? CardPanel->GridX() : 1);
    Handles->SetGridY(options.SnapToGrid ? CardPanel->GridY() : 1);
}

void TMDIChildForm::SetBaseImage(int stockType) { CardPanel->SetBaseImage(m_frame->BaseImage(stockType)); }

void TMDIChildForm::applyZoomToPanel()
{
    int32_t w = 0, h = 0;
    GetRegionGeometry(Layout, false, nullptr, &w, &h);
    // The panel size is the region size scaled by toZoom and clamped at zero. Each control is then
    // placed again from its stored 100 % bounds, and the scroll content follows the panel.
    CardPanel->resize(std::max(0, toZoom(w, Zoom)), std::max(0, toZoom(h, Zoom)));
    for (ObjectControl* c : ObjectControls(CardPanel))
        c->record()->showAtZoom(Zoom);
    updateScrollContent();
    CardPanel->update();
}

void TMDIChildForm::updateScrollContent()
{
    // The extra 6 pixels are the 3-pixel border on each side of the panel.
    ScrollContent->resize(CardPanel->width() + 6, CardPanel->height() + 6);
}

void TMDIChildForm::FormActivate()
{
    // Activation resets the tool to Select and shows this window's zoom and layout in status
    // panels 1 and 2.
    m_frame->PressTool(DesignTool::Select);
    m_frame->SetStatus(1, QString::number(Zoom) + QStringLiteral("%"));
    m_frame->SetStatus(2, LayoutListText(Layout));
    m_frame->UpdateMenus();
    QStringList names;
    // A layout with no region type and no printable back lists only "Front". Any other layout
    // takes its region names from the layout's geometry.
    if (Layout.RegionType == rtNone && Layout.BackPrintable == 0)
        names << QStringLiteral("Front");
    else
        GetRegionGeometry(Layout, false, &names, nullptr, nullptr);
    m_frame->FillRegionList(names, RegionIndex);
    // Field names are refreshed only while the reader is open. Otherwise the frame's list is
    // emptied, so the property editor offers no fields.
    if (!DataFileName.isEmpty() && Reader->IsOpen()) {
        QStringList fields;
        Reader->Open(DataFileName, fields);
        m_frame->SetDataFieldNames(fields);
    } else {
        m_frame->SetDataFieldNames({});
    }
    FillObjectList();
}

int TMDIChildForm::SetZoom(int value, bool relative)
{
    // For a downward step the zoom must end above 24: at 50 %, a step of -25 gives 25, while -26
    // returns 50 unchanged.
    if (value <= 0 && std::abs(value) + 24 >= Zoom)
        return Zoom;
    // An upward step at or beyond kMaxZoom returns early, without clearing the selection or
    // scrolling.
    if (relative && value > 0 && Zoom >= kMaxZoom)
        return Zoom;
    // The selection is dropped, and both scroll positions and ruler origins go back to zero before
    // anything is rescaled.
    ClearSelection();
    ScrollBox->horizontalScrollBar()->setValue(0);
    ScrollBox->verticalScrollBar()->setValue(0);
    HorzRuler->SetOffsetStart(0);
    VertRuler->SetOffsetStart(0);
    // Take any edge the user moved at the old zoom before the controls are
    // placed again from the stored bounds.
    for (ObjectControl* c : ObjectControls(CardPanel))
        c->record()->takeControlBounds(Zoom);
    // The zoom stays within what the zoom list offers and a design file keeps.
    Zoom = std::min(relative ? Zoom + value : value, kMaxZoom);
    applyZoomToPanel();
    // The zoom is written with the design, so a change of zoom marks the design modified.
    FillPropertyEditor(false);
    SetModified(true);
    m_frame->SetStatus(1, QString::number(Zoom) + QStringLiteral("%"));
    HorzRuler->SetScale(Zoom);
    VertRuler->SetScale(Zoom);
    return Zoom;
}

void TMDIChildForm::ShownSlot(int* side, int* face) const
{
    *side = 0;
    *face = 0;
    GetRegionSlot(Layout.RegionType, RegionIndex, side, face);
}

bool TMDIChildForm::SelectRegion(int index)
{
    // The region already shown is not swapped again.
    if (index == RegionIndex)
        return true;
    int oldSide, oldFace, newSide = 0, newFace = 0;
    ShownSlot(&oldSide, &oldFace);
    GetRegionSlot(Layout.RegionType, index, &newSide, &newFace);
    ClearSelection();
    try {
        // ChangeRegion stores the shown slot's objects and shows the new slot's. A false return
        // keeps the old index. After an exception has been shown, the index, the object list and
        // the editor are still updated.
        if (!Card->ChangeRegion(oldSide, oldFace, newSide, newFace, Zoom, Handlers()))
            return false;
    } catch (const std::exception& e) {
        Prompter::error(this, QString::fromLocal8Bit(e.what()));
    }
    RegionIndex = index;
    FillObjectList();
    FillPropertyEditor(true);
    return true;
}

int TMDIChildForm::FillObjectList()
{
    QComboBox* combo = m_frame->ObjectCombo;
    const QList<ObjectControl*> controls = ObjectControls(CardPanel);
    const bool wasUpdating = m_frame->PropertyEditorUpdating;
    // The updating flag is raised while the combo is rebuilt and then restored to its earlier
    // value, so a nested call keeps the outer state.
    m_frame->PropertyEditorUpdating = true;
    combo->clear();
    // In name order, with numbers in their value's order ("Box2" before
    // "Box10"), letters without regard to case.
    QList<ObjectControl*> sorted = controls;
    // A stable sort keeps the stacking order among names that compare equal.
    std::stable_sort(sorted.begin(), sorted.end(), [](ObjectControl* a, ObjectControl* b) {
        return NameOrderLess(a->objectName(), b->objectName());
    });
    for (ObjectControl* c : sorted)
        combo->addItem(c->objectName(), QVariant::fromValue(static_cast<QObject*>(c)));
    const QList<ObjectControl*> selected = SelectedObjects();
    // One selected object is shown as current; no selection or several selected objects leave the
    // combo blank.
    combo->setCurrentIndex(selected.size() == 1 ? combo->findText(selected.first()->objectName()) : -1);
    m_frame->PropertyEditorUpdating = wasUpdating;
    return static_cast<int>(controls.size()) + 1;
}

void TMDIChildForm::UndoChange()
{
    // The selection is cleared first, so no handles stay attached across a step that may add or
    // remove objects. The list is refilled afterwards for the same reason.
    ClearSelection();
    UndoLastChange(*Card, Zoom, Handlers());
    FillObjectList();
}

void TMDIChildForm::RedoChange()
{
    ClearSelection();
    RedoLastChange(*Card, Zoom, Handlers());
    FillObjectList();
}

bool TMDIChildForm::EditCurrentLayout()
{
    ClearSelection();
    ScrollBox->horizontalScrollBar()->setValue(0);
    ScrollBox->verticalScrollBar()->setValue(0);
    // The dialog edits Layout in place. On OK, the panel is resized to the new region size and the
    // guide picture follows the stock type.
    TEditLayoutForm dialog(this, m_frame->Options.MetricUnits, &Layout);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    applyZoomToPanel();
    SetBaseImage(Layout.StockType);
    SetModified(true);
    return true;
}

bool TMDIChildForm::LinkDBFile()
{
    const QString filter = QStringLiteral(
        "All Supported Files (*.dat *.txt *.csv *.dbf);;VEK Data Files (*.dat);;Text Files (*.txt *.csv);;"
        "DBF Files (*.dbf)");
    const QString start = DataFileName.isEmpty() ? DocumentsFolder(m_frame->Options) : DataFileName;
    const QString chosen = Prompter::instance().openFileName(this, QStringLiteral("Linked DB File"), start, filter);
    // Returns true only when a different file was opened and linked. Cancel, or choosing the file
    // already linked, changes nothing.
    if (chosen.isEmpty() || chosen == DataFileName)
        return false;
    if (!DataFileName.isEmpty()
        && Prompter::ask(this, QStringLiteral("Changing the linked DB file may unlink text objects already linked "
                                              "to the old DB file.\n\nAre you sure you want to do this?"))
               != QMessageBox::Yes)
        return false;
    QStringList names;
    QString why;
    // A negative result from Open means the file could not be read. `why` may then hold the
    // reason.
    if (Reader->Open(chosen, names, &why) < 0) {
        // The file is named, with what is wrong with it where that is known.
        QString named = QStringLiteral("\n\nFile: ") + QDir::toNativeSeparators(chosen);
        if (!why.isEmpty())
            named += QLatin1Char('\n') + why;
        Prompter::error(this, QStringLiteral("The selected file could not be opened.%1\n\nPlease select a different "
                                             "file.")
                                  .arg(named));
        // The old file is opened again, so the reader and the frame's field names go back to the
        // previous link. With no previous link, the list is emptied.
        if (!DataFileName.isEmpty())
            Reader->Open(DataFileName, names);
        m_frame->SetDataFieldNames(Reader->IsOpen() ? names : QStringList());
        return false;
    }
    m_frame->SetDataFieldNames(names);
    DataFileName = chosen;
    // The link is stored with the design.
    SetModified(true);
    return true;
}

void TMDIChildForm::SetModified(bool modified)
{
    // Keeps the field and Qt's window-modified flag in step.
    Modified = modified;
    setWindowModified(modified);
}

void TMDIChildForm::FillPropertyEditor(bool force)
{
    // Does nothing without a frame, or before the property editor has set the frame's callback.
    if (m_frame && m_frame->OnFillPropertyEditor)
        m_frame->OnFillPropertyEditor(this, force);
}

// ---------------------------------------------------------------------------
// Closing

bool TMDIChildForm::FormCloseQuery()
{
    // Returns true when the window may close: the design is unchanged, the user answers No, or the
    // save succeeds. Cancel, or a save that fails or is cancelled, keeps the window open.
    if (!Modified)
        return true;
    // The design is named: Close All and Exit ask about one window after
    // another.
    const auto answer = Prompter::ask(this,
                                      Caption() + QStringLiteral("\n\nThis design has changed.\n\nWould you like to "
                                                                 "save it?"),
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::No)
        return true;
    // A design that was never named goes through Save As. A saved name joins the frame's re-open
    // list.
    const QString saved = SaveDesign(FileName.isEmpty());
    if (!saved.isEmpty())
        m_frame->AddToHistory(saved);
    return !saved.isEmpty();
}

void TMDIChildForm::closeEvent(QCloseEvent* e)
{
    // Once a close is confirmed, later close events pass without asking again.
    if (m_closeConfirmed || FormCloseQuery()) {
        m_closeConfirmed = true;
        e->accept();
    } else {
        e->ignore();
    }
}

void TMDIChildForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The null test covers resizes that come before the rulers and the scroll box exist.
    if (HorzRuler && ScrollBox) {
        HorzRuler->SetOffsetStart(-ScrollBox->horizontalScrollBar()->value());
        VertRuler->SetOffsetStart(-ScrollBox->verticalScrollBar()->value());
    }
}

// ---------------------------------------------------------------------------
// Saving

QString TMDIChildForm::SaveDesign(bool saveAs)
{
    // The window takes the chosen name only once the design is saved there:
    // after a failed save its name is the one its caption still shows, and
    // a design never saved asks for a name again.
    QString target = FileName;
    if (saveAs || target.isEmpty()) {
        target = Prompter::instance().saveFileName(this, QStringLiteral("Save As"), DocumentsFolder(m_frame->Options),
                                                   kDesignFilter);
        if (target.isEmpty())
            return QString();
        // A name without a suffix gets ".qul", so "card" is saved as "card.qul".
        if (QFileInfo(target).suffix().isEmpty())
            target += QStringLiteral(".qul");
    }
    ClearSelection();
    FillPropertyEditor(false);
    int side, face;
    // The shown slot tells the writer which region's objects are live on the panel.
    ShownSlot(&side, &face);
    bool linkDropped = false;
    QList<std::pair<int, int>> backgroundsLeftOut;
    QString failure;
    // The writer reports a data-file link it could not keep and any regions whose backgrounds it
    // left out. Both are told to the user only after a write that succeeded.
    if (!DocumentWriter(*Card, target, Layout, DataFileName, Zoom, side, face, false, &linkDropped,
                        &backgroundsLeftOut, &failure)) {
        Prompter::error(this, LoadFailureMessage(sidSaveError, target, failure));
        return QString();
    }
    FileName = target;
    if (linkDropped)
        TellDataFileNotSaved();
    if (!backgroundsLeftOut.isEmpty())
        TellBackgroundsNotSaved(backgroundsLeftOut, false);
    SetModified(false);
    // A saved design is no longer untitled, and its caption becomes the path it was written to.
    UntitledNumber = 0;
    setWindowTitle(FileName);
    return FileName;
}

void TMDIChildForm::TellBackgroundsNotSaved(const QList<std::pair<int, int>>& regions, bool forOrder)
{
    QStringList names;
    for (const auto& [side, face] : regions) {
        const QString name = RegionName(Layout, side, face);
        // A region without a name is shown by side and face, e.g. "1/0". One region and several
        // get different wording, and forOrder switches to the text about ordering.
        names << QLatin1Char('"') + (name.isEmpty() ? QStringLiteral("%1/%2").arg(side).arg(face) : name)
                + QLatin1Char('"');
    }
    const QString which = names.size() == 1 ? QStringLiteral("the region %1").arg(names.first())
                                            : QStringLiteral("the regions %1").arg(names.join(QStringLiteral(", ")));
    const QString text =
        forOrder ? QStringLiteral("The background picture of %1 cannot be stored in a design file, so printed copies "
                                  "of this design cannot be ordered with it.\n\nChoose the background again with "
                                  "Edit > Background... and order again.")
                       .arg(which)
                 : QStringLiteral("The design was saved without the background picture of %1: the picture cannot be "
                                  "stored in a design file.\n\nChoose the background again with Edit > Background... "
                                  "and save the design to keep it.")
                       .arg(which);
    Prompter::instance().message(this, QString(), text, Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
}

void TMDIChildForm::TellDataFileNotSaved()
{
    Prompter::instance().message(
        this, QString(),
        QStringLiteral("The design was saved without its link to the data file\n\n%1\n\nbecause the file's path is "
                       "too long to be stored in a design. Move the data file to a shorter path and link it again.")
            .arg(QDir::toNativeSeparators(DataFileName)),
        Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
}

// ---------------------------------------------------------------------------
// Editing

QList<ObjectControl*> TMDIChildForm::SelectedObjects() const
{
    QList<ObjectControl*> out;
    // Empty once the handles are gone, as in the destructor. Children of the handles that are not
    // object controls are skipped.
    if (!Handles)
        return out;
    for (int i = 0; i < Handles->GetChildCount(); ++i)
        if (auto* c = qobject_cast<ObjectControl*>(Handles->GetChildControl(i)))
            out << c;
    return out;
}

void TMDIChildForm::ClearSelection()
{
    // Also unlocks the handles and resets m_keyRun.
    Handles->Detach();
    Handles->SetLocked(false);
    m_keyRun = false;
}

void TMDIChildForm::LockSelectionToObjects()
{
    const QList<ObjectControl*> selected = SelectedObjects();
    // The handles lock when any selected object is locked. With nothing selected they unlock.
    Handles->SetLocked(std::any_of(selected.begin(), selected.end(), [](ObjectControl* c) {
        return c->record() && c->record()->isLocked();
    }));
}

UndoBounds TMDIChildForm::boundsAt100(ObjectControl* c)
{
    // The control's shown bounds are settled first, so the 100 % bounds returned are the ones undo
    // and redo will show.
    takeShownBounds(c);
    return BoundsOf(*c->record());
}

void TMDIChildForm::takeShownBounds(ObjectControl* c)
{
    // The object is shown where its stored bounds put it, so undo and redo,
    // which show stored bounds, bring it back to the very pixel (above 100 %
    // a pixel the zoom cannot reach moves to its neighbour).
    ObjectRecord* r = c->record();
    r->takeControlBounds(Zoom);
    const QRect shown = c->geometry();
    r->showAtZoom(Zoom);
    // The handles are refit only when the control really moved and it is part of the selection.
    if (c->geometry() != shown && Handles->IndexOf(c) >= 0)
        Handles->UpdateBounds();
}

void TMDIChildForm::pushCreated(ObjectControl* c)
{
    takeShownBounds(c);
    // The entry holds the new object's serialised copy at the current zoom as its after state,
    // with no before state.
    Card->Undo.PushUndo(ukCreated, c->record()->id(), 0, 0, nullptr, nullptr, {}, WriteDiskObject(*c->record(), Zoom));
}

void TMDIChildForm::CardPanelMouseDown(QMouseEvent*, int x, int y)
{
    // A click on the empty surface always drops the selection first. With Select it only refreshes
    // the editor; with any other tool it creates an object at the click point.
    ClearSelection();
    const DesignTool tool = m_frame->CurrentTool();
    ObjectControl* created = nullptr;
    const ObjectHandlers h = Handlers();
    switch (tool) {
    case DesignTool::Select: FillPropertyEditor(false); break;
    case DesignTool::Graphic: {
        TPickPicForm dialog(this, true, m_frame->Options.ReduceColor, m_frame->Options.GraphicFolder);
        // The Graphic tool asks for a picture; cancelling, or an empty picture, creates nothing.
        if (dialog.exec() != QDialog::Accepted || dialog.Picture().isEmpty())
            break;
        const Graphic g = dialog.Picture();
        created = Card->CreateGraphicObject(&g, x, y, true);
        break;
    }
    case DesignTool::Text: created = Card->CreateTextObject(x, y); break;
    case DesignTool::Line: created = Card->CreateLineObject(x, y); break;
    case DesignTool::Box: created = Card->CreateBoxObject(x, y); break;
    case DesignTool::RoundBox: created = Card->CreateRoundBoxObject(x, y); break;
    case DesignTool::Ellipse: created = Card->CreateEllipseObject(x, y); break;
    }
    if (created) {
        // A new control gets the same handlers as the loaded ones. It is then selected, recorded
        // as created, and the design is marked modified.
        created->OnMouseDown = h.OnMouseDown;
        created->PopupMenu = h.PopupMenu;
        if (auto* pb = qobject_cast<TPaintBox*>(created))
            pb->OnPaint = h.OnPaint;
        Handles->Attach(created);
        pushCreated(created);
        SetModified(true);
    }
    // With the SelectReturn option the tool falls back to Select after every click, including a
    // click that created nothing.
    if (m_frame->Options.SelectReturn)
        m_frame->PressTool(DesignTool::Select);
    FillObjectList();
    FillPropertyEditor(false);
    m_frame->UpdateMenus();
}

void TMDIChildForm::OnMouseDownHandler(ObjectControl* sender, QMouseEvent* e)
{
    if (m_frame->CurrentTool() != DesignTool::Select) {
        // With a creation tool, a click on an object creates at that spot. The event position is
        // relative to the object, so the object's own offset is added to get panel coordinates.
        const QPoint p = e->position().toPoint();
        CardPanelMouseDown(e, p.x() + sender->x(), p.y() + sender->y());
        return;
    }
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // Shift adds to the selection; a plain click replaces it.
    if (!shift)
        ClearSelection();
    Handles->Attach(sender);
    // Clicked alone, the selection takes the object's lock; Shift-added, it
    // stays locked and becomes locked with a locked object.
    LockSelectionToObjects();
    FillPropertyEditor(false);
    m_frame->UpdateMenus();
    FillObjectList();
    // The handles' mouse-down path runs here directly, so the move rectangles exist before a drag
    // starts.
    HandlesMouseDown();
}

void TMDIChildForm::HandlesMouseDown()
{
    m_keyRun = false;
    // Stores each selected object's 100 % bounds before a drag. HandlesMouseUp compares them by
    // index, so both rely on SelectedObjects returning the same order.
    MoveRects.clear();
    HasMoveRects = false;
    const QList<ObjectControl*> selected = SelectedObjects();
    if (!selected.isEmpty()) {
        for (ObjectControl* c : selected)
            MoveRects.push_back(boundsAt100(c));
        HasMoveRects = true;
    }
    // The focus goes to the scroll box, whose events pass through this window's filter.
    ScrollBox->setFocus();
}

void TMDIChildForm::HandlesMouseMove()
{
    // Status panel 0 shows the handles' top-left in 100 % units: 300, 150 at 150 % reads "200 ,
    // 100".
    m_frame->SetStatus(0, QStringLiteral("%1 , %2")
                              .arg(from100(Handles->x(), Zoom))
                              .arg(from100(Handles->y(), Zoom)));
}

void TMDIChildForm::HandlesMouseUp()
{
    // One moved entry is pushed for each object whose bounds changed; an object that did not move
    // adds nothing. The design is still marked modified after a click without a move.
    if (HasMoveRects) {
        const QList<ObjectControl*> selected = SelectedObjects();
        for (qsizetype i = 0; i < selected.size() && i < qsizetype(MoveRects.size()); ++i) {
            const UndoBounds old = MoveRects[size_t(i)];
            const UndoBounds now = boundsAt100(selected[i]);
            if (!(old == now))
                Card->Undo.PushUndo(ukMoved, selected[i]->record()->id(), 0, 0, &old, &now, {}, {});
        }
        MoveRects.clear();
        HasMoveRects = false;
    }
    FillPropertyEditor(false);
    SetModified(true);
    m_frame->UpdateMenus();
}

void TMDIChildForm::CardPanelMouseMove(int x, int y)
{
    // The pointer position is shown in 100 % units, truncated as from100 does.
    m_frame->SetStatus(0, QStringLiteral("%1 , %2").arg(from100(x, Zoom)).arg(from100(y, Zoom)));
}

void TMDIChildForm::PaintBoxPaintHandler(TPaintBox* sender, QPainter& painter)
{
    // A control without a record paints nothing. Otherwise its record is painted into the
    // control's own rectangle at the current zoom.
    if (ObjectRecord* r = sender->record())
        ObjectPainter(Card.get(), painter, {0, 0, sender->width(), sender->height()}, *r, 1, Zoom, nullptr);
}

void TMDIChildForm::DeleteSelectedObjects()
{
    const QList<ObjectControl*> selected = SelectedObjects();
    // Walks the selection backwards. Each control leaves the handles first, its serialised copy is
    // pushed as deleted when one can be written, and then the control is deleted.
    for (qsizetype i = selected.size() - 1; i >= 0; --i) {
        ObjectControl* c = selected[i];
        Handles->ReleaseChild(c);
        if (ObjectRecord* r = c->record()) {
            QByteArray copy = WriteDiskObject(*r, Zoom);
            if (!copy.isEmpty())
                Card->Undo.PushUndo(ukDeleted, r->id(), 0, 0, nullptr, nullptr, copy, {});
        }
        delete c;
    }
    m_keyRun = false;
    FillObjectList();
    FillPropertyEditor(false);
    SetModified(true);
}

void TMDIChildForm::SelectAllObjects()
{
    ClearSelection();
    // Every control on the surface joins the handles, and the lock then follows the objects as it
    // does for a click.
    for (ObjectControl* c : ObjectControls(CardPanel))
        Handles->Attach(c);
    LockSelectionToObjects();
    FillPropertyEditor(false);
}

// ---------------------------------------------------------------------------
// Templates, picture export and the order entry

bool TMDIChildForm::SaveDesignAsTemplate()
{
    TSaveAsTemplateForm dialog(this);
    // The three entries' indices 0..2 become the stored template kind. Cancel, or an empty file
    // name, writes nothing.
    dialog.WizardTypeCombo->addItems(
        {QStringLiteral("Address"), QStringLiteral("Return Address"), QStringLiteral("Address & Return Address")});
    dialog.WizardTypeCombo->setCurrentIndex(0);
    if (dialog.exec() != QDialog::Accepted || dialog.FileEdit->text().isEmpty())
        return false;

    // A template that cannot be written leaves the window as it was.
    const QString previousName = FileName;
    const uint8_t previousKind = Layout.TemplateKind;
    FileName = dialog.FileEdit->text();
    Layout.TemplateKind = static_cast<uint8_t>(std::max(0, dialog.WizardTypeCombo->currentIndex()));
    ClearSelection();
    FillPropertyEditor(false);
    int side, face;
    ShownSlot(&side, &face);
    bool linkDropped = false;
    QString failure;
    // Unlike SaveDesign, this call passes true and collects no list of backgrounds left out.
    if (!DocumentWriter(*Card, FileName, Layout, DataFileName, Zoom, side, face, true, &linkDropped, nullptr,
                        &failure)) {
        const QString tried = FileName;
        // The old name and kind come back, so a failed template leaves the window exactly as
        // before.
        FileName = previousName;
        Layout.TemplateKind = previousKind;
        Prompter::error(this, LoadFailureMessage(sidSaveError, tried, failure));
        return false;
    }
    if (linkDropped)
        TellDataFileNotSaved();
    SetModified(false);
    UntitledNumber = 0;
    setWindowTitle(FileName);
    return true;
}

QImage TMDIChildForm::RenderDesignPicture(int zoom)
{
    // Draws the shown region into an RGB image at any zoom, independent of the panel's zoom. It
    // throws EGraphicFileError when the zoom is below 1, the size is empty, or the image cannot be
    // allocated.
    int32_t w = 0, h = 0;
    GetRegionGeometry(Layout, false, nullptr, &w, &h);
    const QSize size(toZoom(w, zoom), toZoom(h, zoom));
    if (zoom < 1 || size.isEmpty())
        throw EGraphicFileError("The design has no region to draw.");
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        throw EGraphicFileError(QStringLiteral("There is not enough memory for a picture of %1 x %2 pixels.")
                                    .arg(size.width())
                                    .arg(size.height()));
    const QColor face = gdi::toQColor(CardPanel->Color());
    // The surface's colour fills the image, or white when that colour is not valid.
    image.fill(face.isValid() ? face : QColor(Qt::white));

    QPainter p(&image);
    // The region's background picture inside the margin frame, as the
    // surface draws it (the margins are surface pixels at any zoom).
    const int64_t l = CardPanel->MarginLeft();
    const int64_t t = CardPanel->MarginTop();
    const int64_t r = int64_t(size.width()) - CardPanel->MarginRight();
    const int64_t b = int64_t(size.height()) - CardPanel->MarginBottom();
    const Graphic& background = CardPanel->Background();
    // The picture goes 1 pixel inside each margin edge, and only when at least 3 pixels remain in
    // each direction (r - l > 2).
    if (!background.isEmpty() && r - l > 2 && b - t > 2)
        background.draw(p, QRectF(double(l + 1), double(t + 1), double(r - l - 2), double(b - t - 2)));

    // The objects in stacking order, each clipped to its bounds as its
    // control is.
    for (ObjectControl* c : ObjectControls(CardPanel)) {
        ObjectRecord* rec = c->record();
        if (!rec)
            continue;
        // The bounds are first taken at the panel's zoom, then scaled to the picture's zoom: Left
        // 120 at zoom 400 lands at x 480.
        rec->takeControlBounds(Zoom);
        const QRect bounds(toZoom(rec->Left, zoom), toZoom(rec->Top, zoom), toZoom(rec->Width, zoom),
                           toZoom(rec->Height, zoom));
        if (bounds.isEmpty())
            continue;
        p.save();
        p.setClipRect(bounds);
        if (rec->Kind == okPicture) {
            if (!rec->Picture.isEmpty())
                rec->Picture.draw(p, QRectF(bounds));
        } else {
            // ObjectPainter gets right and bottom one past the last pixel, because QRect's right()
            // and bottom() are inclusive.
            ObjectPainter(Card.get(), p, {bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1},
                          *rec, 1, zoom, nullptr);
        }
        p.restore();
    }
    return image;
}

int TMDIChildForm::SaveDesignAsGraphic(QString* savedFile)
{
    TSaveAsGraphicForm dialog(this);
    const int result = dialog.exec();
    // Cancel, or a blank file name, returns Rejected. A failure inside RenderDesignPicture passes
    // to the caller as an exception.
    if (result != QDialog::Accepted || dialog.FileEdit->text().trimmed().isEmpty())
        return QDialog::Rejected;
    ClearSelection();
    FillPropertyEditor(false);
    const QString chosen = dialog.FileEdit->text().trimmed();
    const QImage picture = RenderDesignPicture(Zoom);
    // A JPEG name uses the typed quality and the progressive flag. Any other name becomes a bitmap
    // name first, and *savedFile receives the name actually written.
    if (IsJpegFileName(chosen)) {
        SaveJpegFile(picture, chosen, JpegQualityFromText(dialog.QualityEdit->text()),
                     dialog.ProgressiveCheck->isChecked());
        if (savedFile)
            *savedFile = chosen;
    } else {
        // Bitmap bytes are written only under a bitmap name.
        const QString name = GraphicFileName(chosen, false);
        SaveBitmapFile(picture, name);
        if (savedFile)
            *savedFile = name;
    }
    return result;
}

bool TMDIChildForm::OrderPrintedCopies(const std::function<void(const QString& designFile)>& showWizard)
{
    // Both files live in a folder of their own that only this user can
    // read; it goes, with whatever is in it, when this function ends.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/owz-XXXXXX"));
    QString base;
    if (folder.isValid()) {
        // A temporary file in the private folder gives a unique base. Its three-letter suffix is
        // chopped so that "qul" can be appended.
        QTemporaryFile probe(folder.filePath(QStringLiteral("owzXXXXXX.tmp")));
        if (probe.open()) {
            base = probe.fileName();
            base.chop(3); // "owz....tmp" -> "owz...."
        }
    }
    if (base.isEmpty()) {
        Prompter::error(this, LoadStr(sidSaveError));
        return false;
    }
    const QString designFile = base + QStringLiteral("qul");
    const QString pictureFile = designFile + QStringLiteral(".BMP");

    ClearSelection();
    int side, face;
    ShownSlot(&side, &face);
    // A copy for the order is not a save of the design: its undo history stays.
    const UndoHistory undo = Card->Undo;
    QList<std::pair<int, int>> backgroundsLeftOut;
    const bool written =
        DocumentWriter(*Card, designFile, Layout, DataFileName, Zoom, side, face, false, nullptr, &backgroundsLeftOut);
    // The history is put back before the result is checked, so a failed write leaves it as it was
    // too.
    Card->Undo = undo;
    if (!written) {
        Prompter::error(this, LoadStr(sidSaveError));
        return false;
    }
    // Printed copies without a background the design shows are not what
    // the user would order.
    if (!backgroundsLeftOut.isEmpty()) {
        FillPropertyEditor(false);
        TellBackgroundsNotSaved(backgroundsLeftOut, true);
        return false;
    }
    try {
        // The picture at 400 % is only a backup copy. A failure removes any partial file and
        // warns, and the wizard still opens.
        SaveBitmapFile(RenderDesignPicture(400), pictureFile);
    } catch (const std::exception&) {
        QFile::remove(pictureFile);
        Prompter::warning(this, QStringLiteral("Error saving image backup copy.\n\nYour design can still be "
                                               "submitted."));
    }
    FillPropertyEditor(false);
    // showWizard gets the temporary design path. That path is valid only during this call, because
    // the folder is removed on return.
    if (showWizard)
        showWizard(designFile);
    return true;
}

// ---------------------------------------------------------------------------
// Printing

namespace {

// Raised from the element callback when the user cancels a running job.
class EPrintCancelled : public std::runtime_error {
public:
    EPrintCancelled() : std::runtime_error("Printing was cancelled.") {}
};

} // namespace

void TMDIChildForm::setUpPrinter()
{
    // The preview printer is made once per window, with fixed text options and this window's draw
    // callback. Later calls only point it at the printer again and refresh it.
    if (!PreviewPrinter) {
        PreviewPrinter = new TPreviewPrinter(this);
        PreviewPrinter->SetUnits(unInches);
        TTextOptions& o = PreviewPrinter->TextOptions();
        o.Columns = 2;
        o.Rows = 5;
        o.PrintPageNumber = pnNone;
        o.AllowEditPageNum = false;
        o.AllowEditHeader = false;
        o.AllowEditFooter = false;
        PreviewPrinter->ShowGrid = false;
        PreviewPrinter->ZoomOption = zoFitToPage;
        PreviewPrinter->ZoomVal = 100;
        PreviewPrinter->DialogParent = this;
        PreviewPrinter->OnDrawElement = [this](TPreviewPrinter* sender, int element, int rec, const QRect& r,
                                               QPainter* canvas) {
            PreviewPrinterDrawElement(sender, element, rec, r, canvas);
        };
    }
    // The frame's printer is the one Printer Setup chose.
    PreviewPrinter->SetPrinter(m_frame ? m_frame->Printer() : nullptr);
    PreviewPrinter->Title = windowTitle();
    QPrinter* printer = PreviewPrinter->Printer();

    // Without a frame, setting the orientation defaults to on. The sheet is computed against the
    // printer's current landscape state, and only with the option is it pushed onto the printer.
    const bool setOrientation = m_frame ? m_frame->Options.SetOrientation : true;
    const PrintSheet sheet =
        ComputePrintSheet(Layout, setOrientation, printer->pageLayout().orientation() == QPageLayout::Landscape);
    if (setOrientation)
        ApplySheetToPrinter(sheet, true, *printer);
    // Crop marks need both a frame and its option.
    ApplyPrintSheet(sheet, m_frame && m_frame->Options.CropMarks, PreviewPrinter->TextOptions());
}

void TMDIChildForm::PrintDesign(bool preview)
{
    // Prints or previews the fronts, and then the backs when asked. The order matters: the shown
    // region is stored, the form runs, the caches are cleared, the printer is set up, the data
    // file is opened again, and only then does the job run.
    int shownSide = 0, shownFace = 0;
    ShownSlot(&shownSide, &shownFace);
    ClearSelection();
    // The region on show is stored into the document; elements are drawn
    // from the stored regions, never from the live controls.
    if (!Card->ChangeRegion(shownSide, shownFace, -1, -1, Zoom, Handlers()))
        return;
    const long long perSheetWide = static_cast<long long>(Layout.Rows) * Layout.Columns;
    // Rows times Columns is computed in 64 bits and must stay under INT_MAX / 4. For example, 10
    // rows by 4 columns give 40 cells per sheet, which is also the default quantity.
    if (Layout.Rows < 1 || Layout.Columns < 1 || perSheetWide > INT_MAX / 4) {
        Prompter::error(this, QStringLiteral("The layout of this design cannot be printed."));
        return;
    }
    const int perSheet = static_cast<int>(perSheetWide);
    TPrintForm form(this, perSheet, Reader->IsOpen() ? Reader->RecordCount() : 0);
    form.QtyEdit->setText(QString::number(perSheet));
    form.SidePanel->setVisible(Layout.BackPrintable == 1);
    // Index 0 prints fronts and then backs, 1 fronts only, and 2 backs only. A layout with no
    // region type starts at 1.
    form.SideCombo->setCurrentIndex(Layout.RegionType == rtNone ? 1 : 0);
    if (form.exec() != QDialog::Accepted)
        return;

    struct JobEnd {
        TMDIChildForm* w;
        // However the function is left, the region caches are emptied and the editor is refilled,
        // so a later job reads the document again.
        ~JobEnd()
        {
            for (auto& side : w->m_printRegions)
                for (PrintRegion& r : side)
                    r = PrintRegion();
            w->FillPropertyEditor(false);
        }
    } jobEnd{this};
    // The caches are also cleared before the job, so edits made since the last job are read fresh.
    for (auto& side : m_printRegions)
        for (PrintRegion& r : side)
            r = PrintRegion();

    // The job sets the printer to the design's paper; the printer keeps the
    // paper and orientation Printer Setup chose for the jobs after it.
    struct PageLayoutKeep {
        QPrinter* p;
        QPageLayout kept;
        ~PageLayoutKeep()
        {
            if (p)
                p->setPageLayout(kept);
        }
    } pageLayoutKeep{m_frame ? m_frame->Printer() : nullptr,
                     m_frame ? m_frame->Printer()->pageLayout() : QPageLayout()};
    setUpPrinter();
    // The job starts at the data file's first record.
    if (!DataFileName.isEmpty()) {
        QStringList names;
        QString why;
        const int fields = Reader->Open(DataFileName, names, &why);
        if (m_frame)
            m_frame->SetDataFieldNames(fields >= 0 ? names : QStringList());
        if (fields < 0) {
            Prompter::error(this, QStringLiteral("The linked DB file %1 could not be opened, so its records "
                                                 "cannot be printed.%2")
                                      .arg(QDir::toNativeSeparators(DataFileName),
                                           why.isEmpty() ? QString() : QStringLiteral("\n\n") + why));
            return;
        }
    }

    // A start that does not parse becomes record 1, and a quantity that does not parse becomes one
    // sheet's worth.
    bool ok = false;
    PrintStart = form.StartEdit->text().trimmed().toInt(&ok);
    if (!ok)
        PrintStart = 1;
    int quantity = form.QtyEdit->text().trimmed().toInt(&ok);
    if (!ok)
        quantity = perSheet;
    const int choice = form.SideCombo->currentIndex();
    const int side = choice == 2 ? 1 : 0;
    const bool backs = side == 1 || (choice == 0 && Layout.BackPrintable == 1);
    if (!ConfirmUnprintableMergeValues(preview, side == 0, backs, quantity))
        return;
    QPrinter* printer = PreviewPrinter->Printer();
    // The output name is kept so it can be restored after the backs are run.
    const QString outputName = printer->outputFileName();
    if (!RunPreviewPrinter(preview, side, PrintStart, quantity))
        return;

    // Backs follow only for a layout with a printable back and the front-and-back choice, and only
    // after a front run that succeeded.
    if (Layout.BackPrintable != 1 || choice != 0)
        return;
    RegionFlags flags;
    GetRegionGeometry(Layout, false, nullptr, nullptr, nullptr, &flags);
    const int turn = flags.B;
    form.OptionsGroup->hide();
    form.FlipPanel->setVisible(flags.C == 1);
    form.InstructionsGroup->show();
    form.SingleSideMemo->hide();
    // turn 0 shows the top-flip instructions and turn 1 the side-flip ones.
    form.TopFlipMemo->setVisible(turn == 0);
    form.SideFlipMemo->setVisible(turn == 1);
    form.FlipCheck->setChecked(false);
    if (preview)
        form.UsePreviewInstructions();
    if (form.exec() != QDialog::Accepted)
        return;
    // Checking Flip inverts turn, so turn 1 gives PrintFlip 0 and turn 0 gives 1.
    PrintFlip = form.FlipCheck->isChecked() ? 1 - turn : turn;
    // The backs go to a file of their own: the fronts' file is not
    // overwritten.
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat || !outputName.isEmpty();
    if (!preview && toFile)
        printer->setOutputFileName(QString());
    RunPreviewPrinter(preview, 1, PrintStart, quantity);
    if (!preview && toFile)
        printer->setOutputFileName(outputName);
}

bool TMDIChildForm::RunPreviewPrinter(bool preview, int side, int start, int quantity)
{
    // Returns true after a preview or a finished print. It returns false on a cancel, a declined
    // replace, or an error.
    PrintSide = side;
    QPrinter* printer = PreviewPrinter->Printer();
    // A file name asked for this job (or by the preview's Print) is not kept
    // for the next one.
    const bool askedName = printer->outputFormat() == QPrinter::PdfFormat && printer->outputFileName().isEmpty();
    struct NameReset {
        QPrinter* p;
        bool on;
        ~NameReset()
        {
            if (on)
                p->setOutputFileName(QString());
        }
    } nameReset{printer, askedName};

    const TTextOptions& o = PreviewPrinter->TextOptions();
    try {
        if (side == 1) {
            // The backs of the job that printed `quantity` fronts from
            // `start`: every sheet of that job, turned over.
            m_frontStart = start;
            m_frontCount = quantity;
            // The backs cover whole sheets of the front job. With 2 sheets of 3 rows and 2
            // columns, the back job has 12 elements.
            const int sheets = sheetPageCount(o.Rows, o.Columns, start, quantity);
            if (sheets < 1)
                throw EPreviewPrinterError("There is nothing to print.");
            PreviewPrinter->InitNonGenerated(1, sheets * o.Rows * o.Columns);
        } else {
            PreviewPrinter->InitNonGenerated(start, quantity);
        }
        if (preview) {
            PreviewPrinter->Preview();
            return true;
        }
        // The progress window appears when the first page is drawn, so it
        // never stands over the prompt for a file name.
        std::unique_ptr<TPrintProgressForm> progress;
        m_printCancelled = false;
        m_progressClock.invalidate(); // events are seen at the first element
        // Declared after `progress`, so it is destroyed first. The window's pointer and the status
        // callback are cleared before the progress form goes.
        struct ProgressEnd {
            TMDIChildForm* w;
            ~ProgressEnd()
            {
                w->m_progress = nullptr;
                w->PreviewPrinter->OnStatus = nullptr;
            }
        } progressEnd{this};
        PreviewPrinter->OnStatus = [this, &progress](TPreviewPrinter* sender, const QString& message, int,
                                                     TStatusType type) {
            // Only printing messages create or update the form, which is sized to the job's
            // element count.
            if (type != stPrinting)
                return;
            if (!progress) {
                progress = std::make_unique<TPrintProgressForm>(sender->ElementCount(), window());
                progress->setValue(0);
                progress->show();
                m_progress = progress.get();
            }
            progress->setLabelText(message);
        };
        // A file named in Printer Setup is not replaced without asking (a
        // name asked for now was asked about in its own prompt).
        if (!askedName && !ConfirmPrintFileReplace(this, *printer))
            return false;
        return PreviewPrinter->Print();
    } catch (const std::exception& e) {
        // A cancel thrown from the draw callback ends here and is swallowed silently; other errors
        // are shown. The flag is reset for the next job.
        if (!m_printCancelled)
            Prompter::error(this, QString::fromLocal8Bit(e.what()));
        m_printCancelled = false;
        return false;
    }
}

void TMDIChildForm::PreviewPrinterDrawElement(TPreviewPrinter*, int Element, int Rec, const QRect& R,
                                              QPainter* Canvas)
{
    // Updating stays raised for the whole element and is restored on any exit, including an
    // exception.
    struct UpdatingScope {
        bool& flag;
        bool was;
        explicit UpdatingScope(bool& f) : flag(f), was(f) { flag = true; }
        ~UpdatingScope() { flag = was; }
    } updating(Updating);

    const int rows = Layout.Rows;
    const int columns = Layout.Columns;
    const bool back = PrintSide == 1;
    int number = Rec;
    if (back) {
        // The back job covers whole sheets; each cell shows the back of the
        // front printed behind it, with that front's number.
        const int perSheet = std::max(1, rows * columns);
        // In the back job, Rec counts cells over whole sheets: Rec 8 with 6 cells per sheet is
        // sheet 1. The cell is mirrored by PrintFlip and mapped to its front's number, and a
        // number below 1 leaves the cell blank.
        const int sheet = (Rec - 1) / perSheet;
        number = FrontJobNumber(sheet, MirrorElement(Element, rows, columns, PrintFlip), rows, columns, m_frontStart,
                                m_frontCount);
    }
    if (number >= 1) {
        int32_t regionW = 0, regionH = 0;
        // Each face of the side is drawn in its own part of the cell, scaled so the region fills
        // it: a 350-wide region in a 175-pixel face is scaled by 0.5.
        const int faces = GetRegionGeometry(Layout, back, nullptr, &regionW, &regionH);
        for (int f = 0; f < faces && regionW > 0 && regionH > 0; ++f) {
            const QRect r = PrintFaceRect(R, Layout.RegionType, PrintSide, f);
            if (r.width() <= 0 || r.height() <= 0)
                continue;
            Canvas->save();
            Canvas->translate(r.left(), r.top());
            Canvas->scale(static_cast<double>(r.width()) / regionW, static_cast<double>(r.height()) / regionH);
            // What lies beyond the region is cut off, as on the design surface.
            if (printRegion(PrintSide, f).overhangs(regionW, regionH))
                Canvas->setClipRect(QRect(0, 0, regionW, regionH), Qt::IntersectClip);
            // The painter state is restored before any exception leaves, so the preview's canvas
            // is not left translated or clipped.
            try {
                DrawPrintElement(number, Canvas, PrintSide, f);
            } catch (...) {
                Canvas->restore();
                throw;
            }
            Canvas->restore();
        }
    }

    // The program stays responsive (and the job can be cancelled) without
    // spending the job's time on the event loop.
    if (m_progress) {
        // The last element is a chance to cancel too: a job whose file is
        // still to be written can always be cancelled.
        const bool last = Rec >= PreviewPrinter->ElementCount();
        // Besides the last element, events run at the first element and at elements 1, 6, 11 and
        // so on, once 40 ms have passed.
        if (last || !m_progressClock.isValid() || (Element % 5 == 1 && m_progressClock.elapsed() >= 40)) {
            m_progressClock.restart();
            m_progress->setValue(std::min(Rec, m_progress->maximum()));
            QCoreApplication::processEvents();
        }
        // Cancel is checked on every element while a progress form exists. The throw ends Print,
        // and RunPreviewPrinter catches it without a message.
        if (m_progress->CancelRequested()) {
            m_printCancelled = true;
            throw EPrintCancelled();
        }
    }
}

const TMDIChildForm::PrintRegion& TMDIChildForm::printRegion(int side, int face)
{
    // Decodes a stored region once per job into records at 100 % and caches it with its
    // background, its margins and the objects' overall extent. A slot out of range, or damaged
    // bytes, throws ECardError.
    if (side < 0 || side >= Card::kSides || face < 0 || face >= Card::kFaces)
        throw ECardError("The design has no such region.");
    PrintRegion& region = m_printRegions[side][face];
    if (region.read)
        return region;
    const QByteArray& bytes = Card->Objects[side][face];
    region.objects.clear();
    qsizetype pos = 0;
    for (int32_t i = 0; i < Card->ObjectCount[side][face]; ++i) {
        const char* src = bytes.constData() + pos;
        const qsizetype available = bytes.size() - pos;
        const qsizetype span = DiskObjectSpan(src, available);
        // The record's kind comes from the object's first byte; with no bytes left it falls back
        // to a box. The objects are read back to back, each starting where the last one ended.
        auto record = std::make_unique<ObjectRecord>(nullptr, available > 0 ? src[0] : static_cast<char>(okBox));
        if (span == 0 || !ReadDiskObject(*record, nullptr, src, available, 100, false))
            throw ECardError("The design's objects are damaged and cannot all be printed.");
        region.objects.push_back(std::move(record));
        pos += span;
    }
    region.background = Card->Backgrounds[side][face];
    for (const auto& r : region.objects) {
        region.left = std::min(region.left, r->Left);
        region.top = std::min(region.top, r->Top);
        // The right and bottom edges are computed in 64 bits, so Left plus Width cannot overflow.
        region.right = std::max<int64_t>(region.right, int64_t(r->Left) + r->Width);
        region.bottom = std::max<int64_t>(region.bottom, int64_t(r->Top) + r->Height);
    }
    for (int i = 0; i < 4; ++i)
        region.margins[i] = Card->Margins[side][face][i];
    region.read = true;
    return region;
}

void TMDIChildForm::DrawPrintElement(int number, QPainter* canvas, int side, int face)
{
    // Draws one region for record `number`: the background inside the margins, then each printable
    // object in stored order at 100 %, with the reader supplying merge values.
    const PrintRegion& region = printRegion(side, face);
    int32_t width = 0, height = 0;
    GetRegionGeometry(Layout, false, nullptr, &width, &height);

    // The background first, inside the region's margins (left, right, top,
    // bottom).
    if (!region.background.isEmpty()) {
        const int32_t* m = region.margins;
        // The margins are stored left, right, top, bottom. Width 350 with left 10 and right 20
        // gives a target 320 wide starting at x 10.
        const QRectF target(m[0], m[2], double(width) - m[1] - m[0], double(height) - m[3] - m[2]);
        if (target.width() > 0 && target.height() > 0)
            region.background.draw(*canvas, target);
    }
    for (const std::unique_ptr<ObjectRecord>& record : region.objects) {
        const ObjectRecord& r = *record;
        // Non-printing objects show on the surface only.
        if (r.isNonPrinting())
            continue;
        const gdi::Rect rect{r.Left, r.Top, r.Left + r.Width, r.Top + r.Height};
        if (r.Kind == okPicture) {
            if (r.Picture.isEmpty())
                continue;
            // Pictures draw with a black pen over an opaque white background, with the painter's
            // state saved around them.
            canvas->save();
            canvas->setPen(Qt::black);
            canvas->setBackground(Qt::white);
            canvas->setBackgroundMode(Qt::OpaqueMode);
            r.Picture.draw(*canvas, QRectF(rect.toQRect()));
            canvas->restore();
        } else {
            ObjectPainter(Card.get(), *canvas, rect, r, number, 100, Reader.get());
        }
    }
}

// ---------------------------------------------------------------------------
// The property editor bridge and the design lock

namespace {

// Sets a flag while in scope and puts back its old value however the scope
// is left, so one odd object can never leave the editor frozen.
class Filling {
public:
    explicit Filling(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~Filling() { m_flag = m_old; }
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

QString lineText(const QByteArray& line) { return codepage::decode(line); }

// A counter marker's digits: length and start, both 0 when they do not parse.
void parseCounter(const QString& line, int* length, long* start)
{
    *length = 0;
    *start = 0;
    // The digits start at index 3, and three characters are left at each end. Their count, capped
    // at 100, is the length and their value is the start: a line of 10 characters gives length 4.
    const qsizetype n = line.size() - 6;
    if (n <= 0)
        return;
    bool ok = false;
    const long v = line.mid(3, n).toLong(&ok);
    if (!ok)
        return;
    *length = static_cast<int>(std::min<qsizetype>(n, 100));
    *start = v;
}

// The bit count of a bitmap file image's pixels (0 when unknown).
int bitmapBits(const QByteArray& bmp)
{
    // Skips the 14-byte file header. The info header's own size picks where the bit count lies:
    // offset 10 for a 12-byte header, offset 14 for 40 bytes or more. Any other size, or an image
    // too short, gives 0.
    constexpr int kFileHeader = 14;
    if (bmp.size() < kFileHeader + 12)
        return 0;
    const char* info = bmp.constData() + kFileHeader;
    const uint32_t headerSize = le::u32(info);
    if (headerSize == 12)
        return le::u16(info + 10);
    if (headerSize >= 40 && bmp.size() >= kFileHeader + 16)
        return le::u16(info + 14);
    return 0;
}

bool isEnhancedMetafile(const QByteArray& bytes)
{
    // Needs at least 44 bytes, a first 32-bit value of 1, and the four-byte signature at offset
    // 40. Anything else is labelled a Windows metafile by the caller.
    return bytes.size() >= 44 && le::u32(bytes.constData()) == 1 && bytes.mid(40, 4) == QByteArrayLiteral(" EMF");
}

int comboIndexInRange(int value, int first, int count)
{
    // Maps a value to its index in a combo whose entries start at `first`, or -1 outside it: a
    // shadow of -3 with first -10 and 21 entries gives 7.
    const int i = value - first;
    return i >= 0 && i < count ? i : -1;
}

bool defaultAskFont(QWidget* parent, QFont* font)
{
    bool ok = false;
    // Only scalable fonts are offered, and the font changes only on OK.
    const QFont chosen = QFontDialog::getFont(&ok, *font, parent, QStringLiteral("Font"), QFontDialog::ScalableFonts);
    if (ok)
        *font = chosen;
    return ok;
}

} // namespace

bool TMDIChildForm::IsDesignUnlocked() const
{
    // The typed password is encoded to code page 1252 before the document checks it.
    return Card->CheckProtectionPassword(codepage::encode1252(EnteredPassword));
}

void TMDIChildForm::FillEditorControls(TPropertyEditor* e, bool force)
{
    // Both the window's and the frame's updating flags stay raised for the whole fill.
    // ApplyProperties returns at once while Updating is set, so filling the fields does not write
    // them back.
    Filling filling(Updating);
    Filling frameFilling(m_frame->PropertyEditorUpdating);
    if (m_frame->PropertyEditorWindow)
        m_frame->PropertyEditorWindow->show();

    const QList<ObjectControl*> sel = SelectedObjects();
    // Only a single selection with a record fills the pages; anything else hides the panel.
    // EditorKind ('G', 'T', 'S' or blank) records which pages are shown, so pages are rebuilt only
    // when the kind changes or with force.
    ObjectRecord* r = sel.size() == 1 ? sel.first()->record() : nullptr;
    if (!r) {
        e->ObjectCombo->setCurrentIndex(-1);
        e->PropertyPanel->setVisible(false);
        EditorKind = ' ';
        return;
    }
    ObjectControl* c = sel.first();
    e->ObjectCombo->setCurrentIndex(e->ObjectCombo->findText(c->objectName(), Qt::MatchExactly));
    e->PropertyPanel->setVisible(true);
    // The object's own bounds at 100 %, as stored.
    r->takeControlBounds(Zoom);
    e->GeneralLeftEdit->setText(QString::number(r->Left));
    e->GeneralTopEdit->setText(QString::number(r->Top));
    e->GeneralWidthEdit->setText(QString::number(r->Width));
    e->GeneralHeightEdit->setText(QString::number(r->Height));
    e->GeneralNonPrintingCheck->setChecked(r->isNonPrinting());
    e->GeneralLockedCheck->setChecked(r->isLocked());

    if (r->Kind == okPicture) {
        if (force || EditorKind != 'G') {
            e->ShowPages({TPropertyEditor::pgGraphic}, TPropertyEditor::pgGraphic);
            EditorKind = 'G';
        }
        const Graphic& g = r->Picture;
        const QSize size = g.size();
        if (g.kind() == Graphic::Kind::Bitmap) {
            e->PicTypeLabel->setText(QStringLiteral("Bitmap (BMP)"));
            e->PicPropPanel->setVisible(true);
            int bits = 0, palette = 0;
            QString depth;
            switch (bitmapBits(g.bytes())) {
            case 1: depth = QStringLiteral("1 bit (2 color)"); bits = 1; palette = 2; break;
            case 4: depth = QStringLiteral("4 bit (16 colors)"); bits = 4; palette = 16; break;
            case 8: depth = QStringLiteral("8 bit (256 Colors)"); bits = 8; palette = 256; break;
            case 15:
            case 16: depth = QStringLiteral("16 bit (HiColor)"); bits = 16; break;
            case 24: depth = QStringLiteral("24 bit (16 Million Colors)"); bits = 24; break;
            case 32: depth = QStringLiteral("32 bit (True Color)"); bits = 32; break;
            default: depth = QStringLiteral("Custom Color Depth"); break;
            }
            e->PicColorDepthLabel->setText(depth);
            if (bits == 0) {
                e->PicStoreSizeLabel->setText(QStringLiteral("Unknown"));
            } else {
                // Estimates the stored size from rows padded to 4 bytes, plus 4 bytes per palette
                // entry, plus 40. For 100 by 50 at 8 bits, the stride is 100 and the total is 5000
                // + 1024 + 40 = 6064 bytes.
                const int64_t stride = (int64_t(size.width()) * bits + 31) / 32 * 4;
                const int64_t bytes = stride * size.height() + int64_t(palette) * 4 + 40;
                e->PicStoreSizeLabel->setText(QString::number(bytes) + QStringLiteral(" bytes"));
            }
        } else {
            e->PicPropPanel->setVisible(false);
            e->PicTypeLabel->setText(isEnhancedMetafile(g.bytes()) ? QStringLiteral("Enhanced Metafile (EMF)")
                                                                   : QStringLiteral("Windows Metafile (WMF)"));
        }
        e->PicSizeLabel->setText(QString::number(size.width()) + QStringLiteral(" x ")
                                 + QString::number(size.height()));
        return;
    }

    if (!IsObjectKind(r->Kind)) {
        // An object of a kind this program does not know: its position, size
        // and flags only.
        e->ShowPages({}, TPropertyEditor::pgGeneral);
        EditorKind = ' ';
        return;
    }
    if (m_frame->Options.SaveProperties)
        Card->RememberObjectDefaults(r->Kind, r->ForeColor, r->BackColor, r->Style, r->LineSize, r->PenStyle,
                                     r->Font.value_or(gdi::defaultFont()), r->TextStyle, r->ShadowDX, r->ShadowDY,
                                     r->Rotation);
    const auto showColor = [](TFnpComboColor* combo, gdi::COLORREF color) {
        combo->setCurrentIndex(-1);
        combo->SetSelectedColor(color);
    };

    if (r->Kind == okText) {
        if (force || EditorKind != 'T') {
            e->ShowPages({TPropertyEditor::pgText, TPropertyEditor::pgTextProp}, TPropertyEditor::pgText);
            EditorKind = 'T';
        }
        // VarTextList holds every line of the text, while the memo shows only the first line,
        // converted by LineToMemo.
        e->VarTextList.clear();
        for (const QByteArray& l : r->Lines)
            e->VarTextList << lineText(l);
        const QString first = e->VarTextList.value(0);
        e->TextMemo->setPlainText(TPropertyEditor::LineToMemo(first));

        const gdi::LogFont font = r->Font.value_or(gdi::defaultFont());
        e->TextFontCombo->SelectFont(codepage::decode(font.FaceName));
        e->TextFontSizeCombo->setCurrentText(QString::number(gdi::heightToPoints(font.Height)));
        e->BoldCheck->setChecked(font.Weight >= 600);
        e->ItalicCheck->setChecked(font.Italic != 0);
        e->UnderlineCheck->setChecked(font.Underline != 0);
        e->StrikeoutCheck->setChecked(font.StrikeOut != 0);
        showColor(e->TextColorFGCombo, r->ForeColor);
        showColor(e->TextColorBGCombo, r->BackColor);
        // The shadow combos list offsets from -10 to 10; an offset outside that range leaves them
        // blank.
        e->TextShadowDXCombo->setCurrentIndex(comboIndexInRange(r->ShadowDX, -10, 21));
        e->TextShadowDYCombo->setCurrentIndex(comboIndexInRange(r->ShadowDY, -10, 21));
        // Rotation is stored in tenths of a degree and shown in whole degrees. Justification is
        // offered only for text that is not rotated.
        e->TextRotationEdit->setText(QString::number(r->Rotation / 10));
        e->TextJustifyRadioGroup->setVisible(e->TextRotationEdit->text() == QStringLiteral("0"));
        FillTextStyleCombos(e->TextStyleCombo, e->TextParam1Combo, e->TextParam1Label, e->TextParam2Combo,
                            e->TextParam2Label, e->TextParam3Combo, e->TextParam3Label, r->TextStyle);
        // A style outside 0..2 shows as the first justification.
        e->TextJustifyRadioGroup->SetItemIndex(r->Style >= 0 && r->Style <= 2 ? r->Style : 0);
        e->DBFieldCombo->clear();
        e->DBFieldCombo->addItems(m_frame->DataFieldNames);
        e->DBFieldCombo->setCurrentIndex(-1);
        e->CounterLengthEdit->clear();
        e->CounterStartEdit->clear();

        // The kind of text, recognised from its markers. A text of several
        // lines is never a counter or a field.
        const bool marker = e->VarTextList.size() == 1 && first.size() >= 4 && first.startsWith(QStringLiteral("{-"))
            && first.endsWith(QStringLiteral("-}")) && !first.contains(QLatin1Char('\n'))
            && !first.contains(QLatin1Char('\r'));
        // Several lines always mean variable text. One line with a '_' after "{-" is a counter. A
        // marked line with a data file linked is a field, so "{-Name-}" selects the field Name.
        if (e->VarTextList.size() >= 2) {
            e->VarTextRadio->setChecked(true);
        } else if (marker && first.at(2) == QLatin1Char('_')) {
            int length = 0;
            long start = 0;
            parseCounter(first, &length, &start);
            e->CounterLengthEdit->setText(QString::number(length));
            e->CounterStartEdit->setText(QString::number(start));
            e->CounterRadio->setChecked(true);
        } else if (marker && !DataFileName.isEmpty()) {
            e->DBRadio->setChecked(true);
            // The field name is the text between the two-character markers at each end; a name not
            // in the list leaves the combo blank.
            const int i = e->DBFieldCombo->findText(first.mid(2, first.size() - 4), Qt::MatchExactly);
            e->DBFieldCombo->setCurrentIndex(i);
        } else {
            e->SingleTextRadio->setChecked(true);
        }
        // Only the controls that belong to the chosen kind of text are enabled.
        e->TextMemo->setEnabled(e->SingleTextRadio->isChecked());
        e->PickTextBtn->setEnabled(e->SingleTextRadio->isChecked());
        e->VarTextBtn->setEnabled(e->VarTextRadio->isChecked());
        e->CounterLengthEdit->setEnabled(e->CounterRadio->isChecked());
        e->CounterStartEdit->setEnabled(e->CounterRadio->isChecked());
        e->DBFieldCombo->setEnabled(e->DBRadio->isChecked());
        e->DBFileBtn->setEnabled(e->DBRadio->isChecked());
        return;
    }

    // Lines and shapes.
    if (force || EditorKind != 'S') {
        e->ShowPages({TPropertyEditor::pgShape}, TPropertyEditor::pgShape);
        EditorKind = 'S';
    }
    const bool line = r->Kind == okLine;
    e->ShapeLineTypeRadioGroup->setVisible(line);
    e->ShapeStyleRadioGroup->setVisible(!line);
    if (line) {
        e->ShapeLineTypeRadioGroup->SetItemIndex(r->LineType);
        e->ShapeColorBGCombo->setVisible(false);
        e->ShapeColorBGLabel->setVisible(false);
    } else {
        // A style outside 0..2 leaves the group unselected. ItemIndex is then -1, not 0, so the
        // fill colour is shown.
        e->ShapeStyleRadioGroup->SetItemIndex(r->Style >= 0 && r->Style <= 2 ? r->Style : -1);
        // The fill colour matters only for filled and shadowed shapes.
        const bool fill = e->ShapeStyleRadioGroup->ItemIndex() != 0;
        e->ShapeColorBGCombo->setVisible(fill);
        e->ShapeColorBGLabel->setVisible(fill);
    }
    // Line sizes 1..6 map to indices 0..5; any other size leaves the combo blank.
    e->ShapeLineSizeCombo->setCurrentIndex(comboIndexInRange(r->LineSize, 1, 6));
    showColor(e->ShapeColorFGCombo, r->ForeColor);
    showColor(e->ShapeColorBGCombo, r->BackColor);
}

void TMDIChildForm::ApplyProperties()
{
    // Writes the editor's fields into the first selected object, and does nothing while the editor
    // is being filled. Before and after copies are serialised: an unchanged object records
    // nothing, and otherwise one properties entry is pushed, or the last one is updated while
    // typing continues.
    if (Updating || !m_frame->PropertyEditor)
        return;
    TPropertyEditor* e = m_frame->PropertyEditor;
    const QList<ObjectControl*> sel = SelectedObjects();
    if (sel.isEmpty() || !sel.first()->record())
        return;
    ObjectControl* c = sel.first();
    ObjectRecord* r = c->record();
    const QByteArray oldCopy = WriteDiskObject(*r, Zoom);

    // Position and size: each field that holds a number applies on its own.
    const auto number = [](QLineEdit* edit, int32_t* out, int32_t min) {
        // A field that does not parse, or is below min, leaves that bound as it was. Width and
        // height need at least 1, and every value goes through ClampObjectBound.
        bool ok = false;
        const int v = edit->text().trimmed().toInt(&ok);
        if (ok && v >= min)
            *out = ClampObjectBound(v);
    };
    // Left and top accept any int value, negatives included.
    constexpr int32_t kAnyPosition = std::numeric_limits<int32_t>::min();
    number(e->GeneralLeftEdit, &r->Left, kAnyPosition);
    number(e->GeneralTopEdit, &r->Top, kAnyPosition);
    number(e->GeneralWidthEdit, &r->Width, 1);
    number(e->GeneralHeightEdit, &r->Height, 1);
    r->showAtZoom(Zoom);

    r->Flags = (r->Flags & ~(ofNonPrinting | ofLocked)) | (e->GeneralNonPrintingCheck->isChecked() ? ofNonPrinting : 0)
        | (e->GeneralLockedCheck->isChecked() ? ofLocked : 0);
    // A negative value means no colour is chosen, and the stored colour stays.
    const auto setColor = [](TFnpComboColor* combo, gdi::COLORREF* out) {
        const int64_t v = combo->GetSelectedColor();
        if (v >= 0)
            *out = gdi::COLORREF(v);
    };

    if (r->Kind == okText) {
        r->Lines.clear();
        for (const QString& l : e->VarTextList)
            r->Lines << codepage::encode1252(l);
        gdi::LogFont font = r->Font.value_or(gdi::defaultFont());
        if (e->TextFontCombo->currentIndex() >= 0)
            font.FaceName = codepage::encode1252(e->TextFontCombo->currentText()).left(gdi::LogFont::kFaceSize - 1);
        bool ok = false;
        const int points = e->TextFontSizeCombo->currentText().trimmed().toInt(&ok);
        // Only a changed size is converted, so a stored height is never re-rounded.
        if (ok && points > 0 && points <= 1000 && points != gdi::heightToPoints(font.Height))
            font.Height = gdi::pointsToHeight(points);
        // The weight changes only when the Bold box disagrees with the stored weight, so a weight
        // of 600 stays as it is while the box is checked.
        if (e->BoldCheck->isChecked() != (font.Weight >= 600))
            font.Weight = e->BoldCheck->isChecked() ? gdi::FW_BOLD : gdi::FW_NORMAL;
        font.Italic = e->ItalicCheck->isChecked() ? 1 : 0;
        font.Underline = e->UnderlineCheck->isChecked() ? 1 : 0;
        font.StrikeOut = e->StrikeoutCheck->isChecked() ? 1 : 0;
        r->Font = font;
        setColor(e->TextColorFGCombo, &r->ForeColor);
        setColor(e->TextColorBGCombo, &r->BackColor);
        if (e->TextShadowDXCombo->currentIndex() >= 0)
            r->ShadowDX = int8_t(e->TextShadowDXCombo->currentIndex() - 10);
        if (e->TextShadowDYCombo->currentIndex() >= 0)
            r->ShadowDY = int8_t(e->TextShadowDYCombo->currentIndex() - 10);
        const int degrees = e->TextRotationEdit->text().trimmed().toInt(&ok);
        // Typing the same whole degrees keeps the stored tenths: a stored 455 shows 45 and stays
        // 455 unless another number is typed. Values beyond 100000 degrees are ignored.
        if (ok && degrees != r->Rotation / 10 && std::abs(degrees) <= 100000)
            r->Rotation = degrees * 10;
        r->TextStyle = ReadTextStyleCombos(e->TextStyleCombo, e->TextParam1Combo, e->TextParam2Combo,
                                           e->TextParam3Combo, r->TextStyle);
        const int justify = e->TextJustifyRadioGroup->ItemIndex();
        if (justify >= 0)
            r->Style = justify;
    } else if (r->Kind != okPicture && IsObjectKind(r->Kind)) {
        if (r->Kind == okLine) {
            if (e->ShapeLineTypeRadioGroup->ItemIndex() >= 0)
                r->LineType = e->ShapeLineTypeRadioGroup->ItemIndex();
        } else if (e->ShapeStyleRadioGroup->ItemIndex() >= 0) {
            r->Style = e->ShapeStyleRadioGroup->ItemIndex();
        }
        if (e->ShapeLineSizeCombo->currentIndex() >= 0)
            r->LineSize = e->ShapeLineSizeCombo->currentIndex() + 1;
        setColor(e->ShapeColorFGCombo, &r->ForeColor);
        setColor(e->ShapeColorBGCombo, &r->BackColor);
    }
    if (r->Kind != okPicture && IsObjectKind(r->Kind) && m_frame->Options.SaveProperties)
        Card->RememberObjectDefaults(r->Kind, r->ForeColor, r->BackColor, r->Style, r->LineSize, r->PenStyle,
                                     r->Font.value_or(gdi::defaultFont()), r->TextStyle, r->ShadowDX, r->ShadowDY,
                                     r->Rotation);
    // The handles' lock follows the Locked box at once.
    LockSelectionToObjects();
    c->update();

    QByteArray newCopy = WriteDiskObject(*r, Zoom);
    Handles->UpdateBounds();
    // Nothing changed (an edit left without a change): nothing to record.
    if (newCopy == oldCopy)
        return;
    // A keystroke in the field typed in last, with nothing recorded since,
    // joins the step of the keystrokes before it: one undo takes back what
    // was typed there ("1" then "10" is one change of size, not two).
    QWidget* typing = QApplication::focusWidget();
    if (!e->AppliesEachKeystroke(typing))
        typing = nullptr;
    UndoHistory& undo = Card->Undo;
    UndoEntry* last = undo.Recent(0);
    // Merging needs the same focused field, no entry pushed since (the head is unchanged), nothing
    // to redo, and a last entry that is a properties change of this same object. Then only the
    // after copy is replaced, and the before copy from the first keystroke stays.
    if (typing && typing == m_typingField && undo.Head() == m_typingHead && undo.RedoCount() == 0 && last
        && last->Kind == ukProperties && last->Object == r->id()) {
        last->NewCopy = std::move(newCopy);
    } else {
        undo.PushUndo(ukProperties, r->id(), 0, 0, nullptr, nullptr, oldCopy, std::move(newCopy));
        m_typingField = typing;
        m_typingHead = undo.Head();
    }
    SetModified(true);
    m_frame->UpdateMenus();
}

bool TMDIChildForm::ChooseTextFont()
{
    const QList<ObjectControl*> sel = SelectedObjects();
    ObjectRecord* r = sel.isEmpty() ? nullptr : sel.first()->record();
    if (!r || r->Kind != okText)
        return false;
    const gdi::LogFont old = r->Font.value_or(gdi::defaultFont());
    QFont f = gdi::toQFont(old);
    // The dialog starts at the stored height in points, at least 1. AskFont replaces the dialog
    // when it is set.
    f.setPointSize(std::max(1, gdi::heightToPoints(old.Height)));
    const bool ok = AskFont ? AskFont(this, &f) : defaultAskFont(this, &f);
    if (!ok)
        return false;
    const QByteArray oldCopy = WriteDiskObject(*r, Zoom);
    gdi::LogFont lf = gdi::fromQFont(f);
    // Escapement and orientation are copied back from the old font, so the dialog's result cannot
    // reset them.
    lf.Escapement = old.Escapement;
    lf.Orientation = old.Orientation;
    r->Font = lf;
    if (m_frame->Options.SaveProperties)
        Card->RememberObjectDefaults(r->Kind, r->ForeColor, r->BackColor, r->Style, r->LineSize, r->PenStyle, lf,
                                     r->TextStyle, r->ShadowDX, r->ShadowDY, r->Rotation);
    sel.first()->update();
    QByteArray newCopy = WriteDiskObject(*r, Zoom);
    Handles->update();
    // A font identical to the stored one records nothing and returns false.
    if (newCopy == oldCopy)
        return false;
    Card->Undo.PushUndo(ukProperties, r->id(), 0, 0, nullptr, nullptr, oldCopy, std::move(newCopy));
    SetModified(true);
    FillPropertyEditor(false);
    m_frame->UpdateMenus();
    return true;
}

bool TMDIChildForm::ChangeGraphicPicture()
{
    const QList<ObjectControl*> sel = SelectedObjects();
    ObjectRecord* r = sel.isEmpty() ? nullptr : sel.first()->record();
    if (!r || r->Kind != okPicture)
        return false;
    Graphic g;
    // AskPicture replaces the picker dialog when it is set. An empty result changes nothing.
    if (AskPicture) {
        g = AskPicture(this);
    } else {
        TPickPicForm dialog(this, false, m_frame->Options.ReduceColor, m_frame->Options.GraphicFolder);
        dialog.SetPicture(r->Picture);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        g = dialog.Picture();
    }
    // OK on the picture as it was changes nothing.
    if (g.isEmpty() || g == r->Picture)
        return false;
    const QByteArray oldCopy = WriteDiskObject(*r, Zoom);
    r->Picture = g;
    QByteArray newCopy = WriteDiskObject(*r, Zoom);
    Card->Undo.PushUndo(ukProperties, r->id(), 0, 0, nullptr, nullptr, oldCopy, std::move(newCopy));
    sel.first()->update();
    CardPanel->update();
    Handles->update();
    FillPropertyEditor(false);
    SetModified(true);
    return true;
}
