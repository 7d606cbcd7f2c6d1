// The dashboard as main() builds it, with the counting and watching that
// the benchmarks need, in one of these scenarios:
//
//   steady   runs; after --warmup-ms and again --measure-ms later prints
//            "mark N" with the counts so far, then waits for SIGTERM
//   burst    once the window is up, stops the sensors and pushes the worst
//            burst through the form's queued slot; prints its figures
//   startup  prints when the first whole frame and the first reading
//            reached the screen, then quits
//   readings pushes --count readings through the form one at a time, each
//            applied before the next is sent, with painting held off,
//            between callgrind's collection toggles
//   frames   paints --count frames, each after one reading per sensor,
//            between callgrind's collection toggles
//
// --unpaced removes the window's frame pacer; --no-sensors stops the
// sensors as soon as the form has started them (the floor); --no-paint
// holds every repaint back once the window is up, leaving the cost of the
// readings alone; --qt-defaults leaves Qt's platform defaults as they are
// (the program as it was before it skipped the parts it never uses);
// --fit WxH shows the window through the view that fits it to a screen of
// that size, turned by itself, as eglfs and linuxfb would.

#include "app/leanplatform.h"
#include "app/quitonsignal.h"
#include "benchwindow.h"
#include "burstsensor.h"
#include "callgrind.h"
#include "monotonic.h"
#include "fit/fittedview.h"
#include "ui/framepacer.h"
#include "ui/ui_mainwindow.h"
#include "sensors/readingtext.h"

#include <QApplication>
#include <QAtomicInteger>
#include <QCommandLineParser>
#include <QSemaphore>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>


namespace {

quint64 g_applied[3]; // [0]: both sensors, [1], [2]: each
QAtomicInteger<quint64> g_emitted[3]; // [1], [2]: each, counted in its own thread
std::function<void()> g_onApplied;

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Holds every repaint back, so that only the cost of applying readings is
// counted.
class NoPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::UpdateRequest; }
};

void stopSensors(Ui_MainWindow &ui)
{
    ui.r->stopAndWait();
    ui.t->stopAndWait();
}

// Runs f once the window has shown its first whole frame.
void afterFirstFrame(BenchWindow &window, const std::function<void()> &f)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&window, &BenchWindow::frameShown, &window, [connection, f](quint64, bool whole, qint64) {
        if (!whole)
            return;
        QObject::disconnect(*connection);
        f();
    });
}

void steady(BenchWindow &window, int warmupMs, int measureMs)
{
    auto mark = [&window](int n) {
        say(QStringLiteral("mark %1 readings1=%2 readings2=%3 frames=%4 emitted1=%5 emitted2=%6")
                .arg(n).arg(g_applied[1]).arg(g_applied[2]).arg(window.frames())
                .arg(g_emitted[1].loadAcquire()).arg(g_emitted[2].loadAcquire()).toLatin1());
    };
    QTimer::singleShot(warmupMs, &window, [=] { mark(0); });
    QTimer::singleShot(warmupMs + measureMs, &window, [=] { mark(1); });
}

struct BurstRun
{
    BurstSensor sensor{BurstSensor::worstBurst()};
    QTimer probe;
    quint64 target = 0;
    qint64 appliedNs = 0;
    qint64 lastTickNs = 0;
    qint64 longestGapNs = 0;
    quint64 framesBefore = 0;
};

void startBurst(BenchWindow *window, Ui_MainWindow *ui, BurstRun *run)
{
    // Only the burst is applied from here on; frames are stamped with the total.
    run->target = g_applied[0] + BurstSensor::worstBurst().size();
    run->framesBefore = window->frames();
    g_onApplied = [run] {
        if (g_applied[0] == run->target)
            run->appliedNs = monotonicNs();
    };
    // A 1 ms timer fires as often as the event loop is free to answer.
    run->probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&run->probe, &QTimer::timeout, window, [run] {
        const qint64 now = monotonicNs();
        run->longestGapNs = qMax(run->longestGapNs, now - run->lastTickNs);
        run->lastTickNs = now;
    });
    QObject::connect(&run->sensor, &SpeedSensor::sinOut, ui, &Ui_MainWindow::speedsensor2, Qt::QueuedConnection);
    QObject::connect(window, &BenchWindow::frameShown, window, [=](quint64 appliedBefore, bool, qint64 endNs) {
        if (appliedBefore != run->target || run->appliedNs == 0)
            return;
        run->probe.stop();
        run->longestGapNs = qMax(run->longestGapNs, endNs - run->lastTickNs);
        run->sensor.wait();
        const qint64 t0 = run->sensor.startNs();
        say(QStringLiteral("burst applied_ms=%1 shown_ms=%2 stall_ms=%3 frames=%4")
                .arg(double(run->appliedNs - t0) / 1e6, 0, 'f', 2)
                .arg(double(endNs - t0) / 1e6, 0, 'f', 2)
                .arg(double(run->longestGapNs) / 1e6, 0, 'f', 2)
                .arg(window->frames() - run->framesBefore)
                .toLatin1());
        QCoreApplication::quit();
    });
    run->lastTickNs = monotonicNs();
    run->probe.start(1);
    run->sensor.start();
}

