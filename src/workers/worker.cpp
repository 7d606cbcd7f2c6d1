#include "workers/worker.h"

#include <QMutexLocker>

Worker::Worker(QObject *parent) : QThread(parent) {}

void Worker::requestStop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_wake.wakeAll();
}

void Worker::stopAndWait()
{
    requestStop();
    wait();
}

bool Worker::stopRequested() const
{
    QMutexLocker lock(&m_mutex);
    return m_stop;
}

bool Worker::pause(int ms)
{
    // Through the clock and sleep that tests can replace; a deadline of
    // now has already passed, so 0 does not sleep.
    constexpr qint64 nsPerMs = 1000000;
    return pauseUntil(monotonicNs() + qMax(ms, 0) * nsPerMs);
}

bool Worker::pauseUntil(qint64 deadlineNs)
{
    QDeadlineTimer deadline(Qt::PreciseTimer);
    deadline.setPreciseDeadline(0, deadlineNs, Qt::PreciseTimer);
    return sleepUntil(deadline);
}

qint64 Worker::monotonicNs() const
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
}

bool Worker::sleepUntil(const QDeadlineTimer &deadline)
{
    QMutexLocker lock(&m_mutex);
    while (!m_stop && !deadline.hasExpired())
        m_wake.wait(&m_mutex, deadline);
    return !m_stop;
}
