// The GPIO facility on the kernel's GPIO character device through libgpiod
// 2.x (Debian and Raspberry Pi OS trixie ship 2.2). Same lookup and the
// same messages as the 1.x backend; only the library's API differs.

#include "gpio/gpio_libgpiod2.h"
#include "gpio/gpiomessages.h"
#include "gpio/headerpinoutput.h"

#include <gpiod.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// What gpioinfo shows as the holder of our line.
constexpr char kConsumer[] = "dashboard";

namespace msg = GpioMessages;

// The free function is a template argument, so the deleter holds no state; unique_ptr does not
// call it for a null pointer.
template <typename T, void (*Free)(T *)> struct Freer
{
    void operator()(T *p) const { Free(p); }
};
template <typename T, void (*Free)(T *)> using Owned = std::unique_ptr<T, Freer<T, Free>>;

using Chip = Owned<gpiod_chip, gpiod_chip_close>;
using ChipInfo = Owned<gpiod_chip_info, gpiod_chip_info_free>;
using LineInfo = Owned<gpiod_line_info, gpiod_line_info_free>;
using LineSettings = Owned<gpiod_line_settings, gpiod_line_settings_free>;
using LineConfig = Owned<gpiod_line_config, gpiod_line_config_free>;
using RequestConfig = Owned<gpiod_request_config, gpiod_request_config_free>;
using LineRequest = Owned<gpiod_line_request, gpiod_line_request_release>;

// An open chip with its name, label and line count, read once when it is opened so that lookups
// and messages need not ask for them again. It can be moved but not copied, because it owns the
// chip.
struct OpenChip
{
    Chip chip;
    std::string name;  // e.g. "gpiochip0"
    std::string label; // e.g. "pinctrl-bcm2835"
    unsigned int numLines = 0;

    std::string describe() const { return name + " [" + label + "]"; }

    // Stops at the first line with a non-empty name. A line whose info cannot be read counts as
    // unnamed.
    bool namesItsLines() const
    {
        for (unsigned int offset = 0; offset < numLines; ++offset) {
            const LineInfo info(gpiod_chip_get_line_info(chip.get(), offset));
            const char *lineName = info ? gpiod_line_info_get_name(info.get()) : nullptr;
            if (lineName && *lineName)
                return true;
        }
        return false;
    }

    // rfind() from position 0 tests the prefix alone: "pinctrl-bcm2835" passes, a label with that
    // text further on does not.
    bool isBroadcomPinController() const { return label.rfind("pinctrl-bcm", 0) == 0; }
};

// Holds the line for as long as request lives. The offset is kept beside it because setting a
// value names the line by its offset on the chip.
struct Libgpiod2Line
{
    LineRequest request;
    unsigned int offset = 0;
    std::string where; // e.g. "GPIO21 on gpiochip0"
};

// Finds a header line among the open chips and drives it. requestOutput() looks the line up with
// findLine(), takes it with request() and leaves the result in the Libgpiod2Line, which write()
// then needs.
class Libgpiod2Output final : public HeaderPinOutput<Libgpiod2Line>
{
public:
    explicit Libgpiod2Output(std::vector<OpenChip> chips) : m_chips(std::move(chips)) {}
    // Called here because the base class's destructor runs only after m_chips is gone.
    ~Libgpiod2Output() override { releaseAll(); }

protected:
    GpioStatus requestOutput(int lineNumber, Libgpiod2Line &out) override
    {
        std::string error;
        // Points into m_chips, whose elements stay in place after construction.
        const OpenChip *chip = findLine(lineNumber, out, error);
        if (!chip)
            return GpioStatus::failure(error);
        out.request = request(*chip, out.offset);
        if (!out.request) {
            // Saved first, since the info query below may overwrite errno.
            const int err = errno;
            std::string holder;
            // A busy line may have a holder worth naming. If its info cannot be read or gives no
            // consumer, holder stays empty and the failure is still reported with err.
            if (err == EBUSY) {
                const LineInfo info(gpiod_chip_get_line_info(chip->chip.get(), out.offset));
                if (const char *consumer = info ? gpiod_line_info_get_consumer(info.get()) : nullptr)
                    holder = consumer;
            }
            return GpioStatus::failure(msg::requestFailure(out.where, chip->name, err, holder));
        }
        return GpioStatus::success();
    }

