/*
 * Recognises Windows metafiles (plain and placeable) and enhanced metafiles from raw bytes, checks
 * their records, and plays them onto a QPainter or converts them to enhanced form. fromBytes runs
 * typeOf, walks every record once to check its size and find the end record, and stores the frame,
 * the natural size and the offset where records begin; play, toImage and toEmf all depend on those
 * fields. play builds a Player that keeps a device-context state (mapping, selected pen, brush and
 * font, clip, saved states, an open path) and turns each record into painter calls. toEmf either
 * trims an enhanced metafile at its end record or rewrites each Windows record as an enhanced one
 * through EmfWriter, which appends padded records and fills in the header last in finish.
 */
#include "Metafile.h"

#include "Bytes.h"
#include "Codepage.h"
#include "Dib.h"
#include "Gdi.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QtMath>
#include <cmath>
#include <vector>

extern "C" {
#include <uemf.h>
#include <uemf_safe.h>
#include <uwmf.h>
}

namespace {

// Compared with the first 32-bit word of the file to recognise a placeable Windows metafile.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
// Expected at byte 40 of an enhanced metafile's header; typeOf checks it there and finish writes
// it there.
constexpr uint32_t kEmfSignature = 0x464D4520u;
// fromBytes skips this many bytes of placeable header before it looks for the ordinary Windows
// header.
constexpr int kPlaceableSize = 22;
// Records of a Windows metafile start this many bytes after its own header begins.
constexpr int kWmfHeaderSize = 18;
// The smallest enhanced header accepted. Because fromBytes enforces it, play and fromBytes can
// read header fields up to byte 88 without further checks. EmfWriter reserves exactly this much
// for the header it writes.
constexpr int kEmfHeaderMin = 88;
// Largest natural size accepted, in pixels at 100 per inch (over 8 metres).
constexpr double kMaxSide = 32768;

// Callers that pass a null error pointer get no message text, only the empty optional.
void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

// Tests are made in a fixed order: the placeable key, then the enhanced header (type in the first
// word and signature at byte 40, so at least 44 bytes), then a plain Windows header whose first
// 16-bit word is 1 or 2 and whose second is 9. The placeable test needs only 4 bytes, so fromBytes
// must check the length again before reading that header.
Metafile::Type Metafile::typeOf(const QByteArray& b)
{
    if (b.size() >= 4 && le::u32(b.constData()) == kPlaceableKey)
        return Type::PlaceableWmf;
    if (b.size() >= 44 && le::u32(b.constData()) == U_EMR_HEADER && le::u32(b.constData() + 40) == kEmfSignature)
        return Type::Emf;
    if (b.size() >= kWmfHeaderSize) {
        const uint16_t t = le::u16(b.constData());
        if ((t == 1 || t == 2) && le::u16(b.constData() + 2) == 9)
            return Type::Wmf;
    }
    return Type::None;
}

namespace {

// ---------------------------------------------------------------------------
// Bounded access to one record's bytes.
class Rec {
public:
    // Rec does not own its bytes; the pointer must outlive it. Every typed read goes through at(),
    // so a read past the end returns 0 and clears m_ok for good. A handler can therefore read
    // every field first and test ok() once.
    Rec(const char* p, qint64 size) : m_p(p), m_size(size) {}
    qint64 size() const { return m_size; }
    bool ok() const { return m_ok; }
    // Written as n <= m_size - off rather than off + n <= m_size so that large values cannot
    // overflow. Example: size 20, off 16, n 8 gives 8 <= 4, which is false. Unlike at(), has()
    // never clears m_ok, so it can be used to probe optional data.
    bool has(qint64 off, qint64 n) const { return off >= 0 && n >= 0 && off <= m_size && n <= m_size - off; }
    const char* at(qint64 off, qint64 n)
    {
        if (!has(off, n)) {
            m_ok = false;
            return nullptr;
        }
        return m_p + off;
    }
    uint8_t u8(qint64 off) { const char* q = at(off, 1); return q ? le::u8(q) : 0; }
    int16_t i16(qint64 off) { const char* q = at(off, 2); return q ? le::i16(q) : 0; }
    uint16_t u16(qint64 off) { const char* q = at(off, 2); return q ? le::u16(q) : 0; }
    int32_t i32(qint64 off) { const char* q = at(off, 4); return q ? le::i32(q) : 0; }
    uint32_t u32(qint64 off) { const char* q = at(off, 4); return q ? le::u32(q) : 0; }
    // The word's bits are copied into a float. NaN and infinity become 0 so that transforms built
    // from these values stay finite.
    float f32(qint64 off)
    {
        const uint32_t v = u32(off);
        float f;
        std::memcpy(&f, &v, sizeof f);
        return std::isfinite(f) ? f : 0.0f;
    }
    // Callers that read through this raw pointer must first confirm the range with has().
    const char* data() const { return m_p; }

private:
    const char* m_p;
    qint64 m_size;
    // Once cleared it stays cleared for the life of this record.
    bool m_ok = true;
};

// Constants of the drawing records.
enum : uint32_t {
    // The map modes are numbered 1 to 8 in this order. SETMAPMODE rejects any value outside
    // MM_TEXT to MM_ANISOTROPIC, so mapMode always holds one of them.
    MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC, MM_ANISOTROPIC,
};
enum : uint32_t { TRANSPARENT = 1, OPAQUE = 2 };
enum : uint32_t { ALTERNATE = 1, WINDING = 2 };
// Left and top alignment are the zero values. TA_CENTER shares a bit with TA_RIGHT, so text()
// masks the horizontal bits and compares the result for equality rather than testing single bits.
enum : uint32_t { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum : uint32_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };
enum : uint32_t { RGN_AND = 1, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };
// Raster operation codes. blit maps a few of them to Qt composition modes, but only on the raster
// engine.
enum : uint32_t { SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                  NOTSRCCOPY = 0x00330008, PATCOPY = 0x00F00021, BLACKNESS = 0x00000042,
                  WHITENESS = 0x00FF0062, DSTINVERT = 0x00550009, PATINVERT = 0x005A0049 };
enum : uint32_t { HALFTONE = 4 };
enum : uint32_t { AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2 };

// Objects a record can select.
struct GdiObject {
    // None marks a free slot for addWmfObject and a deleted object; Other fills a slot without
    // changing anything when selected. Only the member that matches kind is meaningful.
    enum Kind { None, Pen, Brush, Font, Other } kind = None;
    QPen pen;
    QBrush brush;
    gdi::LogFont font;
};

// Splits a packed colour reference into red, green and blue through the gdi helpers; the result is
// always opaque.
QColor colorOf(uint32_t c) { return QColor(gdi::getR(c), gdi::getG(c), gdi::getB(c)); }

// The low nibble picks the dash pattern, and 5 means no pen at all. A width of zero or less makes
// a cosmetic pen, one device pixel wide at any scale. Example: style 0x1201 gives a dashed line
// (nibble 1), flat caps (0x0200) and bevel joins (0x1000). Cap and join bits outside the listed
// values fall back to round.
QPen makePen(uint32_t style, double width, uint32_t colour)
{
    const uint32_t s = style & 0x0F;
    if (s == 5) // PS_NULL
        return QPen(Qt::NoPen);
    QPen pen(colorOf(colour));
    pen.setWidthF(width > 0 ? width : 0);
    pen.setCosmetic(width <= 0);
    switch (s) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    // Geometric pens: end caps and joins from the style bits.
    const uint32_t cap = style & 0x0F00, join = style & 0xF000;
    pen.setCapStyle(cap == 0x0100 ? Qt::SquareCap : cap == 0x0200 ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
    return pen;
}

// Style 0 is solid, 1 is empty and 2 is hatched with hatch index 0 to 5 mapped to Qt's six
// patterns; a hatch index of 6 or more falls back to solid. Any other style also gives a solid
// brush in the given colour.
QBrush makeBrush(uint32_t style, uint32_t colour, uint32_t hatch)
{
    switch (style) {
    case 0: return QBrush(colorOf(colour));
    case 1: return QBrush(Qt::NoBrush);
    case 2: {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(colorOf(colour), hatch < 6 ? hatches[hatch] : Qt::SolidPattern);
    }
    default: return QBrush(colorOf(colour));
    }
}

// The caller strips the high bit before passing the index. Indices 0 to 4 give solid brushes
// stepping from white to black, 5 gives no brush, 6 and 7 give cosmetic white and black pens, 8
// gives no pen, and the listed font indices give a 13-pixel face that is either Courier New or
// Arial. Any other index returns a None object, which select ignores.
GdiObject stockObject(uint32_t index)
{
    GdiObject o;
    switch (index) {
    case 0: o.kind = GdiObject::Brush; o.brush = QBrush(Qt::white); break;
    case 1: o.kind = GdiObject::Brush; o.brush = QBrush(QColor(192, 192, 192)); break;
    case 2: o.kind = GdiObject::Brush; o.brush = QBrush(QColor(128, 128, 128)); break;
    case 3: o.kind = GdiObject::Brush; o.brush = QBrush(QColor(64, 64, 64)); break;
    case 4: o.kind = GdiObject::Brush; o.brush = QBrush(Qt::black); break;
    case 5: o.kind = GdiObject::Brush; o.brush = QBrush(Qt::NoBrush); break;
    case 6: o.kind = GdiObject::Pen; o.pen = makePen(0, 0, 0xFFFFFF); break;
    case 7: o.kind = GdiObject::Pen; o.pen = makePen(0, 0, 0); break;
    case 8: o.kind = GdiObject::Pen; o.pen = QPen(Qt::NoPen); break;
    case 10: case 11: case 12: case 13: case 14: case 16: case 17:
        o.kind = GdiObject::Font;
        o.font = gdi::LogFont();
        o.font.Height = -13;
        o.font.FaceName = index == 10 || index == 11 || index == 16 ? "Courier New" : "Arial";
        break;
    default: break;
    }
    return o;
}

// The state of the drawing surface that records change and SaveDC keeps.
struct DcState {
    // MM_TEXT with unit extents and zero origins makes pageToDevice the identity, so a picture
    // without mapping records draws in reference-device units.
    uint32_t mapMode = MM_TEXT;
    QPointF windowOrg{0, 0};
    QSizeF windowExt{1, 1};
    QPointF viewportOrg{0, 0};
    QSizeF viewportExt{1, 1};
    // Starts as the identity. xform applies it before the page mapping.
    QTransform world;
    QPen pen = makePen(0, 0, 0);
    QBrush brush = QBrush(Qt::white);
    // The default font is the same Arial face that stock index 13 returns.
    gdi::LogFont font = stockObject(13).font;
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    uint32_t bkMode = OPAQUE;
    uint32_t textAlign = 0;
    uint32_t polyFill = ALTERNATE;
    uint32_t stretchMode = 1;
    uint32_t arcDirection = AD_COUNTERCLOCKWISE;
    // The current position in logical units. LineTo, the -To curve records, arc-to, angle arcs and
    // TA_UPDATECP text read it and move it.
    QPointF position{0, 0};
    bool clipped = false;
    // Kept in target coordinates so that later mapping records do not move a clip that is already
    // set. It is only used while clipped is true.
    QPainterPath clip;  // in target coordinates
};

// Plays records of either kind onto a painter.
class Player {
public:
    // The painter's own transform and clip stay in force: the picture is
    // drawn through them.
    Player(QPainter& p, bool wmf) : m_painter(p), m_wmf(wmf), m_outer(p.transform())
    {
        // The caller's clip is captured once here. setPlacement intersects it with the target so
        // that no record can draw outside either.
        if (p.hasClipping()) {
            m_callerClip = p.clipPath();
            m_hasCallerClip = true;
        }
    }

    // Maps the playback device onto the target: for enhanced metafiles the
    // frame in reference-device pixels, for Windows metafiles the window.
    void setPlacement(const QRectF& frame, const QRectF& target, const QSizeF& devPerMm)
    {
        // m_base maps the frame onto the target: shift the frame's corner to the origin, scale,
        // then shift to the target. Example: frame (0,0,1000,500) and target (10,20,200,100) give
        // a scale of 0.2, so (500,250) lands on (110,70). play returns early for an empty frame,
        // so the divisions never see zero. For Windows metafiles the window starts out equal to
        // the frame.
        m_frame = frame;
        m_target = target;
        m_devPerMm = devPerMm;
        m_baseClip = QPainterPath();
        m_baseClip.addRect(target);
        if (m_hasCallerClip)
            m_baseClip = m_baseClip.intersected(m_callerClip);
        m_base = QTransform::fromTranslate(-frame.left(), -frame.top())
            * QTransform::fromScale(target.width() / frame.width(), target.height() / frame.height())
            * QTransform::fromTranslate(target.left(), target.top());
        if (m_wmf) {
            m_dc.mapMode = MM_ANISOTROPIC;
            m_dc.windowOrg = frame.topLeft();
            m_dc.windowExt = frame.size();
        }
    }

    bool playEmfRecord(uint32_t type, Rec& r);
    bool playWmfRecord(uint16_t function, Rec& r);

private:
    // Logical to target coordinates.
    QTransform xform() const
    {
        // For Windows metafiles only the window counts: it is stretched over the target and any
        // viewport is ignored. A zero window extent yields the identity instead of dividing by
        // zero. For enhanced metafiles, Qt's row-vector order applies the world transform first,
        // then the page mapping, then the frame placement.
        if (m_wmf) {
            // The window fills the target.
            const QSizeF we = m_dc.windowExt;
            if (we.width() == 0 || we.height() == 0)
                return QTransform();
            return QTransform::fromTranslate(-m_dc.windowOrg.x(), -m_dc.windowOrg.y())
                * QTransform::fromScale(m_target.width() / we.width(), m_target.height() / we.height())
                * QTransform::fromTranslate(m_target.left(), m_target.top());
        }
        return m_dc.world * pageToDevice() * m_base;
    }
    QTransform pageToDevice() const
    {
        // The metric modes scale by the reference device's pixels per millimetre and flip y so
        // that logical y grows upward. Example: MM_HIMETRIC at 3.78 pixels per mm maps 1000 units
        // to 37.8 device pixels. The isotropic mode keeps the smaller scale and both signs:
        // viewport (100,-50) over window (10,10) gives 5 and -5. A zero window extent leaves the
        // scale at 1.
        double sx = 1, sy = 1;
        switch (m_dc.mapMode) {
        case MM_LOMETRIC: sx = m_devPerMm.width() / 10; sy = -m_devPerMm.height() / 10; break;
        case MM_HIMETRIC: sx = m_devPerMm.width() / 100; sy = -m_devPerMm.height() / 100; break;
        case MM_LOENGLISH: sx = m_devPerMm.width() * 0.254; sy = -m_devPerMm.height() * 0.254; break;
        case MM_HIENGLISH: sx = m_devPerMm.width() * 0.0254; sy = -m_devPerMm.height() * 0.0254; break;
        case MM_TWIPS: sx = m_devPerMm.width() * 25.4 / 1440; sy = -m_devPerMm.height() * 25.4 / 1440; break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC: {
            const QSizeF we = m_dc.windowExt, ve = m_dc.viewportExt;
            if (we.width() == 0 || we.height() == 0)
                break;
            sx = ve.width() / we.width();
            sy = ve.height() / we.height();
            if (m_dc.mapMode == MM_ISOTROPIC) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = sx < 0 ? -m : m;
                sy = sy < 0 ? -m : m;
            }
            break;
        }
        default: break;
        }
        return QTransform::fromTranslate(-m_dc.windowOrg.x(), -m_dc.windowOrg.y())
            * QTransform::fromScale(sx, sy)
            * QTransform::fromTranslate(m_dc.viewportOrg.x(), m_dc.viewportOrg.y());
    }

    // Sets the painter for drawing in logical units with the current clip.
    void prepare()
    {
        // The clip is stored in target coordinates, so it is set while only the caller's transform
        // is active; Qt fixes a clip's position when it is set. Only then is the logical transform
        // installed. The cache avoids intersecting the same paths again for every figure.
        m_painter.setTransform(m_outer);
        if (m_dc.clipped) {
            if (m_clipCacheFor != m_dc.clip) {
                m_clipCacheFor = m_dc.clip;
                m_clipCache = m_baseClip.intersected(m_dc.clip);
            }
            m_painter.setClipPath(m_clipCache);
        } else {
            m_painter.setClipPath(m_baseClip);
        }
        m_painter.setTransform(xform() * m_outer);
        m_painter.setBackgroundMode(m_dc.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
        m_painter.setBackground(m_dc.bkColor);
    }

    // Draws (or, inside a path bracket, collects) a figure in logical units.
    // `connect` continues the path's current figure (drawing from the
    // current position) instead of starting a new one.
    void figure(QPainterPath path, bool fill, bool connect = false)
    {
        // The fill rule is taken from the current state each time a figure is drawn. Inside a path
        // bracket the figure is mapped to target coordinates immediately, so later mapping records
        // do not change geometry already collected. A connecting figure is joined only when the
        // path already holds something; otherwise it is added as a new subpath.
        path.setFillRule(m_dc.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        if (m_inPath) {
            if (connect && m_path.elementCount() > 0)
                m_path.connectPath(xform().map(path));
            else
                m_path.addPath(xform().map(path));
            return;
        }
        prepare();
        m_painter.setPen(m_dc.pen);
        m_painter.setBrush(fill ? m_dc.brush : QBrush(Qt::NoBrush));
        m_painter.drawPath(path);
    }

    // Lines that continue the current position inside a path.
    void lineTo(const QPointF& to)
    {
        // Inside a path, a move to the current position is added only if the path is empty or ends
        // elsewhere. This way a run of LineTo records forms one subpath instead of many single
        // segments.
        if (m_inPath) {
            const QTransform t = xform();
            if (m_path.elementCount() == 0 || m_path.currentPosition() != t.map(m_dc.position))
                m_path.moveTo(t.map(m_dc.position));
            m_path.lineTo(t.map(to));
        } else {
            QPainterPath p(m_dc.position);
            p.lineTo(to);
            figure(p, false);
        }
        m_dc.position = to;
    }

    // One device pixel at a point; a path being built ignores pixels.
    void setPixel(const QPointF& p, const QColor& c)
    {
        // The point is mapped to target coordinates and then drawn with only the caller's
        // transform, so it stays exactly one target pixel at any scale. prepare is still called
        // first so that the clip applies.
        if (m_inPath)
            return;
        prepare();
        const QPointF d = xform().map(p);
        m_painter.setTransform(m_outer);
        m_painter.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), c);
    }

    // An empty list gives an empty path; a single point gives a path with just a move.
    QPainterPath polyPath(const QVector<QPointF>& pts, bool close)
    {
        QPainterPath p;
        if (pts.isEmpty())
            return p;
        p.moveTo(pts[0]);
        for (int i = 1; i < pts.size(); ++i)
            p.lineTo(pts[i]);
        if (close)
            p.closeSubpath();
        return p;
    }
    // Points are consumed in threes as control, control, end; one or two points left over are
    // ignored. Example: seven points make two curves and the seventh point is dropped.
    QPainterPath bezierPath(const QPointF& start, const QVector<QPointF>& pts)
    {
        QPainterPath p(start);
        for (int i = 0; i + 2 < pts.size(); i += 3)
            p.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        return p;
    }

    // An arc of the ellipse in `box` from the radial through `a` to the
    // radial through `b`, in the current arc direction.
    struct ArcSpan { double start, sweep; };
    // Angles are taken on the ellipse scaled to a unit circle, with y negated because Qt counts
    // degrees counter-clockwise on a y-down surface. The radii are floored at 1e-9 so the division
    // never fails. The counter-clockwise sweep lies in (0,360], and equal radials give a full
    // circle. Example: start 350 and end 10 give (10-350+720) mod 360 = 20. Clockwise sweeps are
    // the same measure taken the other way and negated.
    ArcSpan arcSpan(const QRectF& box, const QPointF& a, const QPointF& b) const
    {
        const QPointF c = box.center();
        const double rx = std::max(box.width() / 2, 1e-9), ry = std::max(box.height() / 2, 1e-9);
        auto angle = [&](const QPointF& p) { return qRadiansToDegrees(std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx)); };
        const double s = angle(a), e = angle(b);
        double sweep;
        if (m_dc.arcDirection == AD_CLOCKWISE) {
            sweep = std::fmod(s - e + 720.0, 360.0);
            if (sweep <= 1e-9)
                sweep = 360;
            sweep = -sweep;
        } else {
            sweep = std::fmod(e - s + 720.0, 360.0);
            if (sweep <= 1e-9)
                sweep = 360;
        }
        return {s, sweep};
    }

