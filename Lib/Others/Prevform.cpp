/*
 * Shows a print engine's pages in a scrollable, zoomable dialog. ComputeLayout turns the zoom
 * entry (fit page, fit width, custom or a fixed step) into a pixel size for one or two page boxes,
 * places them in a container inside the scroll area, and then calls RenderPages. renderBox draws
 * each page through the engine into an image cached on its TPageBox (only the area around the
 * viewport when the page is large), and paintEvent just copies that image. Scrolling, grid
 * toggling and page changes re-render, and a viewport resize re-lays out. The flags m_inLayout,
 * m_rendering, m_renderPending and m_closePending stop layout and rendering from re-entering and
 * delay a close asked for mid-render.
 */
#include "Prevform.h"

#include "PrevPrinter.h"
#include "Prompter.h"

#include <QBitmap>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Zoom entries 3 to 11 map to this table by entry − 3, so "25%" (entry 3) is index 0.
constexpr double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
constexpr double kMinZoom = 0.05;     // below this a page is a few pixels
constexpr double kToolMaxZoom = 20.0; // the zoom tool stops here
constexpr double kToolMinZoom = 0.25;
// For example, a 2500 × 2000 box is 5,000,000 pixels, which exceeds the limit, so only the area
// around the viewport is rendered.
constexpr long long kWholePageArea = 4'000'000; // larger pages render only what is on show

// The zoom tool's cursor: a magnifying glass.
QCursor makeZoomCursor()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The wide white strokes go under the black ones, leaving a halo that shows on both dark and
    // light backgrounds.
    p.setPen(QPen(Qt::white, 4));
    p.drawEllipse(QRectF(3, 3, 16, 16));
    p.drawLine(QPointF(17, 17), QPointF(28, 28));
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(QRectF(3, 3, 16, 16));
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(QPointF(17, 17), QPointF(28, 28));
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(QPointF(7, 11), QPointF(15, 11));
    p.drawLine(QPointF(11, 7), QPointF(11, 15));
    p.end();
    // The hot spot (11, 11) is the centre of the lens circle (3 + 16/2), where the plus sign
    // crosses.
    return QCursor(pm, 11, 11);
}

