/*
 * Maps physical header pins to SoC line numbers through a constant table. headerPin() does the
 * bounds check and the lookup, and headerPinLine() turns its answer into either a line number or a
 * sentence on why the pin cannot be used.
 */
#include "gpio/headerpins.h"

#include <array>

namespace {

constexpr HeaderPin gpio(int line) { return {HeaderPinKind::Gpio, line}; }
constexpr HeaderPin k3V3{HeaderPinKind::Power3V3, -1};
constexpr HeaderPin k5V{HeaderPinKind::Power5V, -1};
// Power and ground entries carry -1, since 0 is a real line: pin 27 maps to it.
constexpr HeaderPin kGnd{HeaderPinKind::Ground, -1};

// Index = physical pin - 1. Odd pins are the inner row.
constexpr std::array<HeaderPin, 40> kHeader{{
    k3V3,     k5V,      // 1, 2
    gpio(2),  k5V,      // 3, 4
    gpio(3),  kGnd,     // 5, 6
    gpio(4),  gpio(14), // 7, 8
    kGnd,     gpio(15), // 9, 10
    gpio(17), gpio(18), // 11, 12
    gpio(27), kGnd,     // 13, 14
    gpio(22), gpio(23), // 15, 16
    k3V3,     gpio(24), // 17, 18
    gpio(10), kGnd,     // 19, 20
    gpio(9),  gpio(25), // 21, 22
    gpio(11), gpio(8),  // 23, 24
    kGnd,     gpio(7),  // 25, 26
    gpio(0),  gpio(1),  // 27, 28: the HAT ID EEPROM's bus
    gpio(5),  kGnd,     // 29, 30
    gpio(6),  gpio(12), // 31, 32
    gpio(13), kGnd,     // 33, 34
    gpio(19), gpio(16), // 35, 36
    gpio(26), gpio(20), // 37, 38
    kGnd,     gpio(21), // 39, 40
}};

} // namespace

HeaderPin headerPin(int physicalPin)
{
    // This must come before the lookup: pin 0 would become index -1, which as size_t is a huge
    // offset past the table.
    if (physicalPin < 1 || physicalPin > int(kHeader.size()))
        return {HeaderPinKind::Absent, -1};
    return kHeader[size_t(physicalPin - 1)];
}

int headerPinLine(int physicalPin, std::string &error)
{
    const HeaderPin pin = headerPin(physicalPin);
    const std::string name = "header pin " + std::to_string(physicalPin);
    // Only the Gpio case returns from the switch; the others fill error and fall out to the -1
    // below. On success error is left untouched, so test the result for being negative rather than
    // the text.
    switch (pin.kind) {
    case HeaderPinKind::Gpio:
        return pin.line;
    case HeaderPinKind::Power3V3:
        error = name + " is 3.3 V power, not a GPIO line; use a GPIO pin";
        break;
    case HeaderPinKind::Power5V:
        error = name + " is 5 V power, not a GPIO line; use a GPIO pin";
        break;
    case HeaderPinKind::Ground:
        error = name + " is ground, not a GPIO line; use a GPIO pin";
        break;
    case HeaderPinKind::Absent:
        error = "there is no " + name + "; the header's pins are 1 to 40";
        break;
    }
    return -1;
}
