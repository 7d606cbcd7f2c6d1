/*
 * Prints the figures the sections left in the Summary and measures nothing itself, so it has to
 * run after them. Figures that are optional or kept as text fall back to "-" when empty. The table
 * against the baseline follows only if a section added a row to it, and its ratios are computed
 * here from the raw runs.
 */
#include "runner/summary.h"

#include "runner/console.h"
#include "runner/format.h"
#include "runner/statistics.h"

void summarySection(const Summary &s, const QString &label, const QString &baselineLabel)
{
    // Two decimals and an x: 0.5 becomes 0.50x.
    auto x = [](const std::optional<double> &v) { return v ? QStringLiteral("%1x").arg(*v, 0, 'f', 2) : QStringLiteral("-"); };
    out(QString());
    out(QStringLiteral("the figures in one place (medians; this run's own 'before' where there is one)"));
    out(QStringLiteral("  steady CPU vs unpaced:       dashboard %1, paced bench build %2")
            .arg(x(s.cpuVsUnpaced), x(s.pacedCpuVsUnpaced)));
    out(QStringLiteral("  peak RSS MiB:                %1, with Qt's defaults %2")
            .arg(median(s.peakRss, 1), median(s.peakRssBefore, 1)));
    // The two times arrive as text already formatted by the start-up section, so an empty string
    // marks them as not measured.
    out(QStringLiteral("  first whole frame ms:        %1, with Qt's defaults %2: %3")
            .arg(s.firstFrame.isEmpty() ? QStringLiteral("-") : s.firstFrame,
                 s.firstFrameBefore.isEmpty() ? QStringLiteral("-") : s.firstFrameBefore, x(s.firstFrameRatio)));
    out(QStringLiteral("  burst applied / shown / longest stall ms: %1").arg(s.burst.isEmpty() ? QStringLiteral("-") : s.burst));
    out(QStringLiteral("  readings applied less emitted, lowest of all steady runs: %1")
            .arg(s.worstAppliedLessEmitted ? QString::number(*s.worstAppliedLessEmitted, 'f', 0) : QStringLiteral("-")));
    if (s.against.empty())
        return;
    out(QString());
    out(QStringLiteral("%1 against %2 (medians; %1 / %2)").arg(label, baselineLabel));
    const int w = 44, v = 26;
    out(QStringLiteral("  ") + col(QStringLiteral("figure"), w) + col(label, v) + col(baselineLabel, v)
        + label + QStringLiteral(" / ") + baselineLabel);
    // A count taken once (callgrind's) has no range.
    const auto figure = [](const std::vector<double> &runs, int precision) {
        // A single value is printed plainly, 7.25 at precision 1 with one decimal; other sizes go
        // through median().
        return runs.size() == 1 ? QString::number(runs[0], 'f', precision) : median(runs, precision);
    };
    // This build is the numerator, so medians of 3 and 4 give 0.75, and a ratio below 1 means the
    // lower figure is this build's.
    for (const Summary::Against &a : s.against)
        out(QStringLiteral("  ") + col(a.figure, w) + col(figure(a.mine, a.precision), v)
            + col(figure(a.base, a.precision), v) + ratio(medianOf(a.mine), medianOf(a.base)));
}
