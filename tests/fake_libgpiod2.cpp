/*
 * Implements the 2.x C API on top of the fake world. Settings are copied per offset into a line
 * config, which goes with a consumer label to gpiod_chip_request_lines(); the request that comes
 * back drives the lines and gives them up when released. A request knows its chip by index, so it
 * outlasts the chip handle. Info objects are copies taken when asked for, and the caller frees
 * them. As this API opens chips by path, openFakeGpio() puts files with the chips' names in a
 * temporary directory.
 */
#include "fake_libgpiod.h"
#include "gpio/gpio_libgpiod2.h"

#include <gpiod.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

struct gpiod_chip
{
    size_t index; // into fakeGpiod().chips
};

struct gpiod_chip_info
{
    std::string name;
    std::string label;
    size_t numLines;
};

struct gpiod_line_info
{
    std::string name;
    std::string consumer;
};

struct gpiod_line_settings
{
    gpiod_line_direction direction = GPIOD_LINE_DIRECTION_AS_IS;
    gpiod_line_value value = GPIOD_LINE_VALUE_INACTIVE;
};

struct gpiod_line_config
{
    // One entry per offset, in ascending order, which is also the order in which the lines are
    // requested.
    std::map<unsigned int, gpiod_line_settings> lines;
};

struct gpiod_request_config
{
    std::string consumer;
};

struct gpiod_line_request
{
    size_t chip;
    // Holds only offsets that were granted; release and set_value rely on that.
    std::vector<unsigned int> offsets;
};

namespace {

// The world's chip behind a device path, by the file's name; or null.
const FakeChip *chipAt(const char *path, size_t &index)
{
    const char *slash = std::strrchr(path, '/');
    const std::string name = slash ? slash + 1 : path;
    const std::vector<FakeChip> &chips = fakeGpiod().chips;
    // Counts in the caller's variable, so index is the match's position on success and
    // chips.size() when null is returned. A path ending in "/gpiochip1" gives index 1 in
    // piWorld().
    for (index = 0; index < chips.size(); ++index)
        if (chips[index].name == name)
            return &chips[index];
    return nullptr;
}

FakeLine *lineOf(size_t chip, unsigned int offset)
{
    std::vector<FakeLine> &lines = fakeGpiod().chips[chip].lines;
    return offset < lines.size() ? &lines[offset] : nullptr;
}

const char *orNull(const std::string &s)
{
    return s.empty() ? nullptr : s.c_str();
}

} // namespace

// The world's chips as files in a directory of their own, for as long as
// the backend lists and opens them.
std::unique_ptr<GpioOutput> openFakeGpio(std::string &error)
{
    // A writable array, because mkdtemp() replaces the X characters in place.
    char dir[] = "/tmp/fake-gpiochips-XXXXXX";
    if (!mkdtemp(dir)) {
        error = "cannot make a directory for the fake chips";
        return nullptr;
    }
    std::vector<std::string> files;
    for (const FakeChip &chip : fakeGpiod().chips) {
        files.push_back(std::string(dir) + "/" + chip.name);
        // The file stays empty: the functions below look only at its name.
        if (FILE *f = std::fopen(files.back().c_str(), "w"))
            std::fclose(f);
    }
    std::unique_ptr<GpioOutput> gpio = openGpioChipsIn(dir, error);
    // The files go first, as rmdir() removes only an empty directory. Chips opened by now don't
    // need them, since a handle holds just an index.
    for (const std::string &file : files)
        ::unlink(file.c_str());
    ::rmdir(dir);
    return gpio;
}

