/*
 * A thread of its own sleeps until the last beat is overdue, while beat moves that moment on;
 * m_mutex guards the time and the stop flag they share. A beat wakes nobody: the watcher wakes at
 * the old deadline and works out the next.
 */
#include "watchdog/loopmonitor.h"

#include <utility>

LoopMonitor::LoopMonitor(std::chrono::milliseconds limit, std::function<void(const std::string &)> say)
    : m_limit(limit), m_say(std::move(say)), m_lastBeat(std::chrono::steady_clock::now()),
      m_thread(&LoopMonitor::watch, this)
{
}

LoopMonitor::~LoopMonitor()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void LoopMonitor::beat()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lastBeat = std::chrono::steady_clock::now();
}

void LoopMonitor::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Wakes at the earliest moment the beats can be late.
        const auto due = m_lastBeat + m_limit;
        if (m_wake.wait_until(lock, due, [&] { return m_stop; }))
            return;
        const auto silent = std::chrono::steady_clock::now() - m_lastBeat;
        // With a limit of 15 s and a beat at 10 s, the wait ends at 15 s, finds 5 s of silence and
        // next runs to 25 s.
        if (silent < m_limit)
            continue;
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(silent).count();
        // Released so that a slow m_say cannot block beat.
        lock.unlock();
        m_say("the event loop has not turned for " + std::to_string(secs)
              + " s: the GUI thread is blocked, and the picture with it");
        lock.lock();
        // Once: after this, only a stop ends the wait.
        m_wake.wait(lock, [&] { return m_stop; });
        return;
    }
}