QToolButton* speedButton(QWidget* parent, const QString& caption, const QString& hint, QStyle::StandardPixmap icon,
                         bool checkable = false)
{
    auto* b = new QToolButton(parent);
    // Buttons with a caption show text; the rest take a standard icon from the parent's style.
    if (caption.isEmpty())
        b->setIcon(parent->style()->standardIcon(icon));
    else
        b->setText(caption);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// -------------------------------------------------------------------- TPageBox

TPageBox::TPageBox(TPreviewForm* form, QWidget* parent) : QWidget(parent), m_form(form)
{
    // paintEvent fills the whole rect, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPageBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The image is drawn at CacheRect's corner, so a partial render lands where that part of the
    // page lies; the rest stays white.
    if (Page >= 0 && !Cache.isNull())
        p.drawImage(CacheRect.topLeft(), Cache);
}

void TPageBox::mousePressEvent(QMouseEvent* e)
{
    // Box coordinates are passed for the zoom tool. The global position is passed for panning,
    // because the box itself moves under the cursor while scrolling.
    m_form->PageMouseDown(this, e->button(), e->position().toPoint(), e->globalPosition().toPoint());
}

void TPageBox::mouseMoveEvent(QMouseEvent* e)
{
    m_form->PageMouseMove(this, e->globalPosition().toPoint());
}

void TPageBox::mouseReleaseEvent(QMouseEvent*)
{
    m_form->PageMouseUp(this);
}

// ---------------------------------------------------------------- TPreviewForm

TPreviewForm::TPreviewForm(TPreviewPrinter* printer, QWidget* parent) : QDialog(parent), m_printer(printer)
{
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Preview Form"));
    setSizeGripEnabled(true);
    resize(760, 600);

    ToolBarPanel = new QWidget(this);
    auto* bar = new QHBoxLayout(ToolBarPanel);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(2);
    GridBut = speedButton(ToolBarPanel, {}, QStringLiteral("Grid On/Off"), QStyle::SP_FileDialogDetailedView, true);
    ZoomCursorBut = speedButton(ToolBarPanel, {}, QStringLiteral("Use the Zoom Tool to Zoom In/Out"),
                                QStyle::SP_FileDialogContentsView, true);
    HandCursorBut = speedButton(ToolBarPanel, {}, QStringLiteral("Use the Pan Tool to Pan Around the Page"),
                                QStyle::SP_ArrowUp, true);
    // The group is exclusive by default, so the zoom tool and the pan tool cannot both be checked.
    auto* tools = new QButtonGroup(this);
    tools->addButton(ZoomCursorBut);
    tools->addButton(HandCursorBut);
    OnePageBut = speedButton(ToolBarPanel, QStringLiteral("&1"), QStringLiteral("Display 1 Page"), {}, true);
    TwoPageBut = speedButton(ToolBarPanel, QStringLiteral("&2"), QStringLiteral("Disply 2 Pages"), {}, true);
    auto* pages = new QButtonGroup(this);
    pages->addButton(OnePageBut);
    pages->addButton(TwoPageBut);
    OnePageBut->setChecked(true);
    FitPageBut = speedButton(ToolBarPanel, {}, QStringLiteral("Fit to Page"), QStyle::SP_TitleBarNormalButton, true);
    FitWidthBut = speedButton(ToolBarPanel, {}, QStringLiteral("Fit to Width"), QStyle::SP_ToolBarHorizontalExtensionButton, true);
    ZoomBox = new QComboBox(ToolBarPanel);
    ZoomBox->setToolTip(QStringLiteral("Select the Zoom Level"));
    ZoomBox->setStatusTip(QStringLiteral("Select the Zoom Level"));
    // Entry indices carry meaning in ComputeLayout: 0 is fit page, 1 is fit width, 2 is custom
    // (keeps m_zoom), and 3 to 11 index kZoomSteps.
    ZoomBox->addItems({QStringLiteral("Fit To Page"), QStringLiteral("Fit To Width"), QStringLiteral("Custom"),
                       QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                       QStringLiteral("125%"), QStringLiteral("150%"), QStringLiteral("200%"),
                       QStringLiteral("300%"), QStringLiteral("400%")});
    PrintSpeed = speedButton(ToolBarPanel, {}, QStringLiteral("Print..."), QStyle::SP_DialogSaveButton);
    FirstPageSpeed = speedButton(ToolBarPanel, {}, QStringLiteral("First Page"), QStyle::SP_MediaSkipBackward);
    PrevPageSpeed = speedButton(ToolBarPanel, {}, QStringLiteral("Previous Page"), QStyle::SP_MediaSeekBackward);
    NextPageSpeed = speedButton(ToolBarPanel, {}, QStringLiteral("Next Page"), QStyle::SP_MediaSeekForward);
    LastPageSpeed = speedButton(ToolBarPanel, {}, QStringLiteral("Last Page"), QStyle::SP_MediaSkipForward);
    CloseBut = new QPushButton(QStringLiteral("&Close"), ToolBarPanel);
    // With autoDefault off, pressing Enter does not trigger Close.
    CloseBut->setAutoDefault(false);
    for (QWidget* w : std::initializer_list<QWidget*>{GridBut, ZoomCursorBut, HandCursorBut, OnePageBut, TwoPageBut,
                                                      FitPageBut, FitWidthBut, ZoomBox, PrintSpeed, FirstPageSpeed,
                                                      PrevPageSpeed, NextPageSpeed, LastPageSpeed})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(CloseBut);

    ScrollBox1 = new QScrollArea(this);
    // The container keeps the size ComputeLayout gives it, and the scroll bars follow that size.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setBackgroundRole(QPalette::Dark);
    // The container has no layout; ComputeLayout sizes it and moves the page panels by hand.
    ContainPanel = new QWidget;
    PagePanel = new QWidget(ContainPanel);
    PagePanel2 = new QWidget(ContainPanel);
    PB1 = new TPageBox(this, PagePanel);
    PB2 = new TPageBox(this, PagePanel2);
    PagePanel2->hide();
    ScrollBox1->setWidget(ContainPanel);
    // Viewport resizes reach eventFilter, which re-lays out the pages.
    ScrollBox1->viewport()->installEventFilter(this);

    StatBarPanel = new QWidget(this);
    auto* status = new QHBoxLayout(StatBarPanel);
    status->setContentsMargins(4, 2, 4, 2);
    CurPageLabel = new QLabel(StatBarPanel);
    ZoomLabel = new QLabel(StatBarPanel);
    HintLabel = new QLabel(StatBarPanel);
    CurPageLabel->setMinimumWidth(120);
    ZoomLabel->setMinimumWidth(60);
    status->addWidget(CurPageLabel);
    status->addWidget(ZoomLabel);
    status->addWidget(HintLabel, 1);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(ToolBarPanel);
    main->addWidget(ScrollBox1, 1);
    main->addWidget(StatBarPanel);

    connect(FirstPageSpeed, &QToolButton::clicked, this, [this] { FirstPageSpeedClick(); });
    connect(PrevPageSpeed, &QToolButton::clicked, this, [this] { PrevPageSpeedClick(); });
    connect(NextPageSpeed, &QToolButton::clicked, this, [this] { NextPageSpeedClick(); });
    connect(LastPageSpeed, &QToolButton::clicked, this, [this] { LastPageSpeedClick(); });
    connect(GridBut, &QToolButton::clicked, this, [this] { GridButClick(); });
    connect(PrintSpeed, &QToolButton::clicked, this, [this] { PrintSpeedClick(); });
    // close() goes through closeEvent, which is delayed while a render is running.
    connect(CloseBut, &QPushButton::clicked, this, [this] { close(); });
    // Changes made through selectEntryQuietly send no signal, so only the user's choice arrives
    // here.
    connect(ZoomBox, &QComboBox::currentIndexChanged, this, [this] { ZoomBoxChange(); });
    connect(FitPageBut, &QToolButton::clicked, this, [this] { FitPageButClick(); });
    connect(FitWidthBut, &QToolButton::clicked, this, [this] { FitWidthButClick(); });
    connect(TwoPageBut, &QToolButton::clicked, this, [this] { TwoPageButClick(); });
    connect(OnePageBut, &QToolButton::released, this, [this] { OnePageButMouseUp(); });
    connect(ZoomCursorBut, &QToolButton::clicked, this, [this] { ZoomCursorButClick(); });
    connect(HandCursorBut, &QToolButton::clicked, this, [this] { HandCursorButClick(); });
    // Scrolling re-renders, because a large page holds only the area near the viewport.
    connect(ScrollBox1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { RenderPages(); });
    connect(ScrollBox1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RenderPages(); });

    // Form creation: zoom entry 0, the zoom tool.
    selectEntryQuietly(0);
    // The cursor must exist before ZoomCursorButClick applies it to both boxes.
    m_zoomCursor = makeZoomCursor();
    ZoomCursorBut->setChecked(true);
    ZoomCursorButClick();

    // Set up from the engine.
    GridBut->setChecked(m_printer->ShowGrid);
    switch (m_printer->ZoomOption) {
    case zoFitToPage: selectEntryQuietly(0); break;
    case zoFitToWidth: selectEntryQuietly(1); break;
    // Two pages are kept with entry 0 (fit page), the only entry that does not force one page.
    case zoTwoPages: TwoPageBut->setChecked(true); break;
    case zoCustom:
        // The engine's zoom value (a percentage) is the start zoom.
        m_zoom = std::max(kMinZoom, m_printer->ZoomVal / 100.0);
        selectEntryQuietly(2);
        break;
    }
    m_page = 0;
    updateButtons();
    // Uses the initial size; showEvent lays out again once the real viewport size is known.
    ComputeLayout();
}

