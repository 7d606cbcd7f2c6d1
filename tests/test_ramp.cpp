#include "sensors/ramp.h"
#include "sensors/speedsensor.h"

#include <QtTest>

Q_DECLARE_METATYPE(RampProfile)

namespace {

// Expected cycle built from the rules in words, independent of RampCycle.
std::vector<RampStep> expected(int riseDiv, int maxPeak, int peak)
{
    std::vector<RampStep> s;
    for (int i = 1; i <= peak - 1; ++i)
        s.push_back({i / riseDiv, i});
    for (int k = peak; k >= 0; --k)
        s.push_back({(maxPeak - peak) / riseDiv, k});
    return s;
}

QString show(const std::vector<RampStep> &steps)
{
    QStringList parts;
    for (const RampStep &s : steps)
        parts << QStringLiteral("%1ms:%2").arg(s.delayMs).arg(s.reading);
    return parts.join(QLatin1Char(' '));
}

// The sensor's own peak draw, reached from outside.
template <typename Sensor> struct PeakDraw : Sensor
{
    using Sensor::drawPeak;
};

// The lowest and highest of n peaks drawn; a draw out of [0, maxPeak]
// shows as -1.
template <typename Sensor> QPair<int, int> drawnRange(int maxPeak, int n)
{
    PeakDraw<Sensor> sensor;
    int low = maxPeak, high = 0;
    for (int i = 0; i < n; ++i) {
        const int p = sensor.drawPeak();
        if (p < 0 || p > maxPeak)
            return {-1, -1};
        low = qMin(low, p);
        high = qMax(high, p);
    }
    return {low, high};
}

// A sensor on given peaks whose pauses take no time: each pause and each
// reading goes into one log, in the order the sensor made them. Once the
// peaks are used up the stop comes, and a pause under a stop ends the run
// at once, as the real one does.
template <typename Sensor> class ScriptedSensor : public Sensor
{
public:
    explicit ScriptedSensor(QVector<int> peaks) : m_peaks(std::move(peaks))
    {
        QObject::connect(this, &SpeedSensor::sinOut, [this](const QString &r) { log << QStringLiteral("reading ") + r; });
    }
    using Sensor::run;

    QStringList log;

protected:
    int drawPeak() override
    {
        if (m_peaks.isEmpty()) {
            this->requestStop();
            return 0;
        }
        return m_peaks.takeFirst();
    }
    bool pause(int ms) override
    {
        if (this->stopRequested())
            return false;
        log << QStringLiteral("pause %1").arg(ms);
        return true;
    }

private:
    QVector<int> m_peaks;
};

} // namespace

class TestRamp : public QObject
{
    Q_OBJECT

private slots:
    void smallPeaks_data()
    {
        QTest::addColumn<RampProfile>("profile");
        QTest::addColumn<int>("peak");
        QTest::addColumn<QString>("steps");
        QTest::newRow("sensor1 peak 0") << kSensor1Profile << 0 << QStringLiteral("100ms:0");
        QTest::newRow("sensor1 peak 1") << kSensor1Profile << 1 << QStringLiteral("99ms:1 99ms:0");
        QTest::newRow("sensor1 peak 2") << kSensor1Profile << 2 << QStringLiteral("1ms:1 98ms:2 98ms:1 98ms:0");
        QTest::newRow("sensor2 peak 0") << kSensor2Profile << 0 << QStringLiteral("10ms:0");
        QTest::newRow("sensor2 peak 1") << kSensor2Profile << 1 << QStringLiteral("9ms:1 9ms:0");
    }
    void smallPeaks()
    {
        QFETCH(RampProfile, profile);
        QFETCH(int, peak);
        QFETCH(QString, steps);
        QCOMPARE(show(rampSteps(profile, peak)), steps);
    }

