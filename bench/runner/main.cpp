// Runs the dashboard's benchmarks and prints their figures: the median and
// the range over several runs, with ratios to the other variants measured
// in the same run.
//
//   bench_runner BUILD_DIR [--baseline PATH] [--label NAME] [--baseline-label NAME]
//
// BUILD_DIR holds dashboard and bench/dashboard_bench. --baseline adds the
// steady cost of another build of the dashboard (say, an older one, or one
// on another Qt) as one more row, and its bench build's figures where it
// was built beside it. The labels name the two sides in the report ("this
// build" and "baseline" unless given). The environment sets the effort: BENCH_RUNS (default 5),
// BENCH_WARMUP_S (5) and BENCH_SECONDS (10, measured after the warm-up);
// BENCH_ONLY picks sections (steady, burst, startup, instructions, comma
// separated).

#include "runner/console.h"
#include "runner/report.h"
#include "runner/runner.h"
#include "toolkit/qtcompat.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The option's value, taken out of args; fallback when it is not given.
    const auto take = [&args](const QString &option, const QString &what, const QString &fallback) {
        const QtIndex i = args.indexOf(option);
        if (i < 0)
            return fallback;
        const QString value = args.value(i + 1);
        args.erase(args.begin() + i, args.begin() + qMin(i + 2, args.size()));
        if (value.isEmpty())
            die(QStringLiteral("%1 needs %2").arg(option, what));
        return value;
    };
    const QString baseline = take(QStringLiteral("--baseline"), QStringLiteral("the path of a dashboard program"), QString());
    const QString label = take(QStringLiteral("--label"), QStringLiteral("a name for this build"), QStringLiteral("this build"));
    const QString baselineLabel = take(QStringLiteral("--baseline-label"), QStringLiteral("a name for the baseline"), QStringLiteral("baseline"));
    if (args.size() != 1)
        die(QStringLiteral("usage: bench_runner BUILD_DIR [--baseline PATH] [--label NAME] [--baseline-label NAME]"));
    const Runner runner(args[0], baseline, label, baselineLabel);
    printReport(runner);
    return 0;
}
