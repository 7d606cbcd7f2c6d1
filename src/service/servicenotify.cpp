#include "service/servicenotify.h"

#include <systemd/sd-daemon.h>

#include <cstdlib>

bool underServiceManager()
{
    const char *socket = std::getenv("NOTIFY_SOCKET");
    return socket && *socket;
}

std::chrono::microseconds watchdogInterval()
{
    uint64_t usec = 0;
    // Checks WATCHDOG_PID too: the launcher execs, so the pid stays ours.
    if (sd_watchdog_enabled(0, &usec) <= 0)
        return std::chrono::microseconds{0};
    return std::chrono::microseconds{static_cast<std::chrono::microseconds::rep>(usec)};
}

bool notifyServiceManager(const std::string &state)
{
    // The environment is kept: the program execs or notifies again.
    return sd_notify(0, state.c_str()) > 0;
}
