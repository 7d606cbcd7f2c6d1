#include "ui/frameclock.h"

TimerFrameClock::TimerFrameClock(QObject *parent) : FrameClock(parent)
{
    // A coarse timer may fire up to 5 % early or late, which would let two
    // frames through in one interval or skip one.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::tick);
}

void TimerFrameClock::start(int intervalMs)
{
    m_timer.start(intervalMs);
}

void TimerFrameClock::stop()
{
    m_timer.stop();
}

bool TimerFrameClock::isActive() const
{
    return m_timer.isActive();
}
