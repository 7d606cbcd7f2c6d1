/*
 * Launches the programs under test and turns what they print, and what /proc says of them, into
 * figures. The constructor settles paths and effort and dies early if something needed is absent.
 * After that steady() and once() follow one path: start a virtual X server, start the program with
 * environment(), wait for its line with readLine(), stop it with finish() and parse the line with
 * fields(). steady() samples twice and reports the difference as rates, while once() returns the
 * figures of a single line.
 */
#include "runner/runner.h"

#include "monotonic.h"
#include "runner/console.h"
#include "runner/procsample.h"
#include "runner/xvfb.h"
#include "toolkit/qtcompat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

// An unset variable gives the fallback. One that is set must parse to a number above zero, so "0",
// "abc" and an empty value all end the run.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    if (qEnvironmentVariableIsSet(name) && (!ok || v <= 0))
        die(QStringLiteral("%1 must be a positive whole number, not \"%2\"")
                .arg(QLatin1String(name), qEnvironmentVariable(name)));
    return ok ? v : fallback;
}

// key=value pairs of a line the harness printed.
QMap<QString, double> fields(const QByteArray &line)
{
    QMap<QString, double> m;
    for (const QByteArray &part : line.trimmed().split(' ')) {
        const QtIndex eq = part.indexOf('=');
        // Words without a key are skipped: "mark 0 frames=12" yields only frames = 12.
        if (eq > 0)
            m.insert(QString::fromLatin1(part.left(eq)), part.mid(eq + 1).toDouble());
    }
    return m;
}

QByteArray readLine(QProcess &p, const QByteArray &prefix, int timeoutMs)
{
    // Widened before multiplying: 35000 ms is 35,000,000,000 ns, too large for an int.
    const qint64 deadline = monotonicNs() + qint64(timeoutMs) * 1000000;
    while (monotonicNs() < deadline) {
        // Lines already buffered are read before the state is checked, so a program that prints
        // its result and quits at once is still heard. Lines with another prefix are dropped.
        while (p.canReadLine()) {
            const QByteArray line = p.readLine();
            if (line.startsWith(prefix))
                return line;
        }
        if (p.state() != QProcess::Running)
            break;
        p.waitForReadyRead(100);
    }
    die(QStringLiteral("%1 %2 did not report \"%3\" in time; its errors:\n%4")
            .arg(p.program(), p.arguments().join(QLatin1Char(' ')), QString::fromLatin1(prefix),
                 QString::fromLocal8Bit(p.readAllStandardError())));
}

// Asks first, since the steady scenario runs until SIGTERM, and kills the process if it has not
// ended within five seconds.
void finish(QProcess &p)
{
    if (p.state() == QProcess::Running)
        p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
    }
}

} // namespace

QString Runner::baselineHarness() const
{
    if (m_baseline.isEmpty())
        return QString();
    // The baseline is the path of a dashboard program, so its harness is looked for in bench/
    // beside it, laid out as in BUILD_DIR.
    const QString candidate = QFileInfo(m_baseline).absolutePath() + QStringLiteral("/bench/dashboard_bench");
    return QFileInfo(candidate).isExecutable() ? candidate : QString();
}

Runner::Runner(const QString &buildDir, const QString &baseline, const QString &label, const QString &baselineLabel)
    : m_dashboard(QDir(buildDir).filePath(QStringLiteral("dashboard"))),
      m_harness(QDir(buildDir).filePath(QStringLiteral("bench/dashboard_bench"))),
      m_baseline(baseline),
      m_label(label),
      m_baselineLabel(baselineLabel),
      m_runs(envInt("BENCH_RUNS", 5)),
      m_warmupS(envInt("BENCH_WARMUP_S", 5)),
      m_seconds(envInt("BENCH_SECONDS", 10))
{
    for (const QString &bin : {m_dashboard, m_harness, m_baseline})
        if (!bin.isEmpty() && !QFileInfo(bin).isExecutable())
            die(QStringLiteral("%1 is missing; build first (make bench does)").arg(bin));
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        die(QStringLiteral("Xvfb is not installed; `make deps` installs it"));
    if (!m_runtime.isValid())
        die(QStringLiteral("cannot make a temporary directory"));
    // Qt expects XDG_RUNTIME_DIR to be accessible to its owner alone.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment Runner::environment(const QString &display, bool offscreen) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    if (offscreen) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        // A platform set in the caller's shell would otherwise win over the X display given here.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    return env;
}

