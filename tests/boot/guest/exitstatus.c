/* exitstatus PID: waits for process PID, which is not its child, to end
 * and prints how: "exited with N" or "killed by signal N". It is the boot
 * test's way to see the status of a program that a desktop session
 * started. It stops the process for nothing but signals, which it passes
 * on, so the program runs at its own pace meanwhile. Needs root (ptrace).
 * Prints "attached" once it is, so that the test knows when to go on. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: exitstatus PID\n");
        return 2;
    }
    const pid_t pid = (pid_t)atoi(argv[1]);
    if (ptrace(PTRACE_SEIZE, pid, 0, (void *)(long)PTRACE_O_TRACEEXIT) != 0) {
        fprintf(stderr, "exitstatus: cannot trace %d: %s\n", (int)pid, strerror(errno));
        return 1;
    }
    printf("attached\n");
    fflush(stdout);
    for (;;) {
        int status;
        if (waitpid(pid, &status, __WALL) < 0) {
            fprintf(stderr, "exitstatus: waiting for %d: %s\n", (int)pid, strerror(errno));
            return 1;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            fprintf(stderr, "exitstatus: %d ended before its exit was seen\n", (int)pid);
            return 1;
        }
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            unsigned long code = 0;
            ptrace(PTRACE_GETEVENTMSG, pid, 0, &code);
            if (WIFEXITED((int)code))
                printf("exited with %d\n", WEXITSTATUS((int)code));
            else
                printf("killed by signal %d\n", WTERMSIG((int)code));
            ptrace(PTRACE_DETACH, pid, 0, 0);
            return 0;
        }
        /* A signal for the program: it gets it as if nobody watched. */
        const int sig = WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
        ptrace(PTRACE_CONT, pid, 0, (void *)(long)(sig == SIGTRAP ? 0 : sig));
    }
}
