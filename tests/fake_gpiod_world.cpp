#include "fake_libgpiod.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

FakeGpiod &fakeGpiod()
{
    static FakeGpiod world = piWorld();
    return world;
}

FakeChip fakeChip(const std::string &name, const std::string &label, int n, const std::vector<std::string> &names)
{
    FakeChip chip{name, label, std::vector<FakeLine>(size_t(n))};
    // Stops at the shorter of the two lists: 28 names on 58 lines leave offsets 28 to 57 unnamed,
    // and surplus names are dropped.
    for (size_t i = 0; i < names.size() && i < chip.lines.size(); ++i)
        chip.lines[i].name = names[i];
    return chip;
}

FakeGpiod piWorld()
{
    std::vector<std::string> names{"ID_SDA", "ID_SCL", "SDA1",  "SCL1",      "GPIO_GCLK", "GPIO5",    "GPIO6",
                                   "SPI_CE1_N", "SPI_CE0_N", "SPI_MISO", "SPI_MOSI", "SPI_SCLK", "GPIO12", "GPIO13",
                                   "TXD1",   "RXD1"};
    // The 16 names above fill offsets 0 to 15, so each number here equals its offset.
    for (int i = 16; i <= 27; ++i)
        names.push_back("GPIO" + std::to_string(i));
    FakeGpiod world;
    world.chips.push_back(fakeChip("gpiochip0", "pinctrl-bcm2711", 58, names));
    world.chips.push_back(fakeChip("gpiochip1", "raspberrypi-exp-gpio", 8,
                                   {"BT_ON", "WL_ON", "PWR_LED_OFF", "GLOBAL_RESET", "VDD_SD_IO_SEL", "CAM_GPIO",
                                    "SD_PWR_ON", "SD_OC_N"}));
    return world;
}

namespace {

// With FAKE_GPIOD_EDGE_LOG set, each level driven is appended to that file
// with the monotonic clock's reading, to measure a long run's blink.
void logEdge(int value)
{
    // The variable is read once, when the first level is driven.
    static FILE *const log = [] {
        const char *path = std::getenv("FAKE_GPIOD_EDGE_LOG");
        return path ? std::fopen(path, "a") : nullptr;
    }();
    if (!log)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(log, "%lld.%09ld %d\n", static_cast<long long>(now.tv_sec), now.tv_nsec, value);
    std::fflush(log);
}

int failWith(int err)
{
    errno = err;
    return -1;
}

} // namespace

int fakeRequest(FakeLine &line, const char *consumer, int initialValue)
{
    if (line.busy || !line.requestedBy.empty())
        return failWith(EBUSY);
    if (line.requestErrno)
        return failWith(line.requestErrno);
    // The label doubles as the mark that the line is held, so a consumer must not be empty.
    line.requestedBy = consumer ? consumer : "";
    line.initialValue = initialValue;
    return 0;
}

int fakeSetValue(FakeLine &line, int value)
{
    if (line.requestedBy.empty())
        return failWith(EPERM);
    if (line.setErrno)
        return failWith(line.setErrno);
    line.values.push_back(value);
    logEdge(value);
    return 0;
}