void burst(BenchWindow *window, Ui_MainWindow *ui, BurstRun *run)
{
    afterFirstFrame(*window, [=] {
        // Let the start settle, then silence the real sensors.
        QTimer::singleShot(300, window, [=] {
            stopSensors(*ui);
            QCoreApplication::processEvents();
            QTimer::singleShot(100, window, [=] { startBurst(window, ui, run); });
        });
    });
}

void startup(BenchWindow *window, bool sensors)
{
    auto firstFrame = std::make_shared<qint64>(0);
    auto firstReading = std::make_shared<qint64>(0);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &BenchWindow::frameShown, window, [=](quint64 appliedBefore, bool whole, qint64 endNs) {
        if (whole && !*firstFrame)
            *firstFrame = endNs;
        if (appliedBefore > 0 && !*firstReading)
            *firstReading = endNs;
        if (*firstFrame && (*firstReading || !sensors)) {
            QObject::disconnect(*connection);
            say(QStringLiteral("startup first_frame_ns=%1 first_reading_ns=%2")
                    .arg(*firstFrame).arg(*firstReading).toLatin1());
            QCoreApplication::quit();
        }
    });
}

void readings(BenchWindow *window, Ui_MainWindow *ui, int count, std::unique_ptr<BurstSensor> *sensor)
{
    afterFirstFrame(*window, [=] {
        stopSensors(*ui);
        QCoreApplication::processEvents();
        window->installEventFilter(new NoPaint(window));
        std::vector<int> list;
        for (int i = 0; i < count; ++i)
            list.push_back(i % (kSensor2Profile.maxPeak + 1));
        *sensor = std::make_unique<BurstSensor>(std::move(list));
        static QSemaphore lockstep;
        QSemaphore *applied = &lockstep;
        (*sensor)->setLockstep(applied);
        QObject::connect(sensor->get(), &SpeedSensor::sinOut, ui, &Ui_MainWindow::speedsensor2,
                         Qt::QueuedConnection);
        const quint64 target = g_applied[2] + quint64(count);
        g_onApplied = [target, applied] {
            applied->release();
            if (g_applied[2] == target) {
                TOGGLE_COLLECT();
                QCoreApplication::quit();
            }
        };
        TOGGLE_COLLECT();
        (*sensor)->start();
    });
}

void frames(BenchWindow *window, Ui_MainWindow *ui, int count, bool fitted)
{
    afterFirstFrame(*window, [=] {
        stopSensors(*ui);
        QCoreApplication::processEvents();
        delete window->findChild<FramePacer *>();
        const quint64 before = window->frames();
        TOGGLE_COLLECT();
        for (int i = 0; i < count; ++i) {
            ui->SpeedSensor1(readingText(i % 100));
            ui->speedsensor2(readingText(i % 1000));
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(window, &request);
            // The form's repaint only marks the view dirty; the view
            // paints when the scene's and its own posted requests arrive.
            if (fitted)
                QCoreApplication::sendPostedEvents();
        }
        TOGGLE_COLLECT();
        say(QStringLiteral("frames painted=%1").arg(window->frames() - before).toLatin1());
        QCoreApplication::quit();
    });
}

} // namespace

void countReadingApplied(int sensor)
{
    ++g_applied[0];
    ++g_applied[sensor];
    if (g_onApplied)
        g_onApplied();
}

