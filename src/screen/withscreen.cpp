// with-screen PROGRAM [ARGS...]: runs PROGRAM on the DRM card that has a
// connected screen. Under eglfs without a KMS configuration of the user's,
// it waits (bounded) for a screen, writes {"device": "/dev/dri/cardN"} to
// $XDG_RUNTIME_DIR/kms.json and points QT_QPA_EGLFS_KMS_CONFIG at it, so
// that Qt neither opens a render-only card nor aborts for want of a screen.
#include "screen/drmcards.h"
#include "screen/kmsconfig.h"

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr const char *sysfsDrm = "/sys/class/drm";
// Long enough for a display driver loaded late at boot; short enough that
// systemd's restarts, not a silent hang, follow a missing screen.
constexpr std::chrono::seconds screenTimeout{60};
constexpr std::chrono::milliseconds screenPoll{250};

[[noreturn]] void run(char **argv)
{
    execvp(argv[0], argv);
    std::fprintf(stderr, "with-screen: cannot run %s: %s\n", argv[0], std::strerror(errno));
    std::exit(127);
}

// Where Qt is told the card; "" with a line saying why when it cannot be.
std::string writeConfig(const std::string &card)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        std::fprintf(stderr, "with-screen: XDG_RUNTIME_DIR is not set, so Qt chooses the DRM card itself; the unit sets it\n");
        return {};
    }
    const std::string path = std::string(runtime) + "/kms.json";
    std::ofstream out(path, std::ios::trunc);
    out << kmsConfigJson("/dev/dri/" + card);
    out.close();
    if (!out) {
        std::fprintf(stderr, "with-screen: cannot write %s, so Qt chooses the DRM card itself; check that %s is writable\n",
                     path.c_str(), runtime);
        return {};
    }
    return path;
}

enum class Access { Ready, NotYet, Refused };

// A card's node is there a moment after its connectors, and udev gives it
// to group video a moment later still: until then it is waited for.
// systemd lists the devices a service may open when it starts it, from the
// drivers registered then: a service started before the DRM driver had
// loaded is refused the card (EPERM) for its whole run.
Access cardAccess(const std::string &device)
{
    const int fd = open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return Access::Ready;
    }
    if (errno == EPERM)
        return Access::Refused;
    if (errno == EACCES || errno == ENOENT)
        return Access::NotYet;
    return Access::Ready; // Qt says what else is wrong
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: with-screen PROGRAM [ARGS...]\n");
        return 2;
    }
    char **program = argv + 1;
    if (!needsCardChoice(std::getenv("QT_QPA_PLATFORM"), std::getenv("QT_QPA_EGLFS_KMS_CONFIG")))
        run(program);

    bool refused = false;
    const auto ready = [&](const std::string &card) {
        const Access a = cardAccess("/dev/dri/" + card);
        refused = a == Access::Refused;
        return a != Access::NotYet;
    };
    const std::string card = waitForConnectedCard(sysfsDrm, screenTimeout, screenPoll, ready, [] {
        std::fprintf(stderr, "with-screen: no screen ready yet (no /dev/dri/card* with a connected connector that this user may open); waiting up to %llds for its driver or cable\n",
                     static_cast<long long>(screenTimeout.count()));
    });
    if (card.empty()) {
        std::fprintf(stderr, "with-screen: no screen ready after %llds; connect the screen or load its display driver, and check that the user is in group video (systemd tries again)\n",
                     static_cast<long long>(screenTimeout.count()));
        return 1;
    }
    if (refused) {
        // Better one line and a restart than Qt's abort.
        std::fprintf(stderr, "with-screen: /dev/dri/%s is refused to this service (started before the DRM driver loaded); systemd starts it again\n",
                     card.c_str());
        return 1;
    }
    const std::string config = writeConfig(card);
    if (!config.empty())
        setenv("QT_QPA_EGLFS_KMS_CONFIG", config.c_str(), 1);
    run(program);
}
