// Loading and checking a setup script of 1,000 to 10,000 file entries (the
// most a script may have), each a regular file of the setup folder in a
// sub-folder, and installing 1,000 and 10,000 such files (folders, copies,
// the uninstall log) into a new folder. The times should grow in
// proportion to the script (the complexity lines report it): installing
// 10,000 files should take less than 15 times as long as 1,000.
//
//   bench_setup
#include "Engine.h"
#include "Prompter.h"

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

void Install(benchmark::State& state)
{
    const QString folder = setupFolder(int(state.range(0)));
    QTemporaryDir home;
    // The user's folders of a home of its own; no shortcuts are made.
    for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "QUIL_REGISTRY_DIR"})
        qputenv(var, (home.path() + QLatin1Char('/') + QLatin1String(var)).toLocal8Bit());
    ScriptedPrompter prompter; // the questions take their default answers
    int run = 0;
    for (auto _ : state) {
        setup::Installer inst(folder);
        if (!inst.LoadSetupScript())
            state.SkipWithError("the script was refused");
        inst.startMenu = inst.desktopIcon = false;
        inst.setInstallFolder(home.path() + QStringLiteral("/opt/Bench%1").arg(++run));
        if (!inst.PrepareDirectories() || !inst.RunInstall())
            state.SkipWithError("the installation failed");
        state.PauseTiming();
        QDir(inst.installFolder()).removeRecursively();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(Install)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
