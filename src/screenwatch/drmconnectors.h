#ifndef DRMCONNECTORS_H
#define DRMCONNECTORS_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

// What a DRM card's connectors show, as far as the picture depends on it:
// whether a screen is there and the mode it prefers, the one Qt's eglfs
// picks.
struct ConnectorState {
    std::uint32_t id = 0;
    std::uint32_t connection = 0; // 1 connected, 2 disconnected, 3 unknown
    std::uint32_t width = 0;      // the preferred mode, else the first; 0 without modes
    std::uint32_t height = 0;
    std::uint32_t refresh = 0;

    bool operator==(const ConnectorState &other) const
    {
        return id == other.id && connection == other.connection && width == other.width && height == other.height
               && refresh == other.refresh;
    }
    bool operator!=(const ConnectorState &other) const { return !(*this == other); }
};

enum class Probe {
    Cached, // what the kernel found at the last probe
    Fresh,  // the kernel asks the screens again (EDID, hotplug pin); only
            // the card's DRM master can ask it, others get Cached
};

// Every connector of the card open as fd; nothing when it is not a DRM
// card (or has gone).
std::optional<std::vector<ConnectorState>> readConnectors(int fd, Probe probe);

// A descriptor of this process that is a DRM card's primary node (not a
// render node), the one Qt's eglfs drives the screen through, and its
// device number; -1 when there is none.
int ownCardDescriptor(dev_t *device);

#endif
