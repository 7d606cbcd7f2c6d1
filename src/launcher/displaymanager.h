#pragma once

#include <filesystem>
#include <string>

// The display manager (lightdm, gdm, greetd...) that runs now, if any: the
// unit that systemDir's display-manager.service names, when its control
// group under cgroupRoot holds processes. "" when none is enabled or it
// does not run.
//
// While one runs, the screen is its desktop's, also in the seconds before
// the desktop takes the card and whenever it hands the screen to its login
// greeter: started then, the program would take the card first and the
// desktop would fail on it.
std::string runningDisplayManager(const std::filesystem::path &systemDir = "/etc/systemd/system",
                                  const std::filesystem::path &cgroupRoot = "/sys/fs/cgroup");