TPreviewForm::~TPreviewForm() = default;

void TPreviewForm::selectEntryQuietly(int entry)
{
    // blockSignals returns the previous state, which is restored, so an outer block is not lifted.
    const bool old = ZoomBox->blockSignals(true);
    ZoomBox->setCurrentIndex(entry);
    ZoomBox->blockSignals(old);
}

void TPreviewForm::ComputeLayout()
{
    // Resizing the container can make scroll bars appear, which resizes the viewport; the event
    // filter would then call back in here. The guard stops that recursion, and ZoomBoxChange's
    // second call handles the new size instead.
    if (m_inLayout)
        return;
    // The flag is cleared on every way out of this function, including the early returns below it.
    struct Guard {
        bool& f;
        Guard(bool& x) : f(x) { f = true; }
        ~Guard() { f = false; }
    } guard(m_inLayout);
    int entry = ZoomBox->currentIndex();
    // With no current item (index −1), fit page is used.
    if (entry < 0)
        entry = 0;
    FitPageBut->setChecked(entry == 0);
    FitWidthBut->setChecked(entry == 1);

    const PrinterMetrics& m = m_printer->Metrics();
    const double ppi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const QSize client = ScrollBox1->viewport()->size();
    // Device units divided by device dots per inch give inches. For example, 5100 / 600 = 8.5.
    const double pageWidthInches = static_cast<double>(m.PhysicalWidth) / m.LogPixelsX;
    const double pageHeightInches = static_cast<double>(m.PhysicalHeight) / m.LogPixelsY;
    const bool two = TwoPageBut->isChecked();
    double zoom = m_zoom;
    if (entry == 0) {
        // Worked example: a 700 × 580 viewport at 96 ppi with an 8.5 × 11 page gives byHeight
        // 560/96/11 ≈ 0.53 and byWidth 680/96/8.5 ≈ 0.83, so the zoom is 0.53. With two pages,
        // byWidth is (340 − 10)/96/8.5 ≈ 0.40.
        const double byHeight = (client.height() - 20) / ppi / pageHeightInches;
        const double byWidth = ((client.width() - 20) / (two ? 2.0 : 1.0) - (two ? 10 : 0)) / ppi / pageWidthInches;
        zoom = std::min(byHeight, byWidth);
    } else if (entry == 1) {
        zoom = (client.width() - 20) / ppi / pageWidthInches;
    } else if (entry >= 3 && entry <= 11) {
        zoom = kZoomSteps[entry - 3];
    }
    if (entry != 0)
        OnePageBut->setChecked(true);
    // The test is written negated so that a NaN zoom also falls back to kMinZoom.
    if (!(zoom >= kMinZoom))
        zoom = kMinZoom;

    // Pixels on screen = ppi × zoom × inches, at least 1. For example, 96 × 0.53 × 11 ≈ 559.
    const int ph = std::max(1, static_cast<int>(ppi * zoom * m.PhysicalHeight / m.LogPixelsY));
    const int pw = std::max(1, static_cast<int>(ppi * zoom * m.PhysicalWidth / m.LogPixelsX));
    const bool showTwo = TwoPageBut->isChecked();
    PagePanel->resize(pw, ph);
    PB1->setGeometry(0, 0, pw, ph);
    PagePanel2->resize(pw, ph);
    PB2->setGeometry(0, 0, pw, ph);
    PagePanel2->setVisible(showTwo);

    // Each page gets a 20-pixel gutter, 10 pixels on each side.
    const int contentWidth = pw + 20 + (showTwo ? pw + 20 : 0);
    const int contentHeight = ph + 20;
    // The container is at least the viewport less one pixel, so a small page is centred in the
    // visible area.
    const int cw = std::max(contentWidth, client.width() - 1);
    const int ch = std::max(contentHeight, client.height() - 1);
    ContainPanel->resize(cw, ch);
    // For example, ch 580 and ph 300 give top = 290 − 150 = 140. A page taller than the view sits
    // 10 pixels from the top.
    const int top = ch > ph + 20 ? ch / 2 - ph / 2 : 10;
    // contentWidth − 20 is the pages plus the gap between them. For example, cw 699 and pw 300
    // give left = 349 − 150 = 199.
    const int left = contentWidth < cw ? cw / 2 - (contentWidth - 20) / 2 : 10;
    PagePanel->move(left, top);
    PagePanel2->move(left + pw + 20, top);

    // Stored so that the custom entry and the zoom tool continue from the zoom last computed, for
    // example from a fit.
    m_zoom = zoom;
    ZoomLabel->setText(QLocale().toString(zoom * 100, 'f', 0) + QStringLiteral("%"));
    RenderPages();
}

