// with-screen PROGRAM [ARGS...]: runs PROGRAM on the DRM card that has a
// connected screen. Under eglfs without a KMS configuration of the user's,
// it waits (bounded) for a screen, writes {"device": "/dev/dri/cardN"} to
// $XDG_RUNTIME_DIR/kms.json and points QT_QPA_EGLFS_KMS_CONFIG at it, so
// that Qt neither opens a render-only card nor aborts for want of a screen.
// While another program (a desktop) is DRM master of that card it says so
// once and waits, for as long as it takes, and runs PROGRAM when the card
// is let go: the program then becomes master, without a restart. Before
// all that it waits, in the same way, while a display manager runs.
#include "launcher/cardchoice.h"
#include "launcher/displaymanager.h"
#include "launcher/drmmaster.h"
#include "launcher/kmsconfig.h"
#include "launcher/stopsignals.h"
#include "watchdog/servicenotify.h"
#include "watchdog/startwait.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr const char *sysfsDrm = "/sys/class/drm";
constexpr const char *devDri = "/dev/dri";
// Long enough for a display driver loaded late at boot; short enough that
// systemd's restarts, not a silent hang, follow a missing screen.
constexpr std::chrono::seconds screenTimeout{60};
constexpr std::chrono::milliseconds screenPoll{250};
// A desktop may hold the screen for days: a look a second costs nothing
// and takes the screen a second at most after it is let go.
constexpr std::chrono::milliseconds heldPoll{1000};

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
    StartWait service(notifyServiceManager, StartWait::Clock::now);
    if (!needsCardChoice(std::getenv("QT_QPA_PLATFORM"), std::getenv("QT_QPA_EGLFS_KMS_CONFIG"))) {
        service.handOver("Starting the dashboard");
        run(program);
    }

    const auto nap = [&service](std::chrono::milliseconds time) {
        service.waiting();
        return napUnlessStopped(time);
    };
    const ScreenWait wait{screenTimeout, screenPoll, nap, heldPoll};
    const auto say = [&service](const std::string &line) {
        std::fprintf(stderr, "with-screen: %s\n", line.c_str());
        service.status("Waiting: " + line);
    };
    // A stop while the desktop has the screen is no failure.
    if (!waitWhileDisplayManagerRuns([] { return runningDisplayManager(); }, wait, say))
        return 0;
    const CardChoice choice = chooseCard(sysfsDrm, devDri, openDevice, heldByAnother, wait, say);
    if (choice.device.empty())
        return choice.status;
    const std::string config = writeConfig(choice.device);
    if (!config.empty())
        setenv("QT_QPA_EGLFS_KMS_CONFIG", config.c_str(), 1);
    service.handOver("Starting the dashboard on " + choice.device);
    run(program);
}
