#ifndef FAKE_LIBGPIOD_H
#define FAKE_LIBGPIOD_H

#include <string>
#include <vector>

// A stand-in for the libgpiod 1.x C library: linked into a test program,
// its gpiod_* functions take the place of the shared library's, so that
// our real libgpiod code runs against chips and lines made up here.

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

#endif
