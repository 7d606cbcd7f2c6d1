#ifndef RELAUNCH_H
#define RELAUNCH_H

#include <string>
#include <vector>

// The program's way back to the launcher (with-screen) when its screen has
// changed or gone, both ends of it: the launcher waits for a screen, quietly and for as long
// as it takes, then runs the program again on it. An exec, not an exit, so
// the process stays the service's main process: no restart by systemd, no
// restart delay, no journal lines for it.

// The launcher's end: tells the program how to come back, this program's
// path in DASHBOARD_WITH_SCREEN. Without it the program does not follow
// the screen.
void offerRelaunch();

// The exit status the event loop ends with for that.
constexpr int relaunchStatus = 75;

// Whether a SIGTERM or SIGINT waits, blocked: then the program ends instead.
bool stopPending();

// Execs the launcher that DASHBOARD_WITH_SCREEN names with the program's
// own command line (as main got it), in the environment the launcher
// found: its own KMS configuration and that variable taken out. No
// descriptor but stdin, stdout and stderr crosses into it. Returns only
// when it cannot, having said why.
void relaunch(const std::vector<std::string> &commandLine);

// Has every descriptor above stderr closed at the next exec, whatever the
// libraries that opened it asked for: by close_range where the kernel has
// it, else (fromProcOnly, or a kernel without it) one by one as
// /proc/self/fd lists them, or up to the limit on descriptors. Marked, not
// closed: if the exec fails, the process still has all it had.
void closeAllOnExec(bool fromProcOnly = false);

#endif
