/*
 * Lists a DRM card's connectors through the kernel's mode ioctls, and finds which of the process's
 * own descriptors is such a card. Connector ids are read first, then each connector's connection
 * and mode. Both stages first learn a count, then call again with room for that many, and give up
 * after four attempts because the lists can grow in between. A failure on one connector voids the
 * whole result, so callers never get a partial list. The card's descriptor is neither opened nor
 * closed here.
 */
#include "screenwatch/drmconnectors.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// The kernel's own header: linux-libc-dev ships it on trixie, only
// libdrm-dev on bookworm.
#if __has_include(<drm/drm.h>)
#include <drm/drm.h>
#elif __has_include(<libdrm/drm.h>)
#include <libdrm/drm.h>
#else
#error "no DRM uapi header (drm/drm.h): install libdrm-dev (bookworm) or linux-libc-dev (trixie)"
#endif

namespace {

constexpr unsigned drmMajor = 226;
// Minors from 128 on are render nodes, which have no connectors.
constexpr unsigned renderMinors = 128;

// Repeats a call that was interrupted or told to try again; other errors go back to the caller
// with errno as ioctl left it.
int drmIoctl(int fd, unsigned long request, void *arg)
{
    int result;
    do
        result = ::ioctl(fd, request, arg);
    while (result < 0 && (errno == EINTR || errno == EAGAIN));
    return result;
}

// The address holds only until items is resized, so callers take it afresh on each attempt.
template<typename T>
std::uint64_t pointer(std::vector<T> &items)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(items.data()));
}

std::optional<ConnectorState> readConnector(int fd, std::uint32_t id, Probe probe)
{
    // A count of 0 makes the kernel probe; room for the modes makes it
    // copy them, without a probe. The list may grow between two calls.
    bool probing = probe == Probe::Fresh;
    std::vector<drm_mode_modeinfo> modes(32);
    for (int attempt = 0; attempt < 4; ++attempt) {
        drm_mode_get_connector c{};
        c.connector_id = id;
        if (!probing) {
            c.count_modes = static_cast<std::uint32_t>(modes.size());
            c.modes_ptr = pointer(modes);
        }
        if (drmIoctl(fd, DRM_IOCTL_MODE_GETCONNECTOR, &c) < 0)
            return std::nullopt;
        // With 40 modes and room for 32, the kernel copies none and reports 40; the next attempt
        // offers 40 and gets them. After a probe, one more call is needed in any case, as the
        // first gave no room.
        if (probing || c.count_modes > modes.size()) {
            probing = false;
            // At least 1, since a screen without modes would otherwise send a count of 0 and be
            // probed again.
            modes.resize(std::max<std::size_t>(c.count_modes, 1));
            continue;
        }
        ConnectorState state;
        state.id = id;
        state.connection = c.connection;
        // count_modes is now the kernel's number and fits in modes; entries past it are not the
        // screen's.
        const drm_mode_modeinfo *chosen = c.count_modes ? &modes[0] : nullptr;
        for (std::uint32_t i = 0; i < c.count_modes; ++i) {
            if (modes[i].type & DRM_MODE_TYPE_PREFERRED) {
                chosen = &modes[i];
                break;
            }
        }
        if (chosen) {
            state.width = chosen->hdisplay;
            state.height = chosen->vdisplay;
            state.refresh = chosen->vrefresh;
        }
        return state;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<ConnectorState>> readConnectors(int fd, Probe probe)
{
    std::vector<std::uint32_t> ids;
    for (int attempt = 0; attempt < 4; ++attempt) {
        drm_mode_card_res res{};
        res.count_connectors = static_cast<std::uint32_t>(ids.size());
        res.connector_id_ptr = pointer(ids);
        if (drmIoctl(fd, DRM_IOCTL_MODE_GETRESOURCES, &res) < 0)
            return std::nullopt;
        // The first call counts them; a hot-plugged connector (DisplayPort
        // MST) may add one before the second.
        if (attempt > 0 && res.count_connectors <= ids.size()) {
            // Connectors may also have gone: with 5 ids held and 4 reported, the stale fifth is
            // dropped.
            ids.resize(res.count_connectors);
            std::vector<ConnectorState> states;
            for (const std::uint32_t id : ids) {
                const auto state = readConnector(fd, id, probe);
                if (!state)
                    return std::nullopt;
                states.push_back(*state);
            }
            return states;
        }
        ids.resize(res.count_connectors);
    }
    return std::nullopt;
}

// Sets *device only when a card is found. The descriptor still belongs to whoever opened it, so
// the caller must not close it.
int ownCardDescriptor(dev_t *device)
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (const dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat st;
        // Skips "." and "..", which are not numbers, and the descriptor opendir() itself holds,
        // which closedir() ends.
        if (*end || end == entry->d_name || fd == dirfd(dir) || fstat(static_cast<int>(fd), &st) < 0)
            continue;
        // Device 226:1 is accepted, 226:128 is not.
        if (S_ISCHR(st.st_mode) && major(st.st_rdev) == drmMajor && minor(st.st_rdev) < renderMinors) {
            found = static_cast<int>(fd);
            *device = st.st_rdev;
            break;
        }
    }
    closedir(dir);
    return found;
}
