#pragma once

// The benchmark's own memory, from /proc/self/status: resident now (VmRSS) and at its peak
// (VmHWM), in megabytes; 0 where the system does not tell.

#include <QFile>

#include <cstdio>

namespace ProcessMemory {
inline double StatusMb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Starts the peak afresh from what is resident now (so that the building of test data does
// not count).
inline void ResetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

inline void Print(const char* when)
{
    std::printf("memory %s: resident %.0f MB, peak %.0f MB\n", when, StatusMb("VmRSS:"),
                StatusMb("VmHWM:"));
}
} // namespace ProcessMemory
