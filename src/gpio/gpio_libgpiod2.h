#ifndef GPIO_LIBGPIOD2_H
#define GPIO_LIBGPIOD2_H

#include "gpio/gpiooutput.h"

// The libgpiod 2.x backend on the GPIO chips in dir; openSystemGpio() is
// this on /dev. Tests offer made-up chips through it.
std::unique_ptr<GpioOutput> openGpioChipsIn(const std::string &dir, std::string &error);

#endif
