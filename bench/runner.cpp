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

#include "monotonic.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void die(const QString &message)
{
    std::fprintf(stderr, "bench: %s\n", qPrintable(message));
    std::exit(1);
}

void out(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Unset gives the fallback; set to anything but a positive number, or to nothing, ends the run, so
// a typing error cannot pass as the default. BENCH_RUNS=0 and BENCH_RUNS=ten both stop here.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    if (qEnvironmentVariableIsSet(name) && (!ok || v <= 0))
        die(QStringLiteral("%1 must be a positive whole number, not \"%2\"")
                .arg(QLatin1String(name), qEnvironmentVariable(name)));
    return ok ? v : fallback;
}

// CPU seconds (user and system, all threads) and memory of a live process.
struct ProcSample
{
    double cpuS = 0;
    double rssMiB = 0;
    double peakRssMiB = 0;
    double guiSwitches = 0; // context switches of the main (GUI) thread
};

// Reads three files under /proc. The CPU time and the switches are totals since the process began,
// so a caller takes two samples and subtracts; the memory figures are used as they stand. What
// cannot be read stays 0, and if stat cannot be opened nothing else is tried.
ProcSample sampleProcess(qint64 pid)
{
    ProcSample s;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return s;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which may hold spaces: state is the
    // 3rd field, utime and stime the 14th and 15th.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // f[0] is the 3rd field, so the nth field is f[n - 3]: utime is f[11] and stime f[12]. Both
    // are in clock ticks; at 100 ticks a second, 250 + 50 ticks make 3 s.
    if (f.size() > 12)
        s.cpuS = double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &l : status.readAll().split('\n')) {
            // simplified() turns the tab and padding into single spaces, so the key is kv[0] and
            // the number kv[1]. The kernel gives these sizes in kB: 51200 becomes 50 MiB.
            const QList<QByteArray> kv = l.simplified().split(' ');
            if (kv.size() >= 2 && kv[0] == "VmRSS:")
                s.rssMiB = kv[1].toDouble() / 1024;
            if (kv.size() >= 2 && kv[0] == "VmHWM:")
                s.peakRssMiB = kv[1].toDouble() / 1024;
        }
    }
    QFile task(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (task.open(QIODevice::ReadOnly)) {
        for (const QByteArray &l : task.readAll().split('\n')) {
            const QList<QByteArray> kv = l.simplified().split(' ');
            // The ending matches nonvoluntary_ctxt_switches as well, so the sum covers both kinds.
            if (kv.size() >= 2 && kv[0].endsWith("voluntary_ctxt_switches:"))
                s.guiSwitches += kv[1].toDouble();
        }
    }
    return s;
}

// key=value pairs of a line the harness printed.
QMap<QString, double> fields(const QByteArray &line)
{
    // Words without an equals sign are passed over: "mark 0 readings1=12 frames=3" gives readings1
    // 12 and frames 3. A value that is no number becomes 0, and so does a key that a caller looks
    // up but the line lacks.
    QMap<QString, double> m;
    for (const QByteArray &part : line.trimmed().split(' ')) {
        const int eq = part.indexOf('=');
        if (eq > 0)
            m.insert(QString::fromLatin1(part.left(eq)), part.mid(eq + 1).toDouble());
    }
    return m;
}

// A private X server for one measurement, so that its CPU time is the
// dashboard's drawing alone.
class Xvfb
{
public:
    // With -displayfd the server picks a free display number and writes it to the given
    // descriptor, here its stdout, once it is ready. Reading the number therefore also waits for
    // the server, and servers side by side do not clash.
    Xvfb()
    {
        m_proc.setProgram(QStringLiteral("Xvfb"));
        m_proc.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1600x900x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start();
        if (!m_proc.waitForStarted(5000))
            die(QStringLiteral("cannot start Xvfb (%1); `make deps` installs it").arg(m_proc.errorString()));
        // The number may come in pieces, so the newline marks its end: "1" followed by "2" and a
        // newline must give :12, not :1. The loop also ends when no output comes for 10 s or the
        // server exits.
        QByteArray display;
        while (!display.contains('\n') && m_proc.waitForReadyRead(10000))
            display += m_proc.readAllStandardOutput();
        if (!display.contains('\n'))
            die(QStringLiteral("Xvfb gave no display number: %1")
                    .arg(QString::fromLocal8Bit(m_proc.readAllStandardError())));
        m_display = QStringLiteral(":") + QString::fromLatin1(display.trimmed());
    }
    ~Xvfb()
    {
        m_proc.terminate();
        if (!m_proc.waitForFinished(5000))
            m_proc.kill();
        m_proc.waitForFinished(1000);
    }
    QString display() const { return m_display; }
    qint64 pid() const { return m_proc.processId(); }

private:
    QProcess m_proc;
    QString m_display;
};

