/*
 * Opens a netlink socket for the kernel's device announcements, reads them one datagram at a time
 * and tests whether one concerns a DRM device. A message is a header such as
 * "change@/devices/...", then KEY=value fields, separated by NULs. The tests keep no state and
 * take the buffer and length that readUevent() gave.
 */
#include "uevent/uevent.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace {

// The kernel's own group; udev re-sends to another, in its own format.
constexpr unsigned kernelGroup = 1;

} // namespace

bool isDrmHotplug(const char *message, std::size_t size, dev_t device)
{
    const std::string_view all(message, size);
    const std::size_t header = all.find('\0');
    // An empty message has no NUL and ends here too, so the 0 that readUevent() returns for a
    // foreign sender needs no check by the caller.
    if (header == std::string_view::npos || all.substr(0, header).find('@') == std::string_view::npos)
        return false;
    bool drm = false, change = false, hotplug = false;
    // Fields are compared whole: for device 226:1, "MINOR=1" matches but "MINOR=10" does not.
    const std::string major = "MAJOR=" + std::to_string(::major(device));
    const std::string minor = "MINOR=" + std::to_string(::minor(device));
    bool sameMajor = false, sameMinor = false;
    for (std::size_t at = header + 1; at < all.size();) {
        std::size_t end = all.find('\0', at);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view field = all.substr(at, end - at);
        drm = drm || field == "SUBSYSTEM=drm";
        change = change || field == "ACTION=change";
        hotplug = hotplug || field == "HOTPLUG=1";
        sameMajor = sameMajor || field == major;
        sameMinor = sameMinor || field == minor;
        at = end + 1;
    }
    return drm && change && hotplug && sameMajor && sameMinor;
}

bool isDrmEvent(const char *message, std::size_t size)
{
    static constexpr char field[] = "\0SUBSYSTEM=drm";
    // The NULs at both ends keep "SUBSYSTEM=drm" from matching inside a longer field.
    const std::string_view subsystem(field, sizeof field); // with the field's own NUL
    const std::string_view all(message, size);
    const std::size_t header = all.find('\0');
    return header != std::string_view::npos && all.substr(0, header).find('@') != std::string_view::npos
           && all.find(subsystem) != std::string_view::npos;
}

int openUeventSocket()
{
    // Non-blocking, because ScreenWatch::readEvents() reads until an error such as EAGAIN; a
    // blocking socket would stall its event loop there.
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kernelGroup;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

long readUevent(int fd, char *buffer, std::size_t size)
{
    sockaddr_nl sender{};
    socklen_t length = sizeof sender;
    const ssize_t got = recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr *>(&sender), &length);
    if (got < 0)
        return -1;
    // Only the kernel sends from port 0; anyone else is not to be believed.
    if (length == sizeof sender && sender.nl_family == AF_NETLINK && sender.nl_pid != 0)
        return 0;
    return static_cast<long>(got);
}
