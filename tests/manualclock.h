#ifndef MANUALCLOCK_H
#define MANUALCLOCK_H

#include "ui/frameclock.h"

// Frames advance only when the test says so.
class ManualClock : public FrameClock
{
public:
    void start(int) override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    void advance()
    {
        if (m_active)
            emit tick();
    }

private:
    bool m_active = false;
};

#endif
