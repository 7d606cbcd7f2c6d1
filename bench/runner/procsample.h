#ifndef RUNNER_PROCSAMPLE_H
#define RUNNER_PROCSAMPLE_H

#include <QString>
#include <QtGlobal>

// CPU seconds (user and system, all threads) and memory of a live process.
struct ProcSample
{
    double cpuS = 0;
    double rssMiB = 0;
    double peakRssMiB = 0;
    double guiSwitches = 0; // context switches of the main (GUI) thread
};

// What /proc says of pid now; zeros for a process that has gone.
ProcSample sampleProcess(qint64 pid);

// The machine's load averages over 1, 5 and 15 minutes, for reading the
// figures of a shared machine; empty where /proc does not say.
QString loadAverage();

#endif
