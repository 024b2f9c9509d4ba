#pragma once
// Types and texts shared by the docking units (dock bars, tool windows and
// the stored tool-window positions).
#include <QString>
#include <stdexcept>

// The side of the form a dock bar lines.
enum TDockPosition { dpTop, dpBottom, dpLeft, dpRight };

// Edges of a dock bar that get a one-pixel line.
enum TDockBoundLinesValues { blTop = 1, blBottom = 2, blLeft = 4, blRight = 8 };
using TDockBoundLines = unsigned; // a set of TDockBoundLinesValues

// How a tool window is laid out: floating, in a row or in a column.
enum TDockType { dtNotDocked, dtTopBottom, dtLeftRight };

// The set of dock positions a tool window may be dropped on.
using TDockableTo = unsigned; // bit (1 << TDockPosition)
constexpr TDockableTo dockableBit(TDockPosition p) { return 1u << unsigned(p); }
constexpr TDockableTo dockableAll = 0xF;

// An operation the docking components refuse (a control placed where it
// may not go, a position change of a dock that holds controls).
class DockInvalidOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A tool window whose position cannot be stored or restored because of its
// or its dock's name.
class DockPositionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace dockmsg {
inline constexpr const char* DockBarInsideToolWindow =
    "A TDockBar control cannot be placed inside a tool window or another TDockBar";
inline constexpr const char* DockChangePosition =
    "Cannot change Position of a TDockBar if it already contains controls";
inline constexpr const char* ToolWindowParent =
    "A tool window can only be placed on a TDockBar or directly on the form";
inline constexpr const char* NoParentWindow = "Control '%1' has no parent window";
inline constexpr const char* NameNotSet =
    "Cannot save tool window's position because Name property is not set";
inline constexpr const char* DockedToNameNotSet =
    "Cannot save tool window's position because DockedTo's Name property not set";
} // namespace dockmsg
