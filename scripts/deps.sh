#!/bin/sh
# Installs the Debian packages that building, running and testing need,
# and nothing when they are all there. Works on Debian bookworm and
# Raspberry Pi OS; uses sudo only when not root.
set -eu

PACKAGES="
build-essential
cmake
pkg-config
qtbase5-dev
qtbase5-dev-tools
libgpiod-dev
xvfb
xdotool
x11-utils
x11-apps
fonts-wqy-microhei
$*
"
# fonts-wqy-microhei: the buttons are labelled in Chinese, and a bare
# system has no font that holds those glyphs. Arguments name more packages
# (`make bench` adds valgrind).

missing=""
for p in $PACKAGES; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    case "$status" in
        ii*) ;;
        *) missing="$missing $p" ;;
    esac
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "deps: missing packages:$missing; install them as root (sudo is not available)" >&2
    exit 1
fi

echo "deps: installing$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
