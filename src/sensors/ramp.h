#ifndef RAMP_H
#define RAMP_H

#include <vector>

// One simulated sensor's ramp: a peak is drawn from [0, maxPeak], readings
// rise 1 .. peak-1, then fall peak .. 0. Delays are whole milliseconds and
// come before each reading.
struct RampProfile
{
    int maxPeak;
    int delayDivisor;

    int riseDelayMs(int reading) const { return reading / delayDivisor; }
    int fallDelayMs(int peak) const { return (maxPeak - peak) / delayDivisor; }
};

inline constexpr RampProfile kSensor1Profile{100, 1};
inline constexpr RampProfile kSensor2Profile{1000, 100};

struct RampStep
{
    int delayMs;
    int reading;

    bool operator==(const RampStep &o) const { return delayMs == o.delayMs && reading == o.reading; }
};

// Walks the steps of one cycle without allocating, so the worker and the
// tests read exactly the same sequence.
class RampCycle
{
public:
    RampCycle(const RampProfile &profile, int peak);

    // Writes the next step and returns true, or returns false once the
    // cycle's final "0" has been given.
    bool next(RampStep &step);

private:
    RampProfile m_profile;
    int m_peak;
    int m_rise;      // next rise reading, or m_peak when the rise is done
    int m_fall;      // next fall reading; -1 when the cycle is over
};

std::vector<RampStep> rampSteps(const RampProfile &profile, int peak);

#endif
