#include "launcher/cardchoice.h"

#include "launcher/drmcards.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Access { Ready, NotYet, Refused };

// A card's node is there a moment after its connectors, and udev gives it
// to group video a moment later still: until then it is waited for.
// systemd lists the devices a service may open when it starts it, from the
// drivers registered then: a service started before the DRM driver had
// loaded is refused the card (EPERM) for its whole run.
Access access(int error)
{
    if (error == 0)
        return Access::Ready;
    if (error == EPERM)
        return Access::Refused;
    if (error == EACCES || error == ENOENT)
        return Access::NotYet;
    return Access::Ready; // Qt says what else is wrong
}

} // namespace

int openDevice(const std::string &device)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

CardChoice chooseCard(const std::filesystem::path &sysfsDrm,
                      const std::filesystem::path &devDir,
                      const std::function<int(const std::string &device)> &open,
                      const std::function<bool(const std::string &device)> &held,
                      const ScreenWait &wait,
                      const std::function<void(const std::string &line)> &say)
{
    const std::string seconds = wait.timeout ? std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(*wait.timeout).count()) : std::string();
    bool refused = false;
    bool stopped = false;
    const auto ready = [&](const std::string &card) {
        const Access a = access(open((devDir / card).string()));
        refused = a == Access::Refused;
        return a != Access::NotYet;
    };
    const auto nap = [&](std::chrono::milliseconds time) {
        stopped = !wait.nap(time);
        return !stopped;
    };
    const std::string card = waitForConnectedCard(sysfsDrm, wait.timeout, wait.poll, ready, [&] {
        say("no screen ready yet (no " + devDir.string() + "/card* with a connected connector that this user may open); waiting "
            + (seconds.empty() ? std::string("for it to be switched on, plugged in or its driver loaded (the user must be in group video)")
                               : "up to " + seconds + "s for its driver or cable"));
    }, nap, wait.quiet);
    // A requested stop is no failure: 0, as the program itself ends on
    // one, so that systemd neither restarts nor reports it.
    if (stopped)
        return {{}, 0};
    if (card.empty()) {
        say("no screen ready after " + seconds + "s; connect the screen or load its display driver, and check that the user is in group video (systemd tries again)");
        return {{}, 1};
    }
    const std::string device = (devDir / card).string();
    if (refused) {
        // Better one line and a restart than Qt's abort.
        say(device + " is refused to this service (started before the DRM driver loaded); systemd starts it again");
        return {{}, 1};
    }
    // Another program drives the screen, a desktop most likely. Started
    // now, the program would draw where nobody sees it, log a refused page
    // flip several times a second and act on the desktop's touches. So it
    // waits, quietly, and takes the screen when it is let go: rather than
    // ending for systemd to retry, which means a restart loop, lines for
    // each retry, and the screen taken up to a retry's delay late.
    if (held(device)) {
        say(device + " is held by another program, a desktop (labwc, weston, Xorg) most likely; the dashboard starts when it lets go. "
            "To see it now, start the dashboard in the desktop session instead, or boot to the console "
            "(Raspberry Pi OS: sudo raspi-config nonint do_boot_behaviour B1)");
        do {
            if (!wait.nap(wait.heldPoll))
                return {{}, 0};
        } while (held(device));
    }
    return {device, 0};
}

bool waitWhileDisplayManagerRuns(const std::function<std::string()> &running, const ScreenWait &wait,
                                 const std::function<void(const std::string &line)> &say)
{
    const std::string unit = running();
    if (unit.empty())
        return true;
    say("the screen is the desktop's while its display manager (" + unit + ") runs; the dashboard starts when it stops. "
        "To see it now, start the dashboard in the desktop session instead, or boot to the console "
        "(Raspberry Pi OS: sudo raspi-config nonint do_boot_behaviour B1)");
    do {
        if (!wait.nap(wait.heldPoll))
            return false;
    } while (!running().empty());
    return true;
}
