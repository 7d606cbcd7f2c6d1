#!/bin/sh
# The emulated board test on Debian trixie: the probe and the dashboard are
# cross-built for arm64 in a trixie root (GCC 14, Qt 5.15.15, libgpiod 2.2,
# hence the libgpiod 2 backend), then booted on trixie's own arm64 kernel
# with trixie's libraries.
#
# The root (in-trixie.sh) is made once with mmdebstrap and kept at ROOT; the
# build goes to BUILD_DIR on this side, with the cmake flags given; it
# builds the launcher as well, so that the folder can be packaged as it is
# (deb-package.sh).
#
# QT=6 in the environment builds on trixie's Qt 6 instead; pass the matching
# -DDASHBOARD_QT_MAJOR as well (make test-board-trixie QT=6 does).
#
# usage: board-trixie.sh ROOT BUILD_DIR [cmake flags...]
set -eu

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        exec sudo env QT="${QT:-5}" JOBS="${JOBS:-2}" BOARD_CACHE="${BOARD_CACHE:-}" TRIXIE_CCACHE_DIR="${TRIXIE_CCACHE_DIR:-}" sh "$0" "$@"
    fi
    echo "board-trixie: chroot and mounts need root, and sudo is not available; run it as root" >&2
    exit 1
fi
[ $# -ge 2 ] || { echo "usage: board-trixie.sh ROOT BUILD_DIR [cmake flags...]" >&2; exit 2; }

root=$(realpath -m "$1")
build=$(realpath -m "$2")
shift 2
src=$(pwd)

# shellcheck disable=SC2016
sh "$src/scripts/in-trixie.sh" "$root" "$build" sh -eu -c '
    echo "board-trixie: $(aarch64-linux-gnu-g++ --version | head -n 1), Qt $(PKG_CONFIG_LIBDIR=/usr/lib/aarch64-linux-gnu/pkgconfig pkg-config --modversion Qt${QT:-5}Core), libgpiod $(PKG_CONFIG_LIBDIR=/usr/lib/aarch64-linux-gnu/pkgconfig pkg-config --modversion libgpiod)"
    # Packaging this folder must not build the tests, which it leaves out.
    cmake -S /src -B /build -DCMAKE_TOOLCHAIN_FILE=/src/cmake/aarch64-linux-gnu.cmake \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@" >/dev/null
    cmake --build /build -j "$JOBS" --target dashboard with-screen dashboard-board-probe
' board-trixie "$@"

BOARD_RELEASE=trixie BOARD_SYSROOT=$root BOARD_WORK=$build/board \
    BOARD_CACHE=${BOARD_CACHE:-$src/build-board/cache} \
    exec sh "$src/scripts/board-test.sh" "$build/tests/dashboard-board-probe" "$build/dashboard"
