#pragma once
// Drawing of text, line, box, rounded box and ellipse objects on any canvas:
// the design surface, the print preview and the printer.
#include "Gdi.h"
#include "Objects.h"

#include <QByteArray>
#include <QRect>
#include <QString>

class Card;
class MergeDataReader;
class QPainter;

// What a text object says on element `element` (counting from 1): a
// counter, a merge field (only when `reader` is open), a line of a list of
// texts, or the text itself.
QByteArray ResolveObjectText(const ObjectRecord& record, int element, MergeDataReader* reader);
// The merge field a text object prints ("{-" field name "-}" as its one
// line), empty when it prints none.
QString MergeFieldName(const ObjectRecord& record);

// Draws one object into `rect` (the object's bounds in the canvas's units)
// at `zoom` percent for element `element`. Pictures and unknown kinds draw
// nothing; the caller draws picture controls itself. `card` is not used.
void ObjectPainter(const Card* card, QPainter& canvas, const gdi::Rect& rect, const ObjectRecord& record,
                   int element, int zoom, MergeDataReader* reader);
