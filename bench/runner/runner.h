#ifndef RUNNER_RUNNER_H
#define RUNNER_RUNNER_H

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// What every section shares: the programs measured, a private runtime
// directory for them, the effort the environment asks for (BENCH_RUNS,
// BENCH_WARMUP_S, BENCH_SECONDS) and the two ways to run a program under
// its own Xvfb and measure it.
class Runner
{
public:
    // Dies, naming the remedy, if a program or Xvfb is missing.
    // The labels name this build and the baseline in the report.
    Runner(const QString &buildDir, const QString &baseline, const QString &label, const QString &baselineLabel);

    // One steady run; the counts come only from the bench build.
    struct Steady
    {
        double cpuPerMin = 0, xCpuPerMin = 0, peakRssMiB = 0, rssMiB = 0, guiWakeupsPerS = 0;
        std::optional<double> sensor1PerS, sensor2PerS, framesPerS, appliedLessEmitted;
    };

    QString dashboard() const { return m_dashboard; }
    QString harness() const { return m_harness; }
    QString baseline() const { return m_baseline; } // empty: none
    QString label() const { return m_label; }
    QString baselineLabel() const { return m_baselineLabel; }
    // The baseline's bench harness, where it was built beside it (a build
    // directory's dashboard and bench/dashboard_bench); empty: none.
    QString baselineHarness() const;
    int runs() const { return m_runs; }
    int warmupS() const { return m_warmupS; }
    int seconds() const { return m_seconds; }

    QProcessEnvironment environment(const QString &display, bool offscreen = false) const;
    // bin, measured for seconds() after warmupS(); with counts, bin is the
    // harness and its marks bound the measured time.
    Steady steady(const QString &bin, const QStringList &args, bool counts) const;
    // The harness's key=value pairs from the first line it prints that
    // starts with prefix; launchNs, if given, gets when it was launched.
    // harness: another build's (the baseline's); empty: this build's.
    QMap<QString, double> once(const QStringList &args, const QByteArray &prefix, qint64 *launchNs,
                               const QString &harness = QString()) const;

private:
    const QString m_dashboard, m_harness, m_baseline, m_label, m_baselineLabel;
    QTemporaryDir m_runtime;
    const int m_runs, m_warmupS, m_seconds;
};

#endif
