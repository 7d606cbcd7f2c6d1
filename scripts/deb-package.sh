#!/bin/sh
# Packages a build folder configured with Debian's flags for ARCH
# (-DDASHBOARD_DEBIAN_FLAGS=ON), as make deb's own folders are and CI's
# tested ones: the two programs brought up to date, the package made with
# cpack, then checked with lintian and the unit with systemd-analyze, all of
# the release it runs on.
#
# usage: deb-package.sh amd64|arm64 BUILD_DIR OUT_DIR
set -eu
[ $# -eq 3 ] || { echo "usage: deb-package.sh amd64|arm64 BUILD_DIR OUT_DIR" >&2; exit 2; }
arch=$1 build=$2 out=$3
src=$(cd "$(dirname "$0")/.." && pwd)
die() { echo "deb-package: $*" >&2; exit 1; }

cache=$build/CMakeCache.txt
[ -r "$cache" ] || die "$build is not a configured build folder; build it first (make test, make test-arm64, make test-trixie, make test-board-trixie), or run make deb"
# Set by the configure that took Debian's flags, and only by it.
built=$(sed -n 's/^DASHBOARD_DEBIAN_ARCH:INTERNAL=//p' "$cache")
[ -n "$built" ] ||
    die "$build was not configured with Debian's flags; configure it with -DDASHBOARD_DEBIAN_FLAGS=ON (the Makefile does with DEBIAN_FLAGS=ON), or run make deb"
[ "$built" = "$arch" ] || die "$build is built with Debian's flags for $built, not for $arch"

cmake --build "$build" --target dashboard with-screen -j "${JOBS:-2}"
# One package per build folder: OUT holds those of every release.
rm -rf "$build/deb"
(cd "$build" && cpack -G DEB -B "$(pwd)/deb")
mkdir -p "$out"
# dashboard, or dashboard-qt6 from a Qt 6 build.
cp "$build"/deb/dashboard*_*_"$arch".deb "$out"/
deb=$out/$(cd "$build/deb" && ls dashboard*_*_"$arch".deb)
echo "deb: $deb"
dpkg-deb -f "$deb"

# Errors fail the build; warnings are shown.
lintian --fail-on error --display-info "$deb"

# The unit must stay well sandboxed: fail when its exposure rises over 1.0.
# Scored as a unit of the running system: systemd-analyze leaves out the
# file system settings of a unit without default dependencies, as if it ran
# before the file systems are there, which this one, after sysinit.target,
# does not; the settings apply all the same.
unit=$(mktemp -d)/dashboard.service
trap 'rm -r "$(dirname "$unit")"' EXIT
grep -vx 'DefaultDependencies=no' "$src/packaging/dashboard.service" >"$unit"
if ! report=$(systemd-analyze security --offline=true --threshold=10 "$unit" 2>&1); then
    echo "$report" >&2
    echo "deb: $unit scores an exposure over 1.0; sandbox again what was opened, or raise the threshold with a reason" >&2
    exit 1
fi
echo "$report" | tail -n 1
systemd-analyze --version | head -n 1
