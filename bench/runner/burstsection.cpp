/*
 * Runs the harness's burst mode the configured number of times for the paced variant and then for
 * the unpaced one, collecting four figures from each run. Each variant becomes one table row of
 * medians with their ranges. Only the paced row also goes on to the shared Summary, which the
 * report prints at its end.
 */
#include "runner/burstsection.h"

#include "runner/console.h"
#include "runner/format.h"
#include "runner/runner.h"
#include "runner/summary.h"

#include <vector>

void burstSection(const Runner &runner, Summary &summary)
{
    out(QString());
    out(QStringLiteral("2. worst burst of sensor 2: 1,100 readings with no delay, through the queued slot"));
    out(col(QStringLiteral("variant"), 11) + col(QStringLiteral("all applied ms"), 22) + col(QStringLiteral("shown ms"), 22)
        + col(QStringLiteral("longest stall ms"), 22) + QStringLiteral("frames painted"));
    for (const bool paced : {true, false}) {
        // Declared inside the variant loop so that each variant starts with empty samples and no
        // paced run counts towards the unpaced medians.
        std::vector<double> applied, shown, stall, frames;
        for (int i = 0; i < runner.runs(); ++i) {
            QStringList args{QStringLiteral("burst")};
            if (!paced)
                args << QStringLiteral("--unpaced");
            const auto f = runner.once(args, "burst", nullptr);
            applied.push_back(f[QStringLiteral("applied_ms")]);
            shown.push_back(f[QStringLiteral("shown_ms")]);
            stall.push_back(f[QStringLiteral("stall_ms")]);
            frames.push_back(f[QStringLiteral("frames")]);
        }
        // The widths 11 and 22 repeat those of the header row; change both together or the columns
        // drift apart.
        out(col(paced ? QStringLiteral("paced") : QStringLiteral("unpaced"), 11) + col(median(applied), 22)
            + col(median(shown), 22) + col(median(stall), 22) + median(frames, 0));
        if (paced)
            summary.burst = median(applied) + QStringLiteral(" / ") + median(shown) + QStringLiteral(" / ") + median(stall);
    }
    out(QStringLiteral("(from the first emission; a run reports only once all 1,100 are applied; shown: the "
                       "frame holding the last reading has been flushed; stall: longest gap between ticks of a "
                       "1 ms timer)"));
}
