#include "fake_gpio.h"
#include "ui/ui_mainwindow.h"
#include "lamp/gpioctl.h"
#include "sensors/speedsensor.h"
#include "toolkit/qtcompat.h"

#include <QDial>
#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryFile>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr qint64 kMs = 1000000; // nanoseconds

// A blinker on a fake clock: a pause takes no time but moves the clock to
// its deadline, plus the lateness given for that wake-up, and the stop
// comes in the pause that reaches stopAt (ms).
class ClockedBlinker : public gpioctl
{
public:
    ClockedBlinker(GpioLog &log, qint64 stopAt, QVector<int> lateMs = {})
        : gpioctl(log.opener()), m_stopAt(stopAt * kMs), m_lateMs(std::move(lateMs))
    {
        log.clock = [this] { return m_now.load() / kMs; };
    }

    // Each pause's deadline, in ms.
    QVector<qint64> deadlines() const { QMutexLocker lock(&m_mutex); return m_deadlines; }
    QStringList lines() const { QMutexLocker lock(&m_mutex); return m_lines; }

protected:
    qint64 monotonicNs() const override { return m_now; }
    bool pauseUntil(qint64 deadlineNs) override
    {
        qint64 late = 0;
        {
            QMutexLocker lock(&m_mutex);
            if (m_deadlines.size() < m_lateMs.size())
                late = m_lateMs[m_deadlines.size()] * kMs;
            m_deadlines << deadlineNs / kMs;
        }
        m_now = qMax(m_now.load(), deadlineNs) + late;
        if (m_now >= m_stopAt)
            requestStop();
        return !stopRequested();
    }
    bool pauseUntilWoken(qint64 deadlineNs) override { return pauseUntil(deadlineNs); }
    void report(const std::string &line) override
    {
        QMutexLocker lock(&m_mutex);
        m_lines << QString::fromStdString(line);
    }

private:
    std::atomic<qint64> m_now{0};
    const qint64 m_stopAt;
    const QVector<int> m_lateMs;
    mutable QMutex m_mutex;
    QVector<qint64> m_deadlines;
    QStringList m_lines;
};

