// Printing merged address labels to a PDF file through a design window's
// whole print path: the print dialog, the paper and the engine set from the
// layout, every element drawn from the stored design with its record.
// 3 x 10 labels a sheet, three merged lines on each.
//
//   bench_printdesign --benchmark_filter=PrintMergedLabels/3000
#include "Card.h"
#include "Datareader.h"
#include "Main.h"
#include "Mdichild.h"
#include "Print.h"
#include "Prompter.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

void PrintMergedLabels(benchmark::State& state)
{
    const int labels = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TMainForm frame;
    frame.Options.ShowDesignWizard = false;
    frame.Printer()->setOutputFormat(QPrinter::PdfFormat);

    // Letter address labels, 2 5/8 x 1 in, 3 x 10.
    LayoutRecord l;
    l.Name = "Address labels";
    l.Rows = 10;
    l.Columns = 3;
    l.Width = 262;
    l.Height = 100;
    l.TopMargin = 50;
    l.LeftMargin = 19;
    l.ColumnSpace = 12;
    TMDIChildForm* w = frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &l);

    QByteArray csv;
    for (int i = 0; i < labels; ++i)
        csv += "\"Customer number " + QByteArray::number(i + 1) + "\",\"" + QByteArray::number(i % 900 + 1)
            + " Harbour Street\",\"Riverton, ST " + QByteArray::number(10000 + i) + "\"\r\n";
    const QString data = dir.filePath(QStringLiteral("addresses.csv"));
    QFile file(data);
    file.open(QIODevice::WriteOnly);
    file.write(csv);
    file.close();
    w->DataFileName = data;
    QStringList names;
    w->Reader->Open(data, names);
    for (int line = 0; line < 3; ++line) {
        TPaintBox* t = w->Card->CreateTextObject(0, 0);
        ObjectRecord* r = t->record();
        r->Lines = {"{-TEXTFIELD-" + QByteArray::number(line) + "-}"};
        r->Left = 12;
        r->Top = 15 + 25 * line;
        r->Width = 240;
        r->Height = 22;
        r->showAtZoom(w->Zoom);
    }

    // Answers the print dialog: every record in the data file.
    QTimer driver;
    driver.setInterval(0);
    QObject::connect(&driver, &QTimer::timeout, [] {
        if (auto* form = dynamic_cast<TPrintForm*>(QApplication::activeModalWidget())) {
            form->AllInDBBtn->click();
            form->OkBtn->click();
        }
    });
    driver.start();
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    for (auto _ : state) {
        prompter.push(pdf);
        w->PrintDesign(false);
        if (!QFile::exists(pdf))
            state.SkipWithError("nothing printed");
    }
    state.counters["labels"] = labels;
    state.SetItemsProcessed(state.iterations() * labels);
}

BENCHMARK(PrintMergedLabels)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
