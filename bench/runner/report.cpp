/*
 * Prints the report from start to finish: it checks BENCH_ONLY, describes the machine and the
 * builds compared, runs the wanted sections in a fixed order and ends with the summary. One
 * Summary is handed to each section that runs, and summarySection prints it after the last of
 * them.
 */
#include "runner/report.h"

#include "runner/burstsection.h"
#include "runner/console.h"
#include "runner/instructionsection.h"
#include "runner/procsample.h"
#include "runner/runner.h"
#include "runner/startupsection.h"
#include "runner/steadysection.h"
#include "runner/summary.h"

#include <QDateTime>
#include <QStringList>
#include <QThread>

void printReport(const Runner &runner)
{
    const QStringList sections{QStringLiteral("steady"), QStringLiteral("burst"), QStringLiteral("startup"),
                               QStringLiteral("instructions")};
    // Unset or empty gives an empty list, which wants() takes as every section. Names are compared
    // as written, so "steady, burst" is refused for the space before burst.
    const QStringList only = qEnvironmentVariable("BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &o : only)
        if (!sections.contains(o))
            die(QStringLiteral("BENCH_ONLY: no section \"%1\"; the sections are %2").arg(o, sections.join(QStringLiteral(", "))));
    auto wants = [&only](const char *section) { return only.isEmpty() || only.contains(QLatin1String(section)); };

    out(QStringLiteral("dashboard benchmarks, %1; %2 CPUs; load average %3")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODate)).arg(QThread::idealThreadCount()).arg(loadAverage()));
    out(QStringLiteral("each figure: median (lowest..highest) over %1 runs").arg(runner.runs()));
    if (!runner.baseline().isEmpty())
        out(QStringLiteral("%1: %2; %3: %4%5")
                .arg(runner.label(), runner.dashboard(), runner.baselineLabel(), runner.baseline(),
                     runner.baselineHarness().isEmpty() ? QStringLiteral(" (no bench build beside it)") : QString()));
    Summary summary;
    if (wants("steady"))
        steadySection(runner, summary);
    if (wants("burst"))
        burstSection(runner, summary);
    if (wants("startup"))
        startupSection(runner, summary);
    if (wants("instructions"))
        instructionSection(runner, summary);
    summarySection(summary, runner.label(), runner.baselineLabel());
    // Read a second time so that a load that changed during the run shows against the header's
    // figure.
    out(QStringLiteral("finished; load average %1").arg(loadAverage()));
}