void TPreviewForm::updateButtons()
{
    const int count = m_printer->GetPageNum();
    CurPageLabel->setText(QStringLiteral("Page %1 of %2").arg(m_page + 1).arg(count));
    NextPageSpeed->setEnabled(count > m_page + 1);
    LastPageSpeed->setEnabled(count > m_page + 1);
    PrevPageSpeed->setEnabled(m_page >= 1);
    FirstPageSpeed->setEnabled(m_page >= 1);
}

void TPreviewForm::GotoPage(int page)
{
    const int count = m_printer->GetPageNum();
    // Clamped to the range 0 to count − 1. With no pages, min gives −1 and max raises it to 0, and
    // renderBox then blanks the box.
    m_page = std::max(0, std::min(page, count - 1));
    updateButtons();
    RenderPages();
}

void TPreviewForm::LastPageSpeedClick()
{
    GotoPage(m_printer->GetPageNum() - 1);
}

void TPreviewForm::GridButClick()
{
    RenderPages();
}

void TPreviewForm::PrintSpeedClick()
{
    try {
        // An exception from the engine is shown in a message box instead of escaping into Qt's
        // event loop.
        m_printer->PrintDialog();
    } catch (const std::exception& e) {
        Prompter::error(this, QString::fromLocal8Bit(e.what()));
    }
}

