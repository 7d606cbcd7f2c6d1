#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The launcher's decision under eglfs: the screen's DRM card for Qt, or
// why the program is not to run. The paths and the device probe are
// parameters, so that a made-up tree can stand in for the machine's.

// Tries the device node as Qt will open it: 0, or the errno.
int openDevice(const std::string &device);

struct ScreenWait {
    // For a screen; none: as long as it takes.
    std::optional<std::chrono::milliseconds> timeout;
    std::chrono::milliseconds poll;
    // Sleeps for the poll; false when a stop ends the wait instead.
    std::function<bool(std::chrono::milliseconds)> nap;
    // How often a screen held by another program is asked about again:
    // the wait for it has no end, so it must cost next to nothing.
    std::chrono::milliseconds heldPoll{1000};
    // How long a wait for a screen says nothing at first.
    std::chrono::milliseconds quiet{0};
};

struct CardChoice {
    std::string device; // for Qt; "" when the program is not to run
    int status = 0;     // the launcher's exit status when it is not
};

// Waits for a connected card in sysfsDrm whose node in devDir can be
// opened, by what open() (openDevice, or a stand-in) gives for it, then for
// as long as held() (heldByAnother, or a stand-in) says another program
// drives it. say() gets each line for the user, without a prefix.
CardChoice chooseCard(const std::filesystem::path &sysfsDrm,
                      const std::filesystem::path &devDir,
                      const std::function<int(const std::string &device)> &open,
                      const std::function<bool(const std::string &device)> &held,
                      const ScreenWait &wait,
                      const std::function<void(const std::string &line)> &say);

// While a display manager runs (running() names its unit, or gives ""),
// says so once and waits, asking again every wait.heldPoll. false when a
// stop ends the wait. The card is not even opened meanwhile: whoever opens
// a card that nobody drives is its master for that moment, and a desktop
// starting just then would fail on it.
bool waitWhileDisplayManagerRuns(const std::function<std::string()> &running, const ScreenWait &wait,
                                 const std::function<void(const std::string &line)> &say);
