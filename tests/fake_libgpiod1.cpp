/*
 * Implements the 1.x C API on top of the fake world. Handles carry only indexes, and each lookup
 * goes through fake() to the current FakeChip or FakeLine, so a change a test makes to the world
 * shows at once. The iterator creates a handle for every chip up front and passes them to the
 * caller one by one. Closing a chip ends its line handles and its requests along with it.
 */
#include "fake_libgpiod.h"
#include "gpio/gpiooutput.h"

#include <gpiod.h>

#include <cerrno>

struct gpiod_line
{
    gpiod_chip *chip;
    unsigned int offset;
};

struct gpiod_chip
{
    size_t index; // into fakeGpiod().chips
    std::vector<gpiod_line> lines;
};

struct gpiod_chip_iter
{
    std::vector<gpiod_chip *> chips;
    size_t next = 0;
};

namespace {

// The index is not checked, so chips must stay in the world while handles to them are open.
FakeChip &fake(gpiod_chip *chip)
{
    return fakeGpiod().chips[chip->index];
}

FakeLine &fake(gpiod_line *line)
{
    return fake(line->chip).lines[line->offset];
}

} // namespace

std::unique_ptr<GpioOutput> openFakeGpio(std::string &error)
{
    return openSystemGpio(error);
}

// The functions our code calls, with libgpiod 1.6's contracts.
extern "C" {

gpiod_chip_iter *gpiod_chip_iter_new(void)
{
    FakeGpiod &world = fakeGpiod();
    if (world.openErrno) {
        errno = world.openErrno;
        return nullptr;
    }
    auto *iter = new gpiod_chip_iter;
    for (size_t i = 0; i < world.chips.size(); ++i) {
        // All line handles are made before the chip is handed out. Callers get pointers into this
        // vector, so it must not grow afterwards.
        auto *chip = new gpiod_chip{i, {}};
        for (unsigned int offset = 0; offset < world.chips[i].lines.size(); ++offset)
            chip->lines.push_back({chip, offset});
        iter->chips.push_back(chip);
        ++world.openHandles;
    }
    return iter;
}

gpiod_chip *gpiod_chip_iter_next_noclose(gpiod_chip_iter *iter)
{
    return iter->next < iter->chips.size() ? iter->chips[iter->next++] : nullptr;
}

// Closes the chips not yet handed out.
void gpiod_chip_iter_free_noclose(gpiod_chip_iter *iter)
{
    // With three chips and one taken, next is 1 and chips 1 and 2 are closed here; chip 0 stays
    // the caller's to close.
    for (size_t i = iter->next; i < iter->chips.size(); ++i)
        gpiod_chip_close(iter->chips[i]);
    delete iter;
}

void gpiod_chip_close(gpiod_chip *chip)
{
    // Must run before the delete, since fake() reads the handle's index. The values and
    // initialValue of each line stay for the test to inspect.
    for (FakeLine &line : fake(chip).lines)
        line.requestedBy.clear(); // the kernel frees the lines with the chip's file
    --fakeGpiod().openHandles;
    delete chip;
}

const char *gpiod_chip_name(gpiod_chip *chip)
{
    return fake(chip).name.c_str();
}

const char *gpiod_chip_label(gpiod_chip *chip)
{
    return fake(chip).label.c_str();
}

unsigned int gpiod_chip_num_lines(gpiod_chip *chip)
{
    return unsigned(chip->lines.size());
}

gpiod_line *gpiod_chip_get_line(gpiod_chip *chip, unsigned int offset)
{
    if (offset >= chip->lines.size()) {
        errno = EINVAL;
        return nullptr;
    }
    return &chip->lines[offset];
}

gpiod_line *gpiod_chip_find_line(gpiod_chip *chip, const char *name)
{
    for (gpiod_line &line : chip->lines)
        if (fake(&line).name == name)
            return &line;
    errno = ENOENT;
    return nullptr;
}

const char *gpiod_line_name(gpiod_line *line)
{
    const std::string &name = fake(line).name;
    return name.empty() ? nullptr : name.c_str();
}

const char *gpiod_line_consumer(gpiod_line *line)
{
    const FakeLine &l = fake(line);
    // Our own label comes before the other program's.
    const std::string &c = l.requestedBy.empty() ? l.holder : l.requestedBy;
    return c.empty() ? nullptr : c.c_str();
}

int gpiod_line_update(gpiod_line *)
{
    // Names and consumers are read from the world on each call, so there is nothing to refresh.
    return 0;
}

gpiod_chip *gpiod_line_get_chip(gpiod_line *line)
{
    return line->chip;
}

int gpiod_line_request_output(gpiod_line *line, const char *consumer, int default_val)
{
    return fakeRequest(fake(line), consumer, default_val);
}

int gpiod_line_set_value(gpiod_line *line, int value)
{
    return fakeSetValue(fake(line), value);
}

} // extern "C"
