/*
 * Watches one widget through an event filter and counts its paint events without consuming them.
 */
#include "watchdog/framecounter.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QWidget>

FrameCounter::FrameCounter(QWidget *shown) : QObject(shown), m_painting(shown)
{
    if (auto *area = qobject_cast<QAbstractScrollArea *>(shown))
        m_painting = area->viewport();
    m_painting->installEventFilter(this);
}

bool FrameCounter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_painting && event->type() == QEvent::Paint) {
        // Raised before the signal, so a directly connected slot already finds this frame in
        // frames().
        ++m_frames;
        emit painted();
    }
    return false;
}
