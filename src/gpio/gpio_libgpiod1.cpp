// The GPIO facility on the kernel's GPIO character device through libgpiod
// 1.x (Debian and Raspberry Pi OS bookworm ship 1.6).

#include "gpio/gpiomessages.h"
#include "gpio/headerpinoutput.h"

#include <gpiod.h>

#include <cerrno>
#include <vector>

namespace {

// What gpioinfo shows as the holder of our line.
constexpr char kConsumer[] = "dashboard";

namespace msg = GpioMessages;

struct ChipCloser
{
    void operator()(gpiod_chip *chip) const { gpiod_chip_close(chip); }
};
using Chip = std::unique_ptr<gpiod_chip, ChipCloser>;

std::string chipName(gpiod_chip *chip)
{
    return gpiod_chip_name(chip);
}

std::string describe(gpiod_chip *chip)
{
    return chipName(chip) + " [" + gpiod_chip_label(chip) + "]";
}

bool namesItsLines(gpiod_chip *chip)
{
    const unsigned int n = gpiod_chip_num_lines(chip);
    for (unsigned int offset = 0; offset < n; ++offset) {
        gpiod_line *line = gpiod_chip_get_line(chip, offset);
        const char *name = line ? gpiod_line_name(line) : nullptr;
        if (name && *name)
            return true;
    }
    return false;
}

bool isBroadcomPinController(gpiod_chip *chip)
{
    return std::string(gpiod_chip_label(chip)).rfind("pinctrl-bcm", 0) == 0;
}

struct Libgpiod1Line
{
    gpiod_line *line = nullptr; // belongs to its chip
    std::string where;          // e.g. "GPIO21 on gpiochip0"
};

class Libgpiod1Output final : public HeaderPinOutput<Libgpiod1Line>
{
public:
    explicit Libgpiod1Output(std::vector<Chip> chips) : m_chips(std::move(chips)) {}
    ~Libgpiod1Output() override { releaseAll(); }

protected:
    GpioStatus requestOutput(int lineNumber, Libgpiod1Line &out) override
    {
        std::string error;
        out.line = findLine(lineNumber, out.where, error);
        if (!out.line)
            return GpioStatus::failure(error);
        // High from the request on: a retry while the pin is high sends
        // no low pulse down it.
        if (gpiod_line_request_output(out.line, kConsumer, 1) != 0)
            return requestFailure(out, errno);
        return GpioStatus::success();
    }

    GpioStatus write(const Libgpiod1Line &out, bool high) override
    {
        if (gpiod_line_set_value(out.line, high ? 1 : 0) != 0)
            return GpioStatus::failure(msg::driveFailure(out.where, high, errno));
        return GpioStatus::success();
    }

private:
    // By name first: the chip that holds the header differs between boards
    // and kernels. By number only on a kernel that names no line at all,
    // and only on the Broadcom controller whose offsets are the BCM numbers.
    gpiod_line *findLine(int lineNumber, std::string &where, std::string &error) const
    {
        const std::string name = "GPIO" + std::to_string(lineNumber);
        bool anyNamed = false;
        for (const Chip &chip : m_chips) {
            errno = 0;
            if (gpiod_line *line = gpiod_chip_find_line(chip.get(), name.c_str())) {
                where = name + " on " + chipName(chip.get());
                return line;
            }
            if (const int err = errno; err != ENOENT) {
                error = msg::readFailure(describe(chip.get()), err);
                return nullptr;
            }
            anyNamed = anyNamed || namesItsLines(chip.get());
        }
        if (anyNamed) {
            error = msg::notFound(name, chipList(), true);
            return nullptr;
        }
        for (const Chip &chip : m_chips) {
            if (!isBroadcomPinController(chip.get()))
                continue;
            where = "line " + std::to_string(lineNumber) + " of " + describe(chip.get());
            if (gpiod_line *line = gpiod_chip_get_line(chip.get(), unsigned(lineNumber)))
                return line;
            error = msg::getFailure(where, errno);
            return nullptr;
        }
        error = msg::notFound(name, chipList(), false);
        return nullptr;
    }

    std::string chipList() const
    {
        std::string list;
        for (const Chip &chip : m_chips)
            list += (list.empty() ? "" : ", ") + describe(chip.get());
        return list;
    }

    static GpioStatus requestFailure(const Libgpiod1Line &out, int err)
    {
        std::string holder;
        if (err == EBUSY) {
            gpiod_line_update(out.line); // for the holder's name
            if (const char *consumer = gpiod_line_consumer(out.line))
                holder = consumer;
        }
        return GpioStatus::failure(msg::requestFailure(out.where, chipName(gpiod_line_get_chip(out.line)), err, holder));
    }

    std::vector<Chip> m_chips; // kept open: closing one releases its lines
};

} // namespace

std::unique_ptr<GpioOutput> openSystemGpio(std::string &error)
{
    errno = 0;
    gpiod_chip_iter *iter = gpiod_chip_iter_new();
    if (!iter) {
        error = msg::openFailure(errno);
        return nullptr;
    }
    // Take every chip over, so that the iterator closes none of them.
    std::vector<Chip> chips;
    while (gpiod_chip *chip = gpiod_chip_iter_next_noclose(iter))
        chips.emplace_back(chip);
    gpiod_chip_iter_free_noclose(iter);

    if (chips.empty()) {
        error = msg::noChip();
        return nullptr;
    }
    return std::make_unique<Libgpiod1Output>(std::move(chips));
}
