#!/bin/sh
# Starts the dashboard, or says in one line why it cannot show here.
set -eu
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "dashboard: no display found (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); start it from the desktop, or on the console pick a back end, e.g. QT_QPA_PLATFORM=eglfs make run (or linuxfb without a GPU driver)" >&2
    exit 1
fi
exec "$@"
