#pragma once
// Picture routines of the engine: loading picture files, turning packed
// device-independent bitmaps (DIB handles, see Dib.h) into bitmaps and back,
// rotating a bitmap and drawing a DIB. None of them shows anything:
// failures give an empty result and the caller decides what to say.
#include "Graphic.h"

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <QVector>
#include <optional>

class QPainter;

// A packed DIB: the bitmap information header, its colour table, then the
// pixel rows. Whoever holds one owns it.
using DibHandle = QByteArray;

// Loads a picture file by its extension (".BMP", ".PCX", ".JPG", ".PNG",
// ".GIF", ".TIF", ".WMF", ".EMF", any case): metafiles as metafile
// graphics, the others as bitmaps through the picture file library, chosen
// by the format the library finds in the content. With reduceColours, a
// picture deeper than 8 bits per pixel is loaded at 8. An empty graphic
// when the file cannot be loaded (GIF files are recognised but not loaded);
// when it cannot even be opened (missing, a folder, a pipe, ...), `why`
// says so.
Graphic GraphicLoader(const QString& fileName, bool reduceColours, QString* why = nullptr);

// A bitmap made from a DIB, which is consumed; empty when the DIB cannot be
// decoded.
Graphic DibToBitmap(DibHandle dib);

// The DIB of a bitmap graphic; empty for an empty or non-bitmap graphic.
DibHandle BitmapToDib(const Graphic& bitmap);

// A new bitmap rotated a quarter turn clockwise; `bitmap` is left as it was.
Graphic RotateBitmap(const Graphic& bitmap);

// Facts of a DIB; each out-value is optional. colours is the number of
// colour-table entries, totalSize the size of the header, table and
// uncompressed rows. False when the DIB's header cannot be read.
bool DibInfo(const DibHandle& dib, qint64* totalSize, int* width, int* height, int* colours);

// The logical palette of a DIB's colour table (the used-colours count of
// entries when set, else the full table); none for pictures deeper than 8
// bits or a header that cannot be read.
std::optional<QVector<QRgb>> CreateDibPalette(const QByteArray& bitmapInfo);

// Draws the whole DIB stretched into (x, y, width, height), colour on
// colour (nearest pixel, no smoothing). Pixel colours come from the DIB's
// own colour table; `palette` and `forceBackground` only matter on palette
// devices, which this platform has none of.
void DrawDib(QPainter& dc, const DibHandle& dib, int x, int y, int width, int height,
             const std::optional<QVector<QRgb>>& palette = std::nullopt, bool forceBackground = false);

// ---- the scanner ----

class QWidget;

// Registers the program with the scanner module; called once at start.
void StartImaging(const QString& productName);
// Whether a scanner source manager can be used (a quick check; no scanner
// is looked for).
bool IsTwainAvailable();
// One scanned image as a bitmap; empty when nothing was scanned. window is
// disabled while the scanner's dialog is open.
Graphic AcquireTwainImage(QWidget* window);
// Lets the user choose the scanner; returns true.
bool SelectTwainSource(QWidget* window);
