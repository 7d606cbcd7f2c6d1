#include "fake_gpio.h"
#include "manualclock.h"
#include "ui/framepacer.h"
#include "ui/ui_mainwindow.h"
#include "lamp/gpioctl.h"
#include "sensors/readingtext.h"
#include "sensors/speedsensor.h"

#include <QDial>
#include <QLCDNumber>
#include <QMainWindow>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// What the second sensor's widgets showed each time they were painted.
class PaintLog : public QObject
{
public:
    explicit PaintLog(Ui_MainWindow &ui) : m_ui(ui)
    {
        ui.lcdNumber->installEventFilter(this);
        ui.dial_3->installEventFilter(this);
    }

    int lcdPaints = 0;
    int lastLcd = -1;
    int lastDial3 = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched == m_ui.lcdNumber) {
                ++lcdPaints;
                lastLcd = m_ui.lcdNumber->intValue();
            } else {
                lastDial3 = m_ui.dial_3->value();
            }
        }
        return false;
    }

private:
    Ui_MainWindow &m_ui;
};

// The worst burst of the second sensor: the fall from 1000, then the rise
// to 99.
QVector<int> worstBurst()
{
    QVector<int> readings;
    for (int v = 1000; v >= 0; --v)
        readings << v;
    for (int v = 1; v <= 99; ++v)
        readings << v;
    return readings;
}

} // namespace

class TestPacing : public QObject
{
    Q_OBJECT

    GpioLog gpio;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<Ui_MainWindow> ui;
    ManualClock *clock = nullptr;
    std::unique_ptr<PaintLog> log;

    // Through the form's real queued connection, as the sensor sends them.
    void send(const QVector<int> &readings)
    {
        for (int v : readings)
            emit ui->t->sinOut(readingText(v));
    }

    // From a thread of their own, as the sensor sends them; they wait in
    // the GUI thread's queue until it next runs its event loop.
    void sendFromThread(const QVector<int> &readings)
    {
        std::unique_ptr<QThread> sensor(QThread::create([&] { send(readings); }));
        sensor->start();
        QVERIFY(sensor->wait(10000));
    }

    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Ticks until a tick finds nothing held; returns the ticks that painted.
    int ticksUntilIdle()
    {
        int painting = 0;
        for (int i = 0; i < 10 && clock->isActive(); ++i) {
            const int before = log->lcdPaints;
            clock->advance();
            settle();
            painting += log->lcdPaints != before;
        }
        return painting;
    }

    // The form with its sensors stopped, shown, its pacer on the manual
    // clock, and idle.
    void showWindow()
    {
        window = std::make_unique<QMainWindow>();
        ui = std::make_unique<Ui_MainWindow>();
        ui->setupUi(window.get());
        ui->r->stopAndWait();
        ui->t->stopAndWait();
        QCOMPARE(window->findChildren<FramePacer *>().size(), 1);
        delete window->findChild<FramePacer *>();
        clock = new ManualClock;
        new FramePacer(window.get(), clock);
        log = std::make_unique<PaintLog>(*ui);

        // The offscreen platform cannot pass size hints on, which the window
        // does when shown and again when its layout first settles; harmless.
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
        settle();
        ticksUntilIdle();
        QVERIFY(!clock->isActive());
    }

private slots:
    // The form's blinker talks to a fake: no test here touches a board.
    void initTestCase() { gpioctl::setDefaultOpener(gpio.opener()); }

    void cleanup()
    {
        log.reset();
        ui.reset();
        window.reset();
    }

