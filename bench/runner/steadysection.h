#ifndef RUNNER_STEADYSECTION_H
#define RUNNER_STEADYSECTION_H

class Runner;
struct Summary;

// 1. The steady cost of each variant under Xvfb: CPU, wake-ups and memory,
// and from the bench build the readings applied and the repaints.
void steadySection(const Runner &runner, Summary &summary);

#endif
