/*
 * Measures the harness in instructions instead of time: it runs the readings and frames scenarios
 * under callgrind and divides the totals by the number of readings or frames asked for. Readings
 * come first, split into emitting, slot and hand-off, then run again with Qt's defaults. Frames
 * follow, for the unfitted window and a list of screen sizes, beside the baseline's harness where
 * there is one. A failed run becomes text in its own line and the report goes on. Two of the frame
 * figures also go into the summary.
 */
#include "runner/instructionsection.h"

#include "runner/callgrindcounts.h"
#include "runner/console.h"
#include "runner/runner.h"
#include "runner/summary.h"

#include <QStandardPaths>

#include <optional>

void instructionSection(const Runner &runner, Summary &summary)
{
    out(QString());
    out(QStringLiteral("4. instructions (callgrind, offscreen; repeatable where the timings above are not)"));
    // The heading is already out, so without valgrind the section still shows, with the reason it
    // is empty, and adds nothing to the summary.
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
    // r is const, so looking up a function that was not listed yields zeros; the call count must
    // be above zero before it can divide.
    if (r && r->functions[slot].second > 0) {
        const double inSlot = r->functions[slot].first / r->functions[slot].second;
        // run() sends the whole list in one call, so its inclusive cost is divided by the
        // readings, not by its calls: 8,000,000 over 4000 readings is 2000 each.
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
    const QString baseHarness = runner.baselineHarness();
    const auto perFrame = [&](const QString &bin, const QString &screen) -> std::optional<double> {
        const QStringList args = screen.isEmpty() ? frameArgs : frameArgs + QStringList{QStringLiteral("--fit"), screen};
        const auto counts = callgrind(bin, env, args, {});
        if (!counts)
            return std::nullopt;
        return counts->total / frames;
    };
    const auto text = [](std::optional<double> v) { return v ? QString::number(*v, 'f', 0) : QStringLiteral("callgrind failed"); };
    out(QStringLiteral("per frame with all four readouts changed, one reading per sensor included%1:")
            .arg(baseHarness.isEmpty() ? QString()
                                         : QStringLiteral(", %1 against %2's harness").arg(runner.label(), runner.baselineLabel())));
    // Set by the empty name, which has to stay first in the list: the later sizes divide by this
    // figure.
    std::optional<double> upright, baseUpright;
    for (const char *screen : {"", "400x1280", "720x1280", "800x480", "1920x1080", "1920x480"}) {
        const QString name = QLatin1String(screen);
        const auto now = perFrame(harness, name);
        const auto base = baseHarness.isEmpty() ? std::nullopt : perFrame(baseHarness, name);
        if (name.isEmpty()) {
            upright = now;
            baseUpright = base;
        }
        QString line = QStringLiteral("  %1: %2").arg(name.isEmpty() ? QStringLiteral("1280x400, not fitted") : name, text(now));
        if (now && upright && !name.isEmpty())
            line += QStringLiteral(" (%1x upright)").arg(*now / *upright, 0, 'f', 2);
        if (!baseHarness.isEmpty()) {
            line += QStringLiteral("; %1 %2").arg(runner.baselineLabel(), text(base));
            // The change relative to the baseline: 90 against 100 prints -10.0%, so a negative
            // figure means fewer instructions.
            if (now && base)
                line += QStringLiteral(", %1%").arg(100.0 * (*now - *base) / *base, 0, 'f', 1);
            // The summary takes these two sizes alone, with one value per side because each is
            // counted once.
            if (now && base && (name.isEmpty() || name == QLatin1String("400x1280")))
                summary.against.push_back({name.isEmpty() ? QStringLiteral("instructions a frame, upright")
                                                           : QStringLiteral("instructions a frame, turned 400x1280"),
                                           {*now}, {*base}, 0});
        }
        out(line);
    }
}