    void largePeaks_data()
    {
        QTest::addColumn<RampProfile>("profile");
        QTest::addColumn<int>("peak");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<int>("fallDelay");
        QTest::addColumn<int>("riseMs");
        QTest::newRow("sensor1 peak 100") << kSensor1Profile << 100 << 1 << 0 << 99 * 100 / 2;
        QTest::newRow("sensor2 peak 150") << kSensor2Profile << 150 << 100 << 8 << 50;
        QTest::newRow("sensor2 peak 900") << kSensor2Profile << 900 << 100 << 1 << 100 * (0 + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8);
        QTest::newRow("sensor2 peak 901") << kSensor2Profile << 901 << 100 << 0 << 100 * 36 + 1 * 9;
        QTest::newRow("sensor2 peak 1000") << kSensor2Profile << 1000 << 100 << 0 << 100 * 45;
    }
    void largePeaks()
    {
        QFETCH(RampProfile, profile);
        QFETCH(int, peak);
        QFETCH(int, divisor);
        QFETCH(int, fallDelay);
        QFETCH(int, riseMs);

        const std::vector<RampStep> steps = rampSteps(profile, peak);
        QVERIFY(steps == expected(divisor, profile.maxPeak, peak));
        QCOMPARE(int(steps.size()), peak - 1 + peak + 1);
        QCOMPARE(steps[size_t(peak - 1)].reading, peak); // the peak is emitted once, first of the fall
        QCOMPARE(steps[size_t(peak - 1)].delayMs, fallDelay);
        QCOMPARE(steps.back().reading, 0);
        int rise = 0;
        for (int i = 0; i < peak - 1; ++i)
            rise += steps[size_t(i)].delayMs;
        QCOMPARE(rise, riseMs);
    }

    // The real run loop: each cycle's pauses and readings, each pause
    // before its reading, one cycle after another, and nothing after the
    // stop.
    void sensorRun_data()
    {
        QTest::addColumn<int>("sensor");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<int>("maxPeak");
        QTest::addColumn<QVector<int>>("peaks");
        QTest::newRow("sensor1 0, 1") << 1 << 1 << 100 << QVector<int>{0, 1};
        QTest::newRow("sensor1 2, 100") << 1 << 1 << 100 << QVector<int>{2, 100};
        QTest::newRow("sensor1 100, 0") << 1 << 1 << 100 << QVector<int>{100, 0};
        QTest::newRow("sensor2 0, 150") << 2 << 100 << 1000 << QVector<int>{0, 150};
        QTest::newRow("sensor2 900, 901") << 2 << 100 << 1000 << QVector<int>{900, 901};
        QTest::newRow("sensor2 901, 0") << 2 << 100 << 1000 << QVector<int>{901, 0};
    }
    void sensorRun()
    {
        QFETCH(int, sensor);
        QFETCH(int, divisor);
        QFETCH(int, maxPeak);
        QFETCH(QVector<int>, peaks);

        QStringList want;
        for (int peak : peaks)
            for (const RampStep &s : expected(divisor, maxPeak, peak))
                want << QStringLiteral("pause %1").arg(s.delayMs) << QStringLiteral("reading %1").arg(s.reading);

        QStringList log;
        if (sensor == 1) {
            ScriptedSensor<SpeedSensor1> s(peaks);
            s.run();
            log = s.log;
        } else {
            ScriptedSensor<SpeedSensor2> s(peaks);
            s.run();
            log = s.log;
        }
        QCOMPARE(log, want);
    }

    // The peak is drawn from [0, maxPeak], both ends included. Missing an
    // end in 200000 draws has odds below 1e-80 for sensor 2's 1001 peaks.
    void peaksCoverTheRange()
    {
        QCOMPARE(drawnRange<SpeedSensor1>(100, 200000), qMakePair(0, 100));
        QCOMPARE(drawnRange<SpeedSensor2>(1000, 200000), qMakePair(0, 1000));
    }

    // Every reading a sensor can produce lies in [0, maxPeak].
    void readingsStayInRange()
    {
        for (const RampProfile &p : {kSensor1Profile, kSensor2Profile})
            for (int peak = 0; peak <= p.maxPeak; ++peak)
                for (const RampStep &s : rampSteps(p, peak)) {
                    QVERIFY(s.reading >= 0 && s.reading <= p.maxPeak);
                    QVERIFY(s.delayMs >= 0 && s.delayMs <= 100);
                }
    }
};

QTEST_APPLESS_MAIN(TestRamp)
#include "test_ramp.moc"
