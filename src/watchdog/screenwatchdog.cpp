#include "watchdog/screenwatchdog.h"

#include "launcher/startpace.h"
#include "service/servicenotify.h"
#include "watchdog/framecounter.h"
#include "watchdog/loopmonitor.h"

#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

void sayOnStderr(const std::string &line)
{
    std::fprintf(stderr, "dashboard: %s\n", line.c_str());
}

// Eight checks a watchdog interval: a ping, due four times an interval, is
// then late by an eighth of it at most, and the loop monitor, which calls
// half of it a stall, gets four beats within that.
std::chrono::milliseconds checksFor(std::chrono::microseconds watchdog)
{
    if (watchdog.count() <= 0)
        return ScreenWatchdog::checkEvery;
    const auto eighth = std::chrono::duration_cast<std::chrono::milliseconds>(watchdog / 8);
    return std::clamp(eighth, std::chrono::milliseconds(1), ScreenWatchdog::checkEvery);
}

} // namespace

ScreenWatchdog::ScreenWatchdog(QWidget *shown, Setup setup)
    : m_setup(std::move(setup)), m_frames(new FrameCounter(shown)), m_health(m_setup.limits, m_setup.names)
{
    // Queued: ready once the frame is flushed, not while it is painted.
    connect(m_frames, &FrameCounter::painted, this, &ScreenWatchdog::onPainted, Qt::QueuedConnection);
    // Past half the watchdog's time the loop is late for a ping by far
    // more than any load explains.
    if (m_setup.watchdog.count() > 0)
        m_loop = std::make_unique<LoopMonitor>(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_setup.watchdog / 2), m_setup.say);
    // Without a watchdog too, for the frame rate in the status line.
    m_clock.start();
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(std::chrono::milliseconds(m_clock.elapsed())); });
    m_timer.start(checksFor(m_setup.watchdog));
}

ScreenWatchdog::~ScreenWatchdog() = default;

std::unique_ptr<ScreenWatchdog> ScreenWatchdog::forService(QWidget *shown,
                                                           std::function<std::vector<uint64_t>()> readings)
{
    if (!underServiceManager())
        return nullptr;
    Setup setup;
    setup.readings = std::move(readings);
    setup.notify = notifyServiceManager;
    setup.say = sayOnStderr;
    setup.watchdog = watchdogInterval();
    // The launcher's failed starts before this one no longer hold back the
    // next, a restart by hand or after a crash.
    setup.shown = [] {
        if (const char *runtime = std::getenv("RUNTIME_DIRECTORY"))
            markStartShown(std::string(runtime) + "/last-start");
    };
    return std::make_unique<ScreenWatchdog>(shown, std::move(setup));
}

void ScreenWatchdog::onPainted()
{
    if (m_ready)
        return;
    const std::vector<uint64_t> readings = m_setup.readings();
    if (std::none_of(readings.begin(), readings.end(), [](uint64_t n) { return n > 0; }))
        return;
    m_ready = true;
    // The launcher may have lengthened the watchdog's time for this start.
    const std::string watchdog =
        m_setup.watchdog.count() > 0 ? "\nWATCHDOG_USEC=" + std::to_string(m_setup.watchdog.count()) : std::string();
    m_setup.notify("READY=1\nSTATUS=Showing readings" + watchdog);
    if (m_setup.shown)
        m_setup.shown();
}

std::string ScreenWatchdog::rateStatus(double framesPerSecond)
{
    // QString's numbers ignore the locale, which Qt sets from the user's.
    return "STATUS=Showing readings, " + QString::number(framesPerSecond, 'f', 1).toStdString() + " frames a second";
}

void ScreenWatchdog::check(std::chrono::milliseconds now)
{
    if (m_failed)
        return;
    if (m_setup.watchdog.count() > 0)
        watch(now);
    if (!m_failed)
        reportRate(now);
}

void ScreenWatchdog::reportRate(std::chrono::milliseconds now)
{
    // Counted from the first check after ready, which said the plain line.
    if (!m_ready)
        return;
    const uint64_t frames = m_frames->frames();
    if (!m_rateSince) {
        m_rateSince = now;
        m_rateFrames = frames;
        return;
    }
    const std::chrono::milliseconds span = now - *m_rateSince;
    if (span < rateEvery)
        return;
    m_setup.notify(rateStatus(double(frames - m_rateFrames) * 1000.0 / double(span.count())));
    m_rateSince = now;
    m_rateFrames = frames;
}

void ScreenWatchdog::watch(std::chrono::milliseconds now)
{
    if (m_loop)
        m_loop->beat();
    const std::optional<std::string> failure = m_health.check({now, m_setup.readings(), m_frames->frames()});
    if (failure) {
        m_failed = true;
        m_timer.stop();
        m_setup.say(*failure);
        // No more pings; and no need to wait for their absence either.
        m_setup.notify("STATUS=Failed: " + *failure + "\nWATCHDOG=trigger");
        return;
    }
    // Four pings a watchdog interval: one late or lost is no restart.
    const auto every = std::chrono::duration_cast<std::chrono::milliseconds>(m_setup.watchdog / 4);
    if (m_pinged && now - m_lastPing < every)
        return;
    m_pinged = true;
    m_lastPing = now;
    m_setup.notify("WATCHDOG=1");
}
