#pragma once
// The preview of a design or template file that File > Open shows beside
// its file list: the file's first region, scaled to fit the preview with a
// 6-pixel border on its longer side and centred on the other, drawn over
// the stock's outline picture.
#include "Graphic.h"

#include <QRect>
#include <QString>
#include <functional>

class QPainter;

// Reads `fileName` and draws its preview into `rect` of `canvas`;
// `baseImage` gives the outline picture of a stock type (empty for none).
// False, drawing nothing, when the file cannot be read as a design. When
// given, *previewZoom receives the zoom the preview was drawn at.
bool DrawDesignPreview(const QString& fileName, QPainter& canvas, const QRect& rect,
                       const std::function<Graphic(int stockType)>& baseImage, int* previewZoom = nullptr);
