#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Which DRM card drives a screen, read from sysfs (/sys/class/drm). A
// board may have render-only cards without connectors (v3d on a Pi 4 or 5,
// vgem) besides the one with the display, in either order; Qt's eglfs takes
// the first card it finds unless told otherwise.

// The name ("card1") of the lowest-numbered card with a connector whose
// status is "connected", or "" when there is none.
std::string connectedCard(const std::filesystem::path &sysfsDrm);

// connectedCard(), polled until a card has a connected screen and is
// ready (its device node usable), the time is up (never without a
// timeout), or nap(poll), which sleeps between polls, returns false;
// onWait is called once, before the first nap after the wait has lasted
// quiet (a display driver that udev loads at boot comes within seconds, and
// is no news). "" when none came.
std::string waitForConnectedCard(const std::filesystem::path &sysfsDrm,
                                 std::optional<std::chrono::milliseconds> timeout,
                                 std::chrono::milliseconds poll,
                                 const std::function<bool(const std::string &card)> &ready,
                                 const std::function<void()> &onWait,
                                 const std::function<bool(std::chrono::milliseconds)> &nap,
                                 std::chrono::milliseconds quiet = {});
