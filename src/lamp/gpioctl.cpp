#include "lamp/gpioctl.h"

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
    // Every edge has its slot on a grid that starts at the first one, so a
    // late wake-up delays one edge and never the ones after it. A thread
    // held up past a whole slot drives the level of the slot it wakes in.
    const qint64 grid = monotonicNs();
    qint64 slot = 0;
    while (status) {
        status = slot % 2 == 0 ? gpio->setHigh(kPin) : gpio->setLow(kPin);
        if (!status)
            break;
        if (!pauseUntil(grid + (slot + 1) * kHalfPeriodNs))
            return;
        slot = (monotonicNs() - grid) / kHalfPeriodNs;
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
