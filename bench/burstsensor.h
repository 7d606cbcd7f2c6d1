#ifndef BURSTSENSOR_H
#define BURSTSENSOR_H

#include "sensors/speedsensor.h"

#include <QAtomicInteger>
#include <QSemaphore>

#include <vector>

// A second sensor that emits a fixed list of readings back to back, as the
// real one does in its bursts, through the same signal and texts.
class BurstSensor : public SpeedSensor2
{
    Q_OBJECT

public:
    explicit BurstSensor(std::vector<int> readings);

    // The worst burst of the second sensor: the fall from its highest peak
    // straight into the next cycle's rise while it has no delay.
    static std::vector<int> worstBurst();

    // Sends each reading only once the previous one has been applied, as
    // readings arrive in the steady state, and has callgrind count this
    // thread meanwhile. applied is released once per reading applied.
    void setLockstep(QSemaphore *applied) { m_applied = applied; }

    // When the first reading was emitted (monotonic ns), or 0.
    qint64 startNs() const { return m_startNs.loadAcquire(); }

protected:
    void run() override;

private:
    const std::vector<int> m_readings;
    QAtomicInteger<qint64> m_startNs{0};
    QSemaphore *m_applied = nullptr;
};

#endif