Runner::Steady Runner::steady(const QString &bin, const QStringList &args, bool counts) const
{
    // Declared before the process so that it is destroyed after it; the display outlasts its
    // client.
    Xvfb x;
    QProcess app;
    app.setProcessEnvironment(environment(x.display()));
    app.start(bin, args);
    if (!app.waitForStarted(5000))
        die(QStringLiteral("cannot start %1: %2").arg(bin, app.errorString()));

    QMap<QString, double> c0, c1;
    if (counts)
        c0 = fields(readLine(app, "mark 0", (m_warmupS + 30) * 1000));
    else
        QThread::sleep(ulong(m_warmupS));
    // Rates use the measured time between t0 and t1, not the seconds asked for, so a late mark or
    // sleep does not distort them.
    const qint64 t0 = monotonicNs();
    const ProcSample a0 = sampleProcess(app.processId()), x0 = sampleProcess(x.pid());
    if (counts)
        c1 = fields(readLine(app, "mark 1", (m_seconds + 30) * 1000));
    else
        QThread::sleep(ulong(m_seconds));
    const qint64 t1 = monotonicNs();
    const ProcSample a1 = sampleProcess(app.processId()), x1 = sampleProcess(x.pid());
    finish(app);

    const double secs = double(t1 - t0) / 1e9;
    Steady s;
    // Scaled to a minute: 0.5 CPU seconds over 10 s is 3 per minute.
    s.cpuPerMin = (a1.cpuS - a0.cpuS) * 60 / secs;
    s.xCpuPerMin = (x1.cpuS - x0.cpuS) * 60 / secs;
    s.peakRssMiB = a1.peakRssMiB;
    s.rssMiB = a1.rssMiB;
    s.guiWakeupsPerS = (a1.guiSwitches - a0.guiSwitches) / secs;
    if (counts) {
        s.sensor1PerS = (c1[QStringLiteral("readings1")] - c0[QStringLiteral("readings1")]) / secs;
        s.sensor2PerS = (c1[QStringLiteral("readings2")] - c0[QStringLiteral("readings2")]) / secs;
        s.framesPerS = (c1[QStringLiteral("frames")] - c0[QStringLiteral("frames")]) / secs;
        double applied = 0, emitted = 0;
        for (const char *n : {"1", "2"}) {
            const QString r = QStringLiteral("readings") + QLatin1String(n), e = QStringLiteral("emitted") + QLatin1String(n);
            applied += c1[r] - c0[r];
            emitted += c1[e] - c0[e];
        }
        // Negative when more readings were emitted than applied between the marks, that is, when
        // the queue grew; positive when a backlog from before the first mark was worked off.
        s.appliedLessEmitted = applied - emitted;
    }
    return s;
}

QMap<QString, double> Runner::once(const QStringList &args, const QByteArray &prefix, qint64 *launchNs,
                                   const QString &harness) const
{
    const QString bin = harness.isEmpty() ? m_harness : harness;
    Xvfb x;
    QProcess app;
    app.setProcessEnvironment(environment(x.display()));
    // Taken before start(), so that times counted from it include creating the process. It can be
    // subtracted from the harness's own timestamps because both use the monotonic clock.
    const qint64 launched = monotonicNs();
    app.start(bin, args);
    if (!app.waitForStarted(5000))
        die(QStringLiteral("cannot start %1: %2").arg(bin, app.errorString()));
    const QByteArray line = readLine(app, prefix, 30000);
    finish(app);
    if (launchNs)
        *launchNs = launched;
    return fields(line);
}
