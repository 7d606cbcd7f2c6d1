#ifndef WORKER_H
#define WORKER_H

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

// A thread whose endless loop can be asked to end. The loop checks
// stopRequested() between steps and sleeps through pause(), which a stop
// wakes at once, so quitting never waits out a long sleep.
class Worker : public QThread
{
    Q_OBJECT

public:
    explicit Worker(QObject *parent = nullptr);

    void requestStop();
    // Ends a pauseUntilWoken() under way at once, as if its time had come;
    // nothing when none is.
    void wake();
    // Requests the stop and joins. The owner calls this before the object
    // goes; QThread aborts the process if a running thread is destroyed.
    void stopAndWait();

protected:
    bool stopRequested() const;
    // Sleeps ms milliseconds from monotonicNs() through pauseUntil();
    // returns false when woken by a stop. A pause of 0 does not sleep.
    virtual bool pause(int ms);
    // Sleeps until monotonicNs() reaches deadlineNs; returns false when
    // woken by a stop.
    virtual bool pauseUntil(qint64 deadlineNs);
    // The same, and wake() ends it too.
    virtual bool pauseUntilWoken(qint64 deadlineNs);
    // The monotonic clock, in nanoseconds.
    virtual qint64 monotonicNs() const;

private:
    bool sleepUntil(const QDeadlineTimer &deadline, bool wakeable);

    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
    bool m_wakeable = false; // a pauseUntilWoken() is under way
    bool m_woken = false;
};

#endif
