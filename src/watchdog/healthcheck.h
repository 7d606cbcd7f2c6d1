#pragma once

#include "sensors/ramp.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Whether what the user sees is alive, judged from counters sampled on the
// GUI thread: each sensor's readings applied to the form, and the frames
// of the shown window painted. The event loop itself is judged by the
// sampling: a loop that stops turning takes no more samples, and then the
// keep-alive pings stop with them. Times come with each sample, so that a
// test drives the clock.

// The longest pause between two readings of a sensor with this ramp.
std::chrono::milliseconds longestPause(const RampProfile &profile);

struct HealthLimits
{
    // Longest a sensor may go without a reading reaching the form.
    std::chrono::milliseconds sensorSilence;
    // Longest the readings may keep changing without a frame painted.
    std::chrono::milliseconds frameLag;
};

// The dashboard's: a hundred times the longest pause of either ramp
// (10 s), since a loaded board delays a sleeping thread by far less and a
// false restart is worse than a late one; and the same for frames, which
// the window paints sixty times a second while readings change.
HealthLimits dashboardLimits();

struct HealthSample
{
    std::chrono::milliseconds now;  // monotonic
    std::vector<uint64_t> readings; // applied so far, a counter per sensor
    uint64_t frames = 0;            // painted so far
};

class HealthCheck
{
public:
    // names: one per sensor, for the line that says which one stalled.
    HealthCheck(HealthLimits limits, std::vector<std::string> names);

    // The failure, as one line for the journal, or none while all is well.
    // A failure stays: every later sample gives the same line.
    std::optional<std::string> check(const HealthSample &sample);

private:
    const HealthLimits m_limits;
    const std::vector<std::string> m_names;
    bool m_started = false;
    std::vector<uint64_t> m_readings;
    std::vector<std::chrono::milliseconds> m_readingSeen;
    uint64_t m_frames = 0;
    std::chrono::milliseconds m_lastSample{0};
    // Since when readings have changed without a frame painted.
    std::optional<std::chrono::milliseconds> m_unshownSince;
    std::optional<std::string> m_failure;
};
