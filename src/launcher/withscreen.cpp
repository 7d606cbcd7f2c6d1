// with-screen PROGRAM [ARGS...]: runs PROGRAM on the DRM card that has a
// connected screen. Under eglfs without a KMS configuration of the user's,
// it waits (bounded) for a screen, writes {"device": "/dev/dri/cardN"} to
// $XDG_RUNTIME_DIR/kms.json and points QT_QPA_EGLFS_KMS_CONFIG at it, so
// that Qt neither opens a render-only card nor aborts for want of a screen.
// While another program (a desktop) is DRM master of that card it says so
// once and waits, for as long as it takes, and runs PROGRAM when the card
// is let go: the program then becomes master, without a restart. Before
// all that it waits, in the same way, while a display manager runs.
// DASHBOARD_WITH_SCREEN names this launcher to the program, which execs it
// again when its screen changes or goes (src/screenwatch). Under systemd it
// first spaces out starts that fail soon after one another (startpace.h)
// and moves the caches to RAM where the card is read-only (cachehome.h).
#include "launcher/cachehome.h"
#include "launcher/cardchoice.h"
#include "launcher/displaymanager.h"
#include "launcher/drmmaster.h"
#include "launcher/hotplugnap.h"
#include "launcher/kmsconfig.h"
#include "launcher/relaunch.h"
#include "launcher/startpace.h"
#include "launcher/stopsignals.h"
#include "service/servicenotify.h"
#include "service/startwait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

constexpr const char *sysfsDrm = "/sys/class/drm";
constexpr const char *devDri = "/dev/dri";
// A screen may come minutes or days after boot (a TV switched on late) or
// after the program let go of one that went: waited for with no end, quietly,
// rather than ended and retried by systemd, a line and a restart each time.
// While nobody drives the card the kernel's console probes the connectors on
// each hotplug, so sysfs has their status. A look follows each DRM
// announcement (HotplugNap), and one every few seconds besides, for a card
// whose node udev had not yet given to group video at the last.
constexpr std::chrono::milliseconds screenPoll{5000};
// A desktop may hold the screen for days: a look a second costs nothing
// and takes the screen a second at most after it is let go.
constexpr std::chrono::milliseconds heldPoll{1000};
// At the service's start the display driver may still be loading: the unit
// starts before udev has gone through every device at boot, and on the
// emulated board a driver it loads came some 8 s after. Waited for quietly
// first, so that a board whose screen is there says nothing, and the start
// counts as done only once the dashboard shows.
constexpr std::chrono::milliseconds driverGrace{20000};

[[noreturn]] void run(char **argv)
{
    execvp(argv[0], argv);
    std::fprintf(stderr, "with-screen: cannot run %s: %s\n", argv[0], std::strerror(errno));
    std::exit(127);
}

// Where Qt is told the card; "" with a line saying why when it cannot be.
std::string writeConfig(const std::string &device)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        std::fprintf(stderr, "with-screen: XDG_RUNTIME_DIR is not set, so Qt chooses the DRM card itself; the unit sets it\n");
        return {};
    }
    const std::string path = std::string(runtime) + "/kms.json";
    std::ofstream out(path, std::ios::trunc);
    out << kmsConfigJson(device);
    out.close();
    if (!out) {
        std::fprintf(stderr, "with-screen: cannot write %s, so Qt chooses the DRM card itself; check that %s is writable\n",
                     path.c_str(), runtime);
        return {};
    }
    return path;
}

// fontconfig's and Mesa's caches where they can be written.
void placeCaches()
{
    const CacheHome home = chooseCacheHome(std::getenv("XDG_CACHE_HOME"), std::getenv("RUNTIME_DIRECTORY"),
                                           canWriteTo, makePrivateDir);
    if (home.path.empty())
        return;
    setenv("XDG_CACHE_HOME", home.path.c_str(), 1);
    std::fprintf(stderr, "with-screen: %s\n", home.line.c_str());
}

std::chrono::seconds bootClock()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec);
}

enum class Start { Stopped, New, Again };

