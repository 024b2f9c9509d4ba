#pragma once
// The arithmetic of the alignment commands, as pure functions over
// rectangles (left, top, width, height) in design-surface pixels at 100 %
// zoom (1/100 inch), where the objects' bounds, the margins and the grid are
// kept; so a command gives the same result at every zoom. The design window
// gathers the selection, calls these and applies the results.
//
// Modes (the alignment toolbar buttons carry them as their tags):
//   0  snap each object to the surface's grid
//   1..3   the selection's frame to the left margin, centred between the
//          margins, to the right margin
//   4..6   the same vertically (top, centre, bottom)
//   7..9   each object's left side, centre or right side to the group's
//          (the union of the objects' own rectangles); the centres to the
//          centre of the widest object, itself centred in the group
//   10     equal horizontal gaps between the objects' own edges, the outer
//          two staying where they are
//   11..13 each object's top, centre or bottom to the group's (the centres
//          to the highest object's)
//   14     equal vertical gaps
#include <QRect>
#include <vector>

namespace alignment {

constexpr int kModeCount = 15;

// The design surface as the alignment sees it.
struct Surface {
    int width = 0;
    int height = 0;
    int marginLeft = 0;
    int marginTop = 0;
    int marginRight = 0;
    int marginBottom = 0;
    int gridX = 1;
    int gridY = 1;
};

// One rectangle snapped to a grid of gx x gy: the left (top) edge moves
// back to the grid line at or before it (edges left of 1 stay), the right
// (bottom) edge moves back to a grid line. A size that would drop below 1
// is kept as it was, so no object vanishes. Nothing changes unless gx > 1;
// gy is used only with gx > 1 and when gy > 1.
QRect SnapToGrid(const QRect& r, int gx, int gy);

// The rectangles of `objects` (in selection order) after alignment `mode`,
// with `frame` the selection handle's rectangle (the union of the objects
// widened by 2 to the left and top and by 3 to the right and bottom).
// Modes 1..6 move every object by the same offset so that the frame lands
// on the margins; 7..14 set each object's left or top within the union of
// the objects themselves, so that a second press changes nothing; 10 and
// 14 keep the first and last object (in left or top order) where they are,
// space the others between the first's left (top) and the last's right
// (bottom), and change nothing with fewer than three objects or when equal
// gaps would change the objects' order. An unknown mode changes nothing.
std::vector<QRect> AlignRects(int mode, const std::vector<QRect>& objects, const QRect& frame,
                              const Surface& surface);

// The selection handle's frame around `objects`: their union widened by 2
// to the left and top and by 3 to the right and bottom, an object of
// negative size counting as 0 wide (high).
QRect FrameOf(const std::vector<QRect>& objects);

// The rectangles of `objects` after their frame `frame` is set to `target`:
// each moves with the frame's top left corner and grows or shrinks by as
// much as the frame does, staying at least 1 x 1.
std::vector<QRect> FitRects(const std::vector<QRect>& objects, const QRect& frame, const QRect& target);

// The margin rectangle of the surface (left, top, width, height); width
// and height may be zero or negative when the margins leave no room.
QRect MarginRect(const Surface& surface);

} // namespace alignment
