#include "desktop/autostart.h"
#include "app/commandline.h"
#include "app/leanplatform.h"
#include "app/quitonsignal.h"
#include "fit/showonscreen.h"
#include "idle/keepscreenon.h"
#include "ui/ui_mainwindow.h"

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
    // The desktop's blanking is held off while the window is shown.
    const auto screenOn = keepScreenOn(window.windowHandle());
    return app.exec();
    // screenOn lets go first, then fitted hands the window back; then ui
    // joins its workers while the widgets still exist.
}
