/* stopthread TID SECONDS: stops the one thread TID through ptrace, the
 * others of its process running on, for SECONDS at most, then lets it go.
 * It is the boot test's way to stall the GUI thread or one sensor's thread
 * alone. A signal for the thread (the watchdog's abort) is passed on, and
 * it ends when the process does. Prints "stopped" once the thread is, so
 * that the test knows when to go on. Needs root (ptrace). */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

static pid_t tid;

static void let_go(int sig)
{
    (void)sig;
    /* Detaching needs the thread stopped; interrupt it first if it runs. */
    ptrace(PTRACE_INTERRUPT, tid, 0, 0);
    ptrace(PTRACE_DETACH, tid, 0, 0);
    _exit(0);
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: stopthread TID SECONDS\n");
        return 2;
    }
    tid = (pid_t)atoi(argv[1]);
    if (ptrace(PTRACE_SEIZE, tid, 0, 0) != 0 || ptrace(PTRACE_INTERRUPT, tid, 0, 0) != 0) {
        fprintf(stderr, "stopthread: cannot stop thread %d: %s\n", (int)tid, strerror(errno));
        return 1;
    }
    int status;
    if (waitpid(tid, &status, __WALL) < 0) {
        fprintf(stderr, "stopthread: waiting for %d: %s\n", (int)tid, strerror(errno));
        return 1;
    }
    printf("stopped\n");
    fflush(stdout);
    signal(SIGALRM, let_go);
    alarm((unsigned)atoi(argv[2]));
    for (;;) {
        if (waitpid(tid, &status, __WALL) < 0)
            return errno == EINTR ? 0 : 1;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            printf("ended\n");
            return 0;
        }
        /* A signal for the thread: it gets it as if nobody watched. */
        const int sig = WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
        if (sig != SIGTRAP && sig != SIGSTOP)
            ptrace(PTRACE_CONT, tid, 0, (void *)(long)sig);
    }
}
