#ifndef GPIOCTL_H
#define GPIOCTL_H

#include "gpio/gpiooutput.h"
#include "workers/worker.h"

#include <string>

// The status lamp: blinks header pin 40, one second high, one second low,
// from its own thread, on the monotonic clock's grid of whole seconds from
// the first edge; each start begins a new grid. The GPIO is opened on that thread when it starts.
// A GPIO failure is told in one line on stderr and ends the thread; the
// next start tries again from the beginning.
class gpioctl : public Worker
{
    Q_OBJECT

public:
    static constexpr int kPin = 40;
    static constexpr qint64 kHalfPeriodNs = 1000000000;

    // Uses the default opener (the kernel's GPIO unless replaced).
    gpioctl();
    explicit gpioctl(GpioOpener open);

    // The opener that blinkers made from now on use; an empty one brings
    // back the kernel's GPIO. Lets tests build the whole form without
    // touching a board. Not thread-safe: set it before building the form.
    static void setDefaultOpener(GpioOpener open);

protected:
    void run() override;
    // Writes the line to stderr.
    virtual void report(const std::string &line);

private:
    void fail(const std::string &cause);

    const GpioOpener m_open;
};

#endif
