/*
 * Runs ramp after ramp on the worker's thread, with a newly drawn peak for each, until a stop is
 * requested.
 */
#include "sensors/speedsensor.h"

#include "sensors/readingtext.h"

#include <QRandomGenerator>

SpeedSensor::SpeedSensor(const RampProfile &profile) : m_profile(profile) {}

int SpeedSensor::drawPeak()
{
    // bounded() excludes its upper limit, hence the + 1.
    return QRandomGenerator::global()->bounded(m_profile.maxPeak + 1);
}

void SpeedSensor::run()
{
    while (!stopRequested()) {
        RampCycle cycle(m_profile, drawPeak());
        RampStep step{};
        while (cycle.next(step)) {
            // A false return ends the run mid-ramp, before this reading is emitted.
            if (!pause(step.delayMs))
                return;
            emit sinOut(readingText(step.reading));
        }
    }
}

SpeedSensor1::SpeedSensor1() : SpeedSensor(kSensor1Profile) {}

SpeedSensor2::SpeedSensor2() : SpeedSensor(kSensor2Profile) {}
