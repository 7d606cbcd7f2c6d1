#ifndef FROZENDASHBOARD_H
#define FROZENDASHBOARD_H

#include "fake_gpio.h"
#include "ui/ui_mainwindow.h"

#include <QImage>
#include <QMainWindow>
#include <QString>

// The real dashboard held at fixed readings: the form's sensors are stopped
// and whatever they had queued is dropped, so every picture of it is the
// same. Its blinker gets a fake GPIO and is stopped too. Needs a
// QApplication.
class FrozenDashboard
{
public:
    FrozenDashboard(const QString &reading1, const QString &reading2);
    ~FrozenDashboard();

    // The whole window as it would be shown.
    QImage picture();

    GpioLog gpio; // first: outlives the blinker
    QMainWindow window;
    Ui_MainWindow ui; // after window: goes first, like in main()
};

#endif
