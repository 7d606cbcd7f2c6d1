#include "launcher/displaymanager.h"

#include <fstream>
#include <system_error>

std::string runningDisplayManager(const std::filesystem::path &systemDir, const std::filesystem::path &cgroupRoot)
{
    // Debian enables a display manager as this alias of its own unit.
    std::error_code error;
    const std::filesystem::path alias = std::filesystem::read_symlink(systemDir / "display-manager.service", error);
    if (error)
        return {};
    const std::string unit = alias.filename().string();
    // systemd's unified hierarchy: "populated 1" while the unit has a
    // process, in a file that any user may read (libsystemd would ask over
    // D-Bus, and the launcher links nothing).
    std::ifstream events(cgroupRoot / "system.slice" / unit / "cgroup.events");
    std::string key, value;
    while (events >> key >> value)
        if (key == "populated")
            return value == "1" ? unit : std::string();
    return {};
}
