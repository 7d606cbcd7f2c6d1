#include "service/startwait.h"

#include <algorithm>
#include <utility>

namespace {

std::string extension(std::chrono::seconds time)
{
    return "EXTEND_TIMEOUT_USEC=" + std::to_string(std::chrono::microseconds(time).count());
}

} // namespace

StartWait::StartWait(std::function<bool(const std::string &)> notify, std::function<Clock::time_point()> now,
                     std::chrono::microseconds watchdog)
    : m_notify(std::move(notify)), m_now(std::move(now)), m_every(keepAliveEvery)
{
    // Four keep-alives an interval, as the dashboard pings: one late is
    // no kill.
    const auto quarter = std::chrono::duration_cast<std::chrono::milliseconds>(watchdog / 4);
    if (watchdog.count() > 0)
        m_every = std::clamp(quarter, std::chrono::milliseconds(1), m_every);
}

void StartWait::waitingFor(const std::string &line)
{
    m_ready = true;
    m_notify("READY=1\nSTATUS=Waiting: " + line);
}

void StartWait::waiting()
{
    const Clock::time_point now = m_now();
    if (m_sent && now - m_last < m_every)
        return;
    m_sent = true;
    m_last = now;
    // The watchdog counts once the start is over, as it is after
    // waitingFor(); the extension holds for a wait that said nothing yet.
    m_notify("WATCHDOG=1\n" + extension(waitExtension));
}

void StartWait::handOver(const std::string &line)
{
    const std::string time = m_ready ? "WATCHDOG_USEC=" + std::to_string(std::chrono::microseconds(startExtension).count())
                                     : extension(startExtension);
    m_notify("STATUS=" + line + "\nWATCHDOG=1\n" + time);
}
