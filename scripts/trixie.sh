#!/bin/sh
# Builds and tests the project in a Debian trixie root file system, so the
# newer compiler, Qt and libgpiod are covered from a bookworm machine.
#
# The root file system is made once with mmdebstrap and kept at ROOT; the
# build goes to BUILD_DIR on this side, and compiles go through ccache, into
# TRIXIE_CCACHE_DIR when that names a folder (else the root's own). All
# mounts live in a private mount namespace, so they go away with the run
# even when it is killed. QT=6 in the environment builds on trixie's Qt 6
# (its packages are installed in the root as deps.sh names them); pass the
# matching -DDASHBOARD_QT_MAJOR as well (make test-trixie QT=6 does).
#
# usage: trixie.sh ROOT BUILD_DIR [cmake flags...]
set -eu

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        exec sudo env CI="${CI:-}" QT="${QT:-5}" JOBS="${JOBS:-2}" TRIXIE_CCACHE_DIR="${TRIXIE_CCACHE_DIR:-}" sh "$0" "$@"
    fi
    echo "trixie: chroot and mounts need root, and sudo is not available; run it as root" >&2
    exit 1
fi
[ $# -ge 2 ] || { echo "usage: trixie.sh ROOT BUILD_DIR [cmake flags...]" >&2; exit 2; }
case "${QT:-5}" in
    5|6) ;;
    *) echo "trixie: QT=${QT} is no Qt this project builds on; use QT=5 (the default) or QT=6" >&2; exit 2 ;;
esac

root=$(realpath -m "$1")
build=$(realpath -m "$2")
shift 2
src=$(pwd)

sh "$(dirname "$0")/trixie-root.sh" "$root"

ccache=""
if [ -n "${TRIXIE_CCACHE_DIR:-}" ]; then
    ccache=$(realpath -m "$TRIXIE_CCACHE_DIR")
    mkdir -p "$ccache" "$root/ccache"
fi
mkdir -p "$build" "$root/src" "$root/build"
# apt inside may need to fetch a package that the list gained since.
if [ -e /etc/resolv.conf ]; then
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
fi

# Everything below runs in its own mount namespace; the trap unmounts on
# any exit, and the namespace ends with the last process in it anyway.
# shellcheck disable=SC2016
unshare --mount --propagation private sh -eu -c '
    root=$1 src=$2 build=$3 ccache=$4
    shift 4
    mounted=""
    cleanup() { for m in $mounted; do umount -R "$m" || umount -R -l "$m"; done; }
    trap cleanup EXIT
    mnt() { target=$1; shift; mount "$@" "$target"; mounted="$target $mounted"; }

    mnt "$root/proc" -t proc proc
    mnt "$root/dev" --rbind /dev
    mnt "$root/tmp" -t tmpfs tmpfs
    mnt "$root/src" --bind "$src"
    mount -o remount,bind,ro "$root/src"
    mnt "$root/build" --bind "$build"
    [ -z "$ccache" ] || mnt "$root/ccache" --bind "$ccache"

    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        CI="${CI:-}" QT="${QT:-5}" JOBS="${JOBS:-2}" ${ccache:+CCACHE_DIR=/ccache} sh -eu -c "
        sh /src/scripts/deps.sh ccache
        echo \"trixie: \$(g++ --version | head -1), Qt \$(pkg-config --modversion Qt\${QT}Core), libgpiod \$(pkg-config --modversion libgpiod)\"
        cmake -S /src -B /build \"\$@\"
        cmake --build /build -j \$JOBS
        cd /build && ctest --output-on-failure -j \$JOBS
    " trixie "$@"
' trixie "$root" "$src" "$build" "$ccache" "$@"
