#ifndef GPIOCTL_H
#define GPIOCTL_H

#include "gpio/gpiooutput.h"
#include "workers/worker.h"

#include <atomic>
#include <optional>
#include <string>

// The status lamp: blinks header pin 40, one second high, one second low,
// from its own thread, on the monotonic clock's grid of whole seconds from
// the first edge; each time it opens the GPIO begins a new grid. The GPIO
// is opened on that thread when it starts.
//
// Where the pin cannot be driven (another program holds the line, the
// chips cannot be opened) it tries again by itself, first after a second,
// then after twice as long each time up to kMaxRetryNs: the pin blinks
// soon after it is free, and a pin that never is costs next to nothing.
// The first failure is told in one line on stderr, and the first whole
// period blinked after it in another; the retries say nothing. tryNow()
// (Start) tries at once instead, and tells that try's failure too. A stop
// ends a wait for the next try at once.
class gpioctl : public Worker
{
    Q_OBJECT

public:
    static constexpr int kPin = 40;
    static constexpr qint64 kHalfPeriodNs = 1000000000;
    static constexpr qint64 kFirstRetryNs = 1000000000;
    static constexpr qint64 kMaxRetryNs = 30 * kFirstRetryNs;

    // Uses the default opener (the kernel's GPIO unless replaced).
    gpioctl();
    explicit gpioctl(GpioOpener open);

    // The opener that blinkers made from now on use; an empty one brings
    // back the kernel's GPIO. Lets tests build the whole form without
    // touching a board. Not thread-safe: set it before building the form.
    static void setDefaultOpener(GpioOpener open);

    // While it waits to try again: tries at once, and says so if that
    // fails. A blink going on is left alone.
    void tryNow();

protected:
    void run() override;
    // Writes the line to stderr.
    virtual void report(const std::string &line);

private:
    // Opens the GPIO and blinks until a stop (returns nothing) or a
    // failure (returns its cause). failing: the last try failed, so a
    // whole period blinked is told and clears it.
    std::optional<std::string> blink(bool &failing);

    const GpioOpener m_open;
    std::atomic<bool> m_asked{false}; // to try now, and to tell how it went
};

#endif