// Holds the settings, the programs' paths and a private runtime directory for one run. run() calls
// the sections; those for steady cost, burst and start-up launch programs through steady() or
// once(), print a table and leave their main figures in m_summary, which summarySection() prints
// at the end.
class Runner
{
public:
    Runner(const QString &buildDir, const QString &baseline)
        : m_dashboard(QDir(buildDir).filePath(QStringLiteral("dashboard"))),
          m_harness(QDir(buildDir).filePath(QStringLiteral("bench/dashboard_bench"))),
          m_baseline(baseline)
    {
        // Checked before the first measurement, since a missing program would otherwise surface
        // minutes into the run. An empty baseline means that none was given and is passed over.
        for (const QString &bin : {m_dashboard, m_harness, m_baseline})
            if (!bin.isEmpty() && !QFileInfo(bin).isExecutable())
                die(QStringLiteral("%1 is missing; build first (make bench does)").arg(bin));
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            die(QStringLiteral("Xvfb is not installed; `make deps` installs it"));
        if (!m_runtime.isValid())
            die(QStringLiteral("cannot make a temporary directory"));
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void run();

private:
    // An empty list selects every section, so BENCH_ONLY unset, empty or holding just commas runs
    // them all.
    bool wants(const char *section) const
    {
        return m_only.isEmpty() || m_only.contains(QLatin1String(section));
    }
    void steadySection();
    void burstSection();
    void startupSection();
    void instructionSection();
    void summarySection() const;
    struct Steady
    {
        double cpuPerMin = 0, xCpuPerMin = 0, peakRssMiB = 0, rssMiB = 0, guiWakeupsPerS = 0;
        // Set for the bench build, which prints its counts. For a plain build they stay empty, not
        // 0, so pick() leaves them out of the medians and of the worst difference.
        std::optional<double> sensor1PerS, sensor2PerS, framesPerS, appliedLessEmitted;
    };

    QProcessEnvironment environment(const QString &display, bool offscreen = false) const;
    QByteArray readLine(QProcess &p, const QByteArray &prefix, int timeoutMs) const;
    void finish(QProcess &p) const;
    Steady steady(const QString &bin, const QStringList &args, bool counts) const;
    QMap<QString, double> once(const QStringList &args, const QByteArray &prefix, qint64 *launchNs) const;

    const QString m_dashboard, m_harness, m_baseline;
    QTemporaryDir m_runtime;
    const int m_runs = envInt("BENCH_RUNS", 5);
    const int m_warmupS = envInt("BENCH_WARMUP_S", 5);
    const int m_seconds = envInt("BENCH_SECONDS", 10);
    // The figures that the targets name, gathered from the sections run.
    struct Summary
    {
        std::optional<double> cpuVsUnpaced, pacedCpuVsUnpaced, firstFrameRatio, worstAppliedLessEmitted;
        std::vector<double> peakRss, peakRssBefore;
        QString firstFrame, firstFrameBefore, burst;
    } m_summary;
    const QStringList m_only = qEnvironmentVariable("BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
};

// Takes out what would steer Qt away from the wanted platform: a WAYLAND_DISPLAY or
// QT_QPA_PLATFORM inherited from the desktop could send the window to the user's session instead
// of the private server. With offscreen set, display is not used and may be empty.
QProcessEnvironment Runner::environment(const QString &display, bool offscreen) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    if (offscreen) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    return env;
}

// Returns the first line that begins with prefix and drops those before it. Buffered lines are
// read before the state is looked at, so a line printed just before the program quit is still
// found. Without such a line in time, the whole benchmark ends.
QByteArray Runner::readLine(QProcess &p, const QByteArray &prefix, int timeoutMs) const
{
    const qint64 deadline = monotonicNs() + qint64(timeoutMs) * 1000000;
    while (monotonicNs() < deadline) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine();
            if (line.startsWith(prefix))
                return line;
        }
        if (p.state() != QProcess::Running)
            break;
        // No event loop runs in this program, so this wait is what brings in output and notices an
        // exit. Its 100 ms bound lets the deadline be checked again.
        p.waitForReadyRead(100);
    }
    die(QStringLiteral("%1 %2 did not report \"%3\" in time; its errors:\n%4")
            .arg(p.program(), p.arguments().join(QLatin1Char(' ')), QString::fromLatin1(prefix),
                 QString::fromLocal8Bit(p.readAllStandardError())));
}

