/*
 * Takes the launcher's path through the environment and back: offerRelaunch() stores it, and
 * relaunch() reads it, clears it and execs it with the program's command line as arguments. Just
 * before that exec, closeAllOnExec() marks the descriptors by the first way that works:
 * close_range, the /proc/self/fd listing, or counting up to the limit. stopPending() stands apart
 * and only looks at the signal state.
 */
#include "launcher/relaunch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace {

void closeOnExec(int fd)
{
    // Fails for a number that is not open, so the counting loop may pass gaps.
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC))
        fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Linux 5.11 and later; glibc declares it from 2.34 only.
bool closeRangeOnExec()
{
#ifdef SYS_close_range
    return syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0;
#else
    return false;
#endif
}

bool listedOnExec()
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return false;
    // The listing includes the descriptor it is read through, which closedir() ends anyway.
    const int own = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // "." and ".." stop strtol at once, leaving *end non-zero, and are skipped.
        if (*entry->d_name && !*end && fd > 2 && fd != own)
            closeOnExec(int(fd));
    }
    closedir(dir);
    return true;
}

} // namespace

void offerRelaunch()
{
    char path[4096];
    // readlink() adds no terminator, so one byte is kept back for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    setenv("DASHBOARD_WITH_SCREEN", path, 1);
}

bool stopPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    // sigpending() takes nothing: the signal stays pending for whoever reads it next.
    return sigpending(&pending) == 0 && (sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1);
}

void closeAllOnExec(bool fromProcOnly)
{
    if (!fromProcOnly && closeRangeOnExec())
        return;
    if (listedOnExec())
        return;
    rlimit limit{};
    const rlim_t top = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
    for (rlim_t fd = 3; fd < top; ++fd)
        closeOnExec(int(fd));
}

void relaunch(const std::vector<std::string> &commandLine)
{
    const char *set = std::getenv("DASHBOARD_WITH_SCREEN");
    if (!set || !*set || commandLine.empty())
        return;
    // Copied, since unsetenv() below may invalidate what getenv() returned.
    const std::string launcher = set;
    std::vector<char *> argv;
    // The launcher is argv[0], so a command line {"prog", "-x"} becomes launcher, prog, -x, null.
    argv.push_back(const_cast<char *>(launcher.c_str()));
    for (const std::string &argument : commandLine)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    // The launcher set both; a KMS configuration of the user's never comes here.
    unsetenv("QT_QPA_EGLFS_KMS_CONFIG");
    unsetenv("DASHBOARD_WITH_SCREEN");
    // Whatever the libraries left open, the card's descriptor above all:
    // one that crossed would keep this process the card's master, and the
    // launcher would find the card held.
    closeAllOnExec();
    execv(launcher.c_str(), argv.data());
    std::fprintf(stderr, "dashboard: the screen changed, but %s cannot be run to wait for it: %s; systemd starts the dashboard again\n",
                 launcher.c_str(), std::strerror(errno));
}