    // A pie starts at the centre and closes back to it; a chord closes straight across. Arc-to
    // starts at the current position, so arcTo adds a line to the arc's start, and the position
    // becomes the arc's end. Only chords and pies are filled.
    void arcRecord(int kind, const QRectF& box, const QPointF& a, const QPointF& b)
    {
        // kind: 0 arc, 1 chord, 2 pie, 3 arc-to
        const QRectF r = box.normalized();
        const ArcSpan span = arcSpan(r, a, b);
        QPainterPath p;
        if (kind == 2) {
            p.moveTo(r.center());
            p.arcTo(r, span.start, span.sweep);
            p.closeSubpath();
        } else if (kind == 3) {
            p.moveTo(m_dc.position);
            p.arcTo(r, span.start, span.sweep);
        } else {
            p.arcMoveTo(r, span.start);
            p.arcTo(r, span.start, span.sweep);
            if (kind == 1)
                p.closeSubpath();
        }
        if (kind == 3)
            m_dc.position = p.currentPosition();
        figure(p, kind == 1 || kind == 2, kind == 3);
    }

    // With no clip set, the existing area is taken as the whole surface, so OR, XOR and DIFF have
    // something to combine with. Any mode outside AND to DIFF, RGN_COPY included, replaces the
    // clip. The area must already be in target coordinates.
    void setClip(const QPainterPath& area, uint32_t mode)
    {
        QPainterPath current = m_dc.clipped ? m_dc.clip : whole();
        switch (mode) {
        case RGN_AND: current = current.intersected(area); break;
        case RGN_OR: current = current.united(area); break;
        case RGN_XOR: current = current.united(area).subtracted(current.intersected(area)); break;
        case RGN_DIFF: current = current.subtracted(area); break;
        default: current = area; break;
        }
        m_dc.clip = current;
        m_dc.clipped = true;
    }
    QPainterPath whole() const
    {
        QPainterPath p;
        // A rectangle a million units larger than the target on each side, so that subtracting an
        // area from it leaves everything else drawable.
        p.addRect(m_target.adjusted(-1e6, -1e6, 1e6, 1e6));
        return p;
    }
    // The rectangle is in logical units and is mapped to target coordinates before it is combined.
    // Exclusion subtracts it; otherwise it is intersected.
    void clipRect(const QRectF& r, bool exclude)
    {
        QPainterPath p;
        p.addRect(r.normalized());
        setClip(xform().map(p), exclude ? RGN_DIFF : RGN_AND);
    }

    void text(QPointF at, const QString& s, const QVector<double>& dx, uint32_t options, const QRectF& rect);
    void blit(const QImage& src, QRectF srcRect, const QRectF& dest, uint32_t rop);
    QImage dibFrom(Rec& r, qint64 offBmi, qint64 cbBmi, qint64 offBits, qint64 cbBits);

    // None and Other objects leave the state unchanged, so selecting a palette or a freed slot
    // does nothing.
    void select(const GdiObject& o)
    {
        switch (o.kind) {
        case GdiObject::Pen: m_dc.pen = o.pen; break;
        case GdiObject::Brush: m_dc.brush = o.brush; break;
        case GdiObject::Font: m_dc.font = o.font; break;
        default: break;
        }
    }
    // An index past the table gives null. A deleted slot still exists and holds a None object.
    GdiObject* object(uint32_t index)
    {
        return index < m_objects.size() ? &m_objects[index] : nullptr;
    }
    // Enhanced records name their handle, so the table grows to index+1 as needed. An index of
    // kMaxObjects or more is refused, and because the caller returns this result, playback stops.
    bool store(uint32_t index, GdiObject o)
    {
        if (index >= kMaxObjects)
            return false;
        if (index >= m_objects.size())
            m_objects.resize(index + 1);
        m_objects[index] = std::move(o);
        return true;
    }
    // Windows metafiles put a new object in the lowest free slot.
    void addWmfObject(GdiObject o)
    {
        for (size_t i = 0; i < m_objects.size(); ++i)
            if (m_objects[i].kind == GdiObject::None) {
                m_objects[i] = std::move(o);
                return;
            }
        if (m_objects.size() < kMaxObjects)
            m_objects.push_back(std::move(o));
    }
    // Saves beyond 1024 are ignored.
    void saveDc()
    {
        if (m_saved.size() < 1024)
            m_saved.push_back(m_dc);
    }
    // Example with three saves: n = -1 keeps 2, restores m_saved[2] (the latest) and drops it; n =
    // 1 keeps 0, restores the first save and drops all of them. n = 0 or a level out of range is
    // ignored.
    void restoreDc(int32_t n)
    {
        // Negative: relative to the latest save; positive: an absolute level.
        qint64 keep;
        if (n < 0)
            keep = qint64(m_saved.size()) + n;
        else
            keep = qint64(n) - 1;
        if (keep < 0 || keep >= qint64(m_saved.size()))
            return;
        m_dc = m_saved[size_t(keep)];
        m_saved.resize(size_t(keep));
    }

    // Bounds the object table so that a record naming a huge handle cannot grow it without limit.
    static constexpr size_t kMaxObjects = 65536;

