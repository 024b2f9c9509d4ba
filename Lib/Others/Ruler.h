#pragma once
// TRuler: a horizontal or vertical ruler in centimetres, inches or pixels that
// follows the zoom (Scale) and the scroll position (OffsetStart), shades the
// margins at its two ends and marks the mouse position with a line.
#include "Gdi.h"

#include <QWidget>
#include <cstdint>

enum TRulerDirection { rdHorizontal, rdVertical };
enum TRulerMeasure { rmCentimeter, rmInch, rmPixels };

class TRuler : public QWidget {
    Q_OBJECT
public:
    explicit TRuler(QWidget* parent = nullptr);

    // Each setter stores the value and repaints, only when the value changes.
    TRulerDirection Direction() const { return m_direction; }
    void SetDirection(TRulerDirection v);
    TRulerMeasure Measure() const { return m_measure; }
    void SetMeasure(TRulerMeasure v);
    int32_t PPI() const { return m_ppi; } // pixels per inch at 100 %
    void SetPPI(int32_t v);
    int32_t MarginStart() const { return m_marginStart; }
    void SetMarginStart(int32_t v);
    int32_t MarginEnd() const { return m_marginEnd; }
    void SetMarginEnd(int32_t v);
    gdi::COLORREF MarginColor() const { return m_marginColor; }
    void SetMarginColor(gdi::COLORREF v);
    int32_t OffsetStart() const { return m_offsetStart; } // pixel position of the zero point
    void SetOffsetStart(int32_t v);
    int32_t OffsetEnd() const { return m_offsetEnd; } // pixels left free at the far end
    void SetOffsetEnd(int32_t v);
    int32_t Scale() const { return m_scale; } // zoom in percent
    void SetScale(int32_t v);
    gdi::COLORREF PositionColor() const { return m_positionColor; }
    void SetPositionColor(gdi::COLORREF v);
    gdi::COLORREF Color() const { return m_color; }
    void SetColor(gdi::COLORREF v);

    // The mouse position mark, drawn when 1 or more. A change smaller than
    // PositionStep is ignored; otherwise only the old and new one-pixel strips
    // are repainted.
    int32_t Position() const { return m_position; }
    void SetPosition(int32_t p);
    int32_t PositionStep = 1;

    // Distance between ticks in pixels (not truncated), ticks per label and
    // the label multiplier for the current measure, scale and resolution.
    double TickStep() const;
    int TicksPerLabel() const;
    int LabelMultiplier() const;

    // Every how many labelled positions a number is written, so that the
    // numbers of a scale squeezed by a small zoom keep apart: 1, 2, 5, 10,
    // 20, 50 ... The positions between carry a tick instead. `widest` is the
    // width in pixels of the longest number shown.
    int LabelEvery(int widest) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    template <typename T>
    void set(T& field, T v)
    {
        if (field != v) {
            field = v;
            update();
        }
    }
    QRect strip(int32_t pos) const;

    TRulerDirection m_direction = rdHorizontal;
    TRulerMeasure m_measure = rmInch;
    int32_t m_ppi = 96;
    int32_t m_marginStart = 0;
    int32_t m_marginEnd = 0;
    gdi::COLORREF m_marginColor = gdi::kSystemColorFlag | gdi::COLOR_BTNSHADOW;
    int32_t m_offsetStart = 0;
    int32_t m_offsetEnd = 0;
    int32_t m_scale = 100;
    int32_t m_position = 0;
    gdi::COLORREF m_positionColor = 0x0000FF; // red
    gdi::COLORREF m_color = gdi::clWhite;
};
