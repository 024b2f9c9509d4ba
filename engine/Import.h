#pragma once
// Import of Marrowby documents (".mrb"): compound files whose stream
// "MRBYDrawObject" holds a header, the margins, a layout, the linked data
// file's name, the object records, their picture and text data and a
// background picture. The document becomes the content of a new design.
#include "Objects.h"

#include <QString>
#include <cstdint>
#include <functional>

class Card;
class QMenu;
class QPainter;
struct LayoutRecord;

// Sizes and offsets of the document's stream.
namespace mrb {
constexpr const char* kStreamName = "MRBYDrawObject";
constexpr int kHeaderSize = 56;
constexpr int kMarginsSize = 16;
constexpr int kDataFileBlockSize = 2804;
constexpr int kRecordSize = 248;
constexpr uint32_t kMinVersion = 100;
constexpr uint32_t kMaxVersion = 250;
// From this version on, texts are kept in the text data after the records.
constexpr uint32_t kTextDataVersion = 151;
// Width of one line slot of a text record's text data.
constexpr int kTextSlotSize = 75;
// Background picture kinds.
constexpr uint32_t kBackNone = 0;
constexpr uint32_t kBackMetafile = 1; // Windows metafile without placeable header
constexpr uint32_t kBackDib = 2;      // packed DIB
} // namespace mrb

// Imports the document `fileName` into `card`: its objects become controls
// on the design surface at 100 % zoom (wired to the popup menu and the
// mouse-down handler; the paint handler goes to text and shape controls),
// its margins, size and background picture those of the surface, its
// layout `layout` and its linked data file `linkedDataFile`. `extension` is
// the upper-cased extension of the name, with its dot; only ".MRB" is read.
// The file is only read. Returns 1 on success, else the number of the
// message to show: 1005 another extension, 1004 a file that cannot be opened
// or has no document stream, 1006 a document of an unknown version or whose
// counts and lengths run past its bytes. Objects created before a failure
// stay on the surface. A file that cannot be opened (missing, a folder, a
// pipe, ...) sets `failure` to a sentence saying why.
int SiblingImporter(Card& card, const QString& fileName, LayoutRecord* layout, QString* linkedDataFile,
                    const QString& extension, QMenu* objectPopupMenu, const ObjectMouseEvent& mouseHandler,
                    const std::function<void(TPaintBox*, QPainter&)>& paintHandler, QString* failure = nullptr);