    QPainter& m_painter;
    bool m_wmf;
    // The caller's transform. Every logical transform is composed on top of it.
    QTransform m_outer;
    QPainterPath m_callerClip;
    bool m_hasCallerClip = false;
    QPainterPath m_baseClip;  // the target within the caller's clip
    // m_clipCache holds m_baseClip intersected with m_clipCacheFor, and is rebuilt only when the
    // DC clip differs from that copy.
    QPainterPath m_clipCacheFor, m_clipCache;
    QRectF m_frame, m_target;
    QSizeF m_devPerMm{1, 1};
    QTransform m_base;
    DcState m_dc;
    std::vector<DcState> m_saved;
    std::vector<GdiObject> m_objects;
    // Set between BEGINPATH and ENDPATH. While set, figure and lineTo collect into m_path, and
    // pixels, text and bitmaps are dropped.
    bool m_inPath = false;
    QPainterPath m_path;  // in target coordinates
};

// Does nothing inside a path bracket. When ETO_OPAQUE is set, the options rectangle is filled in
// logical units before the text is drawn.
void Player::text(QPointF at, const QString& s, const QVector<double>& dx, uint32_t options, const QRectF& rect)
{
    if (m_inPath)
        return;
    const QTransform t = xform();
    if (options & ETO_OPAQUE && !rect.isEmpty()) {
        prepare();
        m_painter.fillRect(rect.normalized(), m_dc.bkColor);
    }
    if (s.isEmpty())
        return;
    // With TA_UPDATECP the record's point is ignored and the current position is used instead.
    if (m_dc.textAlign & TA_UPDATECP)
        at = m_dc.position;

    // Text is drawn upright in target pixels at the font's mapped height,
    // whatever the direction of the logical axes.
    const double sy = std::hypot(t.m21(), t.m22());
    // The lengths of the mapped x and y unit vectors; they convert logical font heights and
    // advances to target pixels.
    const double sx = std::hypot(t.m11(), t.m12());
    gdi::LogFont lf = m_dc.font;
    // Example: Height -20 with sy 0.5 gives a 10-pixel font. A zero Height is treated as 13
    // logical units, and the pixel size is clamped to 1 to 4096.
    double height = std::abs(double(lf.Height)) * sy;
    if (lf.Height == 0)
        height = 13 * sy;
    QFont font = gdi::toQFont(lf, 1.0);
    if (!std::isfinite(height))
        return;
    font.setPixelSize(qRound(std::clamp(height, 1.0, 4096.0)));
    // Example: a 20-pixel cell whose font reports a height of 23 at that size is rescaled to
    // 20*20/23, which rounds to 17 pixels.
    if (lf.Height > 0) {
        // A cell height: the character height is the cell less its leading.
        const QFontMetricsF m(font);
        if (m.height() > 0)
            font.setPixelSize(qRound(std::clamp(height * height / m.height(), 1.0, 4096.0)));
    }
    const QFontMetricsF fm(font);

    // Each given dx value is scaled to target pixels; characters past the end of dx use the font's
    // own advance. With no dx at all, the width is taken from the whole string so that kerning is
    // included.
    QVector<double> adv;
    double width = 0;
    for (int i = 0; i < s.size(); ++i) {
        const double a = i < dx.size() ? dx[i] * sx : fm.horizontalAdvance(s[i]);
        adv.append(a);
        width += a;
    }
    if (dx.isEmpty())
        width = fm.horizontalAdvance(s);

    // Left alignment leaves x0 at 0. Centre shifts back by half the width, right by the whole
    // width.
    double x0 = 0;
    const uint32_t h = m_dc.textAlign & 6;
    if (h == TA_CENTER)
        x0 = -width / 2;
    else if (h == TA_RIGHT)
        x0 = -width;
    double baseline;
    // The baseline offset is 0 for baseline alignment, minus the descent for bottom alignment, and
    // the ascent for top alignment, which is the zero value.
    const uint32_t v = m_dc.textAlign & 24;
    if (v == TA_BASELINE)
        baseline = 0;
    else if (v == TA_BOTTOM)
        baseline = -fm.descent();
    else
        baseline = fm.ascent();

    const QPointF origin = t.map(at);
    const bool flipY = t.m22() < 0;
    // Escapement is in tenths of a degree. The sign is reversed for Qt's rotation and reversed
    // again when the logical y axis points up.
    double angle = -double(lf.Escapement) / 10.0;
    if (flipY)
        angle = -angle;

    // save and restore undo the extra clip rectangle, transform, font and background mode set
    // below.
    m_painter.save();
    prepare();
    if (options & ETO_CLIPPED && !rect.isEmpty())
        m_painter.setClipRect(rect.normalized(), Qt::IntersectClip);
    m_painter.setTransform(m_outer);
    m_painter.translate(origin);
    m_painter.rotate(angle);
    m_painter.setFont(font);
    // An opaque mode paints a box behind the string only when no ETO_OPAQUE rectangle was already
    // filled. The background mode is then set to transparent so that text drawing does not paint
    // it a second time.
    if (m_dc.bkMode == OPAQUE && !(options & ETO_OPAQUE))
        m_painter.fillRect(QRectF(x0, baseline - fm.ascent(), width, fm.height()), m_dc.bkColor);
    m_painter.setPen(m_dc.textColor);
    m_painter.setBackgroundMode(Qt::TransparentMode);
    if (dx.isEmpty()) {
        gdi::drawTextAt(m_painter, QPointF(x0, baseline), s);
    } else {
        double x = x0;
        for (int i = 0; i < s.size(); ++i) {
            gdi::drawTextAt(m_painter, QPointF(x, baseline), QString(s[i]));
            x += adv[i];
        }
    }
    m_painter.restore();

    // The width is measured in target pixels, so it is divided by sx to move the position in
    // logical units, in the direction the logical x axis points.
    if (m_dc.textAlign & TA_UPDATECP) {
        const double dxLogical = sx > 0 ? width / sx : 0;
        m_dc.position = at + QPointF(t.m11() < 0 ? -dxLogical : dxLogical, 0);
    }
}

// An empty info block, or either block falling outside the record, gives a null image. Both the
// metafile library and dib::toImage must accept the bytes before a picture is returned.
QImage Player::dibFrom(Rec& r, qint64 offBmi, qint64 cbBmi, qint64 offBits, qint64 cbBits)
{
    if (!cbBmi || !r.has(offBmi, cbBmi) || !r.has(offBits, cbBits))
        return QImage();
    // Checked by the metafile library as well as by the decoder.
    if (!bitmapinfo_safe(r.data() + offBmi, r.data() + offBmi + cbBmi))
        return QImage();
    return dib::toImage(r.data() + offBmi, cbBmi, r.data() + offBits, cbBits);
}

// Bitmaps are dropped inside a path bracket. prepare sets the clip and the logical transform, so
// dest is in logical units.
void Player::blit(const QImage& src, QRectF srcRect, const QRectF& dest, uint32_t rop)
{
    if (m_inPath)
        return;
    prepare();
    // Only pattern, black, white and the two inverting operations draw without a source. Inverting
    // uses raster composition modes that only the raster engine supports, so elsewhere it is
    // skipped. The mode is reset afterwards because later fills share this painter.
    if (src.isNull()) {
        // Operations without a source picture.
        switch (rop) {
        case PATCOPY: m_painter.fillRect(dest.normalized(), m_dc.brush); break;
        case BLACKNESS: m_painter.fillRect(dest.normalized(), Qt::black); break;
        case WHITENESS: m_painter.fillRect(dest.normalized(), Qt::white); break;
        case DSTINVERT:
        case PATINVERT:
            if (m_painter.paintEngine() && m_painter.paintEngine()->type() == QPaintEngine::Raster) {
                m_painter.setCompositionMode(rop == DSTINVERT ? QPainter::RasterOp_NotDestination
                                                              : QPainter::RasterOp_SourceXorDestination);
                m_painter.fillRect(dest.normalized(), rop == DSTINVERT ? QBrush(Qt::white) : m_dc.brush);
                m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
            break;
        default: break;
        }
        return;
    }
    // The source rectangle is cut to the image. Nothing is drawn for an empty source or a
    // zero-sized target.
    srcRect = srcRect.intersected(QRectF(src.rect()));
    if (srcRect.isEmpty() || dest.width() == 0 || dest.height() == 0)
        return;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    const bool raster = m_painter.paintEngine() && m_painter.paintEngine()->type() == QPaintEngine::Raster;
    // AND, OR, XOR and inverted copies become raster operations only on the raster engine; every
    // other case, and every other engine, draws a plain copy.
    if (raster) {
        switch (rop) {
        case SRCAND: mode = QPainter::RasterOp_SourceAndDestination; break;
        case SRCPAINT: mode = QPainter::RasterOp_SourceOrDestination; break;
        case SRCINVERT: mode = QPainter::RasterOp_SourceXorDestination; break;
        case NOTSRCCOPY: mode = QPainter::RasterOp_NotSource; break;
        default: break;
        }
    }
    m_painter.save();
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, m_dc.stretchMode == HALFTONE);
    m_painter.setCompositionMode(mode);
    // Negative extents mirror the picture.
    QTransform mirror;
    mirror.translate(dest.left(), dest.top());
    mirror.scale(dest.width() < 0 ? -1 : 1, dest.height() < 0 ? -1 : 1);
    m_painter.setTransform(mirror, true);
    m_painter.drawImage(QRectF(0, 0, std::abs(dest.width()), std::abs(dest.height())), src, srcRect);
    m_painter.restore();
}

// ---------------------------------------------------------------------------
// Enhanced metafile records.

QVector<QPointF> readPoints(Rec& r, qint64 off, qint64 count, bool small)
{
    // The whole block is checked once, so the per-point reads cannot fail. count * each cannot
    // overflow, because count comes from at most 32 bits. A negative count or a block too short
    // gives an empty list without clearing ok().
    QVector<QPointF> pts;
    const qint64 each = small ? 4 : 8;
    if (count < 0 || !r.has(off, count * each))
        return pts;
    pts.reserve(int(count));
    for (qint64 i = 0; i < count; ++i) {
        if (small)
            pts.append(QPointF(r.i16(off + 4 * i), r.i16(off + 4 * i + 2)));
        else
            pts.append(QPointF(r.i32(off + 8 * i), r.i32(off + 8 * i + 4)));
    }
    return pts;
}

QRectF readRectL(Rec& r, qint64 off)
{
    // Left, top, right, bottom as stored, not normalised. Example: (10,20,30,40) gives a 20 by 20
    // rectangle at (10,20).
    const int32_t l = r.i32(off), t = r.i32(off + 4), rr = r.i32(off + 8), b = r.i32(off + 12);
    return QRectF(QPointF(l, t), QPointF(rr, b));
}

QTransform readXform(Rec& r, qint64 off)
{
    // Six floats in the order QTransform takes them: m11, m12, m21, m22, dx, dy. Non-finite values
    // read as 0.
    return QTransform(r.f32(off), r.f32(off + 4), r.f32(off + 8), r.f32(off + 12), r.f32(off + 16), r.f32(off + 20));
}

// The rectangle count at byte 8 is rejected when more rectangles are claimed than the bytes can
// hold. Example: 64 bytes allow (64-32)/16 = 2. simplified merges the rectangles into one outline.
// Coordinates stay in reference-device units.
QPainterPath regionPath(Rec& r, qint64 off, qint64 size)
{
    // RGNDATA: a 32-byte header, then nCount rectangles.
    QPainterPath p;
    if (size < 32 || !r.has(off, size))
        return p;
    const uint32_t count = r.u32(off + 8);
    if (count > (size - 32) / 16)
        return p;
    for (uint32_t i = 0; i < count; ++i)
        p.addRect(readRectL(r, off + 32 + 16 * qint64(i)).normalized());
    return p.simplified();
}

// Returning false ends playback. Most handlers read every field they need and return r.ok(), so a
// record cut short stops the picture there.
bool Player::playEmfRecord(uint32_t type, Rec& r)
{
    switch (type) {
    case U_EMR_HEADER:
    case U_EMR_COMMENT:
        return true;
    case U_EMR_POLYBEZIER: case U_EMR_POLYGON: case U_EMR_POLYLINE: case U_EMR_POLYBEZIERTO: case U_EMR_POLYLINETO:
    case U_EMR_POLYBEZIER16: case U_EMR_POLYGON16: case U_EMR_POLYLINE16: case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16: {
        // The 16-bit types are turned into their 32-bit counterparts by a fixed offset from
        // U_EMR_POLYBEZIER16, so the inner switch serves both sizes.
        const bool small = type >= U_EMR_POLYBEZIER16;
        const uint32_t base = small ? type - U_EMR_POLYBEZIER16 + U_EMR_POLYBEZIER : type;
        // The point count is at byte 24 and the points start at 28. An empty list is passed over;
        // playback stops only if the count itself could not be read.
        const QVector<QPointF> pts = readPoints(r, 28, r.u32(24), small);
        if (pts.isEmpty())
            return r.ok();
        switch (base) {
        case U_EMR_POLYBEZIER:
            figure(bezierPath(pts[0], pts.mid(1)), false);
            break;
        case U_EMR_POLYGON: figure(polyPath(pts, true), true); break;
        case U_EMR_POLYLINE: figure(polyPath(pts, false), false); break;
        case U_EMR_POLYBEZIERTO:
            figure(bezierPath(m_dc.position, pts), false, true);
            // The position moves to the end of the last whole curve. Example: seven points give
            // two curves, so the position becomes point index 5.
            m_dc.position = pts.size() >= 3 ? pts[(pts.size() / 3) * 3 - 1] : m_dc.position;
            break;
        case U_EMR_POLYLINETO:
            for (const QPointF& p : pts)
                lineTo(p);
            break;
        }
        return true;
    }
    case U_EMR_POLYPOLYLINE: case U_EMR_POLYPOLYGON: case U_EMR_POLYPOLYLINE16: case U_EMR_POLYPOLYGON16: {
        const bool small = type == U_EMR_POLYPOLYLINE16 || type == U_EMR_POLYPOLYGON16;
        const bool closed = type == U_EMR_POLYPOLYGON || type == U_EMR_POLYPOLYGON16;
        // A count table of polys entries follows byte 32, and the points follow that table. Each
        // count is checked against the points still unused, so the slices never run past the list.
        // Example: counts 3 and 4 with total 7 use points 0-2 and 3-6.
        const uint32_t polys = r.u32(24), total = r.u32(28);
        if (!r.ok() || !r.has(32, qint64(polys) * 4))
            return false;
        const QVector<QPointF> pts = readPoints(r, 32 + qint64(polys) * 4, total, small);
        if (qint64(pts.size()) != qint64(total))
            return false;
        QPainterPath path;
        qint64 at = 0;
        for (uint32_t i = 0; i < polys; ++i) {
            const qint64 n = r.u32(32 + 4 * qint64(i));
            if (n > total - at)
                return false;
            path.addPath(polyPath(pts.mid(int(at), int(n)), closed));
            at += n;
        }
        figure(path, closed);
        return true;
    }
    // Extents are stored as read. A zero window extent is later tolerated by pageToDevice.
    case U_EMR_SETWINDOWEXTEX: m_dc.windowExt = QSizeF(r.i32(8), r.i32(12)); return r.ok();
    case U_EMR_SETWINDOWORGEX: m_dc.windowOrg = QPointF(r.i32(8), r.i32(12)); return r.ok();
    case U_EMR_SETVIEWPORTEXTEX: m_dc.viewportExt = QSizeF(r.i32(8), r.i32(12)); return r.ok();
    case U_EMR_SETVIEWPORTORGEX: m_dc.viewportOrg = QPointF(r.i32(8), r.i32(12)); return r.ok();
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX: {
        // Example: a window of (1000,500) scaled by 1/2 in x and 3/1 in y becomes (500,1500). A
        // zero denominator leaves the extent unchanged.
        const int32_t xn = r.i32(8), xd = r.i32(12), yn = r.i32(16), yd = r.i32(20);
        if (!r.ok() || xd == 0 || yd == 0)
            return r.ok();
        QSizeF& ext = type == U_EMR_SCALEVIEWPORTEXTEX ? m_dc.viewportExt : m_dc.windowExt;
        ext = QSizeF(ext.width() * xn / xd, ext.height() * yn / yd);
        return true;
    }
    case U_EMR_SETMAPMODE: {
        const uint32_t m = r.u32(8);
        if (m >= MM_TEXT && m <= MM_ANISOTROPIC)
            m_dc.mapMode = m;
        return r.ok();
    }
    // Stored without range checks. Only OPAQUE and WINDING are tested later; any other value acts
    // as transparent or alternate.
    case U_EMR_SETBKMODE: m_dc.bkMode = r.u32(8); return r.ok();
    case U_EMR_SETPOLYFILLMODE: m_dc.polyFill = r.u32(8); return r.ok();
    case U_EMR_SETSTRETCHBLTMODE: m_dc.stretchMode = r.u32(8); return r.ok();
    case U_EMR_SETTEXTALIGN: m_dc.textAlign = r.u32(8); return r.ok();
    case U_EMR_SETTEXTCOLOR: m_dc.textColor = colorOf(r.u32(8)); return r.ok();
    case U_EMR_SETBKCOLOR: m_dc.bkColor = colorOf(r.u32(8)); return r.ok();
    case U_EMR_SETARCDIRECTION: m_dc.arcDirection = r.u32(8); return r.ok();
    // Inside a path bracket a move starts a new subpath in target coordinates.
    case U_EMR_MOVETOEX:
        m_dc.position = QPointF(r.i32(8), r.i32(12));
        if (m_inPath && r.ok())
            m_path.moveTo(xform().map(m_dc.position));
        return r.ok();
    case U_EMR_LINETO: {
        const QPointF to(r.i32(8), r.i32(12));
        if (r.ok())
            lineTo(to);
        return r.ok();
    }
    case U_EMR_SETPIXELV: {
        const QPointF p(r.i32(8), r.i32(12));
        const QColor c = colorOf(r.u32(16));
        if (r.ok())
            setPixel(p, c);
        return r.ok();
    }
    case U_EMR_EXCLUDECLIPRECT:
    case U_EMR_INTERSECTCLIPRECT: {
        const QRectF rect = readRectL(r, 8);
        if (r.ok())
            clipRect(rect, type == U_EMR_EXCLUDECLIPRECT);
        return r.ok();
    }
    // The logical offset is turned into a target offset by mapping both it and the origin and
    // taking the difference, so the translation parts cancel. It has no effect when no clip is
    // set.
    case U_EMR_OFFSETCLIPRGN: {
        const QPointF d(r.i32(8), r.i32(12));
        if (r.ok() && m_dc.clipped) {
            const QTransform t = xform();
            m_dc.clip.translate(t.map(d) - t.map(QPointF(0, 0)));
        }
        return r.ok();
    }
    case U_EMR_EXTSELECTCLIPRGN: {
        const uint32_t cb = r.u32(8), mode = r.u32(12);
        if (!r.ok())
            return false;
        // An empty region only matters with RGN_COPY, where it removes the clip; other modes with
        // no region are ignored.
        if (cb == 0) {
            if (mode == RGN_COPY)
                m_dc.clipped = false;
            return true;
        }
        // Region rectangles are in device units of the reference device.
        setClip(m_base.map(regionPath(r, 16, cb)), mode);
        return true;
    }
    case U_EMR_SAVEDC: saveDc(); return true;
    case U_EMR_RESTOREDC: restoreDc(r.i32(8)); return r.ok();
    case U_EMR_SETWORLDTRANSFORM: m_dc.world = readXform(r, 8); return r.ok();
    // Mode 1 resets to identity. Mode 2 puts the new transform before the current one, in Qt's
    // order, so it is applied to points first. Mode 3 puts it after, and mode 4 replaces it. Other
    // modes are ignored.
    case U_EMR_MODIFYWORLDTRANSFORM: {
        const QTransform x = readXform(r, 8);
        const uint32_t mode = r.u32(32);
        if (!r.ok())
            return false;
        if (mode == 1)
            m_dc.world = QTransform();
        else if (mode == 2)
            m_dc.world = x * m_dc.world;
        else if (mode == 3)
            m_dc.world = m_dc.world * x;
        else if (mode == 4)
            m_dc.world = x;
        return true;
    }
    case U_EMR_SELECTOBJECT: {
        const uint32_t ih = r.u32(8);
        if (!r.ok())
            return false;
        // The high bit marks a stock object, whose index is the remaining bits.
        if (ih & 0x80000000u)
            select(stockObject(ih & 0x7FFFFFFF));
        else if (GdiObject* o = object(ih))
            select(*o);
        return true;
    }
    // The slot becomes None, so selecting this handle afterwards does nothing.
    case U_EMR_DELETEOBJECT: {
        const uint32_t ih = r.u32(8);
        if (GdiObject* o = object(ih))
            *o = GdiObject();
        return r.ok();
    }
    // Handle at 8, style at 12, width at 16 and colour at 24.
    case U_EMR_CREATEPEN: {
        GdiObject o;
        o.kind = GdiObject::Pen;
        o.pen = makePen(r.u32(12), r.i32(16), r.u32(24));
        return r.ok() && store(r.u32(8), o);
    }
    case U_EMR_EXTCREATEPEN: {
        GdiObject o;
        o.kind = GdiObject::Pen;
        const uint32_t style = r.u32(28), width = r.u32(32), brushStyle = r.u32(36), colour = r.u32(40);
        // Cosmetic pens (type bits 0) are one pixel wide.
        const bool geometric = (style & 0x00010000) != 0;
        o.pen = brushStyle == 1 ? QPen(Qt::NoPen) : makePen(style, geometric ? width : 0, colour);
        return r.ok() && store(r.u32(8), o);
    }
    case U_EMR_CREATEBRUSHINDIRECT: {
        GdiObject o;
        o.kind = GdiObject::Brush;
        o.brush = makeBrush(r.u32(12), r.u32(16), r.u32(20));
        return r.ok() && store(r.u32(8), o);
    }
    // A picture that cannot be decoded becomes a solid black brush, so that the handle still holds
    // a brush.
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_CREATEMONOBRUSH: {
        GdiObject o;
        o.kind = GdiObject::Brush;
        const QImage img = dibFrom(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28));
        o.brush = img.isNull() ? QBrush(Qt::black) : QBrush(img);
        return r.ok() && store(r.u32(8), o);
    }
    case U_EMR_EXTCREATEFONTINDIRECTW: {
        GdiObject o;
        o.kind = GdiObject::Font;
        gdi::LogFont& f = o.font;
        f.Height = r.i32(12);
        f.Width = r.i32(16);
        f.Escapement = r.i32(20);
        f.Orientation = r.i32(24);
        f.Weight = r.i32(28);
        f.Italic = r.u8(32);
        f.Underline = r.u8(33);
        f.StrikeOut = r.u8(34);
        f.CharSet = r.u8(35);
        f.PitchAndFamily = r.u8(39);
        if (!r.ok())
            return false;
        QString face;
        // The face name is read as up to 32 UTF-16 units, stopping at a zero unit or the end of
        // the record. It is then converted with codepage::toAnsi into the 8-bit form that
        // LogFont's FaceName holds.
        for (int i = 0; i < 32 && r.has(40 + 2 * i, 2); ++i) {
            const uint16_t ch = r.u16(40 + 2 * i);
            if (!ch)
                break;
            face.append(QChar(ch));
        }
        f.FaceName = codepage::toAnsi(face);
        return store(r.u32(8), o);
    }
    // A palette only occupies its handle; selecting it changes nothing.
    case U_EMR_CREATEPALETTE: {
        GdiObject o;
        o.kind = GdiObject::Other;
        return r.ok() && store(r.u32(8), o);
    }
    case U_EMR_RECTANGLE:
    case U_EMR_ELLIPSE: {
        const QRectF box = readRectL(r, 8).normalized();
        if (!r.ok())
            return false;
        QPainterPath p;
        if (type == U_EMR_RECTANGLE)
            p.addRect(box);
        else
            p.addEllipse(box);
        figure(p, true);
        return true;
    }
    case U_EMR_ROUNDRECT: {
        const QRectF box = readRectL(r, 8).normalized();
        const double cw = r.i32(24), ch = r.i32(28);
        if (!r.ok())
            return false;
        QPainterPath p;
        // The record gives the corner ellipse's width and height; halving them gives the radii Qt
        // expects.
        p.addRoundedRect(box, std::abs(cw) / 2, std::abs(ch) / 2);
        figure(p, true);
        return true;
    }
    case U_EMR_ARC: case U_EMR_CHORD: case U_EMR_PIE: case U_EMR_ARCTO: {
        const QRectF box = readRectL(r, 8);
        const QPointF a(r.i32(24), r.i32(28)), b(r.i32(32), r.i32(36));
        if (!r.ok())
            return false;
        arcRecord(type == U_EMR_ARC ? 0 : type == U_EMR_CHORD ? 1 : type == U_EMR_PIE ? 2 : 3, box, a, b);
        return true;
    }
    case U_EMR_ANGLEARC: {
        const QPointF c(r.i32(8), r.i32(12));
        // The radius is unsigned, and the two angles are floats in degrees that Qt's arcTo uses
        // directly. The path starts at the current position, so a line joins it to the arc's
        // start, and the position moves to the arc's end.
        const double radius = r.u32(16), start = r.f32(20), sweep = r.f32(24);
        if (!r.ok())
            return false;
        const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
        QPainterPath p(m_dc.position);
        p.arcTo(box, start, sweep);
        m_dc.position = p.currentPosition();
        figure(p, false, true);
        return true;
    }
    // Starting a bracket discards any path left over from an earlier one.
    case U_EMR_BEGINPATH: m_inPath = true; m_path = QPainterPath(); return true;
    // Ending the bracket keeps m_path for the fill, stroke, widen or clip record that follows.
    case U_EMR_ENDPATH: m_inPath = false; return true;
    case U_EMR_ABORTPATH: m_inPath = false; m_path = QPainterPath(); return true;
    case U_EMR_CLOSEFIGURE: if (m_inPath) m_path.closeSubpath(); return true;
    // Curves are kept as they are, since Qt draws them directly.
    case U_EMR_FLATTENPATH: return true;
    // The path is already in target pixels, so the pen width is scaled by the x scale and floored
    // at one pixel. The outline of the stroke replaces the path.
    case U_EMR_WIDENPATH: {
        QPainterPathStroker stroker;
        const QTransform t = xform();
        stroker.setWidth(std::max(1.0, m_dc.pen.widthF() * std::hypot(t.m11(), t.m12())));
        m_path = stroker.createStroke(m_path);
        return true;
    }
    // Ignored while the bracket is still open. The collected path is in target coordinates, so it
    // is mapped back through the inverse of the current transform. prepare's transform then
    // returns it to the target while the pen width stays in logical units. A transform that cannot
    // be inverted drops the path, which has already been cleared.
    case U_EMR_FILLPATH: case U_EMR_STROKEPATH: case U_EMR_STROKEANDFILLPATH: {
        if (m_inPath)
            return true;
        QPainterPath path = m_path;
        m_path = QPainterPath();
        path.setFillRule(m_dc.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        const QTransform t = xform();
        bool invertible = false;
        const QTransform back = t.inverted(&invertible);
        if (!invertible)
            return true;
        prepare();
        m_painter.setPen(type == U_EMR_FILLPATH ? QPen(Qt::NoPen) : m_dc.pen);
        m_painter.setBrush(type == U_EMR_STROKEPATH ? QBrush(Qt::NoBrush) : m_dc.brush);
        m_painter.drawPath(back.map(path));
        return true;
    }
    case U_EMR_SELECTCLIPPATH: {
        const uint32_t mode = r.u32(8);
        if (!r.ok())
            return false;
        // The path is already in target coordinates, as setClip needs, and it is used up by this
        // record.
        QPainterPath path = m_path;
        path.setFillRule(m_dc.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        setClip(path.simplified(), mode);
        m_path = QPainterPath();
        return true;
    }
    // The brush comes from the object table; a handle that is not a brush draws nothing. Region
    // rectangles are in reference-device units, so after prepare has set the clip only the frame
    // placement is applied, and world and page transforms are skipped. Qt fixes the clip when it
    // is set, so changing the transform afterwards does not move it.
    case U_EMR_FILLRGN: {
        const qint64 cb = r.u32(24);
        const uint32_t ih = r.u32(28);
        if (!r.ok())
            return false;
        const QPainterPath area = regionPath(r, 32, cb);
        GdiObject* o = object(ih);
        if (o && o->kind == GdiObject::Brush && !m_inPath) {
            prepare();
            m_painter.setTransform(m_base * m_outer);
            m_painter.fillPath(area, o->brush);
        }
        return true;
    }
    // Like FILLRGN, but the region starts 4 bytes earlier and is painted with the selected brush.
    case U_EMR_PAINTRGN: {
        const qint64 cb = r.u32(24);
        if (!r.ok())
            return false;
        if (!m_inPath) {
            prepare();
            m_painter.setTransform(m_base * m_outer);
            m_painter.fillPath(regionPath(r, 28, cb), m_dc.brush);
        }
        return true;
    }
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT: {
        // Target at 24 to 36, operation at 40, source origin at 44, and bitmap offsets and sizes
        // at 84 to 96. BitBlt reuses the target size for the source; StretchBlt reads a source
        // extent at 100. Without a bitmap, blit gets a null image and performs a pattern-only
        // operation.
        const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
        const uint32_t rop = r.u32(40);
        const QPointF srcAt(r.i32(44), r.i32(48));
        const uint32_t offBmi = r.u32(84), cbBmi = r.u32(88), offBits = r.u32(92), cbBits = r.u32(96);
        QSizeF srcSize = dest.size();
        if (type == U_EMR_STRETCHBLT)
            srcSize = QSizeF(r.i32(100), r.i32(104));
        if (!r.ok())
            return false;
        const QImage img = cbBmi ? dibFrom(r, offBmi, cbBmi, offBits, cbBits) : QImage();
        if (cbBmi && img.isNull())
            return true;  // a picture that cannot be decoded is left out
        blit(img, QRectF(srcAt, srcSize).normalized(), dest, rop);
        return true;
    }
    case U_EMR_STRETCHDIBITS:
    case U_EMR_SETDIBITSTODEVICE: {
        // SetDIBitsToDevice has no operation or target extent of its own, so it copies at the
        // source size.
        const bool stretch = type == U_EMR_STRETCHDIBITS;
        const double xDest = r.i32(24), yDest = r.i32(28);
        const double xSrc = r.i32(32), ySrc = r.i32(36), cxSrc = r.i32(40), cySrc = r.i32(44);
        const uint32_t offBmi = r.u32(48), cbBmi = r.u32(52), offBits = r.u32(56), cbBits = r.u32(60);
        const uint32_t rop = stretch ? r.u32(68) : SRCCOPY;
        const double cxDest = stretch ? r.i32(72) : cxSrc, cyDest = stretch ? r.i32(76) : cySrc;
        if (!r.ok())
            return false;
        const QImage img = dibFrom(r, offBmi, cbBmi, offBits, cbBits);
        if (img.isNull())
            return true;
        // Source rows of a bottom-up DIB count from its bottom.
        dib::Header h;
        dib::parseHeader(r.data() + offBmi, cbBmi, h);
        // Example: a bottom-up image 100 rows high with ySrc 10 and cySrc 20 takes image rows 70
        // to 89.
        const double top = h.topDown() ? ySrc : img.height() - ySrc - cySrc;
        blit(img, QRectF(xSrc, top, cxSrc, cySrc), QRectF(xDest, yDest, cxDest, cyDest), rop);
        return true;
    }
    case U_EMR_EXTTEXTOUTA:
    case U_EMR_EXTTEXTOUTW: {
        // Reference point at 36, character count at 44, string offset at 48, options at 52,
        // rectangle at 56 and advance offset at 72. The count is capped at 65536 characters.
        const QPointF at(r.i32(36), r.i32(40));
        const uint32_t n = r.u32(44), offString = r.u32(48), options = r.u32(52);
        const QRectF rect = readRectL(r, 56);
        const uint32_t offDx = r.u32(72);
        if (!r.ok())
            return false;
        const bool wide = type == U_EMR_EXTTEXTOUTW;
        if (n > 65536 || !r.has(offString, qint64(n) * (wide ? 2 : 1)))
            return false;
        QString s;
        if (wide) {
            for (uint32_t i = 0; i < n; ++i)
                s.append(QChar(r.u16(offString + 2 * qint64(i))));
        } else {
            s = codepage::fromAnsi(QByteArray(r.data() + offString, n));
        }
        QVector<double> dx;
        // Advances are used only when the whole array lies in the record; otherwise the font's own
        // advances are used.
        if (offDx && r.has(offDx, qint64(n) * 4))
            for (uint32_t i = 0; i < n; ++i)
                dx.append(r.i32(offDx + 4 * qint64(i)));
        text(at, s, dx, options, rect);
        return true;
    }
    default:
        // Records without a visible effect here (palettes, colour
        // management, mapper flags) are passed over.
        return true;
    }
}

// ---------------------------------------------------------------------------
// Windows metafile records: parameters are 16-bit words after the 6-byte
// record head, most of them in reverse order.

bool Player::playWmfRecord(uint16_t f, Rec& r)
{
    // Windows records store a point as y then x, so this reads the second word as x.
    auto pt = [&](qint64 off) { return QPointF(r.i16(off + 2), r.i16(off)); };  // y then x
    auto box = [&](qint64 off) {  // bottom, right, top, left
        return QRectF(QPointF(r.i16(off + 6), r.i16(off + 4)), QPointF(r.i16(off + 2), r.i16(off))).normalized();
    };
    switch (f) {
    // This colour record carries a full 32-bit colour reference at byte 6.
    case 0x0201: m_dc.bkColor = colorOf(r.u32(6)); return r.ok();
    case 0x0102: m_dc.bkMode = r.u16(6); return r.ok();
    case 0x0103: return r.ok();  // the window always fills the target
    // These two records are accepted and have no effect here.
    case 0x0104: case 0x0105: return true;
    case 0x0106: m_dc.polyFill = r.u16(6); return r.ok();
    case 0x0107: m_dc.stretchMode = r.u16(6); return r.ok();
    case 0x0209: m_dc.textColor = colorOf(r.u32(6)); return r.ok();
    case 0x012E: m_dc.textAlign = r.u16(6); return r.ok();
    case 0x020B: m_dc.windowOrg = pt(6); return r.ok();
    // pt returns the stored pair as (x, y), so x becomes the width and y the height.
    case 0x020C: { const QPointF e = pt(6); m_dc.windowExt = QSizeF(e.x(), e.y()); return r.ok(); }
    // Moves the window origin by the given offset instead of replacing it.
    case 0x020F: m_dc.windowOrg += pt(6); return r.ok();
    case 0x0410: {
        // The words come in the order y denominator, y numerator, x denominator, x numerator. A
        // zero denominator leaves the extent unchanged.
        const int yd = r.i16(6), yn = r.i16(8), xd = r.i16(10), xn = r.i16(12);
        if (r.ok() && xd && yd)
            m_dc.windowExt = QSizeF(m_dc.windowExt.width() * xn / xd, m_dc.windowExt.height() * yn / yd);
        return r.ok();
    }
    case 0x020D: case 0x020E: case 0x0211: case 0x0412:
        return true;  // viewport records: the player places the picture
    case 0x0213: { const QPointF p = pt(6); if (r.ok()) lineTo(p); return r.ok(); }
    // Only the current position changes; Windows metafiles have no path bracket to extend.
    case 0x0214: m_dc.position = pt(6); return r.ok();
    // 0x0415 excludes the rectangle and 0x0416 intersects with it.
    case 0x0415: case 0x0416: {
        const QRectF b = box(6);
        if (r.ok())
            clipRect(b, f == 0x0415);
        return r.ok();
    }
    case 0x0220: {
        const QPointF d = pt(6);
        if (r.ok() && m_dc.clipped) {
            const QTransform t = xform();
            m_dc.clip.translate(t.map(d) - t.map(QPointF(0, 0)));
        }
        return r.ok();
    }
    case 0x012C:  // select a clip region: only its removal is kept
        if (r.u16(6) == 0)
            m_dc.clipped = false;
        return r.ok();
    // The end point comes first, then the start, then the box. 0x0817 maps to arc kind 0, 0x0830
    // to chord kind 1 and 0x081A to pie kind 2.
    case 0x0817: case 0x081A: case 0x0830: {
        const QPointF end = pt(6), start = pt(10);
        const QRectF b = box(14);
        if (!r.ok())
            return false;
        arcRecord(f == 0x0817 ? 0 : f == 0x0830 ? 1 : 2, b, start, end);
        return true;
    }
    // 0x041B fills a rectangle and 0x0418 an ellipse.
    case 0x0418: case 0x041B: {
        const QRectF b = box(6);
        if (!r.ok())
            return false;
        QPainterPath p;
        if (f == 0x041B)
            p.addRect(b);
        else
            p.addEllipse(b);
        figure(p, true);
        return true;
    }
    case 0x061C: {
        // The corner height comes before the width, which is the reverse of the enhanced record.
        const double h = r.i16(6), w = r.i16(8);
        const QRectF b = box(10);
        if (!r.ok())
            return false;
        QPainterPath p;
        p.addRoundedRect(b, std::abs(w) / 2, std::abs(h) / 2);
        figure(p, true);
        return true;
    }
    // An operation at 6, then height, width and the corner point. With no source picture, blit
    // handles only the pattern-only operations.
    case 0x061D: {
        const uint32_t rop = r.u32(6);
        const double h = r.i16(10), w = r.i16(12);
        const QPointF at = pt(14);
        if (!r.ok())
            return false;
        blit(QImage(), QRectF(), QRectF(at, QSizeF(w, h)), rop);
        return true;
    }
    case 0x001E: saveDc(); return true;
    case 0x0127: restoreDc(r.i16(6)); return r.ok();
    case 0x041F: {
        const QColor c = colorOf(r.u32(6));
        const QPointF p = pt(10);
        if (r.ok())
            setPixel(p, c);
        return r.ok();
    }
    // Example: n = 5 takes 5 string bytes padded to 6, so the point is read at 8 + 6 = 14. The has
    // check covers the string, the padding and the four bytes of the point.
    case 0x0521: {  // TEXTOUT: count, string (padded to a word), y, x
        const int n = r.i16(6);
        if (!r.ok() || n < 0 || !r.has(8, n + (n & 1) + 4))
            return false;
        const QString s = codepage::fromAnsi(QByteArray(r.data() + 8, n));
        const QPointF at = pt(8 + n + (n & 1));
        text(at, s, {}, 0, QRectF());
        return r.ok();
    }
    // The rectangle is present only when an opaque or clipped option bit is set, and advances only
    // when enough bytes remain after the padded string.
    case 0x0A32: {  // EXTTEXTOUT: y, x, count, options, [rect], string, [dx]
        const QPointF at = pt(6);
        const int n = r.i16(10);
        const uint16_t options = r.u16(12);
        if (!r.ok() || n < 0)
            return false;
        qint64 off = 14;
        QRectF rect;
        if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
            rect = QRectF(QPointF(r.i16(off), r.i16(off + 2)), QPointF(r.i16(off + 4), r.i16(off + 6)));
            off += 8;
        }
        if (!r.ok() || !r.has(off, n))
            return false;
        const QString s = codepage::fromAnsi(QByteArray(r.data() + off, n));
        off += n + (n & 1);
        QVector<double> dx;
        if (r.has(off, qint64(n) * 2))
            for (int i = 0; i < n; ++i)
                dx.append(r.i16(off + 2 * i));
        text(at, s, dx, options, rect);
        return true;
    }
    // 0x0324 is closed and filled; 0x0325 is an open line.
    case 0x0324: case 0x0325: {
        const int n = r.i16(6);
        if (!r.ok() || n < 0 || !r.has(8, qint64(n) * 4))
            return false;
        const QVector<QPointF> pts = readPoints(r, 8, n, true);
        figure(polyPath(pts, f == 0x0324), f == 0x0324);
        return true;
    }
    // A table of point counts follows the polygon count, then the points of each polygon in turn.
    // Each count is checked against the bytes left before it is read.
    case 0x0538: {
        const int polys = r.i16(6);
        if (!r.ok() || polys < 0 || !r.has(8, qint64(polys) * 2))
            return false;
        qint64 off = 8 + qint64(polys) * 2;
        QPainterPath path;
        for (int i = 0; i < polys; ++i) {
            const int n = r.i16(8 + 2 * i);
            if (n < 0 || !r.has(off, qint64(n) * 4))
                return false;
            path.addPath(polyPath(readPoints(r, off, n, true), true));
            off += qint64(n) * 4;
        }
        figure(path, true);
        return true;
    }
    // Windows handles are slot indices from addWmfObject; there are no stock objects in these
    // records.
    case 0x012D: {
        const uint16_t i = r.u16(6);
        if (GdiObject* o = object(i))
            select(*o);
        return r.ok();
    }
    case 0x01F0: {
        const uint16_t i = r.u16(6);
        if (GdiObject* o = object(i))
            *o = GdiObject();
        return r.ok();
    }
    // Style at 6, width at 8 and colour at 12; the word at 10 is skipped. A zero width gives a
    // cosmetic pen.
    case 0x02FA: {
        GdiObject o;
        o.kind = GdiObject::Pen;
        o.pen = makePen(r.u16(6), r.i16(8), r.u32(12));
        if (!r.ok())
            return false;
        addWmfObject(o);
        return true;
    }
    // Style, colour and hatch index are passed straight to makeBrush.
    case 0x02FC: {
        GdiObject o;
        o.kind = GdiObject::Brush;
        o.brush = makeBrush(r.u16(6), r.u32(8), r.u16(12));
        if (!r.ok())
            return false;
        addWmfObject(o);
        return true;
    }
    case 0x0142: {  // DIBCREATEPATTERNBRUSH: style, usage, packed DIB
        GdiObject o;
        o.kind = GdiObject::Brush;
        // The packed picture starts after the 6-byte record head and two words. A picture that
        // cannot be decoded gives a black brush, but the slot is still taken.
        const QImage img = r.size() > 10 ? dib::toImage(QByteArray(r.data() + 10, r.size() - 10)) : QImage();
        o.brush = img.isNull() ? QBrush(Qt::black) : QBrush(img);
        addWmfObject(o);
        return true;
    }
    case 0x02FB: {
        GdiObject o;
        o.kind = GdiObject::Font;
        gdi::LogFont& lf = o.font;
        lf.Height = r.i16(6);
        lf.Width = r.i16(8);
        lf.Escapement = r.i16(10);
        lf.Orientation = r.i16(12);
        lf.Weight = r.i16(14);
        lf.Italic = r.u8(16);
        lf.Underline = r.u8(17);
        lf.StrikeOut = r.u8(18);
        lf.CharSet = r.u8(19);
        lf.PitchAndFamily = r.u8(23);
        if (!r.ok())
            return false;
        // Up to 32 bytes of face name from byte 24, limited to the bytes the record actually has.
        lf.FaceName = le::cstr(r.data() + 24, int(std::min<qint64>(32, std::max<qint64>(0, r.size() - 24))));
        addWmfObject(o);
        return true;
    }
    // Each of these still takes a slot, so that later handle numbers match the file. 0x01F9 counts
    // as a black brush; the rest can never be selected.
    case 0x00F7: case 0x06FF: case 0x01F9: case 0x02FD: case 0x06FE: case 0x02FE: {
        // Palettes, regions and old-style pattern brushes take a slot too.
        GdiObject o;
        o.kind = f == 0x01F9 ? GdiObject::Brush : GdiObject::Other;
        o.brush = QBrush(Qt::black);
        addWmfObject(o);
        return true;
    }
    case 0x0F43: {  // STRETCHDIB
        // The word at 10 is not read here. Source height, width, y and x follow from 12, then the
        // target's, and the packed picture starts at 28.
        const uint32_t rop = r.u32(6);
        const double sh = r.i16(12), sw = r.i16(14), sy = r.i16(16), sx = r.i16(18);
        const double dh = r.i16(20), dw = r.i16(22), dy = r.i16(24), dx = r.i16(26);
        if (!r.ok() || r.size() <= 28)
            return false;
        const QByteArray packed(r.data() + 28, r.size() - 28);
        const QImage img = dib::toImage(packed);
        if (img.isNull())
            return true;
        dib::Header h;
        dib::parseHeader(packed.constData(), packed.size(), h);
        const double top = h.topDown() ? sy : img.height() - sy - sh;
        blit(img, QRectF(sx, top, sw, sh), QRectF(dx, dy, dw, dh), rop);
        return true;
    }
    case 0x0B41: case 0x0940: {  // DIBSTRETCHBLT, DIBBITBLT
        const bool stretch = f == 0x0B41;
        // Whether a picture follows is judged only from the record size. Without one, a reserved
        // word sits before the target fields. Example: a BitBlt of exactly 24 bytes reads the
        // target from 16 to 22; with a picture the target is read from 14 and the picture starts
        // at 22.
        const qint64 plain = stretch ? 26 : 24;  // record size without a picture
        const bool hasDib = r.size() > plain;
        const uint32_t rop = r.u32(6);
        qint64 off = 10;
        double sh = 0, sw = 0;
        if (stretch) {
            sh = r.i16(off);
            sw = r.i16(off + 2);
            off += 4;
        }
        const double sy = r.i16(off), sx = r.i16(off + 2);
        off += 4;
        if (!hasDib)
            off += 2;  // a reserved word
        const double dh = r.i16(off), dw = r.i16(off + 2), dy = r.i16(off + 4), dx = r.i16(off + 6);
        off += 8;
        if (!r.ok())
            return false;
        if (!stretch) {
            sw = dw;
            sh = dh;
        }
        QImage img;
        if (hasDib) {
            img = dib::toImage(QByteArray(r.data() + off, r.size() - off));
            if (img.isNull())
                return true;
        }
        blit(img, QRectF(sx, sy, sw, sh), QRectF(dx, dy, dw, dh), rop);
        return true;
    }
    case 0x0D33: {  // SETDIBTODEV
        // The word at 6 and the two after it are not read here. The source rectangle's size is
        // also used for the target, so the copy is never scaled.
        const double sy = r.i16(12), sx = r.i16(14), h = r.i16(16), w = r.i16(18);
        const double dy = r.i16(20), dx = r.i16(22);
        if (!r.ok() || r.size() <= 24)
            return false;
        const QByteArray packed(r.data() + 24, r.size() - 24);
        const QImage img = dib::toImage(packed);
        if (img.isNull())
            return true;
        dib::Header hd;
        dib::parseHeader(packed.constData(), packed.size(), hd);
        const double top = hd.topDown() ? sy : img.height() - sy - h;
        blit(img, QRectF(sx, top, w, h), QRectF(dx, dy, w, h), SRCCOPY);
        return true;
    }
    default:
        return true;
    }
}

} // namespace

