#include "workers/worker.h"

#include <QDeadlineTimer>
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
    QMutexLocker lock(&m_mutex);
    if (ms > 0) {
        QDeadlineTimer deadline(ms, Qt::PreciseTimer);
        while (!m_stop && !deadline.hasExpired())
            m_wake.wait(&m_mutex, deadline);
    }
    return !m_stop;
}
