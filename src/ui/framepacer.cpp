/*
 * The event filter and the clock's tick share two flags: m_frameTaken says that this frame's
 * request has gone through, m_held that a later one waits. A tick frees the frame and resends what
 * waits; a tick that finds nothing waiting stops the clock, and the next request starts it again.
 */
#include "ui/framepacer.h"

#include "ui/frameclock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <cmath>

FramePacer::FramePacer(QWidget *window) : FramePacer(window, new TimerFrameClock) {}

FramePacer::FramePacer(QWidget *window, FrameClock *clock)
    : QObject(window), m_window(window), m_clock(clock)
{
    m_clock->setParent(this);
    connect(m_clock, &FrameClock::tick, this, &FramePacer::onTick);
    m_window->installEventFilter(this);
}

int FramePacer::frameIntervalMs(qreal refreshRate)
{
    // Written as a negation so that NaN falls back too, like 0 and negative rates. 60 Hz gives
    // ceil(16.67) = 17 ms.
    if (!(refreshRate >= 1.0))
        refreshRate = 60.0;
    return int(std::ceil(1000.0 / refreshRate));
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    if (m_frameTaken) {
        m_held = true;
        return true;
    }
    m_frameTaken = true;
    if (!m_clock->isActive()) {
        const QScreen *screen = m_window->screen();
        m_clock->start(frameIntervalMs(screen ? screen->refreshRate() : 0.0));
    }
    return false;
}

void FramePacer::onTick()
{
    // Cleared before the resend below, or the filter would hold that request again.
    m_frameTaken = false;
    if (!m_held) {
        m_clock->stop();
        return;
    }
    m_held = false;
    // Passes through eventFilter, which takes the new frame for it.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
}
