#ifndef GPIOOUTPUT_H
#define GPIOOUTPUT_H

#include <functional>
#include <memory>
#include <string>

// The outcome of one GPIO operation: success, or the cause of the failure
// and what to do about it, in one line fit for the user.
class GpioStatus
{
public:
    static GpioStatus success() { return GpioStatus(true, std::string()); }
    static GpioStatus failure(std::string message) { return GpioStatus(false, std::move(message)); }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const std::string &message() const { return m_message; }

private:
    GpioStatus(bool ok, std::string message) : m_ok(ok), m_message(std::move(message)) {}
    bool m_ok;
    std::string m_message;
};

// The few output operations the dashboard needs from a GPIO facility. An
// object holds whatever it has requested until it is destroyed; nothing is
// set back on the way out.
class GpioOutput
{
public:
    virtual ~GpioOutput() = default;

    // Pins given after this are physical pins of the 40-pin header.
    virtual GpioStatus selectBoardNumbering() = 0;
    virtual GpioStatus configureOutput(int pin) = 0;
    virtual GpioStatus setHigh(int pin) = 0;
    virtual GpioStatus setLow(int pin) = 0;
};

// Opens a GPIO facility; on failure returns null and says why in error.
using GpioOpener = std::function<std::unique_ptr<GpioOutput>(std::string &error)>;

// The kernel's GPIO character device, through the libgpiod this build was
// configured with.
std::unique_ptr<GpioOutput> openSystemGpio(std::string &error);

#endif
