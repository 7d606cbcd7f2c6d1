#include "fit/fittedview.h"
#include "sensors/ramp.h"
#include "watchdog/framecounter.h"
#include "watchdog/healthcheck.h"
#include "watchdog/loopmonitor.h"
#include "watchdog/screenwatchdog.h"
#include "service/startwait.h"

#include <QLabel>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

const HealthLimits limits{10s, 10s};

// What the checks see each second on a driven clock: which counters move.
struct Run
{
    HealthCheck check{limits, {"sensor 1", "sensor 2"}};
    HealthSample sample{0ms, {0, 0}, 0};

    // Advances the clock a second at a time up to `until`, bumping the
    // counters asked for; the first failure and when it came.
    std::optional<std::pair<milliseconds, std::string>> to(milliseconds until, bool sensor1, bool sensor2, bool frames)
    {
        while (sample.now < until) {
            sample.now += 1s;
            sample.readings[0] += sensor1;
            sample.readings[1] += sensor2;
            sample.frames += frames;
            if (const auto failure = check.check(sample))
                return std::make_pair(sample.now, *failure);
        }
        return std::nullopt;
    }
};

// Every notification sent, in order.
struct Notes
{
    std::vector<std::string> sent;
    std::vector<std::string> said;

    int count(const std::string &part) const
    {
        return int(std::count_if(sent.begin(), sent.end(),
                                 [&](const std::string &s) { return s.find(part) != std::string::npos; }));
    }
};

} // namespace

class TestWatchdog : public QObject
{
    Q_OBJECT

private slots:
    // The bound comes from the ramps themselves: every step of every peak.
    void longestPauseIsTheRampsLongestDelay_data()
    {
        QTest::addColumn<int>("profile");
        QTest::newRow("sensor 1") << 1;
        QTest::newRow("sensor 2") << 2;
    }

    void longestPauseIsTheRampsLongestDelay()
    {
        QFETCH(int, profile);
        const RampProfile &p = profile == 1 ? kSensor1Profile : kSensor2Profile;
        int longest = 0;
        for (int peak = 0; peak <= p.maxPeak; ++peak)
            for (const RampStep &step : rampSteps(p, peak))
                longest = std::max(longest, step.delayMs);
        QCOMPARE(longestPause(p), milliseconds(longest));
        QVERIFY(dashboardLimits().sensorSilence >= 50 * milliseconds(longest));
    }

    // Each failure planted on a clock the test drives: when it is noticed,
    // and the line that names it.
    void healthOnDrivenClock_data()
    {
        QTest::addColumn<bool>("sensor1");
        QTest::addColumn<bool>("sensor2");
        QTest::addColumn<bool>("frames");
        QTest::addColumn<int>("failsAt"); // seconds after the stall at 20 s; 0: never
        QTest::addColumn<QString>("names");
        QTest::newRow("all alive") << true << true << true << 0 << QString();
        QTest::newRow("sensor 1 stalls") << false << true << true << 11 << "sensor 1 has given no reading for 11.0 s";
        QTest::newRow("sensor 2 stalls") << true << false << true << 11 << "sensor 2 has given no reading for 11.0 s";
        QTest::newRow("picture stops") << true << true << false << 11 << "no frame has reached the screen";
        QTest::newRow("both sensors stall, picture idle") << false << false << false << 11 << "sensor 1 has given no reading";
    }

    void healthOnDrivenClock()
    {
        QFETCH(bool, sensor1);
        QFETCH(bool, sensor2);
        QFETCH(bool, frames);
        QFETCH(int, failsAt);
        QFETCH(QString, names);
        Run run;
        QVERIFY(!run.to(20s, true, true, true));
        const auto failure = run.to(20s + 120s, sensor1, sensor2, frames);
        if (!failsAt) {
            QVERIFY(!failure);
            return;
        }
        QVERIFY(failure);
        QCOMPARE(failure->first, 20s + std::chrono::seconds(failsAt));
        QVERIFY2(QString::fromStdString(failure->second).contains(names), failure->second.c_str());
        // It stays failed, even once all moves again.
        run.sample.now += 1s;
        ++run.sample.frames;
        ++run.sample.readings[0];
        ++run.sample.readings[1];
        QCOMPARE(run.check.check(run.sample), failure->second);
    }

    // Readings that never come at all are a stall from the first sample on;
    // a picture that is idle because nothing changed is none.
    void startAndIdle()
    {
        Run never;
        const auto failure = never.to(60s, false, true, true);
        QVERIFY(failure);
        QCOMPARE(failure->first, 11s + 1s); // the first sample, at 1 s, starts the clocks
        Run idle;
        QVERIFY(!idle.to(9s, false, false, false));
        // A frame late but within the limit is no failure.
        Run late;
        QVERIFY(!late.to(9s, true, true, false));
        QVERIFY(!late.to(30s, true, true, true));
    }

