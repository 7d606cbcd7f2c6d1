#ifndef RUNNER_INSTRUCTIONSECTION_H
#define RUNNER_INSTRUCTIONSECTION_H

class Runner;

// 4. Instructions counted by callgrind, offscreen: per reading of sensor 2
// (also with Qt's defaults) and per frame. Skipped without valgrind.
void instructionSection(const Runner &runner);

#endif
