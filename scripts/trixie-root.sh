#!/bin/sh
# Makes a minbase Debian trixie root file system at ROOT with mmdebstrap,
# unless one is there already. Extra arguments go to mmdebstrap (more
# architectures, packages to include). Needs root.
#
# usage: trixie-root.sh ROOT [mmdebstrap options...]
set -eu
[ $# -ge 1 ] || { echo "usage: trixie-root.sh ROOT [mmdebstrap options...]" >&2; exit 2; }
root=$1
shift
[ -d "$root" ] && exit 0

url=$(sh "$(dirname "$0")/debian-mirror.sh")
echo "trixie-root: making the root file system in $root from $url"

# A half-made root from an interrupted run: never delete through a mount.
if [ -e "$root.new" ]; then
    if findmnt -rn -o TARGET | grep -q "^$root.new/"; then
        echo "trixie-root: $root.new still has mounts inside; unmount them (findmnt | grep '$root.new') and run again" >&2
        exit 1
    fi
    rm -rf "$root.new"
fi
mkdir -p "$(dirname "$root")"
# Documentation and translations are of no use to a build.
if ! unshare --mount --propagation private \
    mmdebstrap --mode=root --variant=minbase \
        --dpkgopt='path-exclude=/usr/share/man/*' \
        --dpkgopt='path-exclude=/usr/share/locale/*' \
        --dpkgopt='path-exclude=/usr/share/doc/*' \
        --dpkgopt='path-include=/usr/share/doc/*/copyright' \
        "$@" trixie "$root.new" "deb $url trixie main"; then
    echo "trixie-root: mmdebstrap failed; check that $url serves trixie and that this machine reaches it" >&2
    exit 1
fi
mv "$root.new" "$root"
