#include "lamp/gpioctl.h"

#include <algorithm>
#include <cstdio>

namespace {

GpioOpener &defaultOpener()
{
    static GpioOpener open = openSystemGpio;
    return open;
}

std::string pinName()
{
    return "header pin " + std::to_string(gpioctl::kPin);
}

} // namespace

gpioctl::gpioctl() : gpioctl(defaultOpener()) {}

gpioctl::gpioctl(GpioOpener open) : m_open(std::move(open)) {}

void gpioctl::setDefaultOpener(GpioOpener open)
{
    defaultOpener() = open ? std::move(open) : GpioOpener(openSystemGpio);
}

void gpioctl::tryNow()
{
    m_asked = true;
    wake();
}

void gpioctl::run()
{
    bool failing = false;
    qint64 retryNs = kFirstRetryNs;
    while (!stopRequested()) {
        const bool wasFailing = failing;
        const std::optional<std::string> cause = blink(failing);
        if (!cause)
            return;
        // A blink that got going and failed later is a new failure; a try
        // asked for is answered.
        const bool asked = m_asked.exchange(false);
        if (!wasFailing || !failing || asked) {
            report("dashboard: cannot blink " + pinName() + ": " + *cause);
            retryNs = kFirstRetryNs;
        }
        failing = true;
        if (!pauseUntilWoken(monotonicNs() + retryNs))
            return;
        retryNs = std::min(2 * retryNs, kMaxRetryNs);
    }
}

std::optional<std::string> gpioctl::blink(bool &failing)
{
    std::string error;
    // Held until this try ends; the pin is neither released nor set on
    // the way out (closing the chip lets the kernel free the line).
    const std::unique_ptr<GpioOutput> gpio = m_open(error);
    if (!gpio)
        return error;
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
        if (failing && slot > 0) {
            failing = false;
            report("dashboard: " + pinName() + " blinks again");
        }
        if (!pauseUntil(grid + (slot + 1) * kHalfPeriodNs))
            return std::nullopt;
        slot = (monotonicNs() - grid) / kHalfPeriodNs;
    }
    return status.message();
}

void gpioctl::report(const std::string &line)
{
    // One write, so that the line is not torn by other output.
    const std::string out = line + '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
}
