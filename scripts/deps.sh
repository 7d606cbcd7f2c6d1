#!/bin/sh
# Installs the Debian packages that building, running and testing need,
# and nothing when they are all there. Works on Debian bookworm and
# Raspberry Pi OS; uses sudo only when not root. QT=6 in the environment
# takes Qt 6's packages instead of Qt 5's (make QT=6 passes it on).
set -eu

case "${QT:-5}" in
    5)
        QT_PACKAGES="
qtbase5-dev
qtbase5-dev-tools
qtbase5-private-dev
qtwayland5
"
        ;;
    6)
        QT_PACKAGES="
qt6-base-dev
qt6-base-dev-tools
qt6-base-private-dev
qt6-qpa-plugins
qt6-wayland
"
        ;;
    *)
        echo "deps: QT=${QT} is no Qt this project builds on; use QT=5 (the default) or QT=6" >&2
        exit 2
        ;;
esac

PACKAGES="
build-essential
cmake
pkg-config
$QT_PACKAGES
libgpiod-dev
libdrm-dev
libsystemd-dev
libwayland-dev
libwayland-bin
wayland-protocols
libxss-dev
xvfb
xdotool
x11-utils
x11-apps
desktop-file-utils
libglib2.0-bin
openbox
x11-xserver-utils
sway
swayidle
fonts-wqy-microhei
python3
$*
"
# libdrm-dev: the program reads its card's connectors through libdrm; the
# launcher asks the card who drives the screen through the kernel's DRM
# header, which bookworm's linux-libc-dev lacks.
# libsystemd-dev: sd_notify, for systemd's readiness and watchdog; python3
# runs the test that stands in for systemd's notification socket.
# desktop-file-utils, libglib2.0-bin: the desktop entries are checked by
# desktop-file-validate and started by GLib's launcher (gio), as a desktop
# would start them. openbox: the window manager of Raspberry Pi OS's X11
# session, which the dashboard is checked under.
# libwayland-dev, libwayland-bin (wayland-scanner), wayland-protocols,
# qtbase5-private-dev or qt6-base-private-dev (Qt's native interface
# header), libxss-dev: a desktop is asked not to blank the screen while the
# dashboard is shown; x11-xserver-utils (xset) sets the X screen saver's
# timeout in its test; sway (headless), swayidle and Qt's Wayland back end
# (qtwayland5 or qt6-wayland) check the Wayland side. Qt 6 keeps its X11
# back end, which the Xvfb tests use, apart (qt6-qpa-plugins).
# fonts-wqy-microhei: the buttons are labelled in Chinese, and a bare
# system has no font that holds those glyphs. python3: the boot test's
# picture reader is tested with the rest. Arguments name more packages
# (`make bench` adds valgrind).

# shellcheck disable=SC2086 # one word a package
exec sh "$(dirname "$0")/need.sh" $PACKAGES
