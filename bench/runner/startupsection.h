#ifndef RUNNER_STARTUPSECTION_H
#define RUNNER_STARTUPSECTION_H

class Runner;
struct Summary;

// 3. Start-up under Xvfb: from launch to the first whole frame and to the
// first reading on screen, against the floor and Qt's defaults.
void startupSection(const Runner &runner, Summary &summary);

#endif
