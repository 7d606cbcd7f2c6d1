#ifndef BENCH_CALLGRIND_H
#define BENCH_CALLGRIND_H

// Marks where callgrind counts, when it runs the program with
// --collect-atstart=no. Collection is switched per thread.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define TOGGLE_COLLECT() ((void)0)
#endif

#endif
