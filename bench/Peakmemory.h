#pragma once
// The process's peak resident memory, for benchmarks that report it. The
// peak is set back to the memory in use now where the system allows it, so
// the figure covers what runs after the reset.
#include <QByteArray>
#include <QFile>

namespace bench {

inline void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Peak resident memory in MiB (0 when unknown).
inline double peakMemoryMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

} // namespace bench
