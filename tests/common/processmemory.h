#pragma once

// The memory of the test process as the system counts it, for tests that something is not read
// or held whole: the resident size now, or the peak, whose growth shows what was read.

#include <QByteArray>
#include <QFile>

// The field of /proc/self/status ("VmRSS", "VmHWM") in kilobytes; -1 when it cannot be read.
inline qint64 processMemoryKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = field + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline qint64 residentKiB()
{
    return processMemoryKiB("VmRSS");
}

inline qint64 peakMemoryKiB()
{
    return processMemoryKiB("VmHWM");
}

// Sets the peak back to the resident size now, so that a test sees the peak of its own part;
// false where the system does not allow it.
inline bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && clear.write("5", 1) == 1;
}
