#pragma once

#include <chrono>

// The launcher's nap while it waits for a screen: cut short by a stop
// signal, and by the kernel's announcement of a DRM device added, removed
// or hot-plugged, so that a screen is looked for when one may have come
// rather than several times a second. Under emulation those looks cost a
// few percent of a core.
class HotplugNap
{
public:
    // Listens on the kernel's uevents; without them (no netlink) each nap
    // lasts its whole time. ueventFd, for tests: a socket to read instead.
    HotplugNap();
    explicit HotplugNap(int ueventFd);
    ~HotplugNap();
    HotplugNap(const HotplugNap &) = delete;
    HotplugNap &operator=(const HotplugNap &) = delete;

    // Sleeps for time, or until a DRM announcement and a moment after it
    // (the kernel's console probes the connectors then, which the next
    // look reads in sysfs). false when SIGTERM or SIGINT came, which it
    // takes. Needs blockStopSignals() first.
    bool operator()(std::chrono::milliseconds time);

private:
    int m_uevents = -1;
    int m_signals = -1;
};
