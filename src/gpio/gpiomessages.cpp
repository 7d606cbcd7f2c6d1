#include "gpio/gpiomessages.h"

#include <cerrno>
#include <system_error>

namespace GpioMessages {

namespace {

const std::string kRetry = "the dashboard tries again by itself";
const std::string kJoinGpioGroup =
    "add the user to the gpio group (sudo usermod -aG gpio $USER), log in again and restart the dashboard";
const std::string kNeedHeader = "; the dashboard needs a Raspberry Pi 40-pin header";

bool isPermission(int err)
{
    // Linux reports a refusal as either code, EACCES from file permissions and EPERM from other
    // rules, so both lead to the same advice.
    return err == EACCES || err == EPERM;
}

} // namespace

std::string errorText(int err)
{
    return std::system_category().message(err);
}

std::string openFailure(int err)
{
    if (isPermission(err))
        return "no permission to open the GPIO chips (/dev/gpiochip*); " + kJoinGpioGroup;
    return "cannot open the GPIO chips (/dev/gpiochip*): " + errorText(err) + "; " + kRetry;
}

std::string noChip()
{
    return "no GPIO chip on this machine (no /dev/gpiochip*); the pin blinks only on the board";
}

std::string notFound(const std::string &name, const std::string &chips, bool anyNamed)
{
    // With named lines present, only the missing name is worth telling; otherwise the message also
    // says that the fallback, a Broadcom pin controller, was not there.
    if (anyNamed)
        return "no GPIO line is named " + name + " (chips: " + chips + ")" + kNeedHeader;
    return "no GPIO line is named " + name + " and no chip is a Broadcom pin controller (chips: " + chips + ")" +
           kNeedHeader;
}

std::string readFailure(const std::string &chip, int err)
{
    return "cannot read the lines of " + chip + ": " + errorText(err) + "; " + kRetry;
}

std::string getFailure(const std::string &where, int err)
{
    return "cannot get " + where + ": " + errorText(err) + kNeedHeader;
}

std::string requestFailure(const std::string &where, const std::string &chip, int err, const std::string &holder)
{
    if (err == EBUSY) {
        if (!holder.empty())
            return where + " is in use by \"" + holder + "\"; stop that program, and the dashboard takes it by itself";
        return where + " is in use by another program (gpioinfo " + chip +
               " shows which); stop it, and the dashboard takes it by itself";
    }
    if (isPermission(err))
        return "no permission to request " + where + "; " + kJoinGpioGroup;
    return "cannot request " + where + " as an output: " + errorText(err) + "; " + kRetry;
}

std::string driveFailure(const std::string &where, bool high, int err)
{
    return "cannot drive " + where + (high ? " high: " : " low: ") + errorText(err) + "; " + kRetry;
}

} // namespace GpioMessages
