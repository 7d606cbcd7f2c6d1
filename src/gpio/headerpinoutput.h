#ifndef HEADERPINOUTPUT_H
#define HEADERPINOUTPUT_H

#include "gpio/gpiooutput.h"
#include "gpio/headerpins.h"

#include <map>
#include <string>

// What every backend does the same way: board numbering, the header's pin
// map, one request per pin, and the bookkeeping of requested pins. A
// backend supplies how a SoC line is requested and driven; Line is its
// handle for one requested line.
template <typename Line> class HeaderPinOutput : public GpioOutput
{
public:
    GpioStatus selectBoardNumbering() override
    {
        m_boardNumbering = true;
        return GpioStatus::success();
    }

    GpioStatus configureOutput(int pin) override
    {
        if (!m_boardNumbering)
            return GpioStatus::failure("no pin numbering selected before configuring pin " + std::to_string(pin));
        if (m_lines.count(pin))
            return GpioStatus::success();
        std::string error;
        const int lineNumber = headerPinLine(pin, error);
        if (lineNumber < 0)
            return GpioStatus::failure(error);
        Line line;
        const GpioStatus status = requestOutput(lineNumber, line);
        if (status)
            m_lines.emplace(pin, std::move(line));
        return status;
    }

    GpioStatus setHigh(int pin) override { return drive(pin, true); }
    GpioStatus setLow(int pin) override { return drive(pin, false); }

protected:
    // Requests SoC line lineNumber as an output; fills line on success.
    virtual GpioStatus requestOutput(int lineNumber, Line &line) = 0;
    virtual GpioStatus write(const Line &line, bool high) = 0;

    // Releases the requests; a backend whose lines live in its chips calls
    // this before closing them.
    void releaseAll() { m_lines.clear(); }

private:
    GpioStatus drive(int pin, bool high)
    {
        const auto it = m_lines.find(pin);
        if (it == m_lines.end())
            return GpioStatus::failure("pin " + std::to_string(pin) + " is not configured as an output");
        return write(it->second, high);
    }

    bool m_boardNumbering = false;
    std::map<int, Line> m_lines;
};

#endif
