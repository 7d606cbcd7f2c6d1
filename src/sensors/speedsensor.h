#ifndef SPEEDSENSOR_H
#define SPEEDSENSOR_H

#include "sensors/ramp.h"
#include "workers/worker.h"

#include <QString>

// A simulated speed sensor: endless random ramps, each reading emitted as
// decimal text on sinOut from the sensor's own thread.
class SpeedSensor : public Worker
{
    Q_OBJECT

signals:
    void sinOut(const QString &reading);

protected:
    explicit SpeedSensor(const RampProfile &profile);
    void run() override;
    // Uniform in [0, maxPeak] from Qt's global generator, which is seeded
    // by the system and safe to draw from several threads at once.
    virtual int drawPeak();

    const RampProfile m_profile;
};

class SpeedSensor1 : public SpeedSensor
{
    Q_OBJECT

public:
    SpeedSensor1();
};

class SpeedSensor2 : public SpeedSensor
{
    Q_OBJECT

public:
    SpeedSensor2();
};

#endif