// The functions our code calls, with libgpiod 2.x's contracts.
extern "C" {

bool gpiod_is_gpiochip_device(const char *path)
{
    size_t index;
    return chipAt(path, index) != nullptr;
}

gpiod_chip *gpiod_chip_open(const char *path)
{
    FakeGpiod &world = fakeGpiod();
    size_t index;
    // A set openErrno wins over an unknown path. It also skips chipAt() and leaves index unset,
    // which does no harm because this branch returns.
    if (world.openErrno || !chipAt(path, index)) {
        errno = world.openErrno ? world.openErrno : ENOENT;
        return nullptr;
    }
    ++world.openHandles;
    return new gpiod_chip{index};
}

void gpiod_chip_close(gpiod_chip *chip)
{
    --fakeGpiod().openHandles;
    delete chip;
}

gpiod_chip_info *gpiod_chip_get_info(gpiod_chip *chip)
{
    const FakeChip &c = fakeGpiod().chips[chip->index];
    return new gpiod_chip_info{c.name, c.label, c.lines.size()};
}

void gpiod_chip_info_free(gpiod_chip_info *info)
{
    delete info;
}

const char *gpiod_chip_info_get_name(gpiod_chip_info *info)
{
    return info->name.c_str();
}

const char *gpiod_chip_info_get_label(gpiod_chip_info *info)
{
    return info->label.c_str();
}

size_t gpiod_chip_info_get_num_lines(gpiod_chip_info *info)
{
    return info->numLines;
}

gpiod_line_info *gpiod_chip_get_line_info(gpiod_chip *chip, unsigned int offset)
{
    const FakeLine *line = lineOf(chip->index, offset);
    if (!line) {
        errno = EINVAL;
        return nullptr;
    }
    // The consumer is fixed at this moment, so a later request or release shows only in a new info
    // object.
    return new gpiod_line_info{line->name, line->requestedBy.empty() ? line->holder : line->requestedBy};
}

void gpiod_line_info_free(gpiod_line_info *info)
{
    delete info;
}

const char *gpiod_line_info_get_name(gpiod_line_info *info)
{
    return orNull(info->name);
}

const char *gpiod_line_info_get_consumer(gpiod_line_info *info)
{
    return orNull(info->consumer);
}

int gpiod_chip_get_line_offset_from_name(gpiod_chip *chip, const char *name)
{
    const std::vector<FakeLine> &lines = fakeGpiod().chips[chip->index].lines;
    // The first match wins if two lines share a name.
    for (size_t offset = 0; offset < lines.size(); ++offset)
        if (lines[offset].name == name)
            return int(offset);
    errno = ENOENT;
    return -1;
}

gpiod_line_settings *gpiod_line_settings_new(void)
{
    return new gpiod_line_settings;
}

void gpiod_line_settings_free(gpiod_line_settings *settings)
{
    delete settings;
}

int gpiod_line_settings_set_direction(gpiod_line_settings *settings, gpiod_line_direction direction)
{
    settings->direction = direction;
    return 0;
}

int gpiod_line_settings_set_output_value(gpiod_line_settings *settings, gpiod_line_value value)
{
    settings->value = value;
    return 0;
}

gpiod_line_config *gpiod_line_config_new(void)
{
    return new gpiod_line_config;
}

void gpiod_line_config_free(gpiod_line_config *config)
{
    delete config;
}

int gpiod_line_config_add_line_settings(gpiod_line_config *config, const unsigned int *offsets, size_t num_offsets,
                                        gpiod_line_settings *settings)
{
    // Stores a copy, so the caller may change or free the settings afterwards. Adding an offset
    // again replaces its earlier settings.
    for (size_t i = 0; i < num_offsets; ++i)
        config->lines[offsets[i]] = *settings;
    return 0;
}

gpiod_request_config *gpiod_request_config_new(void)
{
    return new gpiod_request_config;
}

void gpiod_request_config_free(gpiod_request_config *config)
{
    delete config;
}

void gpiod_request_config_set_consumer(gpiod_request_config *config, const char *consumer)
{
    config->consumer = consumer ? consumer : "";
}

// Only what the dashboard asks for: outputs.
gpiod_line_request *gpiod_chip_request_lines(gpiod_chip *chip, gpiod_request_config *req_cfg,
                                             gpiod_line_config *line_cfg)
{
    // All lines are granted or none. If offsets 17 and 27 are asked for and 27 is busy, 17 is
    // requested first, 27 fails with EBUSY, and the release below frees 17 again.
    auto *request = new gpiod_line_request{chip->index, {}};
    for (const auto &[offset, settings] : line_cfg->lines) {
        FakeLine *line = lineOf(chip->index, offset);
        const int err = !line || settings.direction != GPIOD_LINE_DIRECTION_OUTPUT ? EINVAL : 0;
        // A nonzero err skips the call, which keeps a null line from being dereferenced.
        if (err || fakeRequest(*line, req_cfg ? req_cfg->consumer.c_str() : nullptr,
                               settings.value == GPIOD_LINE_VALUE_ACTIVE ? 1 : 0) != 0) {
            // The cause is saved before the cleanup, which may change errno. The failing offset is
            // not in the list yet, so the release leaves that line alone.
            const int saved = err ? err : errno;
            gpiod_line_request_release(request);
            errno = saved;
            return nullptr;
        }
        request->offsets.push_back(offset);
    }
    return request;
}

void gpiod_line_request_release(gpiod_line_request *request)
{
    // No null check is needed, because each listed offset was found by lineOf() when it was
    // granted.
    for (unsigned int offset : request->offsets)
        lineOf(request->chip, offset)->requestedBy.clear();
    delete request;
}

int gpiod_line_request_set_value(gpiod_line_request *request, unsigned int offset, gpiod_line_value value)
{
    FakeLine *line = lineOf(request->chip, offset);
    bool held = false;
    for (unsigned int o : request->offsets)
        held = held || o == offset;
    // An offset outside this request gives EINVAL, even if another request holds that line.
    if (!line || !held) {
        errno = EINVAL;
        return -1;
    }
    return fakeSetValue(*line, value == GPIOD_LINE_VALUE_ACTIVE ? 1 : 0);
}

} // extern "C"
