#pragma once

#include <chrono>
#include <string>

// systemd's notification protocol, through libsystemd. Without a service
// manager (NOTIFY_SOCKET unset: a desktop session, `make run`) every call
// does nothing. No Qt here: the launcher uses it too.

// Whether a service manager listens for notifications.
bool underServiceManager();

// How often systemd wants a keep-alive ping at the latest (WatchdogSec=);
// zero when it wants none.
std::chrono::microseconds watchdogInterval();

// Sends state ("READY=1", "STATUS=...", several lines at once); false when
// nobody listens or it could not be sent.
bool notifyServiceManager(const std::string &state);
