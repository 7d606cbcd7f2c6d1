#ifndef FAKE_LIBGPIOD_H
#define FAKE_LIBGPIOD_H

#include "gpio/gpiooutput.h"

#include <memory>
#include <string>
#include <vector>

// Stand-ins for the libgpiod C library, one for the 1.x API and one for
// the 2.x API, over the same made-up chips and lines: linked into a test
// program, their gpiod_* functions take the place of the shared library's,
// so that our real backend runs against the world described here.

struct FakeLine
{
    std::string name;        // empty: the kernel gives the line no name
    std::string holder;      // held by another program under this label
    bool busy = false;       // held by another program: requests fail with EBUSY
    int requestErrno = 0;    // any other request failure
    int setErrno = 0;        // driving fails

    // What our code did to it.
    std::string requestedBy; // consumer label of a successful request
    int initialValue = -1;
    std::vector<int> values;
};

struct FakeChip
{
    std::string name;
    std::string label;
    std::vector<FakeLine> lines;
};

struct FakeGpiod
{
    int openErrno = 0; // opening the chips fails
    std::vector<FakeChip> chips;
    int openHandles = 0; // chip handles given out and not yet closed
};

// The one world the fake functions see. It starts as piWorld().
FakeGpiod &fakeGpiod();

// A chip of n lines named from names in order; lines past them are unnamed.
FakeChip fakeChip(const std::string &name, const std::string &label, int n,
                  const std::vector<std::string> &names = {});

// As a Raspberry Pi 4 shows it: gpiochip0 [pinctrl-bcm2711] with the
// header's lines named as its device tree names them, and the firmware's
// expander.
FakeGpiod piWorld();

// Our backend on the world's chips, as openSystemGpio() opens the real ones.
std::unique_ptr<GpioOutput> openFakeGpio(std::string &error);

// What the kernel does with a request for the line or a level driven on
// it: 0, or -1 with errno set.
int fakeRequest(FakeLine &line, const char *consumer, int initialValue);
int fakeSetValue(FakeLine &line, int value);

#endif
