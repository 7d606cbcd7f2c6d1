"""The service under systemd: who it runs as, what it writes to the
journal, how it ends on SIGTERM and comes back after SIGKILL."""

from context import RESTART_SEC, UNIT, Failure, say

# A board ends it in a fraction of this. The emulated machine spends both
# its cores on the software renderer while the dashboard runs, and on a
# loaded host its SIGTERM took 1.16 and 1.28 s where it takes 0.35 to
# 0.97 s alone; far below the unit's stop timeout, past which systemd
# would kill it.
STOP_SECONDS = 2.0

SCREEN_WAIT = "with-screen: no screen ready yet"
GROUPS = {"gpio", "video", "render", "input"}


def runs_as_its_user(t):
    """The service is active as the user dashboard in its device groups,
    every line it writes is filed under dashboard, and its journal is just
    the usual lines (one more allowed: that it waited for the screen)."""
    st = t.state()
    if st["ActiveState"] != "active":
        raise Failure(f"{UNIT} is {st['ActiveState']}")
    pid = st["MainPID"]
    user, groups = t.m.sh(f"ps -o user:32=,supgrp:256= -p {pid}").split(None, 1)
    groups = set(groups.strip().split(","))
    if user != "dashboard" or not GROUPS <= groups:
        raise Failure(f"the dashboard runs as {user} in groups {sorted(groups)}, "
                      f"expected dashboard in {sorted(GROUPS)}")
    journal = t.m.sh(f"journalctl -b -o cat _SYSTEMD_UNIT={UNIT}").splitlines()
    filed = t.m.sh(f"journalctl -b -o cat _SYSTEMD_UNIT={UNIT} SYSLOG_IDENTIFIER=dashboard").splitlines()
    if filed != journal:
        raise Failure("the service's lines are not all filed under dashboard: "
                      + t.m.sh(f"journalctl -b -o short _SYSTEMD_UNIT={UNIT} -n 3"))
    # A display driver that loads after the service starts is waited
    # for, with one line saying so.
    waits = [line for line in journal if line.startswith(SCREEN_WAIT)]
    if len(waits) == 1:
        journal.remove(waits[0])
        say("the service waited for the screen once at boot")
    expected = t.expected_lines()
    if journal != expected:
        raise Failure("the service's journal is not just the lamp line:\n  "
                      + "\n  ".join(journal))
    say(f"runs as {user} in {','.join(sorted(groups))}; its journal holds only: {expected}")


def restarts_after_sigkill(t):
    """Killed, the service is started again once, after its restart delay
    on systemd's own clock, and the dashboard is back on the screen."""
    before = t.state()
    t.m.sh(f"kill -KILL {before['MainPID']}")
    # systemd's own clock: from the death to the new start.
    died = t.wait_state("death by SIGKILL", lambda s: s["MainPID"] == "0", RESTART_SEC)
    after = t.wait_state("restart after SIGKILL",
                         lambda s: s["ActiveState"] == "active" and s["MainPID"] != "0",
                         RESTART_SEC + 30)
    if int(after["NRestarts"]) != int(before["NRestarts"]) + 1:
        raise Failure(f"restarts went from {before['NRestarts']} to {after['NRestarts']}")
    took = (int(after["ExecMainStartTimestampMonotonic"]) - int(died["ExecMainExitTimestampMonotonic"])) / 1e6
    if not RESTART_SEC <= took <= RESTART_SEC + 1:
        raise Failure(f"SIGKILL: restarted {took:.1f} s after it died; its restart delay is {RESTART_SEC} s")
    say(f"SIGKILL: restarted {took:.1f} s after it died (restart delay {RESTART_SEC} s)")
    t.check_shown("after SIGKILL", 60)


def stops_at_once(t):
    """systemctl stop (SIGTERM) ends it with status 0 within STOP_SECONDS
    on systemd's clock."""
    t.m.sh(f"systemctl stop {UNIT}")
    st = t.state()
    if (st["Result"], st["ExecMainCode"], st["ExecMainStatus"]) != ("success", "1", "0"):
        raise Failure(f"systemctl stop: the service ended with {st}{t.recent_journal()}")
    # systemd's own clock, from leaving active (SIGTERM) to inactive.
    took = (int(st["InactiveEnterTimestampMonotonic"]) - int(st["ActiveExitTimestampMonotonic"])) / 1e6
    if took > STOP_SECONDS:
        raise Failure(f"systemctl stop: the service took {took:.2f} s to end")
    say(f"systemctl stop: ended with status 0 in {took:.2f} s")
