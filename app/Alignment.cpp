#include "Alignment.h"

#include "Handles.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace alignment {

namespace {

// One axis of a grid snap: (start, size) on a grid of `g`.
void snapAxis(int& start, int& size, int g)
{
    const int r = start >= g ? start % g : start >= 1 ? start : 0;
    const int snappedStart = start - r;
    const int end = snappedStart + size;
    const int snappedSize = size - end % g;
    start = snappedStart;
    if (snappedSize >= 1)
        size = snappedSize;
}

// Equal gaps along one axis between the objects' own edges, from the first
// object's start to the last one's end (in start order), the two staying
// where they are: `pos` and `len` read the axis, `setPos` writes it. Gaps
// so far below nothing that the objects would change their order leave
// every object where it is: the order, and with it the result, has to hold
// at the next press.
template <typename Pos, typename Len, typename SetPos>
void spaceEqually(std::vector<QRect>& rects, Pos pos, Len len, SetPos setPos)
{
    const size_t n = rects.size();
    if (n < 3)
        return;
    auto inOrder = [&](const std::vector<QRect>& rs) {
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pos(rs[a]) < pos(rs[b]); });
        return order;
    };
    const std::vector<size_t> order = inOrder(rects);
    const double start = pos(rects[order.front()]);
    const double length = double(pos(rects[order.back()])) + len(rects[order.back()]) - start;
    double total = 0;
    for (const QRect& r : rects)
        total += len(r);
    const double gap = (length - total) / double(n - 1);
    std::vector<QRect> spaced = rects;
    double used = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
        used += len(rects[order[i - 1]]);
        setPos(spaced[order[i]], int(std::trunc(start + used + double(i) * gap)));
    }
    if (inOrder(spaced) == order)
        rects = spaced;
}

// Each object centred on the widest (highest) of them, which is centred in
// the objects' span: once centred, the span is the widest object, and the
// next press leaves every object where it is. `len` reads the axis,
// `setPos` writes it.
template <typename Len, typename SetPos>
void centre(std::vector<QRect>& rects, int spanStart, int spanLength, Len len, SetPos setPos)
{
    if (rects.empty())
        return;
    const int widest = len(*std::max_element(rects.begin(), rects.end(),
                                             [&](const QRect& a, const QRect& b) { return len(a) < len(b); }));
    const int widestStart = spanStart + (spanLength - widest) / 2;
    for (QRect& r : rects)
        setPos(r, widestStart + (widest - len(r)) / 2);
}

// The union of the objects' own rectangles, an object of negative size
// counting as 0 wide (high); empty for no objects.
QRect unionOf(const std::vector<QRect>& objects)
{
    if (objects.empty())
        return QRect();
    int left = objects.front().left(), top = objects.front().top();
    int right = left, bottom = top;
    for (const QRect& r : objects) {
        left = std::min(left, r.left());
        top = std::min(top, r.top());
        right = std::max(right, r.left() + std::max(0, r.width()));
        bottom = std::max(bottom, r.top() + std::max(0, r.height()));
    }
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

QRect SnapToGrid(const QRect& r, int gx, int gy)
{
    if (gx <= 1)
        return r;
    int left = r.left(), width = r.width(), top = r.top(), height = r.height();
    snapAxis(left, width, gx);
    if (gy > 1)
        snapAxis(top, height, gy);
    return QRect(left, top, width, height);
}

QRect FrameOf(const std::vector<QRect>& objects)
{
    QRect u;
    for (const QRect& r : objects) {
        const QRect frame = FrameAround(r);
        u = u.isNull() ? frame : u.united(frame);
    }
    return u;
}

std::vector<QRect> FitRects(const std::vector<QRect>& objects, const QRect& frame, const QRect& target)
{
    std::vector<QRect> out;
    for (const QRect& r : objects)
        out.push_back(SizedWith(r, frame, target));
    return out;
}

QRect MarginRect(const Surface& s)
{
    return QRect(s.marginLeft, s.marginTop, s.width - s.marginLeft - s.marginRight,
                 s.height - s.marginTop - s.marginBottom);
}

std::vector<QRect> AlignRects(int mode, const std::vector<QRect>& objects, const QRect& frame, const Surface& s)
{
    std::vector<QRect> out = objects;
    auto shiftAll = [&](int dx, int dy) {
        for (QRect& r : out)
            r.translate(dx, dy);
    };
    // The margin modes place the selection's frame; the group modes line
    // the objects up with each other, within the span of their own
    // rectangles, so objects already in line stay where they are.
    const QRect h = mode >= 7 ? unionOf(objects) : frame;
    const int hl = h.left(), ht = h.top(), hw = h.width(), hh = h.height();
    switch (mode) {
    case 0:
        for (QRect& r : out)
            r = SnapToGrid(r, s.gridX, s.gridY);
        break;
    case 1: shiftAll(s.marginLeft - hl, 0); break;
    case 2: shiftAll(s.marginLeft + (s.width - s.marginLeft - s.marginRight - hw) / 2 - hl, 0); break;
    case 3: shiftAll(s.width - hw - s.marginRight - hl, 0); break;
    case 4: shiftAll(0, s.marginTop - ht); break;
    case 5: shiftAll(0, s.marginTop + (s.height - s.marginTop - s.marginBottom - hh) / 2 - ht); break;
    case 6: shiftAll(0, s.height - hh - s.marginBottom - ht); break;
    case 7:
        for (QRect& r : out)
            r.moveLeft(hl);
        break;
    case 8:
        centre(out, hl, hw, [](const QRect& r) { return r.width(); }, [](QRect& r, int v) { r.moveLeft(v); });
        break;
    case 9:
        for (QRect& r : out)
            r.moveLeft(hl + hw - r.width());
        break;
    case 10:
        spaceEqually(
            out, [](const QRect& r) { return r.left(); }, [](const QRect& r) { return r.width(); },
            [](QRect& r, int v) { r.moveLeft(v); });
        break;
    case 11:
        for (QRect& r : out)
            r.moveTop(ht);
        break;
    case 12:
        centre(out, ht, hh, [](const QRect& r) { return r.height(); }, [](QRect& r, int v) { r.moveTop(v); });
        break;
    case 13:
        for (QRect& r : out)
            r.moveTop(ht + hh - r.height());
        break;
    case 14:
        spaceEqually(
            out, [](const QRect& r) { return r.top(); }, [](const QRect& r) { return r.height(); },
            [](QRect& r, int v) { r.moveTop(v); });
        break;
    default: break;
    }
    return out;
}

} // namespace alignment
