#include "runner/summary.h"

#include "runner/console.h"
#include "runner/format.h"

void summarySection(const Summary &s)
{
    auto x = [](const std::optional<double> &v) { return v ? QStringLiteral("%1x").arg(*v, 0, 'f', 2) : QStringLiteral("-"); };
    out(QString());
    out(QStringLiteral("the figures in one place (medians; this run's own 'before' where there is one)"));
    out(QStringLiteral("  steady CPU vs unpaced:       dashboard %1, paced bench build %2")
            .arg(x(s.cpuVsUnpaced), x(s.pacedCpuVsUnpaced)));
    out(QStringLiteral("  peak RSS MiB:                %1, with Qt's defaults %2")
            .arg(median(s.peakRss, 1), median(s.peakRssBefore, 1)));
    out(QStringLiteral("  first whole frame ms:        %1, with Qt's defaults %2: %3")
            .arg(s.firstFrame.isEmpty() ? QStringLiteral("-") : s.firstFrame,
                 s.firstFrameBefore.isEmpty() ? QStringLiteral("-") : s.firstFrameBefore, x(s.firstFrameRatio)));
    out(QStringLiteral("  burst applied / shown / longest stall ms: %1").arg(s.burst.isEmpty() ? QStringLiteral("-") : s.burst));
    out(QStringLiteral("  readings applied less emitted, lowest of all steady runs: %1")
            .arg(s.worstAppliedLessEmitted ? QString::number(*s.worstAppliedLessEmitted, 'f', 0) : QStringLiteral("-")));
    if (!s.vsBaseline.isEmpty())
        out(QStringLiteral("  ") + s.vsBaseline);
    if (!s.firstFrameVsBaseline.isEmpty())
        out(QStringLiteral("  ") + s.firstFrameVsBaseline);
}
