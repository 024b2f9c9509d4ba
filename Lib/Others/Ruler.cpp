#include "Ruler.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

TRuler::TRuler(QWidget* parent) : QWidget(parent)
{
    if (const QScreen* s = screen())
        m_ppi = qRound(s->logicalDotsPerInch());
    resize(200, 25);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRuler::SetDirection(TRulerDirection v) { set(m_direction, v); }
void TRuler::SetMeasure(TRulerMeasure v) { set(m_measure, v); }
void TRuler::SetPPI(int32_t v) { set(m_ppi, v); }
void TRuler::SetMarginStart(int32_t v) { set(m_marginStart, v); }
void TRuler::SetMarginEnd(int32_t v) { set(m_marginEnd, v); }
void TRuler::SetMarginColor(gdi::COLORREF v) { set(m_marginColor, v); }
void TRuler::SetOffsetStart(int32_t v) { set(m_offsetStart, v); }
void TRuler::SetOffsetEnd(int32_t v) { set(m_offsetEnd, v); }
void TRuler::SetScale(int32_t v) { set(m_scale, v); }
void TRuler::SetPositionColor(gdi::COLORREF v) { set(m_positionColor, v); }
void TRuler::SetColor(gdi::COLORREF v) { set(m_color, v); }

double TRuler::TickStep() const
{
    const double zoom = m_scale / 100.0;
    switch (m_measure) {
    case rmCentimeter: return zoom * m_ppi / (2 * 2.54); // half centimetres
    case rmInch: return zoom * m_ppi / 4.0;              // quarter inches
    case rmPixels: return zoom * 50 / 2.0;               // 25 pixels at 100 %
    }
    return 0;
}

int TRuler::TicksPerLabel() const { return m_measure == rmInch ? 4 : 2; }

int TRuler::LabelMultiplier() const { return m_measure == rmPixels ? 50 : 1; }

int TRuler::LabelEvery(int widest) const
{
    // A gap of the width of a "0" at least between two numbers.
    const double spacing = TickStep() * TicksPerLabel();
    const double wanted = widest + std::max(4, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')));
    if (!(spacing > 0))
        return 1;
    for (int every = 1, i = 0; every < (1 << 30) / 10; ++i) {
        if (spacing * every >= wanted)
            return every;
        every = (i % 3 == 1) ? every / 2 * 5 : every * 2; // 1, 2, 5, 10, 20, 50 ...
    }
    return 1 << 30;
}

QRect TRuler::strip(int32_t pos) const
{
    return m_direction == rdHorizontal ? QRect(pos, 0, 1, height()) : QRect(0, pos, width(), 1);
}

void TRuler::SetPosition(int32_t p)
{
    if (std::abs(int64_t(p) - m_position) < PositionStep)
        return;
    update(strip(m_position));
    m_position = p;
    update(strip(m_position));
}

void TRuler::paintEvent(QPaintEvent*)
{
    // Qt paints widgets through an off-screen buffer, so the ruler does not
    // flicker while the user scrolls.
    QPainter p(this);
    const bool horz = m_direction == rdHorizontal;
    const int w = width(), h = height();
    const int length = horz ? w : h;
    p.fillRect(rect(), gdi::toQColor(m_color));

    const QColor margin = gdi::toQColor(m_marginColor);
    if (m_marginStart > 0) {
        const int a = m_offsetStart, b = m_offsetStart + m_marginStart;
        p.fillRect(horz ? QRect(a, 0, b - a, h) : QRect(0, a, w, b - a), margin);
    }
    if (m_marginEnd > 0) {
        const int a = length - m_marginEnd - m_offsetEnd, b = length - m_offsetEnd;
        p.fillRect(horz ? QRect(a, 0, b - a, h) : QRect(0, a, w, b - a), margin);
    }

    // Ticks and labels at the exact scaled positions: position i lies at
    // OffsetStart + floor(i x step). Below one pixel per tick nothing is drawn.
    const double step = TickStep();
    if (step >= 1.0) {
        const int n = TicksPerLabel(), mult = LabelMultiplier();
        const int limit = length - m_offsetEnd;
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.setFont(font());
        const QFontMetrics fm(font());
        const int textTop = (h - fm.height()) / 2 + 2; // the height of "99"
        // Start at the first position that can show, so that a far-scrolled
        // zero point costs nothing.
        const int64_t margin = 2LL * fm.horizontalAdvance(QStringLiteral("99999")) + 2;
        // Numbers at small zooms: only every so many, as far apart as the
        // longest one needs (measured for the last number the ruler shows).
        const int64_t lastLabel = std::max<int64_t>(1, int64_t((limit - int64_t(m_offsetStart)) / (step * n)) + 1);
        const int vertWidest = fm.height();
        const int every = LabelEvery(horz ? fm.horizontalAdvance(QString::number(lastLabel * mult)) : vertWidest);
        int64_t i = 0;
        if (m_offsetStart < -margin)
            i = std::max<int64_t>(0, int64_t(std::floor((-int64_t(m_offsetStart) - margin) / step)) - n);
        for (;; ++i) {
            const int64_t pos = m_offsetStart + int64_t(std::floor(i * step + 1e-9));
            if (pos >= limit)
                break;
            if (i % n == 0 && (i / n) % every == 0) {
                if (i == 0)
                    continue; // the zero point carries no label
                const QString text = QString::number((i / n) * mult);
                const int tw = fm.horizontalAdvance(text);
                if (horz)
                    p.drawText(QPoint(int(pos) - tw / 2, textTop + fm.ascent()), text);
                else
                    p.drawText(QPoint(w / 2 - tw / 2, int(pos) - fm.height() / 2 + fm.ascent()), text);
            } else if (horz) {
                p.drawLine(int(pos), 4, int(pos), h - 4);
            } else {
                p.drawLine(4, int(pos), w - 4, int(pos));
            }
        }
    }

    if (m_position >= 1) {
        p.setPen(QPen(gdi::toQColor(m_positionColor), 1));
        if (horz)
            p.drawLine(m_position, 0, m_position, h);
        else
            p.drawLine(0, m_position, w, m_position);
    }
}
