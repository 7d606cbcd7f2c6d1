#!/bin/sh
# The emulated board test on Debian trixie: the probe and the dashboard are
# cross-built for arm64 in a trixie root (GCC 14, Qt 5.15.15, libgpiod 2.2,
# hence the libgpiod 2 backend), then booted on trixie's own arm64 kernel
# with trixie's libraries.
#
# The root is made once with mmdebstrap and kept at ROOT; the build goes to
# BUILD_DIR on this side. All mounts live in a private mount namespace.
#
# usage: board-trixie.sh ROOT BUILD_DIR
set -eu

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        exec sudo env JOBS="${JOBS:-2}" BOARD_CACHE="${BOARD_CACHE:-}" sh "$0" "$@"
    fi
    echo "board-trixie: chroot and mounts need root, and sudo is not available; run it as root" >&2
    exit 1
fi
[ $# -eq 2 ] || { echo "usage: board-trixie.sh ROOT BUILD_DIR" >&2; exit 2; }

root=$(realpath -m "$1")
build=$(realpath -m "$2")
src=$(pwd)
# The cross compiler, arm64 Qt and libgpiod, and qemu-user, which the
# toolchain file wants for running tests (none are run here).
PACKAGES="g++-aarch64-linux-gnu cmake make pkgconf qtbase5-dev-tools qemu-user qtbase5-dev:arm64 libgpiod-dev:arm64"

sh "$(dirname "$0")/trixie-root.sh" "$root" --architectures=amd64,arm64 \
    --include="$(echo "$PACKAGES" | tr ' ' ,)"

mkdir -p "$build" "$root/src" "$root/build"
if [ -e /etc/resolv.conf ]; then
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
fi

# shellcheck disable=SC2016
unshare --mount --propagation private sh -eu -c '
    root=$1 src=$2 build=$3 packages=$4
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    mount --bind "$src" "$root/src"
    mount -o remount,bind,ro "$root/src"
    mount --bind "$build" "$root/build"
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive JOBS="${JOBS:-2}" sh -eu -c "
        # A root kept from an older version of this script may lack some.
        if ! dpkg-query -W $packages >/dev/null 2>&1; then
            apt-get update -q
            apt-get install -y -q --no-install-recommends $packages
        fi
        echo \"board-trixie: \$(aarch64-linux-gnu-g++ --version | head -n 1), Qt \$(PKG_CONFIG_LIBDIR=/usr/lib/aarch64-linux-gnu/pkgconfig pkg-config --modversion Qt5Core), libgpiod \$(PKG_CONFIG_LIBDIR=/usr/lib/aarch64-linux-gnu/pkgconfig pkg-config --modversion libgpiod)\"
        cmake -S /src -B /build -DCMAKE_TOOLCHAIN_FILE=/src/cmake/aarch64-linux-gnu.cmake >/dev/null
        cmake --build /build -j \$JOBS --target dashboard dashboard-board-probe
    "
' board-trixie "$root" "$src" "$build" "$PACKAGES"

BOARD_RELEASE=trixie BOARD_SYSROOT=$root BOARD_WORK=$build/board \
    BOARD_CACHE=${BOARD_CACHE:-$src/build-board/cache} \
    exec sh "$src/scripts/board-test.sh" "$build/tests/dashboard-board-probe" "$build/dashboard"
