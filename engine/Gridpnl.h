#pragma once
// The design surface: the panel on which the objects of the region on show
// live as child controls. It paints a dotted margin frame, the region's
// background picture inside the margins, a guide picture (the outline of the
// stock) over the whole surface and a dot grid.
#include "Gdi.h"
#include "Graphic.h"

#include <QWidget>
#include <cstdint>
#include <functional>

class QMouseEvent;

class TGridPanel : public QWidget {
    Q_OBJECT
public:
    // The raised or lowered edge of the panel.
    enum TBevelCut { bvNone, bvLowered, bvRaised };
    // A one-pixel frame around the whole panel.
    enum TBorderStyle { bsNone, bsSingle };

    explicit TGridPanel(QWidget* parent = nullptr);
    ~TGridPanel() override;

    // Distance between grid dots, pixels. Values below 1 are kept but draw
    // no grid.
    int32_t GridX() const { return m_gridX; }
    int32_t GridY() const { return m_gridY; }
    void SetGridX(int32_t v);
    void SetGridY(int32_t v);

    gdi::COLORREF DotColor() const { return m_dotColor; }
    void SetDotColor(gdi::COLORREF v);

    bool ShowGrid() const { return m_showGrid; }
    void SetShowGrid(bool v);

    // The region's background picture, drawn inside the margins; an empty
    // picture clears it.
    const Graphic& Background() const { return m_background; }
    void SetBackImage(const Graphic& g);

    // The guide picture drawn over the whole panel; an empty picture clears it.
    const Graphic& BaseImage() const { return m_baseImage; }
    void SetBaseImage(const Graphic& g);

    // Margins in panel pixels, kept as set whatever the zoom.
    int32_t MarginLeft() const { return m_marginLeft; }
    int32_t MarginTop() const { return m_marginTop; }
    int32_t MarginRight() const { return m_marginRight; }
    int32_t MarginBottom() const { return m_marginBottom; }
    void SetMarginLeft(int32_t v);
    void SetMarginTop(int32_t v);
    void SetMarginRight(int32_t v);
    void SetMarginBottom(int32_t v);

    bool ShowMargins() const { return m_showMargins; }
    void SetShowMargins(bool v);

    // The panel's own look: its colour (button face until set), its bevel
    // (raised until set) and its border (none until set).
    gdi::COLORREF Color() const { return m_color; }
    void SetColor(gdi::COLORREF v);
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut v);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle v);

    // Mouse events of the empty surface (and of presses forwarded to it),
    // called only when assigned; positions are relative to the panel. A
    // double click raises OnDblClick and then OnMouseDown.
    std::function<void(TGridPanel*, QMouseEvent*)> OnMouseDown;
    std::function<void(TGridPanel*, QMouseEvent*)> OnMouseMove;
    std::function<void(TGridPanel*, QMouseEvent*)> OnMouseUp;
    std::function<void(TGridPanel*, QMouseEvent*)> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Paints the panel's surface; `exposed` bounds the pixels to be drawn.
    void paint(QPainter& p, const QRect& exposed);
    void setInt(int32_t& field, int32_t v, bool onlyWithGrid);

    int32_t m_gridX = 8;
    int32_t m_gridY = 8;
    gdi::COLORREF m_dotColor = gdi::clBlack;
    bool m_showGrid = true;
    Graphic m_background;
    Graphic m_baseImage;
    int32_t m_marginLeft = 8;
    int32_t m_marginTop = 8;
    int32_t m_marginRight = 8;
    int32_t m_marginBottom = 8;
    bool m_showMargins = true;
    gdi::COLORREF m_color = gdi::kSystemColorFlag | gdi::COLOR_BTNFACE;
    TBevelCut m_bevelOuter = bvRaised;
    TBorderStyle m_borderStyle = bsNone;
};