void TPreviewForm::ZoomBoxChange()
{
    // Twice, so that scroll bars appearing or vanishing are taken into account.
    ComputeLayout();
    ComputeLayout();
}

void TPreviewForm::FitPageButClick()
{
    selectEntryQuietly(0);
    ZoomBoxChange();
}

void TPreviewForm::FitWidthButClick()
{
    selectEntryQuietly(1);
    ZoomBoxChange();
}

void TPreviewForm::TwoPageButClick()
{
    TwoPageBut->setChecked(true);
    // Any entry other than 0 would reset the view to one page, so choosing two pages also switches
    // to fit page.
    selectEntryQuietly(0);
    ComputeLayout();
}

void TPreviewForm::OnePageButMouseUp()
{
    selectEntryQuietly(0);
    ComputeLayout();
}

void TPreviewForm::ZoomCursorButClick()
{
    PB1->setCursor(m_zoomCursor);
    PB2->setCursor(m_zoomCursor);
}

void TPreviewForm::HandCursorButClick()
{
    PB1->setCursor(Qt::PointingHandCursor);
    PB2->setCursor(Qt::PointingHandCursor);
}

void TPreviewForm::PageMouseDown(TPageBox* box, Qt::MouseButton button, const QPoint& pos, const QPoint& globalPos)
{
    if (ZoomCursorBut->isChecked()) {
        // The click's position as a fraction of the page is kept so that the same spot can be
        // scrolled into view after the resize.
        const double fx = box->width() > 0 ? static_cast<double>(pos.x()) / box->width() : 0.5;
        const double fy = box->height() > 0 ? static_cast<double>(pos.y()) / box->height() : 0.5;
        // Each left click adds 0.25 up to 20, and each right click subtracts 0.25 down to 0.25.
        // For example, 0.53 becomes 0.78.
        if (button == Qt::LeftButton && m_zoom < kToolMaxZoom)
            m_zoom = std::min(kToolMaxZoom, m_zoom + 0.25);
        else if (button == Qt::RightButton && m_zoom > kToolMinZoom)
            m_zoom = std::max(kToolMinZoom, m_zoom - 0.25);
        // Entry 2 makes ComputeLayout keep m_zoom instead of recomputing it.
        selectEntryQuietly(2);
        ComputeLayout();
        // For example, fx 0.5 on a 1000-wide box in a 700-wide area gives 500 − 350 = 150.
        // QScrollBar clamps the value to its range.
        ScrollBox1->horizontalScrollBar()->setValue(static_cast<int>(box->width() * fx) - ScrollBox1->width() / 2);
        ScrollBox1->verticalScrollBar()->setValue(static_cast<int>(box->height() * fy) - ScrollBox1->height() / 2);
    } else if (HandCursorBut->isChecked()) {
        m_panStart = globalPos;
        m_dragging = true;
    }
}

