#pragma once
// Design (".qul") and template (".cct") files: a 528-byte header, the
// design's layout record, then one block per region that has objects or a
// background picture.
#include "Global.h"
#include "Objects.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <utility>

class Card;

constexpr uint32_t kDesignFileVersion = 600;
constexpr uint32_t kDesignFileMagic = 0x7B34DEA1;
constexpr int kDesignHeaderSize = 528;
constexpr int kRegionHeaderSize = 140;
constexpr int kDataFileNameSize = 256;
constexpr int kDesignLayoutOffset = kDesignHeaderSize;
constexpr int kDesignRegionsOffset = kDesignHeaderSize + LayoutRecord::kSize;

// The range of a design window's zoom, in percent: what the zoom list
// offers and what a design file holds.
constexpr int kMinZoom = 25;
constexpr int kMaxZoom = 1000;

// Writes `card` to `fileName` atomically: the file is replaced only when
// every byte could be written, and a failed save leaves the previous file
// as it was. The region on show (shownSide, shownFace) is first saved into
// the card at `zoom`. A template is written without background pictures.
// The data file path is stored as StoredDataFileName gives it; when it
// cannot be stored at all the design is written without it and
// `dataFileDropped` (when given) is set. A background picture that cannot
// be stored in the file's picture forms is left out (its region block is
// written without it) and its region, (side, face), is added to
// `backgroundsLeftOut` (when given). On success the undo history is
// cleared. Returns false on failure, with `failure` (when given) saying why
// in a sentence: the system's reason when the file could not be written.
bool DocumentWriter(Card& card, const QString& fileName, const LayoutRecord& layout, const QString& dataFileName,
                    int zoom, int shownSide, int shownFace, bool isTemplate, bool* dataFileDropped = nullptr,
                    QList<std::pair<int, int>>* backgroundsLeftOut = nullptr, QString* failure = nullptr);

// The bytes the data file field holds for `dataFileName` in the design file
// `designFile` (at most 255): the path in the ANSI code page when it fits;
// else the path relative to the design's folder when that fits; else the
// path as UTF-8 after a UTF-8 byte-order mark (which no ANSI path begins
// with). Empty, with `fits` false, when none of them fits.
QByteArray StoredDataFileName(const QString& dataFileName, const QString& designFile, bool* fits);
// The data file path a design file's field holds: UTF-8 after a byte-order
// mark, else ANSI text; a relative path is taken from the design's folder.
QString ReadDataFileName(const QByteArray& stored, const QString& designFile);

// Reads `fileName` into a new `card` (no region on show), sizes the design
// surface for the layout at the stored zoom and shows the first region.
// Returns 1 on success, else the number of a string-table message:
// 1002 not a design file (short header, wrong version or magic), 1000 a
// missing, unreadable or damaged file, 1100 out of memory. A stored zoom
// below kMinZoom reads as 100, one above kMaxZoom as kMaxZoom. On failure
// `failure` (when given) says in a sentence what is wrong with the file:
// missing, not a design, a format version this program does not read, cut
// short (and where), or damaged (and how).
int DocumentReader(Card& card, const QString& fileName, LayoutRecord* layout, QString* dataFileName, int* zoom,
                   const ObjectHandlers& handlers, QString* failure = nullptr);

// The length of a picture stream stored without a length field: a bitmap
// file image ('B', from its file header) or an enhanced metafile ('M', from
// its own header). 0 when the `available` bytes do not hold a valid one.
qsizetype PictureStreamLength(char kind, const char* data, qsizetype available);
// Whether `bytes` are an enhanced metafile image.
bool IsEnhancedMetafile(const QByteArray& bytes);
