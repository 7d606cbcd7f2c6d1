/*
 * Builds a table of programs and arguments, measures every row once per round through
 * Runner::steady(), and derives all the printed and stored figures from the collected runs. The
 * rows are the hub: each later step names a row by its index and reduces its runs through a field
 * selector and a median. The baseline's rows are appended after the fixed ones, and optional
 * indices record whether they exist. The printed tables come first, then the ratios between rows,
 * and last the figures handed to the Summary.
 */
#include "runner/steadysection.h"

#include "runner/console.h"
#include "runner/format.h"
#include "runner/runner.h"
#include "runner/statistics.h"
#include "runner/summary.h"

#include <algorithm>
#include <optional>
#include <vector>

void steadySection(const Runner &runner, Summary &summary)
{
    using Steady = Runner::Steady;
    // One variant: what to launch, and the results gathered for it, one entry in runs per round.
    struct Row
    {
        QString name, bin;
        QStringList args;
        // True for bench builds, which take the harness options and report counts; false for plain
        // programs, which are launched without them.
        bool counts;
        std::vector<Steady> runs;
    };
    const QString scenario = QStringLiteral("steady"), qtDefaults = QStringLiteral("--qt-defaults");
    const QString harness = runner.harness();
    // Later code addresses these rows by number: 0, 1, 2, 5, 8 and 9 are used below, so a new
    // fixed row belongs at the end of this list or those numbers must change with it.
    std::vector<Row> rows{
        {QStringLiteral("dashboard"), runner.dashboard(), {}, false, {}},
        {QStringLiteral("paced"), harness, {scenario}, true, {}},
        {QStringLiteral("unpaced"), harness, {scenario, QStringLiteral("--unpaced")}, true, {}},
        {QStringLiteral("no paint"), harness, {scenario, QStringLiteral("--no-paint")}, true, {}},
        {QStringLiteral("floor"), harness, {scenario, QStringLiteral("--no-sensors")}, true, {}},
        {QStringLiteral("paced, Qt's defaults"), harness, {scenario, qtDefaults}, true, {}},
        {QStringLiteral("no paint, Qt's defaults"), harness, {scenario, QStringLiteral("--no-paint"), qtDefaults}, true, {}},
        {QStringLiteral("paced, fitted 800x480"), harness, {scenario, QStringLiteral("--fit"), QStringLiteral("800x480")}, true, {}},
        {QStringLiteral("paced, fitted 400x1280"), harness, {scenario, QStringLiteral("--fit"), QStringLiteral("400x1280")}, true, {}},
        {QStringLiteral("paced, fitted 720x1280"), harness, {scenario, QStringLiteral("--fit"), QStringLiteral("720x1280")}, true, {}},
        {QStringLiteral("paced, fitted 1920x1080"), harness, {scenario, QStringLiteral("--fit"), QStringLiteral("1920x1080")}, true, {}},
        {QStringLiteral("paced, fitted 1920x480"), harness, {scenario, QStringLiteral("--fit"), QStringLiteral("1920x480")}, true, {}},
    };
    // Places in the table above: 8 is the 400x1280 row and 9 the 720x1280 row.
    const std::size_t paced = 1, turned = 8, portrait = 9;
    const QString bl = runner.baselineLabel();
    // Indices rather than pointers, because a later push_back may move the rows. With twelve fixed
    // rows, a plain baseline gets 12 and its bench build starts at 13.
    std::optional<std::size_t> basePlain;
    if (!runner.baseline().isEmpty()) {
        basePlain = rows.size();
        rows.push_back({bl, runner.baseline(), {}, false, {}});
    }
    // The baseline's own bench build, upright and turned, where it is there.
    std::optional<std::size_t> basePaced;
    // These three rows must stay together and in this order: the comparisons below reach the
    // 400x1280 row as *basePaced + 1 and the 720x1280 row as *basePaced + 2.
    if (const QString base = runner.baselineHarness(); !base.isEmpty()) {
        basePaced = rows.size();
        rows.push_back({bl + QStringLiteral(" paced"), base, {scenario}, true, {}});
        rows.push_back({bl + QStringLiteral(", fitted 400x1280"), base, {scenario, QStringLiteral("--fit"), QStringLiteral("400x1280")}, true, {}});
        rows.push_back({bl + QStringLiteral(", fitted 720x1280"), base, {scenario, QStringLiteral("--fit"), QStringLiteral("720x1280")}, true, {}});
    }
    // Runs after the last row is added, so that the baseline's harness gets the same timing as
    // this build's. The harness takes milliseconds: a warm-up of 5 s is passed as 5000.
    for (Row &r : rows)
        if (r.counts)
            r.args << QStringLiteral("--warmup-ms") << QString::number(runner.warmupS() * 1000)
                   << QStringLiteral("--measure-ms") << QString::number(runner.seconds() * 1000);
    out(QString());
    out(QStringLiteral("1. steady cost under Xvfb: %1 s measured after %2 s of warm-up")
            .arg(runner.seconds()).arg(runner.warmupS()));
    // The rounds are the outer loop, so the runs of one row are spread over the whole session and
    // a passing load does not fall on a single variant.
    for (int i = 0; i < runner.runs(); ++i)
        for (Row &r : rows)
            r.runs.push_back(runner.steady(r.bin, r.args, r.counts));
    using Field = std::optional<double> (*)(const Steady &);
    // Collects one figure from each run of a row and drops the runs that lack it, so the result
    // may be shorter than runs, or empty: 1.2, nothing, 1.4 gives {1.2, 1.4}. Field is a plain
    // function pointer, so a selector lambda cannot capture anything.
    auto pick = [](const Row &r, Field f) {
        std::vector<double> v;
        for (const Steady &s : r.runs)
            if (auto x = f(s))
                v.push_back(*x);
        return v;
    };
    // These fields are plain doubles, wrapped only to fit Field, so pick() keeps every run for
    // them.
    const Field cpu = [](const Steady &s) { return std::optional<double>(s.cpuPerMin); };
    const Field peak = [](const Steady &s) { return std::optional<double>(s.peakRssMiB); };
    const Field rss = [](const Steady &s) { return std::optional<double>(s.rssMiB); };
    // Row 2 is the unpaced one; its median is the denominator of the "vs unpaced" column, where
    // that row itself comes to 1.
    const double unpacedCpu = medianOf(pick(rows[2], cpu));
    const int w = 28;
    out(col(QStringLiteral("variant"), w) + col(QStringLiteral("CPU s/min"), 22) + col(QStringLiteral("vs unpaced"), 11)
        + col(QStringLiteral("X server s/min"), 22) + col(QStringLiteral("GUI thread wake-ups/s"), 25)
        + col(QStringLiteral("peak RSS MiB"), 22) + QStringLiteral("RSS at the end MiB"));
    for (const Row &r : rows)
        out(col(r.name, w) + col(median(pick(r, cpu)), 22) + col(ratio(medianOf(pick(r, cpu)), unpacedCpu), 11)
            + col(median(pick(r, [](const Steady &s) { return std::optional<double>(s.xCpuPerMin); })), 22)
            + col(median(pick(r, [](const Steady &s) { return std::optional<double>(s.guiWakeupsPerS); }), 0), 25)
            + col(median(pick(r, peak), 1), 22) + median(pick(r, rss), 1));
    out(QString());
    out(col(QStringLiteral("variant"), w) + col(QStringLiteral("sensor 1 applied/s"), 22)
        + col(QStringLiteral("sensor 2 applied/s"), 22) + col(QStringLiteral("repaints/s"), 22)
        + QStringLiteral("applied - emitted"));
    // Rows of plain programs are left out, as their readings and repaints are not counted.
    for (const Row &r : rows)
        if (r.counts)
            out(col(r.name, w) + col(median(pick(r, [](const Steady &s) { return s.sensor1PerS; }), 1), 22)
                + col(median(pick(r, [](const Steady &s) { return s.sensor2PerS; }), 1), 22)
                + col(median(pick(r, [](const Steady &s) { return s.framesPerS; }), 1), 22)
                + median(pick(r, [](const Steady &s) { return s.appliedLessEmitted; }), 0));
    out(QStringLiteral("CPU s/min: seconds of CPU a minute, all threads (60 = one core busy). dashboard and "
                       "%1 are plain builds, measured from outside; the others are the bench build, which "
                       "counts readings and repaints. no paint: readings applied, nothing repainted. floor: "
                       "sensors stopped. Qt's defaults: without the program's platform defaults, as before. fitted: "
                       "shown as on a full screen of that size, scaled or turned a quarter. %1 paced and fitted: the "
                       "%1's own bench build, where it was built beside it. "
                       "GUI thread wake-ups: its context switches. applied - emitted: readings applied less "
                       "readings emitted over the measured time; only those in flight at its ends make it differ "
                       "from 0.").arg(bl));

    // Upright and turned ran in turns, so their ratio holds under any load.
    const auto vs = [&](std::size_t a, std::size_t b, Field f) { return medianOf(pick(rows[a], f)) / medianOf(pick(rows[b], f)); };
    // CPU is compared as a ratio of medians, memory as a difference: medians of 3.0 and 2.0 s/min
    // print 1.50x, and 90 and 84.5 MiB print 5.5 MiB more.
    QString turnedLine = QStringLiteral("turned vs upright (paced): 400x1280 %1x CPU, %2 MiB more; 720x1280 %3x CPU, %4 MiB more")
                             .arg(vs(turned, paced, cpu), 0, 'f', 2)
                             .arg(medianOf(pick(rows[turned], peak)) - medianOf(pick(rows[paced], peak)), 0, 'f', 1)
                             .arg(vs(portrait, paced, cpu), 0, 'f', 2)
                             .arg(medianOf(pick(rows[portrait], peak)) - medianOf(pick(rows[paced], peak)), 0, 'f', 1);
    // The baseline's turned rows are divided by its own upright row, which shows what turning
    // costs there, not how the two builds compare.
    if (basePaced)
        turnedLine += QStringLiteral("; %1's: %2x and %3x").arg(bl)
                          .arg(vs(*basePaced + 1, *basePaced, cpu), 0, 'f', 2)
                          .arg(vs(*basePaced + 2, *basePaced, cpu), 0, 'f', 2);
    out(turnedLine);
    // This build against the baseline, each measured the same way.
    QStringList against;
    // Row 0 is set against the plain baseline because both are measured from outside, without the
    // harness.
    if (basePlain)
        against << QStringLiteral("plain build CPU %1x, peak RSS %2x")
                       .arg(vs(0, *basePlain, cpu), 0, 'f', 2).arg(vs(0, *basePlain, peak), 0, 'f', 2);
    // Bench build against bench build, each row paired with the baseline's row of the same
    // arguments.
    if (basePaced)
        against << QStringLiteral("paced CPU %1x, peak RSS %2x; fitted 400x1280 CPU %3x, peak RSS %4x")
                       .arg(vs(paced, *basePaced, cpu), 0, 'f', 2).arg(vs(paced, *basePaced, peak), 0, 'f', 2)
                       .arg(vs(turned, *basePaced + 1, cpu), 0, 'f', 2).arg(vs(turned, *basePaced + 1, peak), 0, 'f', 2);
    if (!against.isEmpty())
        out(QStringLiteral("%1 against %2: %3").arg(runner.label(), bl, against.join(QStringLiteral("; "))));
    // Hands over every run rather than the medians, since the summary formats the runs and takes
    // the ratio itself. precision is the number of decimals shown there.
    const auto side = [&](const QString &figure, std::size_t a, std::size_t b, Field f, int precision) {
        summary.against.push_back({figure, pick(rows[a], f), pick(rows[b], f), precision});
    };
    if (basePlain) {
        side(QStringLiteral("shipped program, CPU s/min"), 0, *basePlain, cpu, 2);
        side(QStringLiteral("shipped program, peak RSS MiB"), 0, *basePlain, peak, 1);
    }
    if (basePaced) {
        side(QStringLiteral("bench build paced, CPU s/min"), paced, *basePaced, cpu, 2);
        side(QStringLiteral("paced, turned 400x1280, CPU s/min"), turned, *basePaced + 1, cpu, 2);
        side(QStringLiteral("paced, turned 400x1280, peak RSS MiB"), turned, *basePaced + 1, peak, 1);
        side(QStringLiteral("GUI thread wake-ups/s, paced"), paced, *basePaced,
             [](const Steady &s) { return std::optional<double>(s.guiWakeupsPerS); }, 0);
    }

    // The plain dashboard over the unpaced bench build; the next figure has the bench build on
    // both sides.
    summary.cpuVsUnpaced = medianOf(pick(rows[0], cpu)) / unpacedCpu;
    summary.pacedCpuVsUnpaced = medianOf(pick(rows[1], cpu)) / unpacedCpu;
    summary.peakRss = pick(rows[0], peak);
    // Row 5 is paced with Qt's defaults, the "before" that the summary prints beside row 0.
    summary.peakRssBefore = pick(rows[5], peak);
    // Covers the baseline's bench rows too. The first value stands in for the missing minimum
    // through value_or, so runs of 0, -3 and 2 leave -3; with no counts at all the figure stays
    // empty.
    for (const Row &r : rows)
        for (double d : pick(r, [](const Steady &s) { return s.appliedLessEmitted; }))
            summary.worstAppliedLessEmitted = std::min(summary.worstAppliedLessEmitted.value_or(d), d);
}