void TPreviewForm::PageMouseMove(TPageBox*, const QPoint& globalPos)
{
    if (!m_dragging)
        return;
    // Start minus current, so the content follows the hand. The start is reset on each move, so
    // every delta counts once.
    const QPoint d = m_panStart - globalPos;
    m_panStart = globalPos;
    ScrollBox1->horizontalScrollBar()->setValue(ScrollBox1->horizontalScrollBar()->value() + d.x());
    ScrollBox1->verticalScrollBar()->setValue(ScrollBox1->verticalScrollBar()->value() + d.y());
}

void TPreviewForm::PageMouseUp(TPageBox*)
{
    m_dragging = false;
}

QImage TPreviewForm::RenderPage(TPreviewPrinter* printer, int page, const QSize& boxSize, const QRect& part, bool grid,
                                QString* error)
{
    // The image is at least 1 × 1, so an empty part still gives a valid image.
    QImage img(part.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(Qt::white);
    const PrinterMetrics& m = printer->Metrics();
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setWindow(0, 0, m.PhysicalWidth, m.PhysicalHeight);
    // The window is the page in device units, and the viewport maps it onto the whole box, shifted
    // so the part's corner lands at (0, 0). For example, a part at y = 1000 puts box row 1000 on
    // image row 0.
    p.setViewport(-part.x(), -part.y(), boxSize.width(), boxSize.height());
    try {
        p.save();
        printer->DrawPage(&p, page, true);
        // The painter is restored even when DrawPage throws, so the grid below is drawn with the
        // base transform.
        p.restore();
    } catch (const std::exception& e) {
        p.restore();
        if (error)
            *error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        p.restore();
        if (error)
            *error = QStringLiteral("The page could not be drawn.");
    }
    if (grid && m.LogPixelsX > 0 && m.LogPixelsY > 0) {
        QPen pen(QColor(0xC0, 0xC0, 0xC0));
        // A cosmetic pen stays one pixel wide whatever the window-to-viewport scaling.
        pen.setCosmetic(true);
        pen.setWidth(1);
        p.setPen(pen);
        // Grid lines fall one inch apart, at multiples of LogPixelsX. For example, 5100 / 600 = 8
        // lines, the last at 4800.
        for (int i = 1; i <= m.PhysicalWidth / m.LogPixelsX; ++i)
            p.drawLine(m.LogPixelsX * i, 0, m.LogPixelsX * i, m.PhysicalHeight);
        for (int j = 1; j <= m.PhysicalHeight / m.LogPixelsY; ++j)
            p.drawLine(0, m.LogPixelsY * j, m.PhysicalWidth, m.LogPixelsY * j);
    }
    return img;
}

void TPreviewForm::renderBox(TPageBox* box, int page)
{
    // Out of range, for example the second box while the last page is shown, the box is blanked.
    if (page >= m_printer->GetPageNum() || page < 0) {
        box->Page = -1;
        box->Cache = QImage();
        box->update();
        return;
    }
    const QRect whole = box->rect();
    // The viewport's area in box coordinates, clipped to the box.
    QRect visible = QRect(box->mapFrom(ScrollBox1->viewport(), QPoint(0, 0)), ScrollBox1->viewport()->size()) & whole;
    if (visible.isEmpty())
        visible = QRect(QPoint(0, 0), ScrollBox1->viewport()->size()) & whole;
    const bool grid = GridBut->isChecked();
    // The cache is reused only for the same page, grid state and box size, and only while its rect
    // still covers what is on show. Small scrolls within the margin therefore cost nothing.
    if (box->Page == page && !box->Cache.isNull() && box->CacheGrid == grid && box->CacheBoxSize == whole.size() &&
        box->CacheRect.contains(visible))
        return;
    QRect part = whole;
    if (static_cast<long long>(whole.width()) * whole.height() > kWholePageArea) {
        const QSize v = ScrollBox1->viewport()->size();
        // The area is grown by half a viewport on each side. For example, a 700 × 500 view adds
        // 350 horizontally and 250 vertically, clipped to the box.
        part = visible.adjusted(-v.width() / 2, -v.height() / 2, v.width() / 2, v.height() / 2) & whole;
    }
    QString error;
    box->Cache = RenderPage(m_printer, page, whole.size(), part, grid, &error);
    box->CacheRect = part;
    box->CacheGrid = grid;
    box->CacheBoxSize = whole.size();
    box->Page = page;
    // The partly drawn image is still cached; the error goes to the hint line.
    if (!error.isEmpty())
        HintLabel->setText(error);
    box->update();
}

void TPreviewForm::RenderPages()
{
    if (m_rendering) {
        // Asked again from inside a drawing handler: done once this pass ends.
        m_renderPending = true;
        return;
    }
    m_rendering = true;
    const bool closeEnabled = CloseBut->isEnabled();
    // Close is disabled during the pass, and its prior enabled state is restored afterwards.
    CloseBut->setEnabled(false);
    // The loop repeats until a pass finishes with no new request arriving during it.
    do {
        m_renderPending = false;
        renderBox(PB1, m_page);
        if (TwoPageBut->isChecked())
            renderBox(PB2, m_page + 1);
    } while (m_renderPending);
    CloseBut->setEnabled(closeEnabled);
    m_rendering = false;
    // A close asked for during the render is carried out now.
    if (m_closePending) {
        m_closePending = false;
        close();
    }
}

void TPreviewForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Each showing starts at the first page and fits again with the real viewport size.
    m_page = 0;
    updateButtons();
    ZoomBoxChange();
}

void TPreviewForm::closeEvent(QCloseEvent* e)
{
    // The close is refused while rendering and recorded so that RenderPages closes the dialog
    // afterwards.
    if (m_rendering) {
        m_closePending = true;
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TPreviewForm::reject()
{
    // reject (Escape included) is delayed in the same way while a render is running.
    if (m_rendering) {
        m_closePending = true;
        return;
    }
    QDialog::reject();
}

bool TPreviewForm::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        HintLabel->setText(static_cast<QStatusTipEvent*>(e)->tip());
        // Returning true consumes the tip once it is shown in HintLabel.
        return true;
    }
    return QDialog::event(e);
}

bool TPreviewForm::eventFilter(QObject* watched, QEvent* e)
{
    // Skipped while rendering, so box sizes stay fixed during a pass.
    if (watched == ScrollBox1->viewport() && e->type() == QEvent::Resize && !m_rendering)
        ComputeLayout();
    return QDialog::eventFilter(watched, e);
}
