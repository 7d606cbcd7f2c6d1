/*
 * Builds the worst burst from two walks over the same ramp and emits a list of readings from the
 * sensor's thread, one by one when a semaphore is set.
 */
#include "burstsensor.h"

#include "callgrind.h"
#include "monotonic.h"
#include "sensors/readingtext.h"

BurstSensor::BurstSensor(std::vector<int> readings) : m_readings(std::move(readings)) {}

std::vector<int> BurstSensor::worstBurst()
{
    std::vector<int> out;
    // An empty out means the peak has not been reached, so the rise before it is left out.
    const int top = kSensor2Profile.maxPeak;
    for (const RampStep &s : rampSteps(kSensor2Profile, top))
        if (s.delayMs == 0 && (out.size() > 0 || s.reading == top))
            out.push_back(s.reading);
    // The next cycle's rise up to where its delays begin.
    for (const RampStep &s : rampSteps(kSensor2Profile, top)) {
        if (s.delayMs != 0 || s.reading == top)
            break;
        out.push_back(s.reading);
    }
    return out;
}

void BurstSensor::run()
{
    m_startNs.storeRelease(monotonicNs());
    if (m_applied)
        TOGGLE_COLLECT();
    for (int v : m_readings) {
        emit sinOut(readingText(v));
        if (m_applied)
            m_applied->acquire();
    }
    if (m_applied)
        TOGGLE_COLLECT();
}