// Programs in the steady section run until told to stop, so they get SIGTERM; the harness in its
// other scenarios quits by itself and may be gone already. One still there after 5 s is killed.
void Runner::finish(QProcess &p) const
{
    if (p.state() == QProcess::Running)
        p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
    }
}

// One run of one variant with an X server of its own. Totals read at both ends of the measured
// time are subtracted, which leaves out start-up and warm-up. With counts set the harness's mark
// lines give the two moments; a plain build prints none, so the runner sleeps instead.
Runner::Steady Runner::steady(const QString &bin, const QStringList &args, bool counts) const
{
    // Declared before app, so it is destroyed after it: the server must outlast its client.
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
    const qint64 t0 = monotonicNs();
    const ProcSample a0 = sampleProcess(app.processId()), x0 = sampleProcess(x.pid());
    if (counts)
        c1 = fields(readLine(app, "mark 1", (m_seconds + 30) * 1000));
    else
        QThread::sleep(ulong(m_seconds));
    const qint64 t1 = monotonicNs();
    const ProcSample a1 = sampleProcess(app.processId()), x1 = sampleProcess(x.pid());
    // Comes after the last sample, because the /proc entries go away with the process.
    finish(app);

    const double secs = double(t1 - t0) / 1e9;
    Steady s;
    // Scaled to a minute: 1.5 s of CPU over 10 s is 9 s a minute, or 15% of one core. Dividing by
    // the measured time, not the requested one, takes in the delay of sleeps and marks.
    s.cpuPerMin = (a1.cpuS - a0.cpuS) * 60 / secs;
    s.xCpuPerMin = (x1.cpuS - x0.cpuS) * 60 / secs;
    // The kernel's high-water mark since the program began, so it includes start-up and warm-up,
    // unlike the rates.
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
        // Readings queued at the first mark raise the difference and those queued at the second
        // lower it. With 3 waiting at mark 0, 1 at mark 1 and 498 emitted between, 500 were
        // applied and the result is 2.
        s.appliedLessEmitted = applied - emitted;
    }
    return s;
}

QMap<QString, double> Runner::once(const QStringList &args, const QByteArray &prefix, qint64 *launchNs) const
{
    Xvfb x;
    QProcess app;
    app.setProcessEnvironment(environment(x.display()));
    // Taken before start(), so that a figure measured from it includes creating the process.
    const qint64 launched = monotonicNs();
    app.start(m_harness, args);
    if (!app.waitForStarted(5000))
        die(QStringLiteral("cannot start %1: %2").arg(m_harness, app.errorString()));
    const QByteArray line = readLine(app, prefix, 30000);
    finish(app);
    if (launchNs)
        *launchNs = launched;
    return fields(line);
}

// What callgrind counted between the harness's toggles: the total, and
// the inclusive cost and call count of each function named.
struct Callgrind
{
    double total = 0;
    QMap<QString, std::pair<double, double>> functions; // name: cost, calls
};