void Metafile::play(QPainter& painter, const QRectF& target) const
{
    // Unknown, unplaced or empty-target pictures draw nothing. Antialiasing is turned off for the
    // whole playback, and save and restore give the caller back its painter state.
    if (m_type == Type::None || m_frame.isEmpty() || target.isEmpty())
        return;
    const char* p = m_bytes.constData();
    const qint64 n = m_bytes.size();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    {
        const bool wmf = m_type != Type::Emf;
        Player player(painter, wmf);
        QSizeF devPerMm(1, 1);
        // Reference-device size in pixels at 72 and 76 and in millimetres at 80 and 84, all within
        // the 88 bytes that fromBytes guarantees. Example: 1920 pixels over 508 mm gives about
        // 3.78 pixels per mm. Zero or negative values leave 1 by 1.
        if (!wmf) {
            const int devW = le::i32(p + 72), devH = le::i32(p + 76);
            const int mmW = le::i32(p + 80), mmH = le::i32(p + 84);
            if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0)
                devPerMm = QSizeF(double(devW) / mmW, double(devH) / mmH);
        }
        player.setPlacement(m_frame, target, devPerMm);
        // Enhanced playback starts at byte 0, so the header record is played too and ignored.
        qint64 at = wmf ? m_recordsStart : 0;
        int records = 0;
        // Ten million records bound the time any file can take.
        while (at < n && records++ < 10000000) {
            if (wmf) {
                if (at + 6 > n)
                    break;
                // Windows record sizes count 16-bit words. A function of zero marks the end.
                const qint64 size = qint64(le::u32(p + at)) * 2;
                const uint16_t function = le::u16(p + at + 4);
                if (size < 6 || size > n - at || function == 0)
                    break;
                Rec r(p + at, size);
                if (!player.playWmfRecord(function, r))
                    break;
                at += size;
            } else {
                if (at + 8 > n)
                    break;
                const uint32_t type = le::u32(p + at);
                const qint64 size = le::u32(p + at + 4);
                // Sizes are checked again here, because toImage and play may run on bytes that
                // fromBytes has not seen in this call. The end record stops playback.
                if (size < 8 || size > n - at || type == U_EMR_EOF)
                    break;
                // The metafile library checks the record's counts and
                // offsets against its size for the types it knows.
                if (type > U_EMR_HEADER && type <= U_EMR_EXTCREATEPEN && type != 69 && !U_emf_record_safe(p + at))
                    break;
                Rec r(p + at, size);
                if (!player.playEmfRecord(type, r))
                    break;
                at += size;
            }
        }
    }
    painter.restore();
}

