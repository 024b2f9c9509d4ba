#pragma once
// Cut, copy and paste of a design window's objects through the system
// clipboard, and Switch Layout, which carries the region on show to a new
// design on another layout. The private block itself is engine/Clipblock;
// here the design window's selection is gathered into it and pasted objects
// are made from it, from a picture or from text.
#include <QByteArray>

class QMimeData;
class TMainForm;
class TMDIChildForm;
struct LayoutRecord;

// What the clipboard should offer for the window's selection: one picture
// object as its picture (a bitmap as an image, a metafile as "image/x-emf"
// and, when it was one, "image/x-wmf"); anything else as the private block.
// Null when the block would not fit in memory.
QMimeData* SelectionMimeData(TMDIChildForm& w);
// Puts the selection on the system clipboard.
void CopyToClipboard(TMDIChildForm& w);

// True when `mime` holds something Paste can make objects from.
bool ClipboardCanPaste(const QMimeData* mime);
// Pastes from `mime` into `w`, taking the first of: a bitmap, a metafile,
// the private block, text. Pasted objects are selected and recorded for
// undo, one entry each. Returns the number of objects made (0 when nothing
// was pasted; any reason has been shown to the user).
int PasteFromClipboard(TMDIChildForm& w, const QMimeData* mime);
// The same from the system clipboard.
int PasteFromClipboard(TMDIChildForm& w);

// Switch Layout: every object of the region on show of `w`, and its
// background picture, go to a new untitled design window on `layout`,
// carried by the private block that is also left on the clipboard. `w` is
// unchanged. Returns the new window, null when it could not be made.
TMDIChildForm* SwitchLayout(TMainForm& frame, TMDIChildForm& w, const LayoutRecord& layout);
