#include "screenwatch/drmconnectors.h"

#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <xf86drmMode.h>

namespace {

constexpr unsigned drmMajor = 226;
// Minors from 128 on are render nodes, which have no connectors.
constexpr unsigned renderMinors = 128;

} // namespace

// Through libdrm, which eglfs has loaded already: it repeats the kernel's
// calls while the lists grow between them. The launcher, which must stay
// lean, asks the kernel itself (drmmaster.cpp).
std::optional<std::vector<ConnectorState>> readConnectors(int fd, Probe probe)
{
    const std::unique_ptr<drmModeRes, void (*)(drmModeResPtr)> resources(drmModeGetResources(fd), drmModeFreeResources);
    if (!resources)
        return std::nullopt;
    std::vector<ConnectorState> states;
    for (int i = 0; i < resources->count_connectors; ++i) {
        const std::uint32_t id = resources->connectors[i];
        // Only the card's DRM master makes the kernel ask the screens
        // again; for others libdrm's probe gives what the kernel knows.
        const std::unique_ptr<drmModeConnector, void (*)(drmModeConnectorPtr)> connector(
            probe == Probe::Fresh ? drmModeGetConnector(fd, id) : drmModeGetConnectorCurrent(fd, id),
            drmModeFreeConnector);
        if (!connector)
            return std::nullopt;
        ConnectorState state;
        state.id = id;
        state.connection = connector->connection;
        const drmModeModeInfo *chosen = connector->count_modes > 0 ? &connector->modes[0] : nullptr;
        for (int m = 0; m < connector->count_modes; ++m) {
            if (connector->modes[m].type & DRM_MODE_TYPE_PREFERRED) {
                chosen = &connector->modes[m];
                break;
            }
        }
        if (chosen) {
            state.width = chosen->hdisplay;
            state.height = chosen->vdisplay;
            state.refresh = chosen->vrefresh;
        }
        states.push_back(state);
    }
    return states;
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
