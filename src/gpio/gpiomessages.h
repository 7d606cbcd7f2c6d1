#ifndef GPIOMESSAGES_H
#define GPIOMESSAGES_H

#include <string>

// The one-line causes and remedies that every GPIO backend gives, so that
// the user reads the same words whichever libgpiod the build found.
namespace GpioMessages {

std::string errorText(int err);

// The chips could not be listed or opened.
std::string openFailure(int err);
std::string noChip();

// No line carries the name; anyNamed tells whether any chip names its
// lines at all (otherwise none was a Broadcom controller either).
std::string notFound(const std::string &name, const std::string &chips, bool anyNamed);
std::string readFailure(const std::string &chip, int err);
std::string getFailure(const std::string &where, int err);

// where: e.g. "GPIO21 on gpiochip0"; holder: the consumer label, if known.
std::string requestFailure(const std::string &where, const std::string &chip, int err, const std::string &holder);
std::string driveFailure(const std::string &where, bool high, int err);

} // namespace GpioMessages

#endif