    // Painting is counted on the window shown, or on the fitted view's
    // viewport, which is where that one paints.
    void framesCounted_data()
    {
        QTest::addColumn<bool>("fitted");
        QTest::newRow("window") << false;
        QTest::newRow("fitted view") << true;
    }

    void framesCounted()
    {
        QFETCH(bool, fitted);
        auto *form = new QLabel(QStringLiteral("0"));
        form->resize(1280, 400);
        std::unique_ptr<FittedView> view;
        QWidget *shown = form;
        if (fitted) {
            view = std::make_unique<FittedView>(form, fitToScreen(QSize(800, 480), form->size(), Rotation::Auto));
            shown = view.get();
        }
        const auto *counter = new FrameCounter(shown); // the window's child, as in the program
        int signalled = 0;
        connect(counter, &FrameCounter::painted, this, [&] { ++signalled; });
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QTRY_VERIFY(counter->frames() > 0);
        const uint64_t before = counter->frames();
        form->setText(QStringLiteral("1"));
        QTRY_VERIFY(counter->frames() > before);
        QCOMPARE(uint64_t(signalled), counter->frames());
        view.reset();
        delete form;
    }

    // Ready once, at the first frame after a reading; never before.
    void readyAtFirstFrameWithReading()
    {
        QLabel shown(QStringLiteral("0"));
        std::vector<uint64_t> readings{0, 0};
        Notes notes;
        int told = 0;
        ScreenWatchdog::Setup setup{[&] { return readings; },
                                    [&](const std::string &s) { notes.sent.push_back(s); return true; },
                                    [&](const std::string &s) { notes.said.push_back(s); }};
        setup.shown = [&] { ++told; };
        ScreenWatchdog watchdog(&shown, setup);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        shown.repaint();
        QCoreApplication::processEvents();
        QCOMPARE(notes.count("READY=1"), 0);
        QVERIFY(!watchdog.ready());
        QCOMPARE(told, 0);
        readings[1] = 1;
        shown.setText(QStringLiteral("1"));
        QTRY_VERIFY(watchdog.ready());
        shown.setText(QStringLiteral("2"));
        shown.repaint();
        QCoreApplication::processEvents();
        QCOMPARE(notes.count("READY=1"), 1);
        QCOMPARE(notes.count("STATUS=Showing readings"), 1);
        QCOMPARE(told, 1);
        QVERIFY(notes.said.empty());
    }

    // Once ready, the status line gives the frames shown a second over each
    // span of ten seconds on the checks' clock, with or without a watchdog;
    // never before ready, and never after a failure.
    void frameRateInStatus_data()
    {
        QTest::addColumn<bool>("withWatchdog");
        QTest::newRow("no watchdog") << false;
        QTest::newRow("watchdog") << true;
    }

    void frameRateInStatus()
    {
        QFETCH(bool, withWatchdog);
        QLabel shown(QStringLiteral("0"));
        std::vector<uint64_t> readings{0, 0};
        Notes notes;
        ScreenWatchdog::Setup setup{[&] { return readings; },
                                    [&](const std::string &s) { notes.sent.push_back(s); return true; },
                                    [&](const std::string &s) { notes.said.push_back(s); }};
        if (withWatchdog)
            setup.watchdog = 20s;
        ScreenWatchdog watchdog(&shown, setup);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        auto rates = [&] {
            std::vector<std::string> found;
            for (const std::string &s : notes.sent)
                if (s.rfind("STATUS=Showing readings, ", 0) == 0)
                    found.push_back(s);
            return found;
        };
        milliseconds now{0};
        // Frames before ready count for nothing.
        for (; now < 5s; now += 1s) {
            shown.repaint();
            watchdog.check(now);
        }
        QVERIFY(!watchdog.ready());
        QVERIFY(rates().empty());
        readings = {1, 1};
        shown.repaint();
        QCoreApplication::processEvents(); // the queued ready
        QVERIFY(watchdog.ready());
        // The watchdog's own time back, which the launcher may have lengthened.
        QCOMPARE(notes.count("READY=1\nSTATUS=Showing readings\nWATCHDOG_USEC=20000000"), withWatchdog ? 1 : 0);
        QCOMPARE(notes.count("WATCHDOG_USEC"), withWatchdog ? 1 : 0);
        // 2 and 3 frames a second by turns: 25 in the first ten seconds
        // from the first check after ready; then 7 a second.
        watchdog.check(now);
        for (int second = 1; second <= 20; ++second) {
            const int frames = second <= 10 ? 2 + second % 2 : 7;
            for (int i = 0; i < frames; ++i)
                shown.repaint();
            ++readings[0];
            ++readings[1];
            now += 1s;
            watchdog.check(now);
            if (second == 9)
                QVERIFY(rates().empty());
        }
        QCOMPARE(rates(), (std::vector<std::string>{"STATUS=Showing readings, 2.5 frames a second",
                                                    "STATUS=Showing readings, 7.0 frames a second"}));
        // A span the checks were late for is divided by its own length.
        for (int i = 0; i < 30; ++i)
            shown.repaint();
        now += 12s;
        readings[0] += 12;
        readings[1] += 12;
        watchdog.check(now);
        QCOMPARE(rates().back(), std::string("STATUS=Showing readings, 2.5 frames a second"));
        QCOMPARE(rates().size(), std::size_t(3));
        QVERIFY(notes.said.empty());
        if (!withWatchdog)
            return;
        // A failure's status stays: no rate after it, however long frames go on.
        for (int second = 0; second < 30 && !watchdog.failed(); ++second) {
            shown.repaint();
            ++readings[0]; // sensor 2 stalls
            now += 1s;
            watchdog.check(now);
        }
        QVERIFY(watchdog.failed());
        const std::size_t atFailure = rates().size();
        for (int second = 0; second < 30; ++second) {
            shown.repaint();
            now += 1s;
            watchdog.check(now);
        }
        QCOMPARE(rates().size(), atFailure);
        QVERIFY(notes.sent.back().rfind("STATUS=Failed: ", 0) == 0);
    }

