#pragma once

#include "watchdog/healthcheck.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FrameCounter;
class LoopMonitor;
class QWidget;

// Tells systemd when the dashboard is up and keeps its watchdog fed only
// while what the user sees is alive. Ready is said once, at the first
// frame flushed after a reading reached the form. With a watchdog, the GUI
// thread checks once a second, or eight times a watchdog interval where
// that is more often, and pings while the check holds: so a loop
// that stops turning stops the pings too, and a check that fails is said
// in one line, once, and stops them for good. Once ready, the status line
// gives the frames shown a second, over each rateEvery.
class ScreenWatchdog : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        // The readings the form has applied so far, a counter per sensor.
        std::function<std::vector<uint64_t>()> readings;
        // notifyServiceManager, or a test's stand-in.
        std::function<bool(const std::string &state)> notify;
        // The line that names a failure, without the program's prefix.
        std::function<void(const std::string &line)> say;
        // WatchdogSec=; zero: ready and status only.
        std::chrono::microseconds watchdog{0};
        HealthLimits limits = dashboardLimits();
        std::vector<std::string> names{"sensor 1", "sensor 2"};
        // Called once, when ready: the start did its job.
        std::function<void()> shown{};
    };

    // Watches the frames of shown, which must outlive it. Checks on its own
    // timer when there is a watchdog.
    ScreenWatchdog(QWidget *shown, Setup setup);
    ~ScreenWatchdog() override;

    // For the dashboard: under a service manager one with systemd's
    // settings and the form's readings, and none without one.
    static std::unique_ptr<ScreenWatchdog> forService(QWidget *shown, std::function<std::vector<uint64_t>()> readings);

    // One check at this time; the timer calls it with its own clock.
    void check(std::chrono::milliseconds now);

    // The status line with the frame rate, as "Showing readings, 24.6
    // frames a second": the line's start stays what ready says.
    static std::string rateStatus(double framesPerSecond);

    bool ready() const { return m_ready; }
    bool failed() const { return m_failed; }
    // How often its timer checks.
    std::chrono::milliseconds checkInterval() const { return std::chrono::milliseconds(m_timer.interval()); }

    // The checks' interval at most: without a watchdog, or a long one.
    static constexpr std::chrono::milliseconds checkEvery{1000};
    static constexpr std::chrono::milliseconds rateEvery{10000};

private:
    void onPainted();
    void watch(std::chrono::milliseconds now);
    void reportRate(std::chrono::milliseconds now);

    Setup m_setup;
    FrameCounter *m_frames; // owned by the window it watches
    HealthCheck m_health;
    std::unique_ptr<LoopMonitor> m_loop;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_ready = false;
    bool m_failed = false;
    bool m_pinged = false;
    std::chrono::milliseconds m_lastPing{0};
    // Where the frame rate's current span began.
    std::optional<std::chrono::milliseconds> m_rateSince;
    uint64_t m_rateFrames = 0;
};