    // However the burst falls against the frames, and whether its readings
    // come one by one or pile up, it paints at most once a frame, and its
    // last reading is on screen at the first tick after it.
    void burstShownWithinAFrame_data()
    {
        QTest::addColumn<int>("perFrame"); // readings between two ticks; 0: all
        QTest::addColumn<bool>("oneByOne"); // the event loop runs after each
        QTest::addColumn<bool>("frameTaken"); // a frame was painted just before
        QTest::newRow("piled up, window idle") << 0 << false << false;
        QTest::newRow("piled up, frame just taken") << 0 << false << true;
        QTest::newRow("one by one in one frame") << 0 << true << false;
        QTest::newRow("one by one over frames") << 97 << true << false;
        QTest::newRow("one by one, frame just taken") << 97 << true << true;
        QTest::newRow("one a frame") << 1 << true << false;
    }
    void burstShownWithinAFrame()
    {
        QFETCH(int, perFrame);
        QFETCH(bool, oneByOne);
        QFETCH(bool, frameTaken);
        showWindow();
        if (frameTaken) {
            send({500});
            settle();
            QCOMPARE(log->lastLcd, 500);
            QVERIFY(clock->isActive());
        }

        const QVector<int> burst = worstBurst();
        int paintsAtTick = log->lcdPaints;
        for (int i = 0; i < burst.size(); ++i) {
            if (perFrame > 0 && i > 0 && i % perFrame == 0) {
                QVERIFY2(log->lcdPaints - paintsAtTick <= 1, "painted twice in one frame");
                paintsAtTick = log->lcdPaints;
                clock->advance();
            }
            send({burst[i]});
            if (oneByOne)
                settle();
        }
        settle();
        QVERIFY2(log->lcdPaints - paintsAtTick <= 1, "painted twice in one frame");
        // Every reading applied at once, whatever was painted.
        QCOMPARE(ui->lcdNumber->intValue(), 99);
        QCOMPARE(ui->dial_3->value(), 990);

        const int before = log->lcdPaints;
        clock->advance();
        settle();
        QCOMPARE(log->lastLcd, 99);
        QCOMPARE(log->lastDial3, 990);
        QVERIFY(log->lcdPaints - before <= 1);
        // Nothing more is held back, and the idle window lets the clock stop.
        QCOMPARE(ticksUntilIdle(), 0);
        QVERIFY(!clock->isActive());
    }

    // An idle window paints a reading from the sensor's thread as soon as
    // the GUI thread wakes for it, without waiting for a frame.
    void idleWindowPaintsAtOnce()
    {
        showWindow();
        sendFromThread({321});
        settle();
        QCOMPARE(log->lastLcd, 321);
        QVERIFY(clock->isActive());
        QCOMPARE(ticksUntilIdle(), 0);
        sendFromThread({322});
        settle();
        QCOMPARE(log->lastLcd, 322);
    }

    // A burst that arrives from the sensor's thread while a frame is on is
    // applied, every reading in order, when the GUI thread next runs (at
    // the frame's tick at the latest), and that frame shows its last one.
    void burstDuringFrameAppliedAtTheTick()
    {
        showWindow();
        send({500});
        settle();
        QVERIFY(clock->isActive());
        QSignalSpy dial2(ui->dial_2, &QDial::valueChanged);
        QSignalSpy dial3(ui->dial_3, &QDial::valueChanged);
        const int paintsBefore = log->lcdPaints;

        const QVector<int> burst = worstBurst();
        sendFromThread(burst);
        QCOMPARE(dial2.count(), 0); // nothing applied until the GUI thread runs
        clock->advance();
        settle();

        // The dials wrap: only past its maximum does a value come round.
        auto wrap = [](int v, int max) { return v <= max ? v : v % max; };
        QVector<int> want2, want3, got2, got3;
        int last2 = 500, last3 = 5000;
        for (int v : burst) {
            const int on2 = wrap(v, 999), on3 = wrap(10 * v, 5000);
            if (on2 != last2)
                want2 << on2;
            if (on3 != last3)
                want3 << on3;
            last2 = on2;
            last3 = on3;
        }
        for (const QList<QVariant> &a : dial2)
            got2 << a.at(0).toInt();
        for (const QList<QVariant> &a : dial3)
            got3 << a.at(0).toInt();
        QCOMPARE(got2, want2);
        QCOMPARE(got3, want3);
        QCOMPARE(log->lastLcd, 99);
        QCOMPARE(log->lastDial3, 990);
        QCOMPARE(log->lcdPaints - paintsBefore, 1);
    }

    // With the real clock, a burst still ends on screen.
    void realClock()
    {
        showWindow();
        delete window->findChild<FramePacer *>();
        new FramePacer(window.get());
        send(worstBurst());
        QTRY_COMPARE(log->lastLcd, 99);
        QCOMPARE(log->lastDial3, 990);
    }

    void frameInterval_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<int>("ms");
        QTest::newRow("60 Hz") << 60.0 << 17;
        QTest::newRow("59.94 Hz") << 59.94 << 17;
        QTest::newRow("75 Hz") << 75.0 << 14;
        QTest::newRow("120 Hz") << 120.0 << 9;
        QTest::newRow("30 Hz") << 30.0 << 34;
        QTest::newRow("unknown") << 0.0 << 17;
        QTest::newRow("negative") << -1.0 << 17;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 17;
    }
    void frameInterval()
    {
        QFETCH(double, hz);
        QFETCH(int, ms);
        QCOMPARE(FramePacer::frameIntervalMs(hz), ms);
    }
};

QTEST_MAIN(TestPacing)
#include "test_pacing.moc"
