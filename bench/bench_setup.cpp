// Loading and checking a setup script of 1,000 to 10,000 file entries (the
// most a script may have), each a regular file of the setup folder in a
// sub-folder. The time should grow in proportion to the script (the
// complexity line reports it).
//
//   bench_setup
#include "Engine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A setup folder with `files` entries, made once per count.
QString setupFolder(int files)
{
    static QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/%1").arg(files);
    if (QFileInfo::exists(folder + "/SETUP.DAT"))
        return folder;
    QDir().mkpath(folder + "/data");
    QByteArray script = "[Info]\nName=Bench\nDefaultDir=/opt/Bench\nCaption=Bench Setup\nSpaceKB=1\n"
                        "[Directories]\n5=#00/data\n[Files]\nTotal="
        + QByteArray::number(files) + "\n";
    for (int i = 0; i < files; ++i) {
        const QByteArray name = "data/file" + QByteArray::number(i) + ".txt";
        QFile f(folder + "/" + QString::fromLatin1(name));
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
        script += QByteArray::number(i) + ".Name=" + name + "\n" + QByteArray::number(i) + ".Destination=5\n";
    }
    QFile f(folder + "/SETUP.DAT");
    if (f.open(QIODevice::WriteOnly))
        f.write(script);
    return folder;
}

void LoadSetupScript(benchmark::State& state)
{
    const QString folder = setupFolder(int(state.range(0)));
    for (auto _ : state) {
        setup::Installer inst(folder);
        if (!inst.LoadSetupScript())
            state.SkipWithError("the script was refused");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(LoadSetupScript)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