    // Pings four times a watchdog interval while all holds; a stall is
    // said once, triggers the watchdog, and no ping follows.
    void pingsStopAtStall()
    {
        QLabel shown;
        std::vector<uint64_t> readings{0, 0};
        Notes notes;
        ScreenWatchdog::Setup setup{[&] { return readings; },
                                    [&](const std::string &s) { notes.sent.push_back(s); return true; },
                                    [&](const std::string &s) { notes.said.push_back(s); }};
        setup.watchdog = 20s; // its own timer runs too, but far slower than this clock
        ScreenWatchdog watchdog(&shown, setup);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        milliseconds now{0};
        for (; now <= 60s; now += 1s) {
            ++readings[0];
            ++readings[1];
            shown.repaint(); // a frame each second
            watchdog.check(now);
        }
        // At 0, 5, ... 60 s.
        QCOMPARE(notes.count("WATCHDOG=1"), 13);
        QVERIFY(notes.said.empty());
        for (; now <= 120s; now += 1s) {
            ++readings[0]; // sensor 2 stalls
            shown.repaint();
            watchdog.check(now);
        }
        QVERIFY(watchdog.failed());
        QCOMPARE(notes.count("WATCHDOG=1"), 13 + 2); // at 65 and 70 s, before the limit passed
        QCOMPARE(notes.said.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(notes.said[0]).startsWith(QStringLiteral("sensor 2 has given no reading")));
        QCOMPARE(notes.count("WATCHDOG=trigger"), 1);
        QCOMPARE(notes.sent.back(), "STATUS=Failed: " + notes.said[0] + "\nWATCHDOG=trigger");
    }

    // The checks come eight times a watchdog interval, once a second at
    // most: on a timer that runs that often, each check 5 % late as a
    // coarse timer may be, no two pings are half an interval apart.
    void checksFollowTheWatchdog_data()
    {
        // In milliseconds.
        QTest::addColumn<int>("watchdogSec");
        QTest::addColumn<int>("checkEvery");
        QTest::newRow("none") << 0 << 1000;
        QTest::newRow("WatchdogSec=30") << 30000 << 1000;
        QTest::newRow("WatchdogSec=4") << 4000 << 500;
        QTest::newRow("WatchdogSec=2") << 2000 << 250;
        QTest::newRow("WatchdogSec=500ms") << 500 << 62;
    }
    void checksFollowTheWatchdog()
    {
        QFETCH(int, watchdogSec);
        QFETCH(int, checkEvery);
        const milliseconds interval{watchdogSec};
        QLabel shown;
        std::vector<uint64_t> readings{0, 0};
        std::vector<milliseconds> pings;
        milliseconds now{0};
        ScreenWatchdog::Setup setup{[&] { return readings; },
                                    [&](const std::string &s) {
                                        if (s == "WATCHDOG=1")
                                            pings.push_back(now);
                                        return true;
                                    },
                                    [&](const std::string &s) { QFAIL(s.c_str()); }};
        setup.watchdog = interval;
        ScreenWatchdog watchdog(&shown, setup);
        QCOMPARE(watchdog.checkInterval(), milliseconds(checkEvery));
        if (interval == 0ms)
            return;
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        const milliseconds late = watchdog.checkInterval() * 105 / 100;
        for (; now < 10 * interval; now += late) {
            ++readings[0];
            ++readings[1];
            shown.repaint();
            watchdog.check(now);
        }
        QVERIFY(pings.size() > 2);
        milliseconds longest{0};
        for (std::size_t i = 1; i < pings.size(); ++i)
            longest = std::max(longest, pings[i] - pings[i - 1]);
        QVERIFY2(longest < interval / 2, qPrintable(QStringLiteral("%1 ms between pings").arg(longest.count())));
    }

