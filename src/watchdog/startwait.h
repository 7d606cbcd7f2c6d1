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
    // now() is the clock (Clock::now, or a test's).
    StartWait(std::function<bool(const std::string &state)> notify, std::function<Clock::time_point()> now);

    // The line the user reads in `systemctl status`.
    void status(const std::string &line);
    // Called at every look while waiting; sends a keep-alive at most every
    // keepAliveEvery, the first at once.
    void waiting();
    // Right before exec: says what starts, and gives the dashboard's own
    // start the time a fresh start would have, however long the wait was.
    void handOver(const std::string &line);

    // A wait that stops looking (hung) is ended by the start timeout this
    // long after its last keep-alive.
    static constexpr std::chrono::seconds keepAliveEvery{5};
    static constexpr std::chrono::seconds waitExtension{30};
    // What the dashboard has for its start after a long wait: TimeoutStartSec.
    static constexpr std::chrono::seconds startExtension{90};

private:
    std::function<bool(const std::string &)> m_notify;
    std::function<Clock::time_point()> m_now;
    bool m_sent = false;
    Clock::time_point m_last;
};
