/*
 * Sorts its own copy; an even count averages the middle two.
 */
#include "runner/statistics.h"

#include <algorithm>

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
