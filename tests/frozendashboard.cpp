#include "frozendashboard.h"

#include "lamp/gpioctl.h"
#include "sensors/speedsensor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>

FrozenDashboard::FrozenDashboard(const QString &reading1, const QString &reading2)
{
    gpioctl::setDefaultOpener(gpio.opener());
    ui.setupUi(&window);
    ui.r->stopAndWait();
    ui.t->stopAndWait();
    ui.e->stopAndWait();
    // Readings still queued would overwrite the fixed ones at the next
    // turn of the event loop.
    QCoreApplication::removePostedEvents(&ui, QEvent::MetaCall);
    ui.SpeedSensor1(reading1);
    ui.speedsensor2(reading2);
}

FrozenDashboard::~FrozenDashboard()
{
    gpioctl::setDefaultOpener({});
}

QImage FrozenDashboard::picture()
{
    return window.grab().toImage();
}
