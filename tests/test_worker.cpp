#include "workers/worker.h"

#include <QSemaphore>
#include <QtTest>

#include <climits>
#include <functional>

namespace {

constexpr qint64 kMs = 1000000; // nanoseconds

// A worker on a clock the test sets; its sleep only records the deadline.
class ClockedWorker : public Worker
{
public:
    using Worker::pause;

    qint64 now = 0;
    QVector<qint64> deadlines;

protected:
    void run() override {}
    qint64 monotonicNs() const override { return now; }
    bool pauseUntil(qint64 deadlineNs) override
    {
        deadlines << deadlineNs;
        return true;
    }
};

// The real clock and sleep, with the thread's work given by the test.
class RealWorker : public Worker
{
public:
    using Worker::monotonicNs;
    using Worker::pause;

    std::function<void(RealWorker &)> work;

protected:
    void run() override { work(*this); }
};

} // namespace

class TestWorker : public QObject
{
    Q_OBJECT

private slots:
    // A pause asks to sleep until exactly ms after the clock's now.
    void pauseDeadline_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("ms");
        QTest::addColumn<qint64>("deadline");
        const qint64 now = 123456789012345; // not on a whole millisecond
        QTest::newRow("0 ms: already due") << now << 0 << now;
        QTest::newRow("negative: already due") << now << -5 << now;
        QTest::newRow("1 ms") << now << 1 << now + kMs;
        QTest::newRow("100 ms") << now << 100 << now + 100 * kMs;
        QTest::newRow("longest") << now << INT_MAX << now + INT_MAX * kMs;
        QTest::newRow("clock at 0") << qint64(0) << 7 << 7 * kMs;
    }
    void pauseDeadline()
    {
        QFETCH(qint64, now);
        QFETCH(int, ms);
        QFETCH(qint64, deadline);
        ClockedWorker worker;
        worker.now = now;
        QVERIFY(worker.pause(ms));
        QCOMPARE(worker.deadlines, QVector<qint64>{deadline});
    }

    // On the real clock a pause lasts at least its time, and a stop ends
    // an hour's pause, which then says so.
    void realPause()
    {
        RealWorker worker;
        qint64 slept = 0;
        bool shortPause = false, longPause = true;
        QSemaphore pausing;
        worker.work = [&](RealWorker &w) {
            const qint64 start = w.monotonicNs();
            shortPause = w.pause(30);
            slept = w.monotonicNs() - start;
            pausing.release();
            longPause = w.pause(3600 * 1000);
        };
        worker.start();
        pausing.acquire();
        QThread::msleep(50); // lets the thread reach its long pause first
        worker.requestStop();
        QVERIFY(worker.wait(60000));
        QVERIFY(shortPause);
        QVERIFY2(slept >= 30 * kMs, qPrintable(QString::number(slept)));
        QVERIFY(!longPause);
    }
};

QTEST_APPLESS_MAIN(TestWorker)
#include "test_worker.moc"