    // No service manager, no watchdog: the program runs as it always has.
    void nothingWithoutServiceManager()
    {
        const QByteArray saved = qgetenv("NOTIFY_SOCKET");
        qunsetenv("NOTIFY_SOCKET");
        QLabel shown;
        QVERIFY(!ScreenWatchdog::forService(&shown, [] { return std::vector<uint64_t>{0, 0}; }));
        qputenv("NOTIFY_SOCKET", "");
        QVERIFY(!ScreenWatchdog::forService(&shown, [] { return std::vector<uint64_t>{0, 0}; }));
        if (!saved.isNull())
            qputenv("NOTIFY_SOCKET", saved);
        else
            qunsetenv("NOTIFY_SOCKET");
    }

    // Beats keep it quiet; when they stop it says so, once however long
    // the stall lasts, and again for a later stall.
    void loopMonitorNamesAStalledLoop()
    {
        std::atomic<int> said{0};
        std::string line;
        std::mutex mutex;
        LoopMonitor monitor(200ms, [&](const std::string &s) {
            const std::lock_guard<std::mutex> lock(mutex);
            line = s;
            ++said;
        });
        const auto beatFor = [&](milliseconds time) {
            for (milliseconds beaten{0}; beaten < time; beaten += 20ms) {
                std::this_thread::sleep_for(20ms);
                monitor.beat();
            }
        };
        for (int stall = 1; stall <= 2; ++stall) {
            beatFor(600ms);
            QCOMPARE(said.load(), stall - 1);
            QTRY_COMPARE_WITH_TIMEOUT(said.load(), stall, 5000);
            std::this_thread::sleep_for(500ms);
            QCOMPARE(said.load(), stall);
        }
        const std::lock_guard<std::mutex> lock(mutex);
        QVERIFY2(QString::fromStdString(line).contains(QStringLiteral("event loop has not turned")), line.c_str());
    }

    // The launcher: keep-alives at most every 5 s however often it looks,
    // four a watchdog interval when that is shorter, and a fresh start's
    // time for the dashboard. A wait that may be long ends the start for
    // systemd (ready, with what it waits for), so that the boot does not
    // wait for the screen; the dashboard's start after it then gets the
    // watchdog's time lengthened instead of the start's.
    void launcherKeepsTheStartAlive_data()
    {
        // In milliseconds.
        QTest::addColumn<int>("watchdogSec");
        QTest::addColumn<int>("keepAliveEvery");
        QTest::addColumn<bool>("longWait");
        QTest::addColumn<QByteArray>("handOver");
        QTest::newRow("no watchdog, a screen there") << 0 << 5000 << false << QByteArray("EXTEND_TIMEOUT_USEC=90000000");
        QTest::newRow("WatchdogSec=30, waited for a screen") << 30000 << 5000 << true << QByteArray("WATCHDOG_USEC=90000000");
        QTest::newRow("WatchdogSec=8, waited") << 8000 << 2000 << true << QByteArray("WATCHDOG_USEC=90000000");
        QTest::newRow("WatchdogSec=2, a screen there") << 2000 << 500 << false << QByteArray("EXTEND_TIMEOUT_USEC=90000000");
    }
    void launcherKeepsTheStartAlive()
    {
        QFETCH(int, watchdogSec);
        QFETCH(int, keepAliveEvery);
        QFETCH(bool, longWait);
        QFETCH(QByteArray, handOver);
        Notes notes;
        StartWait::Clock::time_point now{};
        StartWait wait([&](const std::string &s) { notes.sent.push_back(s); return true; }, [&] { return now; },
                       milliseconds(watchdogSec));
        QCOMPARE(wait.keepAliveInterval(), milliseconds(keepAliveEvery));
        if (longWait) {
            wait.waitingFor("no screen yet");
            QCOMPARE(notes.sent, std::vector<std::string>{"READY=1\nSTATUS=Waiting: no screen yet"});
        }
        for (int i = 0; i < 4 * 60; ++i) { // a minute of looks, four a second
            wait.waiting();
            now += 250ms;
        }
        QCOMPARE(notes.count("WATCHDOG=1\nEXTEND_TIMEOUT_USEC=30000000"), 60000 / keepAliveEvery);
        wait.handOver("Starting the dashboard on /dev/dri/card1");
        QCOMPARE(notes.sent.back(),
                 "STATUS=Starting the dashboard on /dev/dri/card1\nWATCHDOG=1\n" + handOver.toStdString());
        QCOMPARE(notes.count("READY=1"), longWait ? 1 : 0);
    }
};

QTEST_MAIN(TestWatchdog)
#include "test_watchdog.moc"
