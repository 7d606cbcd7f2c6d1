/*
 * Replaces the running process with the launcher, handing it the program's command line, and tells
 * whether a blocked stop signal is waiting.
 */
#include "screenwatch/relaunch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Sees only signals that are blocked, as others are delivered at once; a failed sigpending()
// counts as none.
bool stopPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && (sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1);
}

void relaunch(const std::vector<std::string> &commandLine)
{
    const char *set = std::getenv("DASHBOARD_WITH_SCREEN");
    if (!set || !*set || commandLine.empty())
        return;
    // Copied because unsetenv() below may invalidate what getenv() returned.
    const std::string launcher = set;
    // The launcher becomes argv[0] and the program's own name argv[1], where the launcher looks
    // for the program to run.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(launcher.c_str()));
    for (const std::string &argument : commandLine)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    // The launcher set both; a KMS configuration of the user's never comes here.
    unsetenv("QT_QPA_EGLFS_KMS_CONFIG");
    unsetenv("DASHBOARD_WITH_SCREEN");
    execv(launcher.c_str(), argv.data());
    std::fprintf(stderr, "dashboard: the screen changed, but %s cannot be run to wait for it: %s; systemd starts the dashboard again\n",
                 launcher.c_str(), std::strerror(errno));
}
