#include "desktop/autostart.h"
#include "app/commandline.h"
#include "app/leanplatform.h"
#include "app/quitonsignal.h"
#include "fit/showonscreen.h"
#include "ui/readingcount.h"
#include "ui/ui_mainwindow.h"
#include "watchdog/screenwatchdog.h"

#include <QApplication>
#include <QMainWindow>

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
    QApplication app(argc, argv);
    QuitOnSignal quitOnSignal;
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    if (action.onTop)
        window.setWindowFlag(Qt::WindowStaysOnTopHint); // before the first show, which maps it with the flag
    const auto fitted = showOnScreen(window); // as it is, or fitted to a full screen
    // Only under systemd: ready once a reading is on the screen, and a
    // watchdog on what is shown.
    const auto watchdog = ScreenWatchdog::forService(fitted ? static_cast<QWidget *>(fitted.get()) : &window, [] {
        return std::vector<uint64_t>{appliedReadings[1], appliedReadings[2]};
    });
    return app.exec();
    // The watchdog goes first, then fitted hands the window back; then ui
    // joins its workers while the widgets still exist.
}
