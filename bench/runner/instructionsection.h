#ifndef RUNNER_INSTRUCTIONSECTION_H
#define RUNNER_INSTRUCTIONSECTION_H

class Runner;
struct Summary;

// 4. Instructions counted by callgrind, offscreen: per reading of sensor 2
// (also with Qt's defaults) and per frame, against the baseline's bench
// build where there is one. Skipped without valgrind.
void instructionSection(const Runner &runner, Summary &summary);

#endif
