// Printing merged address labels to a PDF file through a design window's
// whole print path: the print dialog, the paper and the engine set from the
// layout, every element drawn from the stored design with its record.
// 3 x 10 labels a sheet, three merged lines on each; the counter peak_mib is
// the job's peak resident memory.
//
// PrintPagesOfText: pages of 47 lines of 12 point text, the font as it is
// (widened:0) or widened to 150 % (widened:1), printed to a PDF file; the
// counters give the file's size and the share of the printed words that
// pdftotext finds in it.
//
//   bench_printdesign --benchmark_filter=PrintMergedLabels/3000
//   bench_printdesign --benchmark_filter=PrintMergedLabels/100000
//   bench_printdesign --benchmark_filter=PrintPagesOfText
#include "Card.h"
#include "Datareader.h"
#include "Gdi.h"
#include "Main.h"
#include "Mdichild.h"
#include "Peakmemory.h"
#include "Print.h"
#include "Prompter.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <functional>

namespace {

// A frame printing a design window to a PDF file, the print dialog
// answered by `answer`.
struct PdfJob {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TMainForm frame;
    QTimer driver;
    TMDIChildForm* w = nullptr;
    QString pdf = dir.filePath(QStringLiteral("job.pdf"));

    PdfJob(const LayoutRecord& layout, std::function<void(TPrintForm*)> answer)
    {
        frame.Options.ShowDesignWizard = false;
        frame.Printer()->setOutputFormat(QPrinter::PdfFormat);
        w = frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &layout);
        driver.setInterval(0);
        QObject::connect(&driver, &QTimer::timeout, [answer] {
            if (auto* form = dynamic_cast<TPrintForm*>(QApplication::activeModalWidget())) {
                answer(form);
                form->OkBtn->click();
            }
        });
        driver.start();
    }
    // A text object on the front.
    ObjectRecord* addText(const QByteArray& text, int32_t left, int32_t top, int32_t width, int32_t height)
    {
        ObjectRecord* r = w->Card->CreateTextObject(0, 0)->record();
        r->Lines = {text};
        r->Left = left;
        r->Top = top;
        r->Width = width;
        r->Height = height;
        r->showAtZoom(w->Zoom);
        return r;
    }
    // Prints the design once an iteration.
    void run(benchmark::State& state)
    {
        for (auto _ : state) {
            prompter.push(pdf);
            w->PrintDesign(false);
            if (!QFile::exists(pdf))
                state.SkipWithError("nothing printed");
        }
    }
};

void PrintMergedLabels(benchmark::State& state)
{
    const int labels = static_cast<int>(state.range(0));
    // Letter address labels, 2 5/8 x 1 in, 3 x 10; every record of the
    // data file printed.
    LayoutRecord l;
    l.Name = "Address labels";
    l.Rows = 10;
    l.Columns = 3;
    l.Width = 262;
    l.Height = 100;
    l.TopMargin = 50;
    l.LeftMargin = 19;
    l.ColumnSpace = 12;
    PdfJob job(l, [](TPrintForm* form) { form->AllInDBBtn->click(); });

    QByteArray csv;
    for (int i = 0; i < labels; ++i)
        csv += "\"Customer number " + QByteArray::number(i + 1) + "\",\"" + QByteArray::number(i % 900 + 1)
            + " Harbour Street\",\"Riverton, ST " + QByteArray::number(10000 + i) + "\"\r\n";
    const QString data = job.dir.filePath(QStringLiteral("addresses.csv"));
    QFile file(data);
    file.open(QIODevice::WriteOnly);
    file.write(csv);
    file.close();
    job.w->DataFileName = data;
    QStringList names;
    job.w->Reader->Open(data, names);
    for (int line = 0; line < 3; ++line)
        job.addText("{-TEXTFIELD-" + QByteArray::number(line) + "-}", 12, 15 + 25 * line, 240, 22);

    bench::resetPeakMemory();
    job.run(state);
    state.counters["peak_mib"] = bench::peakMemoryMiB();
    state.counters["labels"] = labels;
    state.SetItemsProcessed(state.iterations() * labels);
}

BENCHMARK(PrintMergedLabels)->Arg(300)->Arg(3000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The words of a text, each with the number of times it occurs.
QHash<QString, int> wordCounts(const QString& text)
{
    QHash<QString, int> counts;
    for (const QString& w : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        ++counts[w];
    return counts;
}

void PrintPagesOfText(benchmark::State& state)
{
    const bool widened = state.range(0) != 0;
    const int pages = static_cast<int>(state.range(1));
    // One element a sheet: a Letter page less its margins; one page a copy.
    LayoutRecord l;
    l.Name = "Page";
    l.Rows = 1;
    l.Columns = 1;
    l.Width = 800;
    l.Height = 1040;
    l.TopMargin = 30;
    l.LeftMargin = 25;
    PdfJob job(l, [pages](TPrintForm* form) { form->QtyEdit->setText(QString::number(pages)); });

    gdi::LogFont font = gdi::defaultFont(); // 12 point
    if (widened) {
        // The average character width of the font widened by half.
        const double natural = QFontMetricsF(gdi::toQFont(font)).averageCharWidth();
        font.Width = static_cast<int32_t>(std::lround(natural * 1.5));
    }
    static const char* const kWords[] = {"harbour", "ledger", "quill", "parcel", "meadow", "lantern", "copper",
                                         "orchard", "velvet", "granite", "saffron", "thimble", "juniper"};
    QString printed;
    for (int line = 0; line < 47; ++line) {
        QByteArray text = "Line " + QByteArray::number(line + 1);
        for (int i = 0; i < 7; ++i)
            text += ' ' + QByteArray(kWords[(line * 7 + i) % 13]);
        printed += QString::fromLatin1(text) + QLatin1Char('\n');
        job.addText(text, 10, 10 + 21 * line, 780, 21)->Font = font;
    }
    QHash<QString, int> expected = wordCounts(printed);
    for (int& n : expected)
        n *= pages;

    job.run(state);

    // What a reader of the file finds in it.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {job.pdf, QStringLiteral("-")});
    text.waitForFinished(600000);
    const QHash<QString, int> found = wordCounts(QString::fromUtf8(text.readAllStandardOutput()));
    qint64 wanted = 0, seen = 0;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        wanted += it.value();
        seen += std::min(it.value(), found.value(it.key()));
    }
    state.counters["pages"] = pages;
    state.counters["pdf_kib"] = double(QFile(job.pdf).size()) / 1024;
    state.counters["words_found_pct"] = wanted ? 100.0 * double(seen) / double(wanted) : 0;
}

BENCHMARK(PrintPagesOfText)
    ->ArgNames({"widened", "pages"})
    ->Args({0, 100})
    ->Args({1, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
