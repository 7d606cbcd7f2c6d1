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
    bool wasStalled = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lastBeat = std::chrono::steady_clock::now();
        wasStalled = std::exchange(m_stalled, false);
    }
    // Only a stall's wait needs waking: the others end at their time.
    if (wasStalled)
        m_wake.notify_one();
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
        if (silent < m_limit)
            continue;
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(silent).count();
        // Once a stall: the next look is after the beats come back, which
        // may be while the line is said.
        m_stalled = true;
        lock.unlock();
        m_say("the event loop has not turned for " + std::to_string(secs)
              + " s: the GUI thread is blocked, and the picture with it");
        lock.lock();
        m_wake.wait(lock, [&] { return m_stop || !m_stalled; });
        if (m_stop)
            return;
    }
}
