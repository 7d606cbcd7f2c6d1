#ifndef RUNNER_REPORT_H
#define RUNNER_REPORT_H

class Runner;

// The whole report: the machine's state, the sections BENCH_ONLY picks
// (all by default) in their order, and the summary. Dies on a section
// that does not exist.
void printReport(const Runner &runner);

#endif
