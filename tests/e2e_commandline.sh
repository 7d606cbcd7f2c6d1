#!/bin/bash
# The real program's command line without a display: --help and --version
# answer on stdout with status 0, an unknown option is one line on stderr
# with status 2, and none of them starts the dashboard (without a display
# QApplication would abort). Qt's own options still reach Qt: with
# -platform offscreen the program comes up and a SIGTERM ends it with 0.
#
# usage: e2e_commandline.sh path/to/dashboard VERSION
set -u

bin=$1
version=$2
work=$(mktemp -d)
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for f in stdout stderr; do
        [ -s "$work/$f" ] && sed "s/^/  $f: /" "$work/$f" >&2
    done
    exit 1
}

# Runs the program without a display; its status goes to $status.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$bin" "$@" >"$work/stdout" 2>"$work/stderr"
    status=$?
}

run --help
[ "$status" -eq 0 ] || fail "--help: status $status, expected 0"
grep -q -e '--version' "$work/stdout" || fail "--help: no --version on stdout"
[ -s "$work/stderr" ] && fail "--help: stderr is not empty"

run --version
[ "$status" -eq 0 ] || fail "--version: status $status, expected 0"
[ "$(cat "$work/stdout")" = "dashboard $version" ] || fail "--version: expected 'dashboard $version'"
[ -s "$work/stderr" ] && fail "--version: stderr is not empty"

run --bogus
[ "$status" -eq 2 ] || fail "--bogus: status $status, expected 2"
[ "$(grep -c '' "$work/stderr")" -eq 1 ] || fail "--bogus: expected one line on stderr"
grep -q -e "'--bogus'" "$work/stderr" || fail "--bogus: the line does not name the option"
grep -q -e '--help' "$work/stderr" || fail "--bogus: the line does not tell of --help"
[ -s "$work/stdout" ] && fail "--bogus: stdout is not empty"

# Qt's option on the command line is what lets the program start here. It
# is up once the offscreen back end is loaded; SIGTERM then ends it as
# cleanly as Close, before or after the event loop runs.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" -platform offscreen >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
for _ in $(seq 400); do
    grep -q libqoffscreen "/proc/$app_pid/maps" 2>/dev/null && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
done
grep -q libqoffscreen "/proc/$app_pid/maps" 2>/dev/null || fail "-platform offscreen: the offscreen back end was not loaded"
kill -TERM "$app_pid"
for _ in $(seq 400); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app_pid" 2>/dev/null && fail "-platform offscreen: still running 20 s after SIGTERM"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "-platform offscreen: status $status after SIGTERM, expected 0"
echo "ok"
