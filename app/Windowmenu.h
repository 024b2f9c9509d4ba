#pragma once
// The frame's Window menu: the list of open design windows under its
// commands, and the arrangement of minimised windows.
class QMdiArea;
class QMenu;

// Puts one checkable item per design window of `area` at the end of `menu`
// ("&1 caption", ...; the active window checked), after a separator,
// replacing the list a previous call left there. Choosing an item makes its
// window active (a minimised window is shown normal again).
void FillWindowList(QMenu* menu, QMdiArea* area);

// Lines up the minimised windows of `area` along its bottom edge, left to
// right and then in rows above, in the order the windows were opened.
// Windows that are not minimised stay where they are.
void ArrangeIcons(QMdiArea* area);

// Cascades the windows of `area` that are not minimised from its top-left
// corner, each one a title bar's height further right and down, in their
// stacking order (the front window stays in front). Every window gets the
// same size, as large as the area holds with the offsets; when there are so
// many windows that this would make them smaller than half the area (or
// than a window can be), the cascade starts again at the corner.
void Cascade(QMdiArea* area);
