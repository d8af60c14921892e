#pragma once

// Small tools the benchmark programs share.

#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <functional>

// Resident memory of a process in KiB (this one when `pid` is 0), from /proc; -1 when unknown.
inline qint64 residentKiB(qint64 pid = 0) {
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid)
                     : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// The heap this process holds in allocated blocks, in KiB: what a structure costs, whatever
// the allocator keeps of freed memory.
inline qint64 heapInUseKiB() {
    return qint64(mallinfo2().uordblks / 1024);
}

// The shortest of `runs` runs of `work`, in milliseconds.
inline double bestOf(int runs, const std::function<void()> &work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}
