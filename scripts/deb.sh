#!/bin/sh
# Builds the Debian package for one architecture with Debian's hardening
# flags, then checks it with lintian and the unit with systemd-analyze, all
# of the release it runs on (make deb runs it in the trixie root too).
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

# The flags Debian builds its own packages with, for the target.
flags() { DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
CXXFLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)"
CFLAGS="$(flags CPPFLAGS) $(flags CFLAGS)"
LDFLAGS=$(flags LDFLAGS)
export CXXFLAGS CFLAGS LDFLAGS

# shellcheck disable=SC2086
cmake -S "$src" -B "$build" $toolchain -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF "$@"
cmake --build "$build" --target dashboard with-screen -j "${JOBS:-2}"
# One package per build folder: OUT holds those of every release.
rm -rf "$build/deb"
(cd "$build" && cpack -G DEB -B "$(pwd)/deb")
mkdir -p "$out"
cp "$build"/deb/dashboard_*_"$arch".deb "$out"/
deb=$out/$(cd "$build/deb" && ls dashboard_*_"$arch".deb)
echo "deb: $deb"
dpkg-deb -f "$deb"

# Errors fail the build; warnings are shown.
lintian --fail-on error --display-info "$deb"

# The unit must stay well sandboxed: fail when its exposure rises over 1.0.
unit=$src/packaging/dashboard.service
if ! report=$(systemd-analyze security --offline=true --threshold=10 "$unit" 2>&1); then
    echo "$report" >&2
    echo "deb: $unit scores an exposure over 1.0; sandbox again what was opened, or raise the threshold with a reason" >&2
    exit 1
fi
echo "$report" | tail -n 1
systemd-analyze --version | head -n 1