// Runs the harness to its end under callgrind, then reads the text report of callgrind_annotate. A
// tool that does not start, takes too long (10 minutes for valgrind, 2 for the report) or exits
// with an error gives nullopt, so the caller can print a failure and go on.
std::optional<Callgrind> callgrind(const QString &harness, const QProcessEnvironment &env, const QStringList &args,
                                   const QStringList &functions)
{
    QTemporaryDir dir;
    const QString outFile = dir.filePath(QStringLiteral("callgrind.out"));
    QProcess vg;
    vg.setProcessEnvironment(env);
    vg.start(QStringLiteral("valgrind"),
             QStringList{QStringLiteral("--tool=callgrind"), QStringLiteral("--collect-atstart=no"),
                         QStringLiteral("--callgrind-out-file=") + outFile, harness}
                 + args);
    if (!vg.waitForStarted(5000) || !vg.waitForFinished(600000) || vg.exitCode() != 0)
        return std::nullopt;
    QProcess annotate;
    annotate.start(QStringLiteral("callgrind_annotate"), {QStringLiteral("--inclusive=yes"), outFile});
    if (!annotate.waitForFinished(120000) || annotate.exitCode() != 0)
        return std::nullopt;
    auto number = [](const QByteArray &text) { return QByteArray(text).replace(',', "").toDouble(); };
    Callgrind c;
    for (const QByteArray &raw : annotate.readAllStandardOutput().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.endsWith("PROGRAM TOTALS"))
            c.total = number(line.left(line.indexOf(' ')));
        for (const QString &f : functions) {
            if (!line.contains(f.toLatin1()))
                continue;
            auto &entry = c.functions[f];
            // A line that names the function may show a call to it or a cost. From a call ending
            // in "(4,000x)" the text after the bracket, less its last two characters, gives 4000;
            // a later call site replaces an earlier count. For the cost the first number other
            // than 0 is kept, and lines starting with a dot, the report's mark for no count, are
            // passed over.
            if (line.contains("=> ") && line.endsWith("x)")) // a call site: "(N x)"
                entry.second = number(line.mid(line.lastIndexOf('(') + 1).chopped(2));
            else if (entry.first == 0 && !line.startsWith('.'))
                entry.first = number(line.left(line.indexOf(' ')));
        }
    }
    return c;
}

// Gives the middle value with the lowest and highest, or a dash for an empty list. For an even
// number of values the two in the middle are averaged: 4, 1, 3, 2 gives "2.50 (1.00..4.00)".
QString median(std::vector<double> v, int precision = 2)
{
    if (v.empty())
        return QStringLiteral("-");
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double m = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return QStringLiteral("%1 (%2..%3)")
        .arg(m, 0, 'f', precision).arg(v.front(), 0, 'f', precision).arg(v.back(), 0, 'f', precision);
}

// The same middle value as a number, for ratios. An empty list gives 0, which ratio() turns into a
// dash when it is the divisor.
double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString ratio(double a, double b)
{
    return b > 0 ? QStringLiteral("%1x").arg(a / b, 0, 'f', 2) : QStringLiteral("-");
}

// The space is added before padding, so a text wider than its column still stands apart from the
// next: with w 5, "ab" becomes 5 characters wide, while "abcdefg" keeps its 7 and gets one space.
QString col(const QString &s, int w)
{
    return (s + QLatin1Char(' ')).leftJustified(w);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' ')) : QString();
}

// Section names are checked before anything is measured, so a misspelt one costs no time. The
// sections run in the order below whatever the order in BENCH_ONLY, and the summary comes last
// because it prints what they gathered.
void Runner::run()
{
    const QStringList sections{QStringLiteral("steady"), QStringLiteral("burst"), QStringLiteral("startup"),
                               QStringLiteral("instructions")};
    for (const QString &o : m_only)
        if (!sections.contains(o))
            die(QStringLiteral("BENCH_ONLY: no section \"%1\"; the sections are %2").arg(o, sections.join(QStringLiteral(", "))));
    out(QStringLiteral("dashboard benchmarks, %1; %2 CPUs; load average %3")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODate)).arg(QThread::idealThreadCount()).arg(loadAverage()));
    out(QStringLiteral("each figure: median (lowest..highest) over %1 runs").arg(m_runs));
    if (wants("steady"))
        steadySection();
    if (wants("burst"))
        burstSection();
    if (wants("startup"))
        startupSection();
    if (wants("instructions"))
        instructionSection();
    summarySection();
    out(QStringLiteral("finished; load average %1").arg(loadAverage()));
}