std::optional<Metafile> Metafile::fromBytes(const QByteArray& bytes, QString* error)
{
    // The bytes are kept whole; play and toEmf read them again later.
    Metafile m;
    m.m_type = typeOf(bytes);
    m.m_bytes = bytes;
    const char* p = bytes.constData();
    const qint64 n = bytes.size();
    if (n > kMaxSize) {
        fail(error, QStringLiteral("The metafile is too large."));
        return std::nullopt;
    }
    switch (m.m_type) {
    case Type::None:
        fail(error, QStringLiteral("The file is not a metafile."));
        return std::nullopt;
    case Type::Emf: {
        // The header size at byte 4 must reach the minimum, fit in the file and be a multiple of
        // 4.
        const uint32_t headerSize = le::u32(p + 4);
        if (n < kEmfHeaderMin || headerSize < kEmfHeaderMin || headerSize > n || headerSize % 4) {
            fail(error, QStringLiteral("The metafile's header is damaged."));
            return std::nullopt;
        }
        // Walk the records: each one whole, up to the end-of-file record.
        qint64 at = 0;
        bool ended = false;
        // Every record must be at least 8 bytes, a multiple of 4 and inside the file. The walk
        // stops just after the end record, and m_end keeps that offset so toEmf can cut off
        // anything after it.
        while (at + 8 <= n) {
            const uint32_t type = le::u32(p + at);
            const uint32_t size = le::u32(p + at + 4);
            if (size < 8 || size % 4 || size > n - at) {
                fail(error, QStringLiteral("The metafile has a damaged record at byte %1.").arg(at));
                return std::nullopt;
            }
            at += size;
            if (type == U_EMR_EOF) {
                ended = true;
                break;
            }
        }
        if (!ended) {
            fail(error, QStringLiteral("The metafile ends before its last record."));
            return std::nullopt;
        }
        m.m_recordsStart = headerSize;
        m.m_end = at;
        // The frame is in hundredths of a millimetre; the records draw in
        // device units of the reference device.
        const double fl = le::i32(p + 24), ft = le::i32(p + 28), fr = le::i32(p + 32), fb = le::i32(p + 36);
        const double bl = le::i32(p + 8), bt = le::i32(p + 12), br = le::i32(p + 16), bb = le::i32(p + 20);
        const double devW = le::i32(p + 72), devH = le::i32(p + 76);
        const double mmW = le::i32(p + 80), mmH = le::i32(p + 84);
        QSizeF natural;
        // Example: 1920 pixels over 508 mm gives sx = 1920 / 50800, about 0.0378, so a 10000-unit
        // (100 mm) frame spans about 378 reference pixels. Its natural size is 10000 / 2540 * 100,
        // about 394 pixels at 100 per inch.
        if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0 && fr > fl && fb > ft) {
            const double sx = devW / (mmW * 100.0), sy = devH / (mmH * 100.0);
            m.m_frame = QRectF(fl * sx, ft * sy, (fr - fl) * sx, (fb - ft) * sy);
            natural = QSizeF((fr - fl) / 2540.0 * 100.0, (fb - ft) / 2540.0 * 100.0);
        } else if (br >= bl && bb >= bt) {
            // No usable frame: the bounds in device pixels, taken at 96 per inch.
            m.m_frame = QRectF(bl, bt, br - bl + 1, bb - bt + 1);
            natural = QSizeF(m.m_frame.width() * 100 / 96, m.m_frame.height() * 100 / 96);
        }
        // Sizes under one pixel or over kMaxSide are not stored, and the empty size makes
        // fromBytes fail below.
        if (natural.width() >= 1 && natural.height() >= 1 && natural.width() <= kMaxSide
            && natural.height() <= kMaxSide)
            m.m_size = QSize(qRound(natural.width()), qRound(natural.height()));
        break;
    }
    case Type::Wmf:
    case Type::PlaceableWmf: {
        qint64 at = 0;
        if (m.m_type == Type::PlaceableWmf) {
            if (n < kPlaceableSize + kWmfHeaderSize) {
                fail(error, QStringLiteral("The metafile's header is damaged."));
                return std::nullopt;
            }
            // The bounding box lies at 6 to 12 and the units per inch at 14. Example: a box 1440
            // wide at 1440 per inch gives a natural width of 100. A zero unit count leaves the
            // size empty, so loading fails.
            const int left = le::i16(p + 6), top = le::i16(p + 8), right = le::i16(p + 10), bottom = le::i16(p + 12);
            const int inch = le::u16(p + 14);
            if (inch > 0 && right != left && bottom != top) {
                m.m_frame = QRectF(QPointF(std::min(left, right), std::min(top, bottom)),
                                   QSizeF(std::abs(right - left), std::abs(bottom - top)));
                m.m_size = QSize(qRound(m.m_frame.width() * 100.0 / inch), qRound(m.m_frame.height() * 100.0 / inch));
            }
            at = kPlaceableSize;
        }
        // The ordinary header must follow, checked the same way as in typeOf.
        if (n - at < kWmfHeaderSize || le::u16(p + at + 2) != 9
            || (le::u16(p + at) != 1 && le::u16(p + at) != 2)) {
            fail(error, QStringLiteral("The metafile's header is damaged."));
            return std::nullopt;
        }
        at += kWmfHeaderSize;
        m.m_recordsStart = at;
        bool ended = false;
        bool haveOrg = false, haveExt = false;
        QPointF org;
        QSizeF ext;
        while (at + 6 <= n) {
            const qint64 size = qint64(le::u32(p + at)) * 2;
            const uint16_t function = le::u16(p + at + 4);
            // The metafile library checks each record's size against the
            // bytes present.
            if (size < 6 || size > n - at || !U_WMRRECSAFE_get(p + at, p + n)) {
                fail(error, QStringLiteral("The metafile has a damaged record at byte %1.").arg(at));
                return std::nullopt;
            }
            if (function == 0) {
                ended = true;
                break;
            }
            // The first window origin and extent frame a picture without
            // a placeable header.
            if (function == 0x020B && size >= 10 && !haveOrg) {
                org = QPointF(le::i16(p + at + 8), le::i16(p + at + 6));
                haveOrg = true;
            } else if (function == 0x020C && size >= 10 && !haveExt) {
                ext = QSizeF(le::i16(p + at + 8), le::i16(p + at + 6));
                haveExt = true;
            }
            at += size;
        }
        if (!ended) {
            fail(error, QStringLiteral("The metafile ends before its last record."));
            return std::nullopt;
        }
        // A plain Windows metafile with no window extent gets no frame and no size, so it fails
        // below. A placeable file keeps the frame from its own header.
        if (m.m_type == Type::Wmf && haveExt && ext.width() != 0 && ext.height() != 0) {
            // Taken as pixels of a 96 dots-per-inch screen.
            m.m_frame = QRectF(org, ext).normalized();
            m.m_size = QSize(qRound(m.m_frame.width() * 100 / 96), qRound(m.m_frame.height() * 100 / 96));
        }
        break;
    }
    }
    if (m.m_size.isEmpty()) {
        fail(error, QStringLiteral("The metafile has no size."));
        return std::nullopt;
    }
    return m;
}

