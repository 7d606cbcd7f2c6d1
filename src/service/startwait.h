#pragma once

#include <chrono>
#include <functional>
#include <string>

// The launcher's side of a start under systemd. With Type=notify the start
// lasts until the dashboard says it is ready, once a reading is on the
// screen. The launcher may wait before that for days (no screen, a desktop
// holding it, a start slowed down after failures): then the service is up
// and doing its job, waiting, and it says so, ready with what it waits for
// in the status line, so that the boot is not held up by a screen that is
// off. While it waits it keeps the watchdog fed.
class StartWait
{
public:
    using Clock = std::chrono::steady_clock;

    // Each notification goes to notify (notifyServiceManager, or a stand-in);
    // now() is the clock (Clock::now, or a test's); watchdog, WatchdogSec=
    // (watchdogInterval()), zero for none.
    StartWait(std::function<bool(const std::string &state)> notify, std::function<Clock::time_point()> now,
              std::chrono::microseconds watchdog = {});

    // The line the user reads in `systemctl status`, for a wait that may
    // be long: the start is over for systemd from then on.
    void waitingFor(const std::string &line);
    // Called at every look while waiting; sends a keep-alive at most every
    // keepAliveInterval(), the first at once. Looks must come at least
    // that often.
    void waiting();
    // keepAliveEvery, or a quarter of a shorter watchdog's interval.
    std::chrono::milliseconds keepAliveInterval() const { return m_every; }
    // Right before exec: says what starts, and gives the dashboard's own
    // start the time a fresh start would have, however long the wait was:
    // the start timeout's, or once ready the watchdog's, until the
    // dashboard sets it back (WATCHDOG_USEC) when it is shown.
    void handOver(const std::string &line);

    // At most: a wait that stops looking (hung) is ended by the start
    // timeout waitExtension after its last keep-alive.
    static constexpr std::chrono::seconds keepAliveEvery{5};
    static constexpr std::chrono::seconds waitExtension{30};
    // What the dashboard has for its start after a long wait: TimeoutStartSec.
    static constexpr std::chrono::seconds startExtension{90};

private:
    std::function<bool(const std::string &)> m_notify;
    std::function<Clock::time_point()> m_now;
    std::chrono::milliseconds m_every;
    bool m_sent = false;
    bool m_ready = false;
    Clock::time_point m_last;
};
