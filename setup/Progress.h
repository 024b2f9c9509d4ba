#pragma once
// What the installer and the uninstaller show while they work: a row per
// step with a marker ("-->" while it runs) and a status ("Done", "Error"),
// a progress text and a progress bar. The progress dialogs implement it;
// without one (nullptr) the engines work silently.
#include <QString>

namespace setup {

// The rows, by the ids of their controls in the progress dialogs.
enum Row : int {
    rowFreeSpace = 1053, // "Checking Free Space..."
    rowFiles = 1054,     // "Copying Files..." / "Removing Files..."
    rowRegistry = 1055,  // "Updating Settings Data..." / "Removing Settings Data..."
    rowShortcuts = 1056, // "Creating Shortcut Icons..." / "Removing Shortcut Icons..."
    rowExternal = 1057,  // "Running External Programs..." (both)
};

inline constexpr char kMarker[] = "-->";
inline constexpr char kDone[] = "Done";
inline constexpr char kError[] = "Error";

class Progress {
public:
    virtual ~Progress() = default;
    virtual void setMarker(Row row, bool running) = 0;
    virtual void setStatus(Row row, const QString& status) = 0;
    virtual void setText(const QString& text) = 0;
    // The bar: range 0 to `max`, position 0, moving by `step`.
    virtual void setRange(int max, int step) = 0;
    virtual void stepIt() = 0;
    // The closing text of the uninstaller.
    virtual void setResult(const QString&) {}
    // Lets the window paint and take the user's clicks between two steps.
    virtual void pump() {}
};

} // namespace setup
