// Printing sheets of address labels to a PDF file through the print engine's
// whole print path: 3 x 10 labels a sheet, three lines of text on each.
//
//   bench_print --benchmark_filter=PrintLabels/100    (3,000 labels)
#include "PrevPrinter.h"

#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Times one whole print job of state.range(0) sheets, 30 labels a sheet; the printer and engine
// are set up once, outside the timed loop.
void PrintLabels(benchmark::State& state)
{
    const int sheets = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    printer.setOutputFileName(dir.filePath(QStringLiteral("labels.pdf")));

    TPreviewPrinter engine;
    engine.SetPrinter(&printer);
    engine.Title = QStringLiteral("Address labels");
    TTextOptions& o = engine.TextOptions();
    o.Columns = 3;
    o.Rows = 10;
    // The label sheet fills Letter exactly: across, 3 * 2.625 + 2 * 0.125 + 2 * 0.1875 = 8.5 in;
    // down, 10 * 1.0 + 0.5 + 0.5 = 11 in.
    o.ColumnWidth = 2.625;
    o.RowHeight = 1.0;
    o.ColumnSpace = 0.125;
    o.RowSpace = 0;
    o.MarginLeft = 0.1875;
    o.MarginTop = 0.5;
    o.MarginRight = 0.1875;
    o.MarginBottom = 0.5;
    QFont font(QStringLiteral("Arial"));
    // rec is the record index. For a cell 300 px high the font is 60 px and lines are 75 apart;
    // text starts 37 px down, so the baselines fall 112, 187 and 262 px into the cell.
    engine.OnDrawElement = [&font](TPreviewPrinter*, int, int rec, const QRect& r, QPainter* c) {
        font.setPixelSize(r.height() / 5);
        c->setFont(font);
        const int line = r.height() / 4;
        const QRect text = r.adjusted(r.width() / 20, line / 2, 0, 0);
        c->drawText(text.left(), text.top() + line, QStringLiteral("Customer number %1").arg(rec));
        // rec % 900 + 1 keeps street numbers between 1 and 900.
        c->drawText(text.left(), text.top() + 2 * line, QStringLiteral("%1 Harbour Street").arg(rec % 900 + 1));
        c->drawText(text.left(), text.top() + 3 * line, QStringLiteral("Riverton, ST %1").arg(10000 + rec));
    };
    for (auto _ : state) {
        // Called inside the loop before each Print, with sheets * 30 as its second argument.
        engine.InitNonGenerated(1, sheets * 30);
        // A print that reports failure marks the run as an error instead of timing nothing.
        if (!engine.Print())
            state.SkipWithError("nothing printed");
    }
    state.counters["labels"] = sheets * 30;
    // Items are labels, so the reported rate is labels per second; 100 sheets give 3,000 labels an
    // iteration.
    state.SetItemsProcessed(state.iterations() * sheets * 30);
}

// 10, 100 and 1,000 sheets are 300, 3,000 and 30,000 labels, timed in wall-clock milliseconds.
BENCHMARK(PrintLabels)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