int main(int argc, char *argv[])
{
    // Read before the application object, which is what reads the defaults.
    const char *const qtDefaultsFlag = "--qt-defaults";
    if (std::none_of(argv + 1, argv + argc, [=](const char *a) { return std::strcmp(a, qtDefaultsFlag) == 0; }))
        skipUnusedPlatformParts();
    QApplication app(argc, argv);
    QuitOnSignal quitOnSignal;

    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("scenario"), QStringLiteral("steady, burst, startup, readings or frames"));
    const QCommandLineOption unpaced(QStringLiteral("unpaced"), QStringLiteral("Remove the frame pacer."));
    const QCommandLineOption noSensors(QStringLiteral("no-sensors"), QStringLiteral("Stop the sensors at once."));
    const QCommandLineOption noPaint(QStringLiteral("no-paint"), QStringLiteral("Hold repaints back once shown."));
    const QCommandLineOption warmup(QStringLiteral("warmup-ms"), QStringLiteral("Warm-up."), QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption measure(QStringLiteral("measure-ms"), QStringLiteral("Measured time."), QStringLiteral("ms"), QStringLiteral("30000"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("Readings or frames."), QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption qtDefaults(QString::fromLatin1(qtDefaultsFlag + 2), QStringLiteral("Keep Qt's platform defaults."));
    const QCommandLineOption fit(QStringLiteral("fit"), QStringLiteral("Fit to a screen of this size."), QStringLiteral("WxH"));
    parser.addOptions({unpaced, noSensors, noPaint, warmup, measure, count, qtDefaults, fit});
    parser.addHelpOption();
    parser.process(app);
    const QString scenario = parser.positionalArguments().value(0);
    const QStringList known{QStringLiteral("steady"), QStringLiteral("burst"), QStringLiteral("startup"),
                            QStringLiteral("readings"), QStringLiteral("frames")};
    if (!known.contains(scenario)) {
        std::fprintf(stderr, "dashboard_bench: unknown scenario \"%s\"; give one of: %s\n",
                     qPrintable(scenario), qPrintable(known.join(QStringLiteral(", "))));
        return 2;
    }

    BenchWindow window;
    window.setAppliedCounter(&g_applied[0]);
    Ui_MainWindow ui;
    ui.setupUi(&window);
    if (parser.isSet(unpaced))
        delete window.findChild<FramePacer *>();
    QObject::connect(ui.r, &SpeedSensor::sinOut, ui.r, [] { ++g_emitted[1]; }, Qt::DirectConnection);
    QObject::connect(ui.t, &SpeedSensor::sinOut, ui.t, [] { ++g_emitted[2]; }, Qt::DirectConnection);
    const bool sensors = !parser.isSet(noSensors);
    if (!sensors)
        stopSensors(ui);
    window.setReportFrames(scenario != QLatin1String("steady") || parser.isSet(noPaint));
    if (parser.isSet(noPaint))
        afterFirstFrame(window, [&window] { window.installEventFilter(new NoPaint(&window)); });

    BurstRun burstRun;
    std::unique_ptr<BurstSensor> readingSensor;
    if (scenario == QLatin1String("steady"))
        steady(window, parser.value(warmup).toInt(), parser.value(measure).toInt());
    else if (scenario == QLatin1String("burst"))
        burst(&window, &ui, &burstRun);
    else if (scenario == QLatin1String("startup"))
        startup(&window, sensors);
    else if (scenario == QLatin1String("readings"))
        readings(&window, &ui, parser.value(count).toInt(), &readingSensor);
    else
        frames(&window, &ui, parser.value(count).toInt(), parser.isSet(fit));

    std::unique_ptr<FittedView> view;
    if (parser.isSet(fit)) {
        const QStringList wh = parser.value(fit).split(QLatin1Char('x'));
        const QSize screen(wh.value(0).toInt(), wh.value(1).toInt());
        if (wh.size() != 2 || screen.isEmpty()) {
            std::fprintf(stderr, "dashboard_bench: --fit takes a screen size such as 800x480, not \"%s\"\n",
                         qPrintable(parser.value(fit)));
            return 2;
        }
        view = std::make_unique<FittedView>(&window, fitToScreen(screen, window.size(), Rotation::Auto));
        window.countFramesOn(view->viewport());
        view->show();
    } else {
        window.show();
    }
    const int status = app.exec();
    if (readingSensor)
        readingSensor->wait();
    burstRun.sensor.wait();
    return status;
}
