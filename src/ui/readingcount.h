#ifndef READINGCOUNT_H
#define READINGCOUNT_H

// The benchmarks count the readings that the form applies. Only their
// builds define DASHBOARD_COUNT_READINGS; in every other the call is empty.
#ifdef DASHBOARD_COUNT_READINGS
void countReadingApplied(int sensor); // defined by the benchmark
#else
inline void countReadingApplied(int) {}
#endif

#endif
