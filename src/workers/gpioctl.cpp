#include "workers/gpioctl.h"

#include <cstdio>

namespace {

GpioOpener &defaultOpener()
{
    static GpioOpener open = openSystemGpio;
    return open;
}

} // namespace

gpioctl::gpioctl() : gpioctl(defaultOpener()) {}

gpioctl::gpioctl(GpioOpener open) : m_open(std::move(open)) {}

void gpioctl::setDefaultOpener(GpioOpener open)
{
    defaultOpener() = open ? std::move(open) : GpioOpener(openSystemGpio);
}

void gpioctl::run()
{
    if (stopRequested())
        return;
    std::string error;
    // Held until the thread ends; the pin is neither released nor set on
    // the way out (closing the chip lets the kernel free the line).
    const std::unique_ptr<GpioOutput> gpio = m_open(error);
    if (!gpio)
        return fail(error);
    GpioStatus status = gpio->selectBoardNumbering();
    if (status)
        status = gpio->configureOutput(kPin);
    while (status) {
        if (!(status = gpio->setHigh(kPin)))
            break;
        if (!pause(kHalfPeriodMs))
            return;
        if (!(status = gpio->setLow(kPin)))
            break;
        if (!pause(kHalfPeriodMs))
            return;
    }
    fail(status.message());
}

void gpioctl::fail(const std::string &cause)
{
    report("dashboard: cannot blink header pin " + std::to_string(kPin) + ": " + cause);
}

void gpioctl::report(const std::string &line)
{
    // One write, so that the line is not torn by other output.
    const std::string out = line + '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
}
