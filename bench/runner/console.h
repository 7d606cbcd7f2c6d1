#ifndef RUNNER_CONSOLE_H
#define RUNNER_CONSOLE_H

#include <QString>

// A line of the report on stdout, flushed at once so that a run of some
// minutes shows how far it has got.
void out(const QString &line);

// The one message of a run that cannot go on, on stderr; exits with 1.
[[noreturn]] void die(const QString &message);

#endif
