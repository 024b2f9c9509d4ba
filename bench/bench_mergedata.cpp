// Merge data with 100,000 records in each format: a dBASE table, a table of
// the program's own format and a comma-separated text file, every tenth
// record of the tables deleted. The files are made in a temporary folder
// when the program starts.
//
//   bench_mergedata                                   (all formats)
//   bench_mergedata --benchmark_filter=Pass/dbf       (one format)
//
// Open: opening the file and listing its fields. InOrder / Random: one pass
// of GoToRecord + FieldValue of every field over every record. Unprintable:
// the look for values that would print as "?" that precedes a print job of
// every record, over every field. The counter
// heap_per_file_byte is the heap the open reader holds, divided by the file
// size; peak_mib the process's peak resident memory while opening.
#include "Bindata.h"
#include "Datareader.h"
#include "Peakmemory.h"
#include "Unprintable.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <malloc.h>
#include <numeric>

namespace {

// Every format gets this many records, built from the same per-record values.
constexpr int kRecords = 100000;

// Function-local static: it is made on first use and, as QTemporaryDir does by default, removed
// with its contents at exit.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QByteArray nameOf(int i) { return "Person number " + QByteArray::number(i); }
// Every record with i % 3 == 0 gets the second city, whose literal holds a byte above 0x7F; the
// others get plain ASCII.
QByteArray cityOf(int i) { return i % 3 ? QByteArray("Springfield") : QByteArray("Z\xFCrich"); }

QString makeDbf()
{
    const QString path = folder().filePath(QStringLiteral("bench.dbf"));
    struct F {
        const char* name;
        char type;
        int len, dec;
    };
    const F fields[] = {{"NAME", 'C', 30, 0}, {"CITY", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}, {"BORN", 'D', 8, 0},
                        {"MEMBER", 'L', 1, 0}};
    const int nf = 5;
    // Record bytes: 1 deletion flag, then NAME 30, CITY 20, AMOUNT 10, BORN 8 and MEMBER 1, giving
    // 70. The fields start at offsets 1, 31, 51, 61 and 69, as used below.
    const int recSize = 1 + 30 + 20 + 10 + 8 + 1;
    QByteArray out(32, '\0');
    out[0] = 3;
    out[1] = 120;
    out[2] = 1;
    out[3] = 1;
    const uint32_t n = kRecords;
    // memcpy writes the record count in the host's byte order, while the header and record sizes
    // below are split into low and high bytes explicitly.
    std::memcpy(out.data() + 4, &n, 4);
    // The header is 32 bytes, plus 32 per field descriptor and one terminator byte: 32 + 160 + 1 =
    // 193.
    const uint16_t headerSize = 32 + 32 * nf + 1;
    out[8] = char(headerSize & 0xFF);
    out[9] = char(headerSize >> 8);
    out[10] = char(recSize & 0xFF);
    out[11] = char(recSize >> 8);
    out[29] = 0x03;
    for (const F& f : fields) {
        QByteArray d(32, '\0');
        std::memcpy(d.data(), f.name, std::strlen(f.name));
        d[11] = f.type;
        d[16] = char(f.len);
        d[17] = char(f.dec);
        out += d;
    }
    out += '\r';
    out.reserve(out.size() + qsizetype(kRecords) * recSize + 1);
    for (int i = 0; i < kRecords; ++i) {
        QByteArray r(recSize, ' ');
        // '*' flags records 9, 19, 29 and so on, one in ten, as deleted.
        r[0] = i % 10 == 9 ? '*' : ' ';
        const QByteArray name = nameOf(i), city = cityOf(i);
        std::memcpy(r.data() + 1, name.constData(), size_t(name.size()));
        std::memcpy(r.data() + 31, city.constData(), size_t(city.size()));
        // i = 5 gives "1.25" padded on the left to 10 bytes; the largest value, 24999.75, fits.
        const QByteArray amount = QByteArray::number(i * 0.25, 'f', 2).rightJustified(10, ' ');
        std::memcpy(r.data() + 51, amount.constData(), 10);
        // Dates cycle through 19500101 to 19500128, always eight digits.
        const QByteArray born = QByteArray::number(19500101 + (i % 28));
        std::memcpy(r.data() + 61, born.constData(), 8);
        r[69] = i % 2 ? 'T' : 'F';
        out += r;
    }
    out += '\x1A';
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        std::abort();
    return path;
}

QString makeDat()
{
    const QString path = folder().filePath(QStringLiteral("bench.dat"));
    TBinaryDataSet ds;
    ds.SetTableName(path);
    ds.FieldDefs = {{QStringLiteral("NAME"), TFieldType::ftString, 30}, {QStringLiteral("CITY"), TFieldType::ftString, 20},
                    {QStringLiteral("AMOUNT"), TFieldType::ftCurrency}, {QStringLiteral("BORN"), TFieldType::ftDate},
                    {QStringLiteral("MEMBER"), TFieldType::ftBoolean}};
    ds.CreateTable();
    ds.Open();
    for (int i = 0; i < kRecords; ++i)
        ds.AppendRecord({nameOf(i), cityOf(i), i * 0.25, QDate(1950, 1, 1).addDays(i % 28), i % 2 == 1});
    // Walks i = 9, 19, 29 and so on, like the dBASE table's i % 10 == 9, handing SetRecNo i + 1
    // before each Delete.
    for (int i = 9; i < kRecords; i += 10) {
        ds.SetRecNo(i + 1);
        ds.Delete();
    }
    return path;
}

QString makeCsv()
{
    const QString path = folder().filePath(QStringLiteral("bench.csv"));
    QByteArray out;
    // Only the name is quoted. There is no header row and no record is deleted, so the text file
    // holds all 100,000 records.
    for (int i = 0; i < kRecords; ++i)
        out += "\"" + nameOf(i) + "\"," + cityOf(i) + "," + QByteArray::number(i * 0.25, 'f', 2) + ","
            + QByteArray::number(19500101 + (i % 28)) + "," + (i % 2 ? "T" : "F") + "\r\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        std::abort();
    return path;
}

const QString& fileFor(int format)
{
    // Built once, on the first call, all three together in index order 0 = dBASE, 1 = own format,
    // 2 = text. Every benchmark calls this before its timed loop, so building is never timed.
    static const QString files[] = {makeDbf(), makeDat(), makeCsv()};
    return files[format];
}

// Heap bytes in use.
double heapInUse() { return double(mallinfo2().uordblks); }

void Open(benchmark::State& state)
{
    const QString& file = fileFor(int(state.range(0)));
    // Reset after the files exist, so peak_mib starts from the memory in use then and covers the
    // openings.
    bench::resetPeakMemory();
    for (auto _ : state) {
        // The reader is made and destroyed in each iteration, so every timing includes both.
        MergeDataReader reader;
        QStringList fields;
        benchmark::DoNotOptimize(reader.Open(file, fields));
    }
    state.counters["peak_mib"] = bench::peakMemoryMiB();
}

void Pass(benchmark::State& state, bool random)
{
    const QString& file = fileFor(int(state.range(0)));
    // Taken before the reader exists. The difference at the end covers all heap grown since then,
    // including the open reader and the order vector.
    const double before = heapInUse();
    MergeDataReader reader;
    QStringList fields;
    if (reader.Open(file, fields) < 1)
        state.SkipWithError("open failed");
    const int count = reader.RecordCount();
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // QRandomGenerator serves as std::shuffle's bit generator. The global one is seeded by the
    // system, so the order changes from run to run.
    if (random)
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    // The summed value lengths go to DoNotOptimize after the loop, so the reads are kept.
    qint64 chars = 0;
    for (auto _ : state) {
        for (int i : order) {
            reader.GoToRecord(i);
            for (const QString& f : fields)
                chars += reader.FieldValue(f).size();
        }
    }
    benchmark::DoNotOptimize(chars);
    state.counters["records"] = count;
    state.counters["heap_per_file_byte"] = (heapInUse() - before) / double(QFile(file).size());
}

void Unprintable(benchmark::State& state)
{
    MergeDataReader reader;
    QStringList fields;
    if (reader.Open(fileFor(int(state.range(0))), fields) < 1)
        state.SkipWithError("open failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(FindUnprintableMergeValues(reader, fields, reader.RecordCount()).Records);
    state.counters["records"] = reader.RecordCount();
}

void InOrder(benchmark::State& state) { Pass(state, false); }
void Random(benchmark::State& state) { Pass(state, true); }

// 0 = dBASE, 1 = own format, 2 = text
BENCHMARK(Open)->ArgName("dbf=0,dat=1,csv=2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(InOrder)->ArgName("dbf=0,dat=1,csv=2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Random)->ArgName("dbf=0,dat=1,csv=2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Unprintable)->ArgName("dbf=0,dat=1,csv=2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // benchmark::Initialize takes its own flags out of argc and argv after QCoreApplication has
    // seen them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
