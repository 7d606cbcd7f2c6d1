#ifndef HEADERPINS_H
#define HEADERPINS_H

#include <string>

// The Raspberry Pi 40-pin header: what each physical pin carries.
enum class HeaderPinKind { Gpio, Power3V3, Power5V, Ground, Absent };

struct HeaderPin
{
    HeaderPinKind kind;
    int line; // the SoC's GPIO line (BCM number) when kind is Gpio, else -1
};

HeaderPin headerPin(int physicalPin);

// The SoC line behind a physical pin, or -1 with the reason in error for
// power, ground and pins that are not on the header.
int headerPinLine(int physicalPin, std::string &error);

#endif
