#pragma once

#include <chrono>
#include <optional>
#include <string>

// Starts that fail soon after one another are spaced out, for as long as the
// board runs. A start limit would leave the screen dark for good after a
// driver that came a minute late, and bookworm's systemd (252) has no growing
// restart delay; so the unit has no limit and its restart delay is short, and
// the launcher waits before a start that comes soon after the last one. What
// that start was is kept in the service's runtime directory, which outlives
// a restart (RuntimeDirectoryPreserve=restart) but not a stop.
struct StartRecord {
    std::string invocation;       // systemd's INVOCATION_ID of that start
    std::chrono::seconds at{0};   // when it began (CLOCK_BOOTTIME)
    unsigned soonAfterLast = 0;   // starts in a row that came soon after the one before
};

struct StartPace {
    std::chrono::seconds delay{0}; // to wait before this start
    StartRecord record;            // what this start is, for the next
    bool again = false;            // the same start: the dashboard came back to wait for its screen
};

// systemd's own delay before each restart (RestartSec=).
constexpr std::chrono::seconds restartDelay{5};
// The longest time between two starts that fail at once: a few journal lines
// every two minutes, and a board whose fault has gone is on screen soon after.
constexpr std::chrono::seconds longestGap{120};
// A start that came this long after the one before did its job, the
// dashboard shown for a minute or more: the next is not slowed down, and a
// dashboard that crashes now and then comes back after systemd's delay.
constexpr std::chrono::seconds settled{60};

// The pace of the start `invocation` at `now`, after `last`.
StartPace paceStart(const std::optional<StartRecord> &last, const std::string &invocation, std::chrono::seconds now);

// The record as kept on disk: one line. nullopt for anything else, which
// then counts as no record (a first start).
std::string formatStartRecord(const StartRecord &record);
std::optional<StartRecord> parseStartRecord(const std::string &text);

std::optional<StartRecord> readStartRecord(const std::string &path);

// The dashboard's side, once it shows a live frame: its start did its job,
// so the next start, a restart by hand or after a crash, is not held back
// by the failures before it. Nothing where there is no record (not started
// through the launcher under systemd).
void markStartShown(const std::string &path);
// Written beside and renamed over, so that the old or the new record is
// there whatever happens; false when it could not be.
bool writeStartRecord(const std::string &path, const StartRecord &record);