void Runner::steadySection()
{
    struct Row
    {
        QString name, bin;
        QStringList args;
        bool counts;
        std::vector<Steady> runs;
    };
    const QString scenario = QStringLiteral("steady"), qtDefaults = QStringLiteral("--qt-defaults");
    // The code below picks rows by position: 0 is the plain dashboard, 1 paced, 2 unpaced and 5
    // paced with Qt's defaults. A row put in between would change what the ratios and the summary
    // compare; the baseline goes at the end and moves none of them.
    std::vector<Row> rows{
        {QStringLiteral("dashboard"), m_dashboard, {}, false, {}},
        {QStringLiteral("paced"), m_harness, {scenario}, true, {}},
        {QStringLiteral("unpaced"), m_harness, {scenario, QStringLiteral("--unpaced")}, true, {}},
        {QStringLiteral("no paint"), m_harness, {scenario, QStringLiteral("--no-paint")}, true, {}},
        {QStringLiteral("floor"), m_harness, {scenario, QStringLiteral("--no-sensors")}, true, {}},
        {QStringLiteral("paced, Qt's defaults"), m_harness, {scenario, qtDefaults}, true, {}},
        {QStringLiteral("no paint, Qt's defaults"), m_harness, {scenario, QStringLiteral("--no-paint"), qtDefaults}, true, {}},
        {QStringLiteral("paced, fitted 800x480"), m_harness, {scenario, QStringLiteral("--fit"), QStringLiteral("800x480")}, true, {}},
        {QStringLiteral("paced, fitted 400x1280"), m_harness, {scenario, QStringLiteral("--fit"), QStringLiteral("400x1280")}, true, {}},
    };
    if (!m_baseline.isEmpty())
        rows.push_back({QStringLiteral("baseline"), m_baseline, {}, false, {}});
    for (Row &r : rows)
        if (r.counts)
            r.args << QStringLiteral("--warmup-ms") << QString::number(m_warmupS * 1000) << QStringLiteral("--measure-ms")
                   << QString::number(m_seconds * 1000);
    out(QString());
    out(QStringLiteral("1. steady cost under Xvfb: %1 s measured after %2 s of warm-up").arg(m_seconds).arg(m_warmupS));
    // Each round runs every row once, so a slow spell of the machine falls on all variants and not
    // on one row's runs together. With the defaults, 9 rows of 15 s in 5 rounds come to 675 s,
    // more than 11 minutes.
    for (int i = 0; i < m_runs; ++i)
        for (Row &r : rows)
            r.runs.push_back(steady(r.bin, r.args, r.counts));
    using Field = std::optional<double> (*)(const Steady &);
    // Collects one figure from a row's runs and leaves out the runs that lack it. Field is a plain
    // function pointer, so the lambdas passed in must not capture anything.
    auto pick = [](const Row &r, Field f) {
        std::vector<double> v;
        for (const Steady &s : r.runs)
            if (auto x = f(s))
                v.push_back(*x);
        return v;
    };
    const Field cpu = [](const Steady &s) { return std::optional<double>(s.cpuPerMin); };
    const Field peak = [](const Steady &s) { return std::optional<double>(s.peakRssMiB); };
    const Field rss = [](const Steady &s) { return std::optional<double>(s.rssMiB); };
    const double unpacedCpu = medianOf(pick(rows[2], cpu));
    const int w = 25;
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
    for (const Row &r : rows)
        if (r.counts)
            out(col(r.name, w) + col(median(pick(r, [](const Steady &s) { return s.sensor1PerS; }), 1), 22)
                + col(median(pick(r, [](const Steady &s) { return s.sensor2PerS; }), 1), 22)
                + col(median(pick(r, [](const Steady &s) { return s.framesPerS; }), 1), 22)
                + median(pick(r, [](const Steady &s) { return s.appliedLessEmitted; }), 0));
    out(QStringLiteral("CPU s/min: seconds of CPU a minute, all threads (60 = one core busy). dashboard and "
                       "baseline are plain builds, measured from outside; the others are the bench build, which "
                       "counts readings and repaints. no paint: readings applied, nothing repainted. floor: "
                       "sensors stopped. Qt's defaults: without the program's platform defaults, as before. fitted: "
                       "shown as on a full screen of that size, scaled by 0.625, or turned a quarter. "
                       "GUI thread wake-ups: its context switches. applied - emitted: readings applied less "
                       "readings emitted over the measured time; only those in flight at its ends make it differ "
                       "from 0."));

    m_summary.cpuVsUnpaced = medianOf(pick(rows[0], cpu)) / unpacedCpu;
    m_summary.pacedCpuVsUnpaced = medianOf(pick(rows[1], cpu)) / unpacedCpu;
    m_summary.peakRss = pick(rows[0], peak);
    m_summary.peakRssBefore = pick(rows[5], peak);
    // The lowest value of all runs is kept, not a median, because a lost reading lowers the
    // difference and a median could hide it: 0, 2 and -1 give -1. value_or(d) starts from the
    // first value seen.
    for (const Row &r : rows)
        for (double d : pick(r, [](const Steady &s) { return s.appliedLessEmitted; }))
            m_summary.worstAppliedLessEmitted = std::min(m_summary.worstAppliedLessEmitted.value_or(d), d);
}

