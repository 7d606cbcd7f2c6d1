/*
 * Blocks the two stop signals and takes them synchronously with sigtimedwait(), which returns a
 * signal's number, or -1 when the time ran out.
 */
#include "launcher/stopsignals.h"

#include <csignal>
#include <ctime>

namespace {

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

void blockStopSignals()
{
    const sigset_t set = stopSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool napUnlessStopped(std::chrono::milliseconds time)
{
    const sigset_t set = stopSignals();
    // Split because tv_nsec must stay below a second: 1500 ms becomes 1 s and 500000000 ns.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    const timespec left{static_cast<std::time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(time - seconds).count())};
    // Another signal cuts the nap short; the caller polls again anyway.
    return sigtimedwait(&set, nullptr, &left) < 0;
}
