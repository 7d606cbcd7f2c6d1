#!/bin/sh
# Makes the boot test's arm64 Debian RELEASE root, without the package, at
# CACHE/RELEASE/base-<hash of its package list>, unless it is there: systemd,
# udev and Debian's kernel, made with mmdebstrap under qemu-user. It needs
# nothing the build makes, so CI makes it while the build runs.
#
# The kernel's package would run mkinitramfs under qemu-user for most of an
# hour, so update-initramfs is diverted to a no-op; boot-image.sh makes the
# initramfs on this side. dpkg's syncs cost more than its work under
# emulation: they are skipped.
#
# usage: boot-root.sh RELEASE CACHE
set -eu
[ $# -eq 2 ] || { echo "usage: boot-root.sh RELEASE CACHE" >&2; exit 2; }
release=$1 cache=$(realpath -m "$2")/$1
here=$(cd "$(dirname "$0")" && pwd)
say() { echo "boot-root: $*"; }
die() { echo "boot-root: $*" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 && exec sudo sh "$0" "$@"
    die "mmdebstrap's root mode and chroot need root, and sudo is not available; run it as root"
fi

sh "$here/need.sh" mmdebstrap
sh "$here/arm64-exec.sh"

# Test-only additions: busybox for the initramfs, the guest agent the
# checks talk to.
PACKAGES=systemd,systemd-sysv,udev,kmod,procps,linux-image-arm64,busybox-static,qemu-guest-agent
# A new package list makes a new root.
base=$cache/base-$(echo "$PACKAGES" | sha256sum | cut -c1-16)
[ -d "$base" ] && exit 0

# What was built on an older root goes with it.
rm -rf "$cache"/base-* "$cache"/deps-*
mkdir -p "$cache"
sh "$here/debian-sources.sh" "$release" >"$cache/sources.list" ||
    die "apt's sources name no Debian archive to make the $release image from"
say "making the $release arm64 root in $base (once; kept for later runs)"
started=$(date +%s)
# shellcheck disable=SC2016 # expanded by mmdebstrap's hooks
unshare --mount --propagation private \
    mmdebstrap --mode=root --variant=minbase --architectures=arm64 \
        --hook-dir=/usr/share/mmdebstrap/hooks/eatmydata \
        --include="$PACKAGES" \
        --dpkgopt='path-exclude=/usr/share/man/*' \
        --dpkgopt='path-exclude=/usr/share/locale/*' \
        --dpkgopt='path-exclude=/usr/share/doc/*' \
        --dpkgopt='path-include=/usr/share/doc/*/copyright' \
        --essential-hook='chroot "$1" dpkg-divert --quiet --local --rename --add /usr/sbin/update-initramfs &&
            printf "#!/bin/sh\n# The boot test makes its own initramfs.\nexit 0\n" >"$1/usr/sbin/update-initramfs" &&
            chmod 755 "$1/usr/sbin/update-initramfs"' \
        --customize-hook='echo boot-test >"$1/etc/hostname"' \
        --customize-hook='echo "/dev/vda / ext4 rw,noatime 0 1" >"$1/etc/fstab"' \
        --customize-hook='rm -f "$1"/var/cache/apt/archives/*.deb' \
        "$release" "$base.new" - <"$cache/sources.list" ||
    die "mmdebstrap failed; check that apt's Debian archive serves $release for arm64"
mv "$base.new" "$base"
say "made the root in $(($(date +%s) - started)) s"
