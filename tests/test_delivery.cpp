#include "fake_gpio.h"
#include "ui/ui_mainwindow.h"
#include "lamp/gpioctl.h"
#include "sensors/speedsensor.h"

#include <QDial>
#include <QMainWindow>
#include <QtTest>

#include <deque>

namespace {

// A dial's value for a reading: with wrapping on, only a value past its
// maximum comes round again (dial_2: 1000 -> 1).
int onDial(int v, int maximum)
{
    return v <= maximum ? v : v % maximum;
}

// A dial only reports changes, so compare change sequences.
QVector<int> changes(int from, const QVector<int> &readings, int maximum = 999)
{
    QVector<int> out;
    for (int v : readings) {
        if (onDial(v, maximum) != from)
            out << onDial(v, maximum);
        from = onDial(v, maximum);
    }
    return out;
}

QVector<int> values(const QSignalSpy &spy)
{
    QVector<int> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toInt();
    return out;
}

// Drives the real generator with chosen peaks and no sleeps: one long burst.
class BurstSensor : public SpeedSensor2
{
public:
    explicit BurstSensor(std::deque<int> peaks) : m_peaks(std::move(peaks)) {}

protected:
    int drawPeak() override
    {
        if (m_peaks.empty()) {
            requestStop();
            return 0;
        }
        const int p = m_peaks.front();
        m_peaks.pop_front();
        return p;
    }
    bool pause(int) override { return !stopRequested(); }

private:
    std::deque<int> m_peaks;
};

} // namespace

class TestDelivery : public QObject
{
    Q_OBJECT

    GpioLog gpio;

private slots:
    // The form's blinker talks to a fake: no test here touches a board.
    void initTestCase() { gpioctl::setDefaultOpener(gpio.opener()); }

    // The real sensors, readings piling up before the event loop runs, then
    // live: everything each one emits reaches its dial, in order.
    void realSensors_data()
    {
        QTest::addColumn<int>("sensor");
        QTest::addColumn<int>("atLeast"); // changes in 1.8 s
        QTest::newRow("r to dial") << 1 << 5;
        QTest::newRow("t to dial_2") << 2 << 200;
    }
    void realSensors()
    {
        QFETCH(int, sensor);
        QFETCH(int, atLeast);
        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        SpeedSensor *worker = sensor == 1 ? static_cast<SpeedSensor *>(ui.r) : ui.t;
        QDial *dial = sensor == 1 ? ui.dial : ui.dial_2;
        QSignalSpy shown(dial, &QDial::valueChanged);
        QVector<int> emitted; // written on the sensor's thread, read after joining it
        connect(worker, &SpeedSensor::sinOut, worker, [&](const QString &s) { emitted << s.toInt(); },
                Qt::DirectConnection);

        QThread::msleep(300); // no event loop yet
        QCOMPARE(shown.count(), 0);
        QTest::qWait(1500);
        worker->stopAndWait();
        QCoreApplication::processEvents();

        // From the first reading recorded on; a few may precede the recorder.
        QVERIFY(!emitted.isEmpty());
        const QVector<int> want = changes(onDial(emitted[0], dial->maximum()), emitted.mid(1), dial->maximum());
        const QVector<int> got = values(shown);
        QVERIFY2(want.size() >= atLeast, qPrintable(QString::number(want.size())));
        QVERIFY(got.size() >= want.size());
        QCOMPARE(got.mid(got.size() - want.size()), want);
    }

    // The worst burst: the fall 1000..0 straight into the rise 1..98, all
    // through the form's queued slot, none lost, merged or reordered; also
    // while the window is on screen and paces its frames.
    void worstBurst_data()
    {
        QTest::addColumn<bool>("onScreen");
        QTest::newRow("hidden") << false;
        QTest::newRow("shown, paced") << true;
    }
    void worstBurst()
    {
        QFETCH(bool, onScreen);
        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        ui.r->stopAndWait();
        ui.t->stopAndWait();
        if (onScreen) {
            // The offscreen platform cannot pass size hints on, which the
            // window does when shown and when its layout first settles.
            for (int i = 0; i < 2; ++i)
                QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        QCoreApplication::processEvents(); // what the real sensors sent before they stopped

        BurstSensor burst({1000, 99});
        connect(&burst, &SpeedSensor::sinOut, &ui, &Ui_MainWindow::speedsensor2, Qt::QueuedConnection);
        QVector<int> emitted;
        connect(&burst, &SpeedSensor::sinOut, &burst, [&](const QString &s) { emitted << s.toInt(); },
                Qt::DirectConnection);
        QSignalSpy shown(ui.dial_2, &QDial::valueChanged);
        const int before = ui.dial_2->value();
        burst.start();
        if (onScreen) // applied as they come, a frame at a time
            QTRY_VERIFY_WITH_TIMEOUT(burst.isFinished(), 10000);
        QVERIFY(burst.wait(10000));
        QCoreApplication::processEvents();

        QCOMPARE(emitted.size(), 999 + 1001 + 98 + 100);
        QCOMPARE(values(shown), changes(before, emitted));
        QCOMPARE(ui.dial_2->value(), 0);
        QCOMPARE(ui.dial_3->value(), 0);
    }
};

QTEST_MAIN(TestDelivery)
#include "test_delivery.moc"
