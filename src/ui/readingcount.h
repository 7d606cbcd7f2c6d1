#ifndef READINGCOUNT_H
#define READINGCOUNT_H

#include <cstdint>

// How many readings of sensor 1 and 2 the form has applied, written and
// read on the GUI thread only: the watchdog sees there whether each sensor
// still delivers.
inline uint64_t appliedReadings[3] = {};

// The benchmarks count the readings that the form applies in a function of
// their own: only their builds define DASHBOARD_COUNT_READINGS.
#ifdef DASHBOARD_COUNT_READINGS
void countReadingApplied(int sensor); // defined by the benchmark
#else
inline void countReadingApplied(int sensor) { ++appliedReadings[sensor]; }
#endif

#endif
