#!/bin/sh
# Runs COMMAND in the trixie root that cross-builds for arm64 (GCC 14,
# Qt 5.15.15, libgpiod 2.2) and builds and checks the trixie packages. The
# root is made once with mmdebstrap at ROOT and kept; packages it lacks are
# installed. Inside, the source is /src (read-only), BUILD_DIR is /build
# and, when TRIXIE_CCACHE_DIR names one, the compiler cache is that folder
# (else the root's own). All mounts live in a private mount namespace.
# Needs root.
#
# usage: in-trixie.sh ROOT BUILD_DIR COMMAND [ARGS...]
set -eu
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        exec sudo env CI="${CI:-}" QT="${QT:-5}" JOBS="${JOBS:-2}" TRIXIE_CCACHE_DIR="${TRIXIE_CCACHE_DIR:-}" sh "$0" "$@"
    fi
    echo "in-trixie: chroot and mounts need root, and sudo is not available; run it as root" >&2
    exit 1
fi
[ $# -ge 3 ] || { echo "usage: in-trixie.sh ROOT BUILD_DIR COMMAND [ARGS...]" >&2; exit 2; }

root=$(realpath -m "$1")
build=$(realpath -m "$2")
shift 2
src=$(cd "$(dirname "$0")/.." && pwd)
# The cross compiler, arm64 Qt, libgpiod, libsystemd and libdrm, qemu-user (the toolchain file
# wants it), the native ones for the amd64 package, and dpkg-shlibdeps,
# lintian and systemd-analyze for the packages; wayland-scanner runs here;
# the builds compile through ccache.
PACKAGES="g++-aarch64-linux-gnu cmake make pkgconf qtbase5-dev-tools qemu-user qtbase5-dev:arm64 libgpiod-dev:arm64
libsystemd-dev:arm64 libdrm-dev:arm64 libwayland-dev:arm64 libxss-dev:arm64 qtbase5-private-dev:arm64 libwayland-bin wayland-protocols
g++ qtbase5-dev libgpiod-dev libsystemd-dev libdrm-dev libwayland-dev libxss-dev qtbase5-private-dev dpkg-dev lintian systemd ccache"
# QT=6: Qt 6 for the arm64 build beside Qt 5's.
if [ "${QT:-5}" = 6 ]; then
    PACKAGES="$PACKAGES qt6-base-dev:arm64 qt6-base-private-dev:arm64 qt6-base-dev-tools"
fi

# shellcheck disable=SC2086
sh "$src/scripts/trixie-root.sh" "$root" --architectures=amd64,arm64 \
    --include="$(echo $PACKAGES | tr ' ' ,)"

ccache=""
if [ -n "${TRIXIE_CCACHE_DIR:-}" ]; then
    ccache=$(realpath -m "$TRIXIE_CCACHE_DIR")
    mkdir -p "$ccache" "$root/ccache"
fi
mkdir -p "$build" "$root/src" "$root/build"
if [ -e /etc/resolv.conf ]; then
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
fi

# shellcheck disable=SC2016
unshare --mount --propagation private sh -eu -c '
    root=$1 src=$2 build=$3 packages=$4 ccache=$5
    shift 5
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    mount --bind "$src" "$root/src"
    mount -o remount,bind,ro "$root/src"
    mount --bind "$build" "$root/build"
    [ -z "$ccache" ] || mount --bind "$ccache" "$root/ccache"
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive CI="${CI:-}" QT="${QT:-5}" JOBS="${JOBS:-2}" ${ccache:+CCACHE_DIR=/ccache} sh -eu -c "
        # A root kept from an older version of this script may lack some.
        if ! dpkg-query -W $packages >/dev/null 2>&1; then
            apt-get update -q
            apt-get install -y -q --no-install-recommends $packages
        fi
        exec \"\$@\"
    " in-trixie "$@"
' in-trixie "$root" "$src" "$build" "$(echo $PACKAGES)" "$ccache" "$@"