void Runner::burstSection()
{
    out(QString());
    out(QStringLiteral("2. worst burst of sensor 2: 1,100 readings with no delay, through the queued slot"));
    out(col(QStringLiteral("variant"), 11) + col(QStringLiteral("all applied ms"), 22) + col(QStringLiteral("shown ms"), 22)
        + col(QStringLiteral("longest stall ms"), 22) + QStringLiteral("frames painted"));
    for (const bool paced : {true, false}) {
        std::vector<double> applied, shown, stall, frames;
        for (int i = 0; i < m_runs; ++i) {
            QStringList args{QStringLiteral("burst")};
            if (!paced)
                args << QStringLiteral("--unpaced");
            // No launch time is needed: the harness measures from the first emission and prints
            // milliseconds.
            const auto f = once(args, "burst", nullptr);
            applied.push_back(f[QStringLiteral("applied_ms")]);
            shown.push_back(f[QStringLiteral("shown_ms")]);
            stall.push_back(f[QStringLiteral("stall_ms")]);
            frames.push_back(f[QStringLiteral("frames")]);
        }
        out(col(paced ? QStringLiteral("paced") : QStringLiteral("unpaced"), 11) + col(median(applied), 22)
            + col(median(shown), 22) + col(median(stall), 22) + median(frames, 0));
        if (paced)
            m_summary.burst = median(applied) + QStringLiteral(" / ") + median(shown) + QStringLiteral(" / ") + median(stall);
    }
    out(QStringLiteral("(from the first emission; a run reports only once all 1,100 are applied; shown: the "
                       "frame holding the last reading has been flushed; stall: longest gap between ticks of a "
                       "1 ms timer)"));

}

void Runner::startupSection()
{
    out(QString());
    out(QStringLiteral("3. start-up under Xvfb, from launch"));
    struct Variant
    {
        QString name;
        QStringList args;
        std::vector<double> frame, reading;
    };
    std::vector<Variant> variants{
        {QStringLiteral("paced"), {}, {}, {}},
        {QStringLiteral("floor"), {QStringLiteral("--no-sensors")}, {}, {}},
        {QStringLiteral("paced, Qt's defaults"), {QStringLiteral("--qt-defaults")}, {}, {}},
    };
    for (int i = 0; i < m_runs; ++i) {
        for (Variant &v : variants) {
            qint64 launched = 0;
            const auto f = once(QStringList{QStringLiteral("startup")} + v.args, "startup", &launched);
            // The harness reports points in time, not durations, in nanoseconds: a launch at
            // 5,000,000,000 and a frame at 5,180,000,000 give 180 ms.
            v.frame.push_back((f[QStringLiteral("first_frame_ns")] - double(launched)) / 1e6);
            // The floor's sensors may send a few readings before they stop.
            if (!v.args.contains(QStringLiteral("--no-sensors")))
                v.reading.push_back((f[QStringLiteral("first_reading_ns")] - double(launched)) / 1e6);
        }
    }
    const int w = 25;
    out(col(QStringLiteral("variant"), w) + col(QStringLiteral("first whole frame ms"), 25) + col(QStringLiteral("vs floor"), 9)
        + col(QStringLiteral("vs Qt's defaults"), 17) + QStringLiteral("first reading shown ms"));
    // By position in variants: 1 is the floor and 2 runs with Qt's defaults, so the order of that
    // list matters.
    const double floorMs = medianOf(variants[1].frame), beforeMs = medianOf(variants[2].frame);
    for (const Variant &v : variants)
        out(col(v.name, w) + col(median(v.frame, 1), 25) + col(ratio(medianOf(v.frame), floorMs), 9)
            + col(ratio(medianOf(v.frame), beforeMs), 17) + median(v.reading, 1));
    out(QStringLiteral("(the bench build, from the runner's launch to the end of the frame; Qt's defaults: without "
                       "the program's platform defaults, as before)"));
    m_summary.firstFrame = median(variants[0].frame, 1);
    m_summary.firstFrameBefore = median(variants[2].frame, 1);
    m_summary.firstFrameRatio = medianOf(variants[0].frame) / beforeMs;
}

