/*
 * Launches the harness once per variant in each round, turns the time marks it prints into
 * milliseconds since launch, and prints one table row of medians per variant. The paced and
 * Qt's-defaults figures then go into the Summary for the last section. Once the runs are done,
 * variants are found by their place in the vector, so the order in which they are added carries
 * meaning.
 */
#include "runner/startupsection.h"

#include "runner/console.h"
#include "runner/format.h"
#include "runner/runner.h"
#include "runner/statistics.h"
#include "runner/summary.h"

#include <vector>

void startupSection(const Runner &runner, Summary &summary)
{
    out(QString());
    out(QStringLiteral("3. start-up under Xvfb, from launch"));
    struct Variant
    {
        QString name;
        QStringList args;
        std::vector<double> frame, reading;
        QString harness; // empty: this build's
    };
    // Indices 1 and 2 supply the denominators of the two ratio columns, and 0 and 2 feed the
    // summary, so a new variant must not shift them.
    std::vector<Variant> variants{
        {QStringLiteral("paced"), {}, {}, {}, {}},
        {QStringLiteral("floor"), {QStringLiteral("--no-sensors")}, {}, {}, {}},
        {QStringLiteral("paced, Qt's defaults"), {QStringLiteral("--qt-defaults")}, {}, {}, {}},
    };
    // The baseline's bench build, where it was built beside it.
    const QString base = runner.baselineHarness();
    // Lands at index 3, which the last step reads under this same condition.
    if (!base.isEmpty())
        variants.push_back({runner.baselineLabel() + QStringLiteral(" paced"), {}, {}, {}, base});
    // Variants take turns within a round, so a slow drift in the machine's load touches them all
    // alike.
    for (int i = 0; i < runner.runs(); ++i) {
        for (Variant &v : variants) {
            qint64 launched = 0;
            const auto f = runner.once(QStringList{QStringLiteral("startup")} + v.args, "startup", &launched, v.harness);
            // Nanoseconds to milliseconds: a launch at 2000000000 and a frame at 2150000000 give
            // 150.
            v.frame.push_back((f[QStringLiteral("first_frame_ns")] - double(launched)) / 1e6);
            // The floor's sensors may send a few readings before they stop.
            if (!v.args.contains(QStringLiteral("--no-sensors")))
                v.reading.push_back((f[QStringLiteral("first_reading_ns")] - double(launched)) / 1e6);
        }
    }
    const int w = 25;
    out(col(QStringLiteral("variant"), w) + col(QStringLiteral("first whole frame ms"), 25) + col(QStringLiteral("vs floor"), 9)
        + col(QStringLiteral("vs Qt's defaults"), 17) + QStringLiteral("first reading shown ms"));
    const double floorMs = medianOf(variants[1].frame), beforeMs = medianOf(variants[2].frame);
    for (const Variant &v : variants)
        out(col(v.name, w) + col(median(v.frame, 1), 25) + col(ratio(medianOf(v.frame), floorMs), 9)
            + col(ratio(medianOf(v.frame), beforeMs), 17) + median(v.reading, 1));
    out(QStringLiteral("(the bench build, from the runner's launch to the end of the frame; Qt's defaults: without "
                       "the program's platform defaults, as before)"));
    summary.firstFrame = median(variants[0].frame, 1);
    summary.firstFrameBefore = median(variants[2].frame, 1);
    summary.firstFrameRatio = medianOf(variants[0].frame) / beforeMs;
    if (!base.isEmpty())
        summary.against.push_back({QStringLiteral("first whole frame ms, bench build"), variants[0].frame, variants[3].frame, 1});
}
