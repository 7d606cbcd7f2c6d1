#include "fake_gpio.h"
#include "ui/ui_mainwindow.h"
#include "lamp/gpioctl.h"
#include "sensors/speedsensor.h"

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
    // meanwhile neither reconfigures the pin nor restarts the period. A stop
    // then ends the second's sleep at once.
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

    // A failure at any step is told in one line and ends the thread; the
    // next start goes through every step again.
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
        ClockedBlinker blinker(log, 1000000);
        const QString line = QStringLiteral("dashboard: cannot blink header pin 40: fake %1 failure").arg(failOn);

        blinker.start();
        QVERIFY(blinker.wait(5000));
        QCOMPARE(log.whats(), attempt);
        QCOMPARE(blinker.lines(), QStringList{line});

        blinker.start();
        QVERIFY(blinker.wait(5000));
        QCOMPARE(log.whats(), attempt + attempt);
        QCOMPARE(blinker.lines(), QStringList({line, line}));
    }

    // This machine has no GPIO chip: the real blinker in the real form says
    // so in one line on stderr and ends, the dashboard goes on, Start tries
    // again with one more line, and Close still ends the loop with 0.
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
        QVERIFY(ui.e->wait(5000));
        QCOMPARE(err.text(), line);

        // The offscreen platform cannot pass size hints on, on show and again
        // once the window's layout settles; harmless here.
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy readings(ui.dial_2, &QDial::valueChanged);
        QTest::mouseClick(ui.pushButton, Qt::LeftButton);
        QVERIFY(ui.e->wait(5000));
        QCOMPARE(err.text(), line + line);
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
