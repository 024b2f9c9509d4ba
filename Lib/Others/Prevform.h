#pragma once
// The print preview window: the pages of a print engine's job, one or two
// side by side, fitted to the window or zoomed, with a one-inch grid, a zoom
// tool and a pan tool, page navigation and a print button.
//
// Each page is rendered once into an image outside the paint handler (only
// the part on show when the page is large); painting just copies the image.
#include <QCursor>
#include <QDialog>
#include <QImage>
#include <QPoint>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class TPreviewForm;
class TPreviewPrinter;

// A page on show (PB1, PB2).
class TPageBox : public QWidget {
public:
    TPageBox(TPreviewForm* form, QWidget* parent);

    int Page = -1;       // the page rendered, -1 for none
    QImage Cache;        // the rendered part of the page
    QRect CacheRect;     // where the image lies in the box
    bool CacheGrid = false;
    QSize CacheBoxSize;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TPreviewForm* m_form;
};

class TPreviewForm : public QDialog {
public:
    TPreviewForm(TPreviewPrinter* printer, QWidget* parent = nullptr);
    ~TPreviewForm() override;

    QWidget* ToolBarPanel = nullptr;
    QToolButton* GridBut = nullptr;
    QToolButton* ZoomCursorBut = nullptr;
    QToolButton* HandCursorBut = nullptr;
    QToolButton* OnePageBut = nullptr;
    QToolButton* TwoPageBut = nullptr;
    QToolButton* FitPageBut = nullptr;
    QToolButton* FitWidthBut = nullptr;
    QToolButton* PrintSpeed = nullptr;
    QToolButton* FirstPageSpeed = nullptr;
    QToolButton* PrevPageSpeed = nullptr;
    QToolButton* NextPageSpeed = nullptr;
    QToolButton* LastPageSpeed = nullptr;
    QPushButton* CloseBut = nullptr;
    QComboBox* ZoomBox = nullptr;
    QWidget* StatBarPanel = nullptr;
    QLabel* CurPageLabel = nullptr;
    QLabel* ZoomLabel = nullptr;
    QLabel* HintLabel = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* ContainPanel = nullptr;
    QWidget* PagePanel = nullptr;
    QWidget* PagePanel2 = nullptr;
    TPageBox* PB1 = nullptr;
    TPageBox* PB2 = nullptr;

    TPreviewPrinter* Printer() const { return m_printer; }
    int CurrentPage() const { return m_page; }
    double ZoomFactor() const { return m_zoom; }
    const QCursor& ZoomCursor() const { return m_zoomCursor; }

    // Sizes and places the pages for the zoom entry chosen.
    void ComputeLayout();
    // Goes to a page (clamped to the job) and updates the labels and buttons.
    void GotoPage(int page);

    void FirstPageSpeedClick() { GotoPage(0); }
    void PrevPageSpeedClick() { GotoPage(m_page - 1); }
    void NextPageSpeedClick() { GotoPage(m_page + 1); }
    void LastPageSpeedClick();
    void GridButClick();
    void PrintSpeedClick();
    void ZoomBoxChange();
    void FitPageButClick();
    void FitWidthButClick();
    void TwoPageButClick();
    void OnePageButMouseUp();
    void ZoomCursorButClick();
    void HandCursorButClick();

    // Mouse on a page box (box coordinates).
    void PageMouseDown(TPageBox* box, Qt::MouseButton button, const QPoint& pos, const QPoint& globalPos);
    void PageMouseMove(TPageBox* box, const QPoint& globalPos);
    void PageMouseUp(TPageBox* box);

    // Renders `part` of page `page` drawn into a box of `boxSize`; an error
    // raised while drawing stops the drawing and is returned in `error`.
    static QImage RenderPage(TPreviewPrinter* printer, int page, const QSize& boxSize, const QRect& part, bool grid,
                             QString* error = nullptr);

    // Brings the page images up to date for what is on show.
    void RenderPages();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void updateButtons();
    void selectEntryQuietly(int entry);
    void renderBox(TPageBox* box, int page);

    TPreviewPrinter* m_printer;
    int m_page = 0;
    double m_zoom = 1.0;
    QCursor m_zoomCursor;
    bool m_dragging = false;
    QPoint m_panStart;
    bool m_rendering = false;
    bool m_renderPending = false;
    bool m_closePending = false;
    bool m_inLayout = false;
};
