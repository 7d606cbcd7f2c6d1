/*
 * Turns successive counter samples into a verdict: a sensor fails when its counter stands still
 * too long, the picture when counters move but the frame count does not. check compares each
 * sample with values kept from earlier ones, so samples must come in time order and list the
 * sensors in the same order.
 */
#include "watchdog/healthcheck.h"

#include <algorithm>
#include <utility>

namespace {

std::string seconds(std::chrono::milliseconds time)
{
    // Cut to tenths, not rounded: 12345 ms gives 123 tenths and so "12.3 s".
    const auto tenths = time.count() / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

} // namespace

std::chrono::milliseconds longestPause(const RampProfile &profile)
{
    // Rise delays grow with the reading (the last is peak - 1 of the
    // highest peak); the fall's delay is longest after the lowest peak, 0.
    return std::chrono::milliseconds(std::max(profile.riseDelayMs(profile.maxPeak - 1), profile.fallDelayMs(0)));
}

HealthLimits dashboardLimits()
{
    const std::chrono::milliseconds pause = std::max(longestPause(kSensor1Profile), longestPause(kSensor2Profile));
    return {100 * pause, 100 * pause};
}

HealthCheck::HealthCheck(HealthLimits limits, std::vector<std::string> names)
    : m_limits(limits), m_names(std::move(names))
{
}

std::optional<std::string> HealthCheck::check(const HealthSample &sample)
{
    if (m_failure)
        return m_failure;
    if (!m_started) {
        // The first sample sets the clocks going: nothing is late yet.
        m_started = true;
        m_readings = sample.readings;
        m_readingSeen.assign(sample.readings.size(), sample.now);
        m_frames = sample.frames;
        m_lastSample = sample.now;
        return std::nullopt;
    }
    bool changed = false;
    // Bounded by both sizes, so a counter that the first sample lacked is ignored.
    for (std::size_t i = 0; i < sample.readings.size() && i < m_readings.size(); ++i) {
        if (sample.readings[i] != m_readings[i]) {
            m_readings[i] = sample.readings[i];
            m_readingSeen[i] = sample.now;
            changed = true;
        } else if (sample.now - m_readingSeen[i] > m_limits.sensorSilence) {
            const std::string name = i < m_names.size() ? m_names[i] : "sensor " + std::to_string(i + 1);
            m_failure = name + " has given no reading for " + seconds(sample.now - m_readingSeen[i])
                + " (at most " + seconds(m_limits.sensorSilence) + " allowed): its thread has stalled";
            return m_failure;
        }
    }
    // A new frame ends the wait even if readings changed in the same sample, because the counters
    // cannot tell which came first.
    if (sample.frames != m_frames) {
        m_frames = sample.frames;
        m_unshownSince.reset();
    } else if (changed && !m_unshownSince) {
        m_unshownSince = m_lastSample; // they changed after the last look
    }
    m_lastSample = sample.now;
    // With a lag limit of 10000 ms, readings that change between samples at 1000 and 2000 count as
    // unshown since 1000. Without a frame, the sample at 11000 still passes, being exactly at the
    // limit, and the one at 12000 fails.
    if (m_unshownSince && sample.now - *m_unshownSince > m_limits.frameLag) {
        m_failure = "readings have changed for " + seconds(sample.now - *m_unshownSince)
            + " but no frame has reached the screen: the picture has stopped";
        return m_failure;
    }
    return std::nullopt;
}
