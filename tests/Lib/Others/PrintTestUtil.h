#pragma once
// Shared fixtures of the print engine tests: a PDF printer, a sheet of
// labels, and readers of printed PDF files built on poppler's tools.
#include "PrevPrinter.h"
#include "TestUtil.h"

#include <QFile>
#include <QImage>
#include <QMap>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <memory>
#include <ostream>
#include <vector>

namespace printtest {

// A letter-size PDF printer writing `path`, `dpi` pixels per inch, with an
// unprintable border of `border` inches on every side.
inline std::unique_ptr<QPrinter> pdfPrinter(const QString& path, int dpi = 600, double border = 0.25)
{
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setResolution(dpi);
    p->setPageSize(QPageSize(QPageSize::Letter));
    p->setPageOrientation(QPageLayout::Portrait);
    p->setPageMargins(QMarginsF(border, border, border, border), QPageLayout::Inch);
    p->setOutputFileName(path);
    return p;
}

// A letter sheet of 3 x 10 labels of 2.4 x 0.9 inches, 0.25 inch between
// columns and 0.1 inch between rows, 0.5 inch from the left and 0.6 from the top.
struct Sheet {
    static constexpr double kLeft = 0.5, kTop = 0.6, kWidth = 2.4, kHeight = 0.9, kColGap = 0.25, kRowGap = 0.1;
    static void apply(TTextOptions& o)
    {
        o.Columns = 3;
        o.Rows = 10;
        o.ColumnWidth = kWidth;
        o.RowHeight = kHeight;
        o.ColumnSpace = kColGap;
        o.RowSpace = kRowGap;
        o.MarginLeft = kLeft;
        o.MarginTop = kTop;
        o.MarginRight = 8.5 - (kLeft + 3 * kWidth + 2 * kColGap);
        o.MarginBottom = 11.0 - (kTop + 10 * kHeight + 9 * kRowGap);
    }
    // Paper position (inches) of a cell's left and top edges.
    static double left(int column) { return kLeft + (column - 1) * (kWidth + kColGap); }
    static double top(int row) { return kTop + (row - 1) * (kHeight + kRowGap); }
};

inline QMap<QString, QString> pdfInfo(const QString& path)
{
    QMap<QString, QString> info;
    const QString out = QString::fromUtf8(testutil::runTool(QStringLiteral("pdfinfo"), {path}));
    for (const QString& line : out.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            info.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return info;
}

struct Word {
    int page = 0; // from 1
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points from the paper's top left
    QString text;
};

inline std::vector<Word> pdfWords(const QString& path)
{
    std::vector<Word> words;
    const QByteArray html = testutil::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path,
                                                                            QStringLiteral("-")});
    QXmlStreamReader xml(html);
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            Word w;
            w.page = page;
            const auto a = xml.attributes();
            w.xMin = a.value(QLatin1String("xMin")).toDouble();
            w.yMin = a.value(QLatin1String("yMin")).toDouble();
            w.xMax = a.value(QLatin1String("xMax")).toDouble();
            w.yMax = a.value(QLatin1String("yMax")).toDouble();
            w.text = xml.readElementText();
            words.push_back(w);
        }
    }
    return words;
}

// Page `page` (from 1) rasterised in grey at `dpi`, without anti-aliasing
// (hairlines show as whole pixels).
inline QImage pdfRaster(const QString& path, int page, int dpi, const QString& workDir)
{
    const QString prefix = workDir + QStringLiteral("/raster");
    testutil::runTool(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"), QStringLiteral("-png"),
                       QStringLiteral("-aa"), QStringLiteral("no"), QStringLiteral("-aaVector"), QStringLiteral("no"),
                       QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
                       QStringLiteral("-l"), QString::number(page), path, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

inline bool dark(const QImage& img, int x, int y)
{
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
}

} // namespace printtest