    GpioStatus write(const Libgpiod2Line &out, bool high) override
    {
        // Active means high here, because request() leaves the line's active-low setting off.
        if (gpiod_line_request_set_value(out.request.get(), out.offset,
                                         high ? GPIOD_LINE_VALUE_ACTIVE : GPIOD_LINE_VALUE_INACTIVE) != 0)
            return GpioStatus::failure(msg::driveFailure(out.where, high, errno));
        return GpioStatus::success();
    }

private:
    // By name first: the chip that holds the header differs between boards
    // and kernels. By number only on a kernel that names no line at all,
    // and only on the Broadcom controller whose offsets are the BCM numbers.
    const OpenChip *findLine(int lineNumber, Libgpiod2Line &out, std::string &error) const
    {
        const std::string name = "GPIO" + std::to_string(lineNumber);
        bool anyNamed = false;
        for (const OpenChip &chip : m_chips) {
            errno = 0;
            const int offset = gpiod_chip_get_line_offset_from_name(chip.chip.get(), name.c_str());
            if (offset >= 0) {
                out.offset = unsigned(offset);
                out.where = name + " on " + chip.name;
                return &chip;
            }
            // ENOENT means that this chip has no line of that name, so the search goes on. Any
            // other error ends it: the line might be on the very chip that could not be read.
            if (const int err = errno; err != ENOENT) {
                error = msg::readFailure(chip.describe(), err);
                return nullptr;
            }
            // Once one chip is known to name its lines, the others are not scanned for names.
            anyNamed = anyNamed || chip.namesItsLines();
        }
        // Where lines have names but this one is missing, falling back to the number could drive a
        // different pin, so the lookup fails.
        if (anyNamed) {
            error = msg::notFound(name, chipList(), true);
            return nullptr;
        }
        for (const OpenChip &chip : m_chips) {
            if (!chip.isBroadcomPinController())
                continue;
            out.where = "line " + std::to_string(lineNumber) + " of " + chip.describe();
            // Offsets run from 0 to numLines - 1: with 54 lines, 53 is accepted and 54 refused.
            // The cast makes a negative number huge, so it is refused too. No library call has
            // failed here, hence the EINVAL given by hand. Only the first Broadcom controller is
            // tried, as both ways on from here return.
            if (unsigned(lineNumber) >= chip.numLines) {
                error = msg::getFailure(out.where, EINVAL);
                return nullptr;
            }
            out.offset = unsigned(lineNumber);
            return &chip;
        }
        error = msg::notFound(name, chipList(), false);
        return nullptr;
    }

    // Requests the line as an output that is high from the start, as the
    // 1.x backend does: a retry while the pin is high sends no low pulse
    // down it. Returns null with errno set.
    static LineRequest request(const OpenChip &chip, unsigned int offset)
    {
        const LineSettings settings(gpiod_line_settings_new());
        const LineConfig config(gpiod_line_config_new());
        const RequestConfig request(gpiod_request_config_new());
        if (!settings || !config || !request)
            return nullptr;
        // Direction and value go into the same request, so the line does not first become an
        // output at some other level.
        if (gpiod_line_settings_set_direction(settings.get(), GPIOD_LINE_DIRECTION_OUTPUT) != 0 ||
            gpiod_line_settings_set_output_value(settings.get(), GPIOD_LINE_VALUE_ACTIVE) != 0 ||
            gpiod_line_config_add_line_settings(config.get(), &offset, 1, settings.get()) != 0)
            return nullptr;
        gpiod_request_config_set_consumer(request.get(), kConsumer);
        // The settings and both configs are freed on return; the line request does not need them
        // afterwards.
        return LineRequest(gpiod_chip_request_lines(chip.chip.get(), request.get(), config.get()));
    }

    std::string chipList() const
    {
        std::string list;
        for (const OpenChip &chip : m_chips)
            list += (list.empty() ? "" : ", ") + chip.describe();
        return list;
    }

    std::vector<OpenChip> m_chips; // kept open for the life of the requests
};

// gpiochip2 before gpiochip10.
bool byChipNumber(const std::string &a, const std::string &b)
{
    // Skips the prefix without checking it, so both names must start with "gpiochip". Compared as
    // text, "gpiochip10" would come before "gpiochip2"; as numbers, 2 comes before 10.
    const auto number = [](const std::string &s) { return std::strtoul(s.c_str() + std::strlen("gpiochip"), nullptr, 10); };
    return number(a) < number(b);
}

} // namespace

// Opens the chips found in dir, all or none: if one cannot be opened or read, error is set, null
// is returned and those already open are closed with the vector.
std::unique_ptr<GpioOutput> openGpioChipsIn(const std::string &dir, std::string &error)
{
    // libgpiod 2 has no chip iterator: list the character devices ourselves.
    DIR *dev = opendir(dir.c_str());
    if (!dev) {
        error = msg::openFailure(errno);
        return nullptr;
    }
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dev)) {
        const std::string name = entry->d_name;
        // The prefix is what byChipNumber() relies on; the library's check then passes over
        // entries that merely have such a name.
        if (name.rfind("gpiochip", 0) == 0 && gpiod_is_gpiochip_device((dir + "/" + name).c_str()))
            names.push_back(name);
    }
    closedir(dev);
    // readdir() promises no order. Sorting fixes which chip is searched first and the order in
    // which messages list them.
    std::sort(names.begin(), names.end(), byChipNumber);

    std::vector<OpenChip> chips;
    for (const std::string &name : names) {
        OpenChip chip;
        chip.chip.reset(gpiod_chip_open((dir + "/" + name).c_str()));
        if (!chip.chip) {
            error = msg::openFailure(errno);
            return nullptr;
        }
        const ChipInfo info(gpiod_chip_get_info(chip.chip.get()));
        if (!info) {
            error = msg::openFailure(errno);
            return nullptr;
        }
        // Name and label belong to info, which is freed at the end of this round, so they are
        // copied into strings.
        chip.name = gpiod_chip_info_get_name(info.get());
        chip.label = gpiod_chip_info_get_label(info.get());
        chip.numLines = unsigned(gpiod_chip_info_get_num_lines(info.get()));
        chips.push_back(std::move(chip));
    }
    if (chips.empty()) {
        error = msg::noChip();
        return nullptr;
    }
    return std::make_unique<Libgpiod2Output>(std::move(chips));
}

std::unique_ptr<GpioOutput> openSystemGpio(std::string &error)
{
    return openGpioChipsIn("/dev", error);
}
