/*
 * Passes text to C stdio as an argument of %s, so percent signs print unchanged.
 */
#include "runner/console.h"

#include <cstdio>
#include <cstdlib>

void out(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void die(const QString &message)
{
    std::fprintf(stderr, "bench: %s\n", qPrintable(message));
    std::exit(1);
}
