#!/bin/sh
# Builds the Debian package for one architecture with Debian's hardening
# flags in a folder of its own, then packages and checks it (deb-package.sh;
# make deb runs it in the trixie root too).
#
# usage: deb.sh amd64|arm64 BUILD_DIR OUT_DIR [cmake flags...]
set -eu

arch=$1 build=$2 out=$3
shift 3
src=$(cd "$(dirname "$0")/.." && pwd)

case "$arch" in
    amd64) toolchain="" ;;
    arm64) toolchain="-DCMAKE_TOOLCHAIN_FILE=$src/cmake/aarch64-linux-gnu.cmake" ;;
    *) echo "deb: unknown architecture '$arch' (amd64 or arm64)" >&2; exit 2 ;;
esac

# Only the two programs are built: cpack's install step would otherwise
# build the benchmarks too.
# shellcheck disable=SC2086
cmake -S "$src" -B "$build" $toolchain -DCMAKE_BUILD_TYPE=None -DDASHBOARD_DEBIAN_FLAGS=ON \
    -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@"
exec sh "$src/scripts/deb-package.sh" "$arch" "$build" "$out"
