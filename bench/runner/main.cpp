// Runs the dashboard's benchmarks and prints their figures: the median and
// the range over several runs, with ratios to the other variants measured
// in the same run.
//
//   bench_runner BUILD_DIR [--baseline PATH]
//
// BUILD_DIR holds dashboard and bench/dashboard_bench. --baseline adds the
// steady cost of another build of the dashboard (say, an older one) as one
// more row. The environment sets the effort: BENCH_RUNS (default 5),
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
    QString baseline;
    const QtIndex b = args.indexOf(QStringLiteral("--baseline"));
    if (b >= 0) {
        baseline = args.value(b + 1);
        args.erase(args.begin() + b, args.begin() + qMin(b + 2, args.size()));
        if (baseline.isEmpty())
            die(QStringLiteral("--baseline needs the path of a dashboard program"));
    }
    if (args.size() != 1)
        die(QStringLiteral("usage: bench_runner BUILD_DIR [--baseline PATH]"));
    const Runner runner(args[0], baseline);
    printReport(runner);
    return 0;
}
