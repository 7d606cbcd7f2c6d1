#ifndef RUNNER_STATISTICS_H
#define RUNNER_STATISTICS_H

#include <vector>

// The median of several runs, 0 for none: what the ratios between variants
// are taken from.
double medianOf(std::vector<double> v);

#endif