QImage Metafile::toImage(QSize size) const
{
    // An empty size asks for the natural size. The 2^26-pixel cap limits the 32-bit image to 256
    // MiB.
    if (size.isEmpty())
        size = m_size;
    if (size.isEmpty() || qint64(size.width()) * size.height() > (qint64(1) << 26))
        return QImage();
    QImage img(size, QImage::Format_RGB32);
    // The image starts white, so transparent areas and unfilled regions show white.
    img.fill(Qt::white);
    QPainter painter(&img);
    play(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return img;
}

namespace {

// A coordinate kept within the 32-bit range records hold.
int32_t toI32(double v)
{
    // NaN and infinity become 0. Other values are rounded and clamped to ±2147483647.
    if (!std::isfinite(v))
        return 0;
    return int32_t(std::clamp(std::round(v), -2147483647.0, 2147483647.0));
}

// Writes QRect's right() and bottom(), which are inclusive: a rectangle built from a point and a
// size ends at left + width - 1.
void putRect(char* p, const QRect& r)
{
    le::putI32(p, r.left());
    le::putI32(p + 4, r.top());
    le::putI32(p + 8, r.right());
    le::putI32(p + 12, r.bottom());
}

} // namespace

QByteArray Metafile::toEmf() const
{
    // An enhanced metafile is returned unchanged when it already ends at its end record and its
    // byte count at offset 48 agrees. Otherwise it is cut at m_end and that count is patched.
    if (m_type == Type::Emf) {
        // Bytes after the end-of-file record are no part of the picture.
        constexpr int kByteCount = 48;
        if (m_end == m_bytes.size() && le::u32(m_bytes.constData() + kByteCount) == m_end)
            return m_bytes;
        QByteArray own = m_bytes.left(m_end);
        le::put32(own.data() + kByteCount, static_cast<uint32_t>(m_end));
        return own;
    }
    if (m_type == Type::None || m_frame.isEmpty())
        return {};

    // The reference device has 100 pixels per inch; the picture's window
    // fills a viewport of its natural size on it.
    EmfWriter w;
    // The prologue puts a viewport of the natural size on a 100-per-inch reference device and
    // makes the frame its window. Window records copied later then replace parts of this mapping.
    w.simple(U_EMR_SETMAPMODE, {int32_t(MM_ANISOTROPIC)});
    w.simple(U_EMR_SETVIEWPORTORGEX, {0, 0});
    w.simple(U_EMR_SETVIEWPORTEXTEX, {m_size.width(), m_size.height()});
    w.simple(U_EMR_SETWINDOWORGEX, {toI32(m_frame.left()), toI32(m_frame.top())});
    w.simple(U_EMR_SETWINDOWEXTEX, {toI32(m_frame.width()), toI32(m_frame.height())});

    const char* p = m_bytes.constData();
    const qint64 n = m_bytes.size();
    // Windows metafile handles become handles 1, 2, ...; a slot's kind tells
    // whether its selection can be carried over.
    std::vector<char> handles;
    // Like addWmfObject, the lowest free slot is taken, so slot numbers match the Windows handles,
    // and enhanced handle = slot + 1. The stored kind tells select and delete records whether to
    // pass them on. After 65535 slots it returns -1 and the object is dropped.
    auto newSlot = [&](char kind) -> int {
        for (size_t i = 0; i < handles.size(); ++i)
            if (!handles[i]) {
                handles[i] = kind;
                return int(i);
            }
        if (handles.size() >= 65535)
            return -1;
        handles.push_back(kind);
        return int(handles.size() - 1);
    };
    // Offset and scale records are relative, but the enhanced output needs absolute values, so the
    // window is tracked here, including across SaveDC and RestoreDC.
    QPointF windowOrg = m_frame.topLeft();
    QSizeF windowExt = m_frame.size();
    std::vector<std::pair<QPointF, QSizeF>> saved;

    qint64 at = m_recordsStart;
    while (at + 6 <= n) {
        const qint64 size = qint64(le::u32(p + at)) * 2;
        const uint16_t f = le::u16(p + at + 4);
        // Conversion stops quietly at the first damaged record or at the end record, keeping what
        // has been written.
        if (size < 6 || size > n - at || f == 0)
            break;
        Rec r(p + at, size);
        auto pt = [&](qint64 off) { return QPoint(r.i16(off + 2), r.i16(off)); };
        // Unlike playback, the box is not normalised; QRect built from two corners keeps them, so
        // putRect writes back the same values.
        auto box = [&](qint64 off) {
            return QRect(QPoint(r.i16(off + 6), r.i16(off + 4)), QPoint(r.i16(off + 2), r.i16(off)));
        };
        // Writes a record with a rectangle at byte 8 and extra bytes after it. The pointer is only
        // valid until the next record call, because appending may move the buffer.
        auto withBox = [&](uint32_t type, const QRect& b, int extra) {
            char* q = w.record(type, 16 + extra);
            putRect(q + 8, b);
            return q;
        };
        switch (f) {
        // The 32-bit colour reference is passed through unchanged.
        case 0x0201: w.simple(U_EMR_SETBKCOLOR, {int32_t(r.u32(6))}); break;
        case 0x0102: w.simple(U_EMR_SETBKMODE, {r.u16(6)}); break;
        case 0x0106: w.simple(U_EMR_SETPOLYFILLMODE, {r.u16(6)}); break;
        case 0x0107: w.simple(U_EMR_SETSTRETCHBLTMODE, {r.u16(6)}); break;
        case 0x0209: w.simple(U_EMR_SETTEXTCOLOR, {int32_t(r.u32(6))}); break;
        case 0x012E: w.simple(U_EMR_SETTEXTALIGN, {r.u16(6)}); break;
        case 0x020B: case 0x020F: {
            const QPoint q = pt(6);
            // 0x020B sets the origin; 0x020F adds to it. Either way the result is written as an
            // absolute origin.
            windowOrg = f == 0x020B ? QPointF(q) : windowOrg + QPointF(q);
            w.simple(U_EMR_SETWINDOWORGEX, {toI32(windowOrg.x()), toI32(windowOrg.y())});
            break;
        }
        case 0x020C: case 0x0410: {
            if (f == 0x020C) {
                const QPoint q = pt(6);
                windowExt = QSizeF(q.x(), q.y());
            } else {
                // Same word order and zero-denominator rule as in playback.
                const int yd = r.i16(6), yn = r.i16(8), xd = r.i16(10), xn = r.i16(12);
                if (xd && yd)
                    windowExt = QSizeF(windowExt.width() * xn / xd, windowExt.height() * yn / yd);
            }
            w.simple(U_EMR_SETWINDOWEXTEX, {toI32(windowExt.width()), toI32(windowExt.height())});
            break;
        }
        case 0x0213: { const QPoint q = pt(6); w.simple(U_EMR_LINETO, {q.x(), q.y()}); break; }
        case 0x0214: { const QPoint q = pt(6); w.simple(U_EMR_MOVETOEX, {q.x(), q.y()}); break; }
        case 0x0415: case 0x0416: {
            const QRect b = box(6);
            w.simple(f == 0x0415 ? U_EMR_EXCLUDECLIPRECT : U_EMR_INTERSECTCLIPRECT,
                     {b.left(), b.top(), b.right(), b.bottom()});
            break;
        }
        case 0x0220: { const QPoint q = pt(6); w.simple(U_EMR_OFFSETCLIPRGN, {q.x(), q.y()}); break; }
        // The enhanced layout is box, start, end, while the Windows record stores the end first.
        case 0x0817: case 0x081A: case 0x0830: {
            const QPoint end = pt(6), start = pt(10);
            char* q = withBox(f == 0x0817 ? U_EMR_ARC : f == 0x081A ? U_EMR_PIE : U_EMR_CHORD, box(14), 16);
            le::putI32(q + 24, start.x());
            le::putI32(q + 28, start.y());
            le::putI32(q + 32, end.x());
            le::putI32(q + 36, end.y());
            break;
        }
        case 0x0418: withBox(U_EMR_ELLIPSE, box(6), 0); break;
        case 0x041B: withBox(U_EMR_RECTANGLE, box(6), 0); break;
        case 0x061C: {
            char* q = withBox(U_EMR_ROUNDRECT, box(10), 8);
            // Corner width from the word at 8 and height from 6, matching the player's reading of
            // the Windows record.
            le::putI32(q + 24, r.i16(8));
            le::putI32(q + 28, r.i16(6));
            break;
        }
        case 0x061D: {
            // Becomes a BitBlt with no bitmap: cbBmi stays zero, so the player performs a
            // pattern-only operation. The source transform is written as identity.
            char* q = w.record(U_EMR_BITBLT, 92);
            const QPoint o = pt(14);
            const int h = r.i16(10), wd = r.i16(12);
            putRect(q + 8, QRect(o, QSize(wd, h)).normalized());
            le::putI32(q + 24, o.x());
            le::putI32(q + 28, o.y());
            le::putI32(q + 32, wd);
            le::putI32(q + 36, h);
            le::put32(q + 40, r.u32(6));
            le::put32(q + 52, 0x3F800000);  // identity source transform
            le::put32(q + 64, 0x3F800000);
            break;
        }
        // Both the output and the tracked window state are saved.
        case 0x001E: w.record(U_EMR_SAVEDC, 0); saved.emplace_back(windowOrg, windowExt); break;
        case 0x0127: {
            const int16_t k = r.i16(6);
            w.simple(U_EMR_RESTOREDC, {k});
            // Uses the same level rule as restoreDc, so the tracked window matches what the player
            // restores.
            const qint64 keep = k < 0 ? qint64(saved.size()) + k : qint64(k) - 1;
            if (keep >= 0 && keep < qint64(saved.size())) {
                windowOrg = saved[size_t(keep)].first;
                windowExt = saved[size_t(keep)].second;
                saved.resize(size_t(keep));
            }
            break;
        }
        case 0x041F: {
            const QPoint q = pt(10);
            w.simple(U_EMR_SETPIXELV, {q.x(), q.y(), int32_t(r.u32(6))});
            break;
        }
        // Both text records become an 8-bit ExtTextOut whose string starts at the fixed offset 76,
        // padded to 4 bytes, with advances after it.
        case 0x0521: case 0x0A32: {
            QPoint o;
            int count;
            uint16_t options = 0;
            QRect rect;
            qint64 off;
            if (f == 0x0521) {
                count = r.i16(6);
                off = 8;
                o = pt(8 + count + (count & 1));
            } else {
                o = pt(6);
                count = r.i16(10);
                options = r.u16(12);
                off = 14;
                if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
                    rect = QRect(QPoint(r.i16(off), r.i16(off + 2)), QPoint(r.i16(off + 4), r.i16(off + 6)));
                    off += 8;
                }
            }
            if (!r.ok() || count < 0 || !r.has(off, count))
                break;
            const qint64 dxFrom = off + count + (count & 1);
            const bool dx = f == 0x0A32 && r.has(dxFrom, qint64(count) * 2);
            // Example: 5 characters pad to 8 bytes; with advances the payload is 68 + 8 + 20 = 96,
            // making a 104-byte record with advances at 84.
            const qint64 stringAt = 76, stringBytes = (count + 3) / 4 * 4;
            char* q = w.record(U_EMR_EXTTEXTOUTA, stringAt - 8 + stringBytes + (dx ? 4 * qint64(count) : 0));
            le::put32(q + 24, 1);  // compatible graphics mode
            le::putI32(q + 36, o.x());
            le::putI32(q + 40, o.y());
            le::put32(q + 44, uint32_t(count));
            le::put32(q + 48, uint32_t(stringAt));
            le::put32(q + 52, options);
            putRect(q + 56, rect);
            le::put32(q + 72, dx ? uint32_t(stringAt + stringBytes) : 0);
            std::memcpy(q + stringAt, r.data() + off, size_t(count));
            if (dx)
                for (int i = 0; i < count; ++i)
                    le::putI32(q + stringAt + stringBytes + 4 * i, r.i16(dxFrom + 2 * i));
            break;
        }
        // Windows points are x, y pairs of 16-bit words, the same layout the enhanced 16-bit
        // records use, so they are copied raw. Negative polygon counts are treated as zero.
        case 0x0324: case 0x0325: case 0x0538: {
            int polys = 1;
            qint64 countsAt = 6, pointsAt = 8;
            qint64 total = r.i16(6);
            if (f == 0x0538) {
                polys = r.i16(6);
                if (polys < 0 || !r.has(8, qint64(polys) * 2))
                    break;
                countsAt = 8;
                pointsAt = 8 + qint64(polys) * 2;
                total = 0;
                for (int i = 0; i < polys; ++i)
                    total += std::max<int16_t>(0, r.i16(8 + 2 * i));
            }
            if (!r.ok() || total < 0 || !r.has(pointsAt, total * 4))
                break;
            QPolygon all;
            for (qint64 i = 0; i < total; ++i)
                all.append(QPoint(r.i16(pointsAt + 4 * i), r.i16(pointsAt + 4 * i + 2)));
            // The record's bounds come from every point.
            const QRect bounds = all.boundingRect();
            char* q;
            qint64 pts;
            if (f == 0x0538) {
                // Size, bounds and two counts make 32 bytes, then the count table and the points;
                // the plain forms use 28 bytes before the points.
                q = w.record(U_EMR_POLYPOLYGON16, 24 + 4 * qint64(polys) + 4 * total);
                le::put32(q + 24, uint32_t(polys));
                le::put32(q + 28, uint32_t(total));
                for (int i = 0; i < polys; ++i)
                    le::put32(q + 32 + 4 * i, uint32_t(std::max<int16_t>(0, r.i16(countsAt + 2 * i))));
                pts = 32 + 4 * qint64(polys);
            } else {
                q = w.record(f == 0x0324 ? U_EMR_POLYGON16 : U_EMR_POLYLINE16, 20 + 4 * total);
                le::put32(q + 24, uint32_t(total));
                pts = 28;
            }
            putRect(q + 8, bounds);
            std::memcpy(q + pts, r.data() + pointsAt, size_t(total * 4));
            break;
        }
        case 0x012D: {
            const uint16_t i = r.u16(6);
            // Only pens, brushes and fonts are selected; other slots and freed slots are skipped,
            // since the player would ignore them anyway.
            if (i < handles.size() && (handles[i] == 'P' || handles[i] == 'B' || handles[i] == 'F'))
                w.simple(U_EMR_SELECTOBJECT, {i + 1});
            break;
        }
        case 0x01F0: {
            const uint16_t i = r.u16(6);
            if (i < handles.size()) {
                if (handles[i] == 'P' || handles[i] == 'B' || handles[i] == 'F')
                    w.simple(U_EMR_DELETEOBJECT, {i + 1});
                // Freeing the slot lets newSlot reuse it, just as the Windows player reuses it.
                handles[i] = 0;
            }
            break;
        }
        case 0x02FA: {
            const int s = newSlot('P');
            if (s >= 0)
                w.simple(U_EMR_CREATEPEN, {s + 1, r.u16(6), r.i16(8), r.i16(10), int32_t(r.u32(12))});
            break;
        }
        case 0x02FC: {
            const int s = newSlot('B');
            if (s >= 0)
                w.simple(U_EMR_CREATEBRUSHINDIRECT, {s + 1, r.u16(6), int32_t(r.u32(8)), r.u16(12)});
            break;
        }
        case 0x02FB: {
            const int s = newSlot('F');
            if (s < 0)
                break;
            // The 104-byte record matches the player's layout: 32-bit height to weight at 12 to
            // 28, eight flag bytes at 32 and the face at 40.
            char* q = w.record(U_EMR_EXTCREATEFONTINDIRECTW, 96);
            le::put32(q + 8, uint32_t(s + 1));
            le::putI32(q + 12, r.i16(6));
            le::putI32(q + 16, r.i16(8));
            le::putI32(q + 20, r.i16(10));
            le::putI32(q + 24, r.i16(12));
            le::putI32(q + 28, r.i16(14));
            for (int i = 0; i < 8; ++i)
                q[32 + i] = char(r.u8(16 + i));
            const QByteArray face = r.size() > 24 ? le::cstr(r.data() + 24, int(std::min<qint64>(32, r.size() - 24))) : QByteArray();
            // At most 31 bytes of name are converted, so the zero-filled record keeps a
            // terminating zero in the 32-unit field.
            const QString wide = codepage::fromAnsi(face.left(31));
            for (int i = 0; i < wide.size(); ++i)
                le::put16(q + 40 + 2 * i, wide[i].unicode());
            break;
        }
        case 0x0142: {
            const int s = newSlot('B');
            // A record with no picture still takes a slot.
            if (s < 0 || r.size() <= 10)
                break;
            const QByteArray packed(r.data() + 10, r.size() - 10);
            dib::Header h;
            // An unreadable picture leaves its slot marked as neither pen, brush nor font, so
            // handle numbers stay in step but nothing is written.
            if (!dib::parseHeader(packed.constData(), packed.size(), h)) {
                handles[size_t(s)] = 'O';
                break;
            }
            // Usage at 12, then the picture copied at 32: its info part covers the header's
            // bitsOffset bytes and its pixel data the rest.
            char* q = w.record(U_EMR_CREATEDIBPATTERNBRUSHPT, 24 + packed.size());
            le::put32(q + 8, uint32_t(s + 1));
            le::put32(q + 12, r.u16(8));
            le::put32(q + 16, 32);
            le::put32(q + 20, uint32_t(h.bitsOffset));
            le::put32(q + 24, uint32_t(32 + h.bitsOffset));
            le::put32(q + 28, uint32_t(packed.size() - h.bitsOffset));
            std::memcpy(q + 32, packed.constData(), size_t(packed.size()));
            break;
        }
        // These take a slot so handle numbers stay in step, but produce no record.
        case 0x00F7: case 0x06FF: case 0x01F9: case 0x02FD: case 0x06FE: case 0x02FE:
            newSlot('O');
            break;
        case 0x0F43: case 0x0B41: case 0x0940: case 0x0D33: {
            // Bitmaps become StretchDIBits (source rows counted from the
            // bottom of a bottom-up picture) or BitBlt/StretchBlt.
            qint64 dibAt;
            int sx, sy, sw, sh, dx, dy, dw, dh;
            uint32_t rop = SRCCOPY, usage = 0;
            bool fromBottom = false;
            if (f == 0x0F43) {
                rop = r.u32(6); usage = r.u16(10);
                sh = r.i16(12); sw = r.i16(14); sy = r.i16(16); sx = r.i16(18);
                dh = r.i16(20); dw = r.i16(22); dy = r.i16(24); dx = r.i16(26);
                dibAt = 28;
                fromBottom = true;
            } else if (f == 0x0D33) {
                usage = r.u16(6);
                sy = r.i16(12); sx = r.i16(14); sh = dh = r.i16(16); sw = dw = r.i16(18);
                dy = r.i16(20); dx = r.i16(22);
                dibAt = 24;
                fromBottom = true;
            } else {
                const bool stretch = f == 0x0B41;
                rop = r.u32(6);
                qint64 off = 10;
                sh = sw = 0;
                if (stretch) { sh = r.i16(off); sw = r.i16(off + 2); off += 4; }
                sy = r.i16(off); sx = r.i16(off + 2); off += 4;
                // The same size rule as in playback decides whether a reserved word comes before
                // the target fields.
                if (r.size() <= (stretch ? 26 : 24))
                    off += 2;
                dh = r.i16(off); dw = r.i16(off + 2); dy = r.i16(off + 4); dx = r.i16(off + 6);
                off += 8;
                if (!stretch) { sw = dw; sh = dh; }
                dibAt = off;
            }
            if (!r.ok())
                break;
            QByteArray packed = r.size() > dibAt ? QByteArray(r.data() + dibAt, r.size() - dibAt) : QByteArray();
            dib::Header h;
            const bool haveDib = !packed.isEmpty() && dib::parseHeader(packed.constData(), packed.size(), h);
            const qint64 bmi = haveDib ? h.bitsOffset : 0, bits = haveDib ? packed.size() - h.bitsOffset : 0;
            const QRect bounds = QRect(QPoint(dx, dy), QSize(dw, dh)).normalized();
            // Records that count rows from the bottom become StretchDIBits with the picture at 80,
            // right after the fixed fields. If their picture cannot be parsed, nothing is written.
            if (fromBottom && haveDib) {
                char* q = w.record(U_EMR_STRETCHDIBITS, 72 + packed.size());
                putRect(q + 8, bounds);
                le::putI32(q + 24, dx); le::putI32(q + 28, dy);
                le::putI32(q + 32, sx); le::putI32(q + 36, sy);
                le::putI32(q + 40, sw); le::putI32(q + 44, sh);
                le::put32(q + 48, 80); le::put32(q + 52, uint32_t(bmi));
                le::put32(q + 56, uint32_t(80 + bmi)); le::put32(q + 60, uint32_t(bits));
                le::put32(q + 64, usage); le::put32(q + 68, rop);
                le::putI32(q + 72, dw); le::putI32(q + 76, dh);
                std::memcpy(q + 80, packed.constData(), size_t(packed.size()));
            } else if (!fromBottom) {
                // The other blits always become StretchBlt, with the source extent at 100 and 104
                // and any picture at 108. Without a picture cbBmi stays zero.
                const qint64 head = 108;
                char* q = w.record(U_EMR_STRETCHBLT, head - 8 + (haveDib ? packed.size() : 0));
                putRect(q + 8, bounds);
                le::putI32(q + 24, dx); le::putI32(q + 28, dy);
                le::putI32(q + 32, dw); le::putI32(q + 36, dh);
                le::put32(q + 40, rop);
                le::putI32(q + 44, sx); le::putI32(q + 48, sy);
                le::put32(q + 52, 0x3F800000);
                le::put32(q + 64, 0x3F800000);
                if (haveDib) {
                    le::put32(q + 84, uint32_t(head)); le::put32(q + 88, uint32_t(bmi));
                    le::put32(q + 92, uint32_t(head + bmi)); le::put32(q + 96, uint32_t(bits));
                    std::memcpy(q + head, packed.constData(), size_t(packed.size()));
                }
                le::putI32(q + 100, sw); le::putI32(q + 104, sh);
            }
            break;
        }
        default:
            break;  // mapping and viewport records: the frame places the picture
        }
        at += size;
    }
    // The handle count passed on is capped at 65534 so the header's 16-bit field holds it plus
    // one.
    return w.finish(m_size, int(std::min<size_t>(handles.size(), 65534)));
}