// The real blinker on the real clock, its lines kept instead of written.
class ReportingBlinker : public gpioctl
{
public:
    using gpioctl::gpioctl;
    ~ReportingBlinker() override { stopAndWait(); }
    QStringList lines() const { QMutexLocker lock(&m_mutex); return m_lines; }

protected:
    void report(const std::string &line) override
    {
        QMutexLocker lock(&m_mutex);
        m_lines << QString::fromStdString(line);
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

QString show(const QVector<GpioCall> &calls)
{
    QStringList parts;
    for (const GpioCall &c : calls)
        parts << QStringLiteral("%1@%2").arg(c.what).arg(c.at);
    return parts.join(QLatin1Char(' '));
}

// Sends what this process writes to stderr to a file while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    QString text()
    {
        std::fflush(stderr);
        QFile f(m_file.fileName());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

class TestGpioctl : public QObject
{
    Q_OBJECT

private slots:
    // Open, board numbering and pin 40 as an output, all on the blinker's
    // own thread; high at once, then a level change every second, each
    // period starting high. The stop ends it with nothing more done to the
    // pin than dropping the handle.
    void conversation()
    {
        GpioLog log;
        ClockedBlinker blinker(log, 6000);
        blinker.start();
        QVERIFY(blinker.wait(5000));

        QCOMPARE(show(log.calls()), QStringLiteral("open@0 board@0 output 40@0 high 40@0 low 40@1000 high 40@2000 "
                                                   "low 40@3000 high 40@4000 low 40@5000 close@6000"));
        for (const GpioCall &c : log.calls())
            QCOMPARE(c.thread, static_cast<QThread *>(&blinker));
        QCOMPARE(blinker.deadlines(), QVector<qint64>({1000, 2000, 3000, 4000, 5000, 6000}));
        QVERIFY(blinker.lines().isEmpty());
    }

    // The edges stay on the grid of whole seconds from the first one: a late
    // wake-up delays its own edge only, and a thread held up for longer than
    // a second drives the level of the second it wakes in, with no burst of
    // the edges it missed.
    void grid_data()
    {
        QTest::addColumn<QVector<int>>("lateMs");
        QTest::addColumn<QString>("edges");
        QTest::newRow("one late wake-up") << QVector<int>{0, 300}
                                          << QStringLiteral("high 40@0 low 40@1000 high 40@2300 low 40@3000 high 40@4000");
        QTest::newRow("every wake-up late") << QVector<int>{40, 40, 40, 40}
                                            << QStringLiteral("high 40@0 low 40@1040 high 40@2040 low 40@3040 high 40@4040");
        QTest::newRow("held up for 1.5 s") << QVector<int>{0, 1500}
                                           << QStringLiteral("high 40@0 low 40@1000 low 40@3500 high 40@4000");
    }
    void grid()
    {
        QFETCH(QVector<int>, lateMs);
        QFETCH(QString, edges);
        GpioLog log;
        ClockedBlinker blinker(log, 4500, lateMs);
        blinker.start();
        QVERIFY(blinker.wait(5000));
        QVector<GpioCall> calls = log.calls();
        calls = calls.mid(3, calls.size() - 4); // the edges only
        QCOMPARE(show(calls), edges);
    }

    // On the real clock: high at once, low about a second later, and Start
    // meanwhile (as the form asks: start, try now) neither reconfigures the
    // pin nor restarts the period nor moves an edge. A stop then ends the
    // second's sleep at once.
    void startWhileRunning()
    {
        GpioLog log;
        gpioctl blinker(log.opener());
        QSignalSpy started(&blinker, &QThread::started);
        blinker.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.whats().contains(QStringLiteral("high 40")), 2000);
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(100);
            blinker.start();
            blinker.tryNow();
        }
        QTRY_VERIFY_WITH_TIMEOUT(log.whats().contains(QStringLiteral("low 40")), 3000);

        QElapsedTimer joining;
        joining.start();
        blinker.requestStop();
        QVERIFY(blinker.wait(5000));
        const qint64 joinMs = joining.elapsed();

        const QVector<GpioCall> calls = log.calls();
        QCOMPARE(log.whats(), QStringList({QStringLiteral("open"), QStringLiteral("board"), QStringLiteral("output 40"),
                                           QStringLiteral("high 40"), QStringLiteral("low 40"), QStringLiteral("close")}));
        QCOMPARE(started.count(), 1);
        // The second counts from just after the pin is configured, before
        // the high is written (which under emulation takes a millisecond).
        const qint64 configuredToLow = calls[4].at - calls[2].at;
        QVERIFY2(configuredToLow >= 1000 && calls[4].at - calls[3].at < 1500, qPrintable(show(calls)));
        QVERIFY2(joinMs < 500, qPrintable(QStringLiteral("stop took %1 ms").arg(joinMs)));
    }

    // A failure at any step is told in one line; then the blinker tries
    // every step again by itself, after 1 s, 2 s, 4 s and so on up to 30 s,
    // and says nothing more while the tries fail.
    void failure_data()
    {
        QTest::addColumn<QString>("failOn");
        QTest::addColumn<QStringList>("attempt");
        const QString o = QStringLiteral("open"), b = QStringLiteral("board"), c = QStringLiteral("output 40"),
                      h = QStringLiteral("high 40"), l = QStringLiteral("low 40"), x = QStringLiteral("close");
        QTest::newRow("open") << o << QStringList{o};
        QTest::newRow("board numbering") << b << QStringList{o, b, x};
        QTest::newRow("configure") << c << QStringList{o, b, c, x};
        QTest::newRow("first high") << h << QStringList{o, b, c, h, x};
        QTest::newRow("first low") << l << QStringList{o, b, c, h, l, x};
    }
    void failure()
    {
        QFETCH(QString, failOn);
        QFETCH(QStringList, attempt);
        GpioLog log;
        log.failOn = failOn;
        ClockedBlinker blinker(log, 200000);
        blinker.start();
        QVERIFY(blinker.wait(5000));
        QCOMPARE(blinker.lines(), QStringList{QStringLiteral("dashboard: cannot blink header pin 40: fake %1 failure").arg(failOn)});

        // From the end of each try to the start of the next.
        const QVector<GpioCall> calls = log.calls();
        QVector<qint64> waits;
        int tries = 0;
        for (int i = 0; i < calls.size(); ++i) {
            if (calls[i].what != QLatin1String("open"))
                continue;
            ++tries;
            if (i > 0)
                waits << calls[i].at - calls[i - 1].at;
        }
        QVERIFY2(waits.size() >= 8, qPrintable(show(calls)));
        QCOMPARE(waits.mid(0, 8), QVector<qint64>({1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
        QStringList every;
        for (int i = 0; i < tries; ++i)
            every += attempt;
        QCOMPARE(log.whats(), every);
    }

    // A pin that cannot be driven at first (another program holds the
    // line, the chips cannot be opened yet) blinks once it can, on a grid
    // of its own from that try on, with one line for the failure and one
    // once a whole period has blinked.
    void blinksOnceItCan_data()
    {
        QTest::addColumn<QString>("failOn");
        QTest::newRow("open") << QStringLiteral("open");
        QTest::newRow("configure (the line held)") << QStringLiteral("output 40");
        QTest::newRow("first high") << QStringLiteral("high 40");
        QTest::newRow("first low") << QStringLiteral("low 40");
    }
    void blinksOnceItCan()
    {
        QFETCH(QString, failOn);
        GpioLog log;
        log.failOn = failOn;
        log.failTimes = 3;
        const qint64 stopAt = 40000;
        ClockedBlinker blinker(log, stopAt);
        blinker.start();
        QVERIFY(blinker.wait(5000));
        QCOMPARE(blinker.lines(), QStringList({QStringLiteral("dashboard: cannot blink header pin 40: fake %1 failure").arg(failOn),
                                               QStringLiteral("dashboard: header pin 40 blinks again")}));
        QVector<GpioCall> calls = log.calls();
        QCOMPARE(log.whats().count(QStringLiteral("open")), 4);
        QtIndex last = calls.size() - 1;
        while (calls[last].what != QLatin1String("open"))
            --last;
        calls = calls.mid(last);
        const qint64 from = calls[0].at;
        QString expected = QStringLiteral("open@%1 board@%1 output 40@%1").arg(from);
        for (qint64 at = from, slot = 0; at < stopAt; at += 1000, ++slot)
            expected += QStringLiteral(" %1 40@%2").arg(slot % 2 ? QStringLiteral("low") : QStringLiteral("high")).arg(at);
        expected += QStringLiteral(" close@%1").arg(stopAt);
        QCOMPARE(show(calls), expected);
    }

    // On the real clock, while it waits to try again: Start tries at once
    // and says how that went, as on the first try; a stop ends the wait at
    // once.
    void startAndStopWhileWaitingToRetry()
    {
        GpioLog log;
        log.failOn = QStringLiteral("open");
        ReportingBlinker blinker(log.opener());
        const QString line = QStringLiteral("dashboard: cannot blink header pin 40: fake open failure");
        blinker.start();
        QTRY_COMPARE_WITH_TIMEOUT(log.whats().count(QStringLiteral("open")), 2, 3000); // now waiting 2 s
        QCOMPARE(blinker.lines(), QStringList{line});
        blinker.start();
        blinker.tryNow();
        QTRY_COMPARE_WITH_TIMEOUT(log.whats().count(QStringLiteral("open")), 3, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(blinker.lines(), QStringList({line, line}), 1000);

        QElapsedTimer joining;
        joining.start();
        blinker.requestStop();
        QVERIFY(blinker.wait(5000));
        const qint64 joinMs = joining.elapsed();
        QCOMPARE(blinker.lines().size(), 2);
        QVERIFY2(joinMs < 500, qPrintable(QStringLiteral("stop took %1 ms").arg(joinMs)));
    }

    // This machine has no GPIO chip: the real blinker in the real form says
    // so in one line on stderr and keeps trying without another; Start
    // tries at once with one more line, the dashboard goes on, and Close
    // still ends the loop with 0.
    void noGpioChipInForm()
    {
        if (!QDir(QStringLiteral("/dev")).entryList({QStringLiteral("gpiochip*")}, QDir::System).isEmpty())
            QSKIP("this machine has GPIO chips");
        const QString line = QStringLiteral("dashboard: cannot blink header pin 40: no GPIO chip on this machine "
                                            "(no /dev/gpiochip*); the pin blinks only on the board\n");
        StderrCapture err;
        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        QTRY_COMPARE_WITH_TIMEOUT(err.text(), line, 5000);
        QVERIFY(ui.e->isRunning());

        // The offscreen platform cannot pass size hints on, on show and again
        // once the window's layout settles; harmless here.
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy readings(ui.dial_2, &QDial::valueChanged);
        // Past the first retry, which says nothing.
        QTest::qWait(1200);
        QCOMPARE(err.text(), line);
        QTest::mouseClick(ui.pushButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(err.text(), line + line, 2000);
        QTRY_VERIFY(readings.count() > 0);
        QVERIFY(ui.r->isRunning());
        QVERIFY(ui.t->isRunning());
        QVERIFY(window.isVisible());

        QTimer::singleShot(0, ui.pushButton_2, [&] { QTest::mouseClick(ui.pushButton_2, Qt::LeftButton); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(err.text(), line + line);
    }
};

QTEST_MAIN(TestGpioctl)
#include "test_gpioctl.moc"