// Waits before a start that comes soon after the last one; Stopped when a
// stop came meanwhile, Again when the dashboard came back to wait for its
// screen. Only for systemd's starts: by hand, each start is at once.
Start paceStarts(StartWait &service)
{
    const char *runtime = std::getenv("RUNTIME_DIRECTORY");
    const char *invocation = std::getenv("INVOCATION_ID");
    if (!runtime || !*runtime || !invocation || !*invocation)
        return Start::New;
    const std::string path = std::string(runtime) + "/last-start";
    const StartPace pace = paceStart(readStartRecord(path), invocation, bootClock());
    if (pace.again)
        return Start::Again;
    if (!writeStartRecord(path, pace.record))
        std::fprintf(stderr, "with-screen: cannot write %s, so failing starts are not spaced out; check that %s is writable\n",
                     path.c_str(), runtime);
    if (pace.delay.count() == 0)
        return Start::New;
    const std::string line = std::to_string(pace.record.soonAfterLast) +
                             (pace.record.soonAfterLast == 1 ? " start" : " starts in a row") +
                             " ended soon after the one before (journalctl -u dashboard says why); the next in " +
                             std::to_string(pace.delay.count()) + " s";
    std::fprintf(stderr, "with-screen: %s\n", line.c_str());
    service.waitingFor(line);
    const auto until = StartWait::Clock::now() + pace.delay;
    while (StartWait::Clock::now() < until) {
        service.waiting();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - StartWait::Clock::now());
        if (!napUnlessStopped(std::min(left, service.keepAliveInterval())))
            return Start::Stopped;
    }
    return Start::New;
}

} // namespace

int main(int argc, char *argv[])
{
    // First of all: the block passes through exec to the program, which
    // reads stop signals from its event loop (the dashboard blocks them
    // again, first thing in its main), so one that comes while the loader
    // loads Qt waits for it instead of killing the process with 143. A
    // program that did not read them would ignore a stop until systemd's
    // SIGKILL: this launcher is the dashboard's, not a general one. Its
    // own ways out hold a stop back only for a moment, but for the wait for
    // a screen, which reads them.
    blockStopSignals();
    if (argc < 2) {
        std::fprintf(stderr, "usage: with-screen PROGRAM [ARGS...]\n");
        return 2;
    }
    char **program = argv + 1;
    // Under systemd each wait is in the status line and keeps the start
    // from timing out; elsewhere this sends nothing.
    StartWait service(notifyServiceManager, StartWait::Clock::now, watchdogInterval());
    // A stop while it waits is no failure.
    const Start start = paceStarts(service);
    if (start == Start::Stopped)
        return 0;
    placeCaches();
    if (!needsCardChoice(std::getenv("QT_QPA_PLATFORM"), std::getenv("QT_QPA_EGLFS_KMS_CONFIG"))) {
        service.handOver("Starting the dashboard");
        run(program);
    }

    HotplugNap hotplugNap;
    // Looks at least as often as the keep-alives are due, so that a short
    // watchdog gets them in time.
    const auto nap = [&](std::chrono::milliseconds time) {
        service.waiting();
        return hotplugNap(std::min(time, service.keepAliveInterval()));
    };
    // Back from a screen that went, the wait says so at once.
    const ScreenWait wait{std::nullopt, screenPoll, nap, heldPoll,
                          start == Start::Again ? std::chrono::milliseconds(0) : driverGrace};
    const auto say = [&service](const std::string &line) {
        std::fprintf(stderr, "with-screen: %s\n", line.c_str());
        service.waitingFor(line);
    };
    // A stop while the desktop has the screen is no failure.
    if (!waitWhileDisplayManagerRuns([] { return runningDisplayManager(); }, wait, say))
        return 0;
    const CardChoice choice = chooseCard(sysfsDrm, devDri, openDevice, heldByAnother, wait, say);
    if (choice.device.empty())
        return choice.status;
    const std::string config = writeConfig(choice.device);
    if (!config.empty()) {
        setenv("QT_QPA_EGLFS_KMS_CONFIG", config.c_str(), 1);
        offerRelaunch();
    }
    service.handOver("Starting the dashboard on " + choice.device);
    run(program);
}