// ---------------------------------------------------------------------------
// EmfWriter

EmfWriter::EmfWriter() { record(U_EMR_HEADER, kEmfHeaderMin - 8); }

char* EmfWriter::record(uint32_t type, qint64 payload)
{
    // Sizes are padded up to whole 32-bit words. Example: a 5-byte payload gives (8 + 5 + 3) / 4 *
    // 4 = 16. The space is zero-filled, and the returned pointer stays valid only until the next
    // call.
    const qint64 size = (8 + payload + 3) / 4 * 4;
    const qint64 at = out.size();
    out.append(QByteArray(size, '\0'));
    char* p = out.data() + at;
    le::put32(p, type);
    le::put32(p + 4, uint32_t(size));
    ++records;
    return p;
}

void EmfWriter::simple(uint32_t type, std::initializer_list<int32_t> values)
{
    // Each value becomes one 32-bit field after the 8-byte head.
    char* p = record(type, 4 * qint64(values.size()));
    int i = 0;
    for (int32_t v : values)
        le::putI32(p + 8 + 4 * i++, v);
}

QByteArray EmfWriter::finish(QSize size, int handles)
{
    // The end record is 20 bytes long, and e points at its start.
    record(U_EMR_EOF, 12);
    {
        char* e = out.data() + out.size() - 20;
        le::put32(e + 12, 16);  // nSizeLast: the palette part is empty
        le::put32(e + 16, 20);
    }
    // The header: bounds in reference-device pixels, frame in hundredths of
    // a millimetre, a 100 pixels per inch reference device.
    char* h = out.data();
    const auto putBox = [](char* p, int l, int t, int r, int b) {
        le::putI32(p, l);
        le::putI32(p + 4, t);
        le::putI32(p + 8, r);
        le::putI32(p + 12, b);
    };
    // Bounds are the inclusive pixel box of the natural size. At 100 pixels per inch one pixel is
    // 25.4 hundredths of a millimetre, so a 394-pixel width gives a frame 10008 wide.
    putBox(h + 8, 0, 0, size.width() - 1, size.height() - 1);
    putBox(h + 24, 0, 0, qRound(size.width() * 25.4), qRound(size.height() * 25.4));
    le::put32(h + 40, kEmfSignature);
    le::put32(h + 44, 0x10000);
    // The total byte count, record count and handle count can only be written now that every
    // record has been appended.
    le::put32(h + 48, uint32_t(out.size()));
    le::put32(h + 52, records);
    le::put16(h + 56, uint16_t(std::clamp(handles + 1, 1, 65535)));
    // A reference device of 1000 by 1000 pixels over 254 mm is 100 pixels per inch, the same unit
    // as the viewport set in toEmf.
    le::putI32(h + 72, 1000);
    le::putI32(h + 76, 1000);
    le::putI32(h + 80, 254);
    le::putI32(h + 84, 254);
    return out;
}
