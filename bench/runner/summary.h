#ifndef RUNNER_SUMMARY_H
#define RUNNER_SUMMARY_H

#include <QString>

#include <optional>
#include <vector>

// The figures that the targets name, gathered from the sections run; a
// section left out leaves its figures empty.
struct Summary
{
    std::optional<double> cpuVsUnpaced, pacedCpuVsUnpaced, firstFrameRatio, worstAppliedLessEmitted;
    std::vector<double> peakRss, peakRssBefore;
    QString firstFrame, firstFrameBefore, burst;
    // This build's steady costs and first frame as ratios to the baseline's; empty: no baseline.
    QString vsBaseline, firstFrameVsBaseline;
};

// The last section: those figures in one place, "-" for any not measured.
void summarySection(const Summary &s);

#endif