// Works with whichever sections were run: missing optionals and empty texts are replaced by a dash
// here, and median() does the same for empty lists.
void Runner::summarySection() const
{
    const Summary &s = m_summary;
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
}

// Each figure comes from a single callgrind run, not from m_runs of them. The harness draws
// offscreen, so no X server is needed. A missing valgrind or a failed run prints a line and lets
// the benchmark go on.
void Runner::instructionSection()
{
    out(QString());
    out(QStringLiteral("4. instructions (callgrind, offscreen; repeatable where the timings above are not)"));
    if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
        out(QStringLiteral("skipped: valgrind is not installed (apt-get install valgrind)"));
        return;
    }
    // Deterministic hash seeds keep the counts the same from run to run.
    QProcessEnvironment env = environment(QString(), true);
    env.insert(QStringLiteral("QT_HASH_SEED"), QStringLiteral("0"));
    const int readings = 4000, frames = 200;
    // The open bracket ends the name, so that a longer function name beginning the same way does
    // not match.
    const QString slot = QStringLiteral("Ui_MainWindow::speedsensor2(");
    const QString emitter = QStringLiteral("BurstSensor::run()");
    const QStringList readingArgs{QStringLiteral("readings"), QStringLiteral("--count"), QString::number(readings)};
    const auto r = callgrind(m_harness, env, readingArgs, {slot, emitter});
    // The call count is the divisor below, so a report in which the slot was not found counts as a
    // failure.
    if (r && r->functions[slot].second > 0) {
        // The slot's cost is divided by its calls: 8,000,000 instructions in 4,000 calls make
        // 2,000 each. The emitter is entered once for the whole list, so its cost is divided by
        // the readings instead.
        const double inSlot = r->functions[slot].first / r->functions[slot].second;
        const double inEmit = r->functions[emitter].first / readings;
        out(QStringLiteral("per reading of sensor 2: %1 to emit + %2 in the slot = %3; with the event loop's hand-off "
                           "to the GUI thread %4 (the hand-off varies with scheduling)")
                .arg(inEmit, 0, 'f', 0).arg(inSlot, 0, 'f', 0).arg(inEmit + inSlot, 0, 'f', 0)
                .arg(r->total / readings, 0, 'f', 0));
    } else {
        out(QStringLiteral("per reading: callgrind failed"));
    }
    const auto before = callgrind(m_harness, env, readingArgs + QStringList{QStringLiteral("--qt-defaults")}, {});
    out(QStringLiteral("the same with Qt's defaults (its GLib event loop), hand-off included: %1")
            .arg(before ? QString::number(before->total / readings, 'f', 0) : QStringLiteral("callgrind failed")));
    const QStringList frameArgs{QStringLiteral("frames"), QStringLiteral("--count"), QString::number(frames)};
    const auto f = callgrind(m_harness, env, frameArgs, {});
    out(QStringLiteral("per frame with all four readouts changed, one reading per sensor included: %1")
            .arg(f ? QString::number(f->total / frames, 'f', 0) : QStringLiteral("callgrind failed")));
    for (const char *screen : {"800x480", "400x1280", "1920x1080"}) {
        const auto fitted = callgrind(m_harness, env, frameArgs + QStringList{QStringLiteral("--fit"), QLatin1String(screen)}, {});
        out(QStringLiteral("the same fitted to %1: %2").arg(QLatin1String(screen))
                .arg(fitted ? QString::number(fitted->total / frames, 'f', 0) : QStringLiteral("callgrind failed")));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString baseline;
    const int b = args.indexOf(QStringLiteral("--baseline"));
    if (b >= 0) {
        baseline = args.value(b + 1);
        // qMin keeps the range inside the list when --baseline comes last with no value. In
        // BUILD_DIR --baseline PATH, b is 1 and items 1 and 2 go; without PATH just item 1 goes,
        // and the empty baseline is then reported.
        args.erase(args.begin() + b, args.begin() + qMin(b + 2, args.size()));
        if (baseline.isEmpty())
            die(QStringLiteral("--baseline needs the path of a dashboard program"));
    }
    if (args.size() != 1)
        die(QStringLiteral("usage: bench_runner BUILD_DIR [--baseline PATH]"));
    Runner(args[0], baseline).run();
    return 0;
}
