// The dashboard's real blinker and GPIO layer without the window, for the
// emulated board test: it blinks header pin 40 until SIGTERM (status 0), or
// ends with status 1 when the blinker gives up, after the blinker's own
// one-line message on stderr.
#include "app/quitonsignal.h"
#include "lamp/gpioctl.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    const StopSignalBlock stopSignalBlock;
    QCoreApplication app(argc, argv);
    QuitOnSignal quitOnSignal;
    gpioctl e;
    // The blinker's thread only ends by itself when the GPIO failed.
    QObject::connect(&e, &QThread::finished, &app, [&app] { app.exit(1); });
    e.start();
    const int status = app.exec();
    e.stopAndWait();
    return status;
}
