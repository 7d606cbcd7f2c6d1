#include "workers/worker.h"

#include <QMutexLocker>

Worker::Worker(QObject *parent) : QThread(parent) {}

void Worker::requestStop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_wake.wakeAll();
}

void Worker::wake()
{
    QMutexLocker lock(&m_mutex);
    if (!m_wakeable)
        return;
    m_woken = true;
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
    return sleepUntil(deadline, false);
}

bool Worker::pauseUntilWoken(qint64 deadlineNs)
{
    QDeadlineTimer deadline(Qt::PreciseTimer);
    deadline.setPreciseDeadline(0, deadlineNs, Qt::PreciseTimer);
    return sleepUntil(deadline, true);
}

qint64 Worker::monotonicNs() const
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
}

bool Worker::sleepUntil(const QDeadlineTimer &deadline, bool wakeable)
{
    QMutexLocker lock(&m_mutex);
    m_wakeable = wakeable;
    m_woken = false;
    while (!m_stop && !m_woken && !deadline.hasExpired())
        m_wake.wait(&m_mutex, deadline);
    m_wakeable = false;
    m_woken = false;
    return !m_stop;
}
