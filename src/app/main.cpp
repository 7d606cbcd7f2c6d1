#include "desktop/autostart.h"
#include "app/commandline.h"
#include "app/leanplatform.h"
#include "app/quitonsignal.h"
#include "app/utf8locale.h"
#include "fit/showonscreen.h"
#include "idle/keepscreenon.h"
#include "launcher/relaunch.h"
#include "screenwatch/screenwatch.h"
#include "ui/readingcount.h"
#include "ui/ui_mainwindow.h"
#include "watchdog/screenwatchdog.h"

#include <QApplication>
#include <QMainWindow>

#include <string>
#include <vector>

namespace {

int runDashboard(int &argc, char **argv, bool onTop)
{
    QApplication app(argc, argv);
    QuitOnSignal quitOnSignal;
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    if (onTop)
        window.setWindowFlag(Qt::WindowStaysOnTopHint); // before the first show, which maps it with the flag
    const auto fitted = showOnScreen(window); // as it is, or fitted to a full screen
    // Only under systemd: ready once a reading is on the screen, and a
    // watchdog on what is shown.
    const auto watchdog = ScreenWatchdog::forService(fitted ? static_cast<QWidget *>(fitted.get()) : &window, [] {
        return std::vector<uint64_t>{appliedReadings[1], appliedReadings[2]};
    });
    // The desktop's blanking is held off while the window is shown.
    const auto screenOn = keepScreenOn(window.windowHandle());
    const auto screenWatch = ScreenWatch::onQtCard();
    if (screenWatch)
        QObject::connect(screenWatch.get(), &ScreenWatch::changed, &app, [] { QCoreApplication::exit(relaunchStatus); });
    return app.exec();
    // The screen watch, screenOn and the watchdog go first, then fitted
    // hands the window back; then ui joins its workers while the widgets
    // still exist.
}

} // namespace

int main(int argc, char *argv[])
{
    const StopSignalBlock stopSignalBlock; // before any thread: all inherit it
    // Answered before QApplication, which aborts without a display.
    const CommandLineAction action = readCommandLine(commandLineArguments(argc, argv));
    if (action.kind == CommandLineAction::Autostart || action.kind == CommandLineAction::NoAutostart)
        return runAutostart(action.kind == CommandLineAction::Autostart);
    if (action.kind != CommandLineAction::Run)
        return finishCommandLine(action);
    skipUnusedPlatformParts();
    preferUtf8Locale();
    // Qt takes its own options out of argv; a relaunch passes them on.
    const std::vector<std::string> commandLine(argv, argv + argc);
    const int status = runDashboard(argc, argv, action.onTop);
    if (status != relaunchStatus)
        return status;
    // Everything is down, the screen let go: back to the launcher, unless
    // a stop came meanwhile (the block keeps it pending), which ends it.
    if (stopPending())
        return 0;
    relaunch(commandLine);
    return 1;
}
