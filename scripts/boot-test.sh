#!/bin/sh
# Boots the package on an emulated arm64 Debian machine under real systemd
# and checks the dashboard from outside (docs/boot-test.md).
#
# usage: boot-test.sh RELEASE DEB
# Environment: BOOT_WORK (default build-boot/RELEASE), BOOT_CACHE (the
# images kept between runs, default build-boot/cache), BOOT_PNG (where the
# first dashboard picture goes, default BOOT_WORK/screen.png), BOOT_SCREENS
# (the other screens it gives the machine, see tests/boot/boottest.py),
# BOOT_PANEL (the main boot's screen, default 1280x400), BOOT_DESKTOP
# (yes: into a desktop, at 1280 x 400 and on a larger screen, see
# tests/boot/desktop.py), BOOT_HOTPLUG (no: without the boot whose screen
# changes under the dashboard, tests/boot/hotplug.py), BOOT_CHECKS (all, or
# toolkit: only what meets the Qt the package is built on, see
# tests/boot/boottest.py).
set -eu
[ $# -eq 2 ] || { echo "usage: boot-test.sh RELEASE DEB" >&2; exit 2; }
release=$1 deb=$2
src=$(cd "$(dirname "$0")/.." && pwd)
work=${BOOT_WORK:-$src/build-boot/$release}
cache=${BOOT_CACHE:-$src/build-boot/cache}
png=${BOOT_PNG:-$work/screen.png}

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        exec sudo env BOOT_WORK="$work" BOOT_CACHE="$cache" BOOT_PNG="$png" \
            ${BOOT_SCREENS+BOOT_SCREENS="$BOOT_SCREENS"} ${BOOT_PANEL+BOOT_PANEL="$BOOT_PANEL"} ${BOOT_DESKTOP+BOOT_DESKTOP="$BOOT_DESKTOP"} \
            ${BOOT_HOTPLUG+BOOT_HOTPLUG="$BOOT_HOTPLUG"} ${BOOT_CHECKS+BOOT_CHECKS="$BOOT_CHECKS"} sh "$0" "$@"
    fi
    echo "boot-test: making the image needs root (chroot, device files), and sudo is not available" >&2
    exit 1
fi
sh "$src/scripts/need.sh" mmdebstrap qemu-system-arm e2fsprogs cpio xz-utils python3
# The image is made by running arm64 programs in its root.
sh "$src/scripts/arm64-exec.sh"

started=$(date +%s)
sh "$src/scripts/boot-image.sh" "$release" "$deb" "$work" "$cache"
echo "boot-test: image ready in $(($(date +%s) - started)) s"
# The service's usual journal, the package's own where its Qt writes
# another (expected-journal-PACKAGE.txt).
expected=$src/tests/boot/expected-journal-$(dpkg-deb -f "$deb" Package).txt
[ -f "$expected" ] || expected=$src/tests/boot/expected-journal.txt
exec python3 "$src/tests/boot/boottest.py" "$work/vmlinuz" "$work/initrd.cpio" "$work/disk.img" \
    "$work" "$expected" "$png"
