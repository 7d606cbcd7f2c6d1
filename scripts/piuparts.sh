#!/bin/sh
# Debian's package tester on one package: installs it with its dependencies
# into a minimal system of its release with systemd, removes it and purges
# it, and fails on errors or on anything left behind (tests/piuparts
# enables the unit and fills its cache first). The minimal system is
# made once with mmdebstrap and kept in CACHE_DIR (a week, then made anew).
# Needs root.
#
# usage: piuparts.sh RELEASE ARCH PACKAGE.deb CACHE_DIR
set -eu
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        exec sudo sh "$0" "$@"
    fi
    echo "piuparts: chroots need root, and sudo is not available; run it as root" >&2
    exit 1
fi
[ $# -eq 4 ] || { echo "usage: piuparts.sh RELEASE ARCH PACKAGE.deb CACHE_DIR" >&2; exit 2; }
release=$1 arch=$2 deb=$(realpath "$3") cache=$4

sh "$(dirname "$0")/need.sh" piuparts mmdebstrap
# Another architecture's system runs its programs under qemu-user.
[ "$arch" = "$(dpkg --print-architecture)" ] || sh "$(dirname "$0")/arm64-exec.sh"

url=$(sh "$(dirname "$0")/debian-mirror.sh")
mkdir -p "$cache"
base=$(realpath "$cache")/$release-$arch.tar.gz
if [ -n "$(find "$base" -mtime +7 2>/dev/null)" ]; then
    rm -f "$base"
fi
if [ ! -e "$base" ]; then
    echo "piuparts: making a minimal $release $arch system in $base from $url"
    # With systemd, as on any system that runs the unit: else piuparts
    # would blame the package for what purging systemd leaves behind.
    mmdebstrap --quiet --variant=minbase --architectures="$arch" --include=systemd \
        "$release" "$base.new.tar.gz" "deb $url $release main"
    mv "$base.new.tar.gz" "$base"
fi

log=$(realpath "$cache")/$(basename "$deb" .deb).log
# trixie's debconf leaves its empty working folder behind whenever apt
# preconfigures packages, which bookworm's piuparts does not know yet.
ignore=/var/cache/debconf/tmp.ci/
echo "piuparts: $(basename "$deb") on $release $arch, log in $log"
if ! piuparts --distribution="$release" --arch="$arch" --mirror="$url main" \
        --basetgz="$base" --no-upgrade-test --ignore="$ignore" \
        --scriptsdir="$(realpath "$(dirname "$0")/../tests/piuparts")" --tmpdir="${TMPDIR:-/tmp}" \
        "$deb" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "piuparts: $(basename "$deb") failed on $release $arch; the whole log is $log" >&2
    exit 1
fi
grep -h "PASS: All tests" "$log"
