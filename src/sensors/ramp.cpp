/*
 * Yields a ramp one step at a time, either straight from RampCycle or collected into a vector by
 * rampSteps().
 */
#include "sensors/ramp.h"

RampCycle::RampCycle(const RampProfile &profile, int peak)
    : m_profile(profile), m_peak(peak), m_rise(1), m_fall(peak)
{
}

// Peak 3 gives 1, 2, 3, 2, 1, 0; peak 0 gives just 0.
bool RampCycle::next(RampStep &step)
{
    if (m_rise < m_peak) {
        step = {m_profile.riseDelayMs(m_rise), m_rise};
        ++m_rise;
        return true;
    }
    if (m_fall >= 0) {
        // The delay depends on the peak, not the reading, so it stays constant throughout the
        // fall.
        step = {m_profile.fallDelayMs(m_peak), m_fall};
        --m_fall;
        return true;
    }
    return false;
}

std::vector<RampStep> rampSteps(const RampProfile &profile, int peak)
{
    std::vector<RampStep> steps;
    RampCycle cycle(profile, peak);
    RampStep step{};
    while (cycle.next(step))
        steps.push_back(step);
    return steps;
}
