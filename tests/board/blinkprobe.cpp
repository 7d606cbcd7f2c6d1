// The dashboard's real blinker and GPIO layer without the window, for the
// emulated board test: it blinks header pin 40 until SIGTERM (status 0).
// While the line is busy it says so in one line on stderr, and takes it by
// itself once it is free, saying so in one more.
#include "app/quitonsignal.h"
#include "app/utf8locale.h"
#include "lamp/gpioctl.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    const StopSignalBlock stopSignalBlock;
    preferUtf8Locale(); // as the dashboard starts, in the board's bare environment
    QCoreApplication app(argc, argv);
    QuitOnSignal quitOnSignal;
    gpioctl e;
    // The blinker's thread ends by itself only if it has a fault of its own.
    QObject::connect(&e, &QThread::finished, &app, [&app] { app.exit(1); });
    e.start();
    const int status = app.exec();
    e.stopAndWait();
    return status;
}
