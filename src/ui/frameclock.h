#ifndef FRAMECLOCK_H
#define FRAMECLOCK_H

#include <QObject>
#include <QTimer>

// Ticks once per display frame while started. It is the pacer's only
// notion of time, so that tests can count in frames instead of waiting.
class FrameClock : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void tick();
};

class TimerFrameClock : public FrameClock
{
    Q_OBJECT

public:
    explicit TimerFrameClock(QObject *parent = nullptr);

    void start(int intervalMs) override;
    void stop() override;
    bool isActive() const override;

private:
    QTimer m_timer;
};

#endif
