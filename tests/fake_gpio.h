#ifndef FAKE_GPIO_H
#define FAKE_GPIO_H

#include "gpio/gpiooutput.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QThread>
#include <QVector>

#include <functional>
#include <memory>

// What a blinker said to the GPIO, when (by the log's clock) and from
// which thread.
struct GpioCall
{
    QString what; // "open", "board", "output 40", "high 40", "low 40", "close"
    qint64 at;
    QThread *thread;
};

// Shared by a test and every fake GPIO its opener makes; safe to read
// while the blinker runs.
class GpioLog
{
public:
    GpioLog() { m_started.start(); }

    // The call that fails, e.g. "high 40"; its message is "fake <call> failure".
    QString failOn;
    // How many times it fails before it works; negative: every time.
    int failTimes = -1;
    // Milliseconds for the timestamps; the log's own age unless replaced.
    std::function<qint64()> clock;

    GpioStatus record(const QString &what)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.push_back({what, clock ? clock() : m_started.elapsed(), QThread::currentThread()});
        if (what == failOn && failTimes != 0) {
            if (failTimes > 0)
                --failTimes;
            return GpioStatus::failure("fake " + what.toStdString() + " failure");
        }
        return GpioStatus::success();
    }

    QVector<GpioCall> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    QStringList whats() const
    {
        QStringList out;
        for (const GpioCall &c : calls())
            out << c.what;
        return out;
    }

    GpioOpener opener();

private:
    mutable QMutex m_mutex;
    QVector<GpioCall> m_calls;
    QElapsedTimer m_started;
};

class FakeGpio : public GpioOutput
{
public:
    explicit FakeGpio(GpioLog *log) : m_log(log) {}
    ~FakeGpio() override { m_log->record(QStringLiteral("close")); }

    GpioStatus selectBoardNumbering() override { return m_log->record(QStringLiteral("board")); }
    GpioStatus configureOutput(int pin) override { return m_log->record(QStringLiteral("output %1").arg(pin)); }
    GpioStatus setHigh(int pin) override { return m_log->record(QStringLiteral("high %1").arg(pin)); }
    GpioStatus setLow(int pin) override { return m_log->record(QStringLiteral("low %1").arg(pin)); }

private:
    GpioLog *m_log;
};

inline GpioOpener GpioLog::opener()
{
    return [this](std::string &error) -> std::unique_ptr<GpioOutput> {
        const GpioStatus s = record(QStringLiteral("open"));
        if (!s) {
            error = s.message();
            return nullptr;
        }
        return std::make_unique<FakeGpio>(this);
    };
}

#endif
