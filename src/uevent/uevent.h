#ifndef UEVENT_H
#define UEVENT_H

#include <sys/types.h>

#include <cstddef>

// The kernel's device announcements (uevents), as it multicasts them over
// netlink: "change@/devices/.../drm/card1", then KEY=value fields, each
// ended by a NUL. A DRM driver announces a screen plugged, unplugged or
// changed with ACTION=change and HOTPLUG=1 on the card.

// Whether the message announces a hotplug on the DRM device numbered device.
bool isDrmHotplug(const char *message, std::size_t size, dev_t device);

// Whether it is about any DRM device: a card added or removed, a hotplug.
bool isDrmEvent(const char *message, std::size_t size);

// A non-blocking socket that receives the kernel's uevents; -1 with errno
// set when none can be had (no netlink in this sandbox).
int openUeventSocket();

// Reads one message from the socket into buffer; its size, 0 for one that
// did not come from the kernel itself, -1 when none is waiting.
long readUevent(int fd, char *buffer, std::size_t size);

#endif
