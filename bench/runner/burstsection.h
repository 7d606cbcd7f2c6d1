#ifndef RUNNER_BURSTSECTION_H
#define RUNNER_BURSTSECTION_H

class Runner;
struct Summary;

// 2. The worst burst of sensor 2, paced and unpaced: how soon it is all
// applied and on screen, and how long the event loop stalls meanwhile.
void burstSection(const Runner &runner, Summary &summary);

#endif
