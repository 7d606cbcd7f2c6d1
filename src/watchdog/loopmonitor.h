#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Names a stalled event loop. A GUI thread that blocks stops the pings by
// itself, and systemd ends the process; but only another thread can say
// why in the journal first. This one never pings: it only watches the
// beats that the GUI thread's checks give, and says, when they stop for
// longer than limit, that the loop has stopped turning: once a stall, and
// again for the next one once the beats have come back.
class LoopMonitor
{
public:
    // say gets the line, on the monitor's thread.
    LoopMonitor(std::chrono::milliseconds limit, std::function<void(const std::string &line)> say);
    ~LoopMonitor();

    void beat();

private:
    void watch();

    const std::chrono::milliseconds m_limit;
    const std::function<void(const std::string &)> m_say;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_lastBeat;
    bool m_stalled = false; // said, and no beat since
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is set
};
