#pragma once

#include <chrono>

// SIGTERM and SIGINT for the launcher, which knows nothing of Qt: held
// back from its first statement on, so that a service manager's stop during
// the start-up waits for the program instead of killing the process, and
// read while it waits for a screen.

// Blocks both in the calling thread; the block outlives exec.
void blockStopSignals();

// Sleeps for `time`, or less if either signal is pending or comes, which
// it then takes: false then. Needs blockStopSignals() first.
bool napUnlessStopped(std::chrono::milliseconds time);
