#include "launcher/drmmaster.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The kernel's own header: linux-libc-dev ships it on trixie, only
// libdrm-dev on bookworm. The launcher links no libdrm: the C++ runtime
// and libsystemd, for its notifications, are all.
#if __has_include(<drm/drm.h>)
#include <drm/drm.h>
#elif __has_include(<libdrm/drm.h>)
#include <libdrm/drm.h>
#else
#error "no DRM uapi header (drm/drm.h): install libdrm-dev (bookworm) or linux-libc-dev (trixie)"
#endif

bool heldByAnother(const std::string &device)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A mode ioctl that only the master may call, and that does nothing:
    // the permission check comes first, so EACCES means someone else is
    // master. A master gets 0 or EINVAL, by kernel. libdrm's drmIsMaster()
    // asks much the same way, but the launcher links nothing.
    drm_mode_mode_cmd nothing{};
    const bool held = ::ioctl(fd, DRM_IOCTL_MODE_ATTACHMODE, &nothing) < 0 && errno == EACCES;
    close(fd);
    return held;
}
