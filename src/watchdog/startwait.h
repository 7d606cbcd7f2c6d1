#pragma once

#include <chrono>
#include <functional>
#include <string>

// The launcher's side of a start under systemd. With Type=notify the start
// lasts until the dashboard says it is ready, and the launcher may wait
// before that for days (a desktop holding the screen). So it tells systemd
// what it waits for, in the status line, and while it waits keeps the
// start timeout and the watchdog from running out. It never says ready:
// that is the dashboard's, once a reading is on the screen.
class StartWait
{
public:
    using Clock = std::chrono::steady_clock;

    // Each notification goes to notify (notifyServiceManager, or a stand-in);
    // now() is the clock (Clock::now, or a test's); watchdog, WatchdogSec=
    // (watchdogInterval()), zero for none.
    StartWait(std::function<bool(const std::string &state)> notify, std::function<Clock::time_point()> now,
              std::chrono::microseconds watchdog = {});

    // The line the user reads in `systemctl status`.
    void status(const std::string &line);
    // Called at every look while waiting; sends a keep-alive at most every
    // keepAliveInterval(), the first at once. Looks must come at least
    // that often.
    void waiting();
    // keepAliveEvery, or a quarter of a shorter watchdog's interval.
    std::chrono::milliseconds keepAliveInterval() const { return m_every; }
    // Right before exec: says what starts, and gives the dashboard's own
    // start the time a fresh start would have, however long the wait was.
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
    Clock::time_point m_last;
};
