#include "runner/instructionsection.h"

#include "runner/callgrindcounts.h"
#include "runner/console.h"
#include "runner/runner.h"

#include <QStandardPaths>

void instructionSection(const Runner &runner)
{
    out(QString());
    out(QStringLiteral("4. instructions (callgrind, offscreen; repeatable where the timings above are not)"));
    if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
        out(QStringLiteral("skipped: valgrind is not installed (apt-get install valgrind)"));
        return;
    }
    // Deterministic hash seeds keep the counts the same from run to run.
    QProcessEnvironment env = runner.environment(QString(), true);
    env.insert(QStringLiteral("QT_HASH_SEED"), QStringLiteral("0"));
    const int readings = 4000, frames = 200;
    const QString harness = runner.harness();
    const QString slot = QStringLiteral("Ui_MainWindow::speedsensor2(");
    const QString emitter = QStringLiteral("BurstSensor::run()");
    const QStringList readingArgs{QStringLiteral("readings"), QStringLiteral("--count"), QString::number(readings)};
    const auto r = callgrind(harness, env, readingArgs, {slot, emitter});
    if (r && r->functions[slot].second > 0) {
        const double inSlot = r->functions[slot].first / r->functions[slot].second;
        const double inEmit = r->functions[emitter].first / readings;
        out(QStringLiteral("per reading of sensor 2: %1 to emit + %2 in the slot = %3; with the event loop's hand-off "
                           "to the GUI thread %4 (the hand-off varies with scheduling)")
                .arg(inEmit, 0, 'f', 0).arg(inSlot, 0, 'f', 0).arg(inEmit + inSlot, 0, 'f', 0)
                .arg(r->total / readings, 0, 'f', 0));
    } else {
        out(QStringLiteral("per reading: callgrind failed"));
    }
    const auto before = callgrind(harness, env, readingArgs + QStringList{QStringLiteral("--qt-defaults")}, {});
    out(QStringLiteral("the same with Qt's defaults (its GLib event loop), hand-off included: %1")
            .arg(before ? QString::number(before->total / readings, 'f', 0) : QStringLiteral("callgrind failed")));
    const QStringList frameArgs{QStringLiteral("frames"), QStringLiteral("--count"), QString::number(frames)};
    const auto f = callgrind(harness, env, frameArgs, {});
    out(QStringLiteral("per frame with all four readouts changed, one reading per sensor included: %1")
            .arg(f ? QString::number(f->total / frames, 'f', 0) : QStringLiteral("callgrind failed")));
    for (const char *screen : {"800x480", "400x1280", "1920x1080"}) {
        const auto fitted = callgrind(harness, env, frameArgs + QStringList{QStringLiteral("--fit"), QLatin1String(screen)}, {});
        out(QStringLiteral("the same fitted to %1: %2").arg(QLatin1String(screen))
                .arg(fitted ? QString::number(fitted->total / frames, 'f', 0) : QStringLiteral("callgrind failed")));
    }
}
