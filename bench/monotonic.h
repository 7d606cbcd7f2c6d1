#ifndef BENCH_MONOTONIC_H
#define BENCH_MONOTONIC_H

#include <QtGlobal>

#include <ctime>

// CLOCK_MONOTONIC in nanoseconds: the same clock in the runner and in the
// program it launches, so their timestamps can be subtracted.
inline qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

#endif
