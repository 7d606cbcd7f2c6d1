/*
 * Waits on two descriptors at once, one for stop signals and one for kernel uevents, against a
 * fixed deadline. Stops are looked at first; a DRM event trades the rest of the nap for a short
 * fixed one; if a descriptor is missing, the plain nap does the work.
 */
#include "launcher/hotplugnap.h"

#include "launcher/stopsignals.h"
#include "uevent/uevent.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// A probe of the connectors after the announcement: milliseconds on a board.
constexpr std::chrono::milliseconds afterAnnouncement{500};

} // namespace

HotplugNap::HotplugNap() : HotplugNap(openUeventSocket()) {}

HotplugNap::HotplugNap(int ueventFd) : m_uevents(ueventFd)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // signalfd delivers signals that are blocked; an unblocked SIGTERM would take its default
    // action instead.
    m_signals = signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
}

HotplugNap::~HotplugNap()
{
    if (m_uevents >= 0)
        close(m_uevents);
    if (m_signals >= 0)
        close(m_signals);
}

bool HotplugNap::operator()(std::chrono::milliseconds time)
{
    if (m_uevents < 0 || m_signals < 0)
        return napUnlessStopped(time);
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        pollfd fds[2] = {{m_signals, POLLIN, 0}, {m_uevents, POLLIN, 0}};
        // After EINTR both revents are still 0, so the loop goes round with the time left worked
        // out anew.
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return napUnlessStopped(left);
        if (fds[0].revents) {
            signalfd_siginfo info;
            while (read(m_signals, &info, sizeof info) == sizeof info) {
            }
            return false;
        }
        if (!fds[1].revents)
            continue;
        bool drm = false;
        char message[8192];
        long size;
        // The whole queue is read, so that events already waiting do not cut the next nap short as
        // well.
        while ((size = readUevent(m_uevents, message, sizeof message)) >= 0)
            drm = drm || (size > 0 && isDrmEvent(message, static_cast<std::size_t>(size)));
        if (errno == ENOBUFS)
            drm = true; // lost announcements may have been one
        if (drm)
            return napUnlessStopped(afterAnnouncement);
    }
}
