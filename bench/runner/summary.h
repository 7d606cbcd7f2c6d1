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
    // This build's figures beside the baseline's, measured the same way
    // in the same run; empty: no baseline.
    struct Against
    {
        QString figure;
        std::vector<double> mine, base;
        int precision;
    };
    std::vector<Against> against;
};

// The last section: those figures in one place, "-" for any not measured,
// then this build against the baseline, with the ratio of the medians.
void summarySection(const Summary &s, const QString &label, const QString &baselineLabel);

#endif
