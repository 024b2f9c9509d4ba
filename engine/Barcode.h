#pragma once
// Bar codes of a text object: PostNet, UPC A and Code 39, turned into a row
// of modules and drawn as filled cells (so printed and PDF output stay
// sharp), optionally with the text under the bars.
#include "Gdi.h"

#include <QByteArray>
#include <cstdint>

// The longest module string an encoder produces.
constexpr int kMaxBarcodeModules = 511;

// Bar-code types (TextStyle param1).
enum BarcodeType : int { bcPostNet = 0, bcUpcA = 1, bcCode39 = 2 };

// Module size set by an encoder; 0 everywhere leaves it to the painter.
struct BarcodeGeometry {
    int moduleWidth = 0; // w, pixels at 100 %
    int barHeight = 0;   // H
    int shortHeight = 0; // g, of the short bars
    bool operator==(const BarcodeGeometry&) const = default;
};

// Each encoder fills `modules` with one character per module ('2' a full
// bar, '1' a short bar standing on the same baseline, '0' a space) and the
// geometry, or returns false with `modules` empty.
bool EncodePostNet(const QByteArray& text, QByteArray& modules, BarcodeGeometry& geometry);
bool EncodeUpcA(const QByteArray& text, QByteArray& modules, BarcodeGeometry& geometry);
bool EncodeCode39(const QByteArray& text, QByteArray& modules, BarcodeGeometry& geometry);
// The encoder of a type; false for an unknown type.
bool EncodeBarcode(int type, const QByteArray& text, QByteArray& modules, BarcodeGeometry& geometry);

// Where a bar code goes in a rectangle, at 100 % and in the rectangle's
// units: the modules' left edge and top, the module width and bar heights
// (scaled by the zoom), and where the text under the bars starts.
struct BarcodeLayout {
    double barsLeft = 0;
    double barsTop = 0;
    double moduleWidth = 0;
    double barHeight = 0;
    double shortHeight = 0;
    double textX = 0;
    double textY = 0;
    bool fits = false; // false when the rectangle is too small for any bar
};

// The layout of `modules` in rect at the zoom: the module width, bar heights
// and margins are chosen on the rectangle at 100 % and then scaled, so every
// zoom and the printed page show the same code. textSize is the size of the
// text as drawn (0 x 0 without text).
BarcodeLayout LayoutBarcode(const gdi::Rect& rect, int moduleCount, const BarcodeGeometry& geometry,
                            QSize textSize, uint32_t format, int zoom);

// Draws the bar code of `text` in the DC's text colour, the spaces opaque
// white; with showText the text goes under the bars; drawBars false leaves
// the bars out (the blank block and the text stay). A text that cannot be
// encoded, or a rectangle too small for any bar, gives a box with
// "Barcode (Pending Data)". Returns whether the text could be encoded.
bool BarcodePainter(gdi::DC& dc, int left, int top, int right, int bottom, const QByteArray& text,
                    int type, uint32_t format, bool drawBars, bool showText, int zoom);
