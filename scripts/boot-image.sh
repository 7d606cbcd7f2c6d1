#!/bin/sh
# Makes the system image for the boot test: an arm64 Debian RELEASE root
# with systemd, udev and Debian's kernel, the package installed into it
# through apt, its unit enabled, the test's own guest programs
# (tests/boot/guest) built and enabled beside it, written to an ext4 disk
# image; beside it the kernel and a small busybox initramfs that mounts
# that disk.
#
# The root without the package comes from boot-root.sh, kept in CACHE;
# downloaded packages are kept there too. The initramfs is made here, from
# busybox and the few modules the virt machine needs.
#
# usage: boot-image.sh RELEASE DEB WORK CACHE
# Writes WORK/disk.img, WORK/vmlinuz, WORK/initrd.cpio. Needs root.
# With BOOT_DESKTOP=yes the image also has a desktop (tests/boot/desktop):
# labwc for the user pi, logged in by greetd, the display manager, when
# the machine boots to graphical.target (it boots to the console).
set -eu

[ $# -eq 4 ] || { echo "usage: boot-image.sh RELEASE DEB WORK CACHE" >&2; exit 2; }
release=$1 deb=$(realpath -m "$2") work=$(realpath -m "$3") cache=$(realpath -m "$4")/$1
here=$(cd "$(dirname "$0")" && pwd)
say() { echo "boot-image: $*"; }
die() { echo "boot-image: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "chroot, mounts and device files need root; run it as root"
sh "$here/need.sh" gcc-aarch64-linux-gnu libc6-dev-arm64-cross

sh "$here/boot-root.sh" "$release" "$(dirname "$cache")"
# The release's cache is another boot test's too when two run side by
# side (CI runs trixie's two packages at once): one at a time reads the
# root, makes dependencies and installs with the cache's downloads
# (apt locks them, and fails rather than wait).
exec 9>"$cache/lock"
flock -n 9 || { say "waiting for another boot test that uses $cache"; flock 9; }
base=$(echo "$cache"/base-*)

[ -f "$deb" ] || die "$deb does not exist; make deb builds it"

# Runs shell commands in root $1 (arm64, under qemu-user), with the
# package cache kept in CACHE and apt's lists fresh.
in_root() {
    # shellcheck disable=SC2016
    unshare --mount --propagation private sh -eu -c '
        root=$1 archives=$2 commands=$3
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --bind "$archives" "$root/var/cache/apt/archives"
        [ -e /etc/resolv.conf ] && cp -L /etc/resolv.conf "$root/etc/resolv.conf"
        echo "DPkg::Options { \"--force-unsafe-io\"; };" >"$root/etc/apt/apt.conf.d/99boot-image"
        chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
            DEBIAN_FRONTEND=noninteractive sh -eu -c "$commands"
        rm "$root/etc/apt/apt.conf.d/99boot-image"
        rm -f "$root/etc/resolv.conf"
    ' boot-image "$1" "$cache/archives" "$2"
}
mkdir -p "$work" "$cache/archives/partial"

# What the package depends on, installed once for each Depends line: apt
# resolves it as it would for the package itself. The newest is kept for
# each package name, so that the Qt 5 and Qt 6 packages of a release,
# whose libraries differ, do not remove each other's; a new root removes
# them all. deps-<hash> folders are of the layout before, one a release.
name=$(dpkg-deb -f "$deb" Package)
depends=$(dpkg-deb -f "$deb" Pre-Depends Depends)
desktop=""
if [ "${BOOT_DESKTOP:-no}" = yes ]; then
    desktop=$(cat "$here/boot-desktop-packages")
fi
deps=$cache/deps/$name/$(printf '%s\n%s' "$depends" "$desktop" | sha256sum | cut -c1-16)
if [ ! -d "$deps" ]; then
    say "installing $name's dependencies into a copy of the root (kept for its packages that depend alike)"
    rm -rf "$cache/deps/$name" "$cache"/deps-*
    mkdir -p "$cache/deps/$name"
    cp -a "$base" "$deps.new"
    # The root keeps the lists that made it: read again under emulation
    # only when they are a day old, as the archive may have dropped what
    # they name. The desktop is in the root already.
    update="apt-get update -q >/dev/null"
    [ -z "$(find "$deps.new/var/lib/apt/lists" -maxdepth 0 -mmin -1440)" ] || update=:
    # Without recommends: what the package depends on must be enough.
    in_root "$deps.new" "$update
        apt-get satisfy -y -q --no-install-recommends '$(echo "$depends" | sed 's/^[A-Za-z-]*: //' | paste -sd, -)'"
    mv "$deps.new" "$deps"
fi

say "copying the root and installing $(basename "$deb") through apt"
root=$work/root
rm -rf "$root"
cp -a "$deps" "$root"
cp "$deb" "$root/tmp/"

# The test's own programs in the guest (a touchscreen made through uinput,
# a desktop's stand-in that holds the screen),
# each one C file, static so that they need nothing from the root, and the
# units that start them.
guest=$here/../tests/boot/guest
mkdir -p "$root/usr/local/libexec/boot-test"
for c in "$guest"/*.c; do
    name=$(basename "$c" .c)
    aarch64-linux-gnu-gcc -std=c11 -static -O2 -Wall -Wextra -Werror -o "$root/usr/local/libexec/boot-test/$name" "$c" ||
        die "$c does not compile for arm64"
done
units=""
for u in "$guest"/*.service; do
    cp "$u" "$root/etc/systemd/system/"
    units="$units $(basename "$u")"
done
in_root "$root" "apt-get install -y -q --no-install-recommends /tmp/$(basename "$deb")
    systemctl enable dashboard.service$units"
# The rest is in WORK alone.
exec 9>&-
if [ -n "$desktop" ]; then
    cp "$here/../tests/boot/desktop/greetd.toml" "$root/etc/greetd/config.toml"
    mkdir -p "$root/etc/systemd/system/greetd.service.d"
    cp "$here/../tests/boot/desktop/greetd-graphical.conf" "$root/etc/systemd/system/greetd.service.d/"
    mkdir -p "$root/etc/xdg/labwc"
    cp "$here/../tests/boot/desktop/labwc-autostart" "$root/etc/xdg/labwc/autostart"
    cp "$here/../tests/boot/desktop/labwc-environment" "$root/etc/xdg/labwc/environment"
    # Enabled as the display manager, as a desktop image has it, but the
    # board boots to the console, as raspi-config's "Console" leaves it;
    # the boot test boots it to graphical.target when it wants the desktop.
    in_root "$root" "useradd --create-home --shell /bin/bash pi
        systemctl enable greetd.service
        systemctl set-default multi-user.target"
fi
rm -f "$root/tmp/$(basename "$deb")"

kver=""
for d in "$root"/lib/modules/*; do
    [ -d "$d" ] && kver=$(basename "$d")
done
[ -n "$kver" ] || die "the root has no kernel modules; linux-image-arm64 did not install"
cp "$root/boot/vmlinuz-$kver" "$work/vmlinuz"

say "making the initramfs for kernel $kver"
initrd=$work/initrd
rm -rf "$initrd"
mkdir -p "$initrd/bin" "$initrd/dev" "$initrd/proc" "$initrd/sys" "$initrd/newroot" "$initrd/modules"
cp "$root/bin/busybox" "$initrd/bin/busybox"
ln -s busybox "$initrd/bin/sh"
cp "$here/../tests/boot/init" "$initrd/init"
# The PCI bus, the disk's driver, ext4 and its checksum, overlayfs for a
# tmpfs over the card, each after the modules it needs, in the
# order modules.dep gives; built-in ones are not listed there. Read by hand, not through
# modprobe --show-depends: the host need not have kmod.
moddir=$root/lib/modules/$kver
for m in virtio_pci virtio_blk crc32c_generic ext4 overlay; do
    line=$(grep -E "/$m\.ko(\.xz)?:" "$moddir/modules.dep" || true)
    [ -n "$line" ] || continue
    # modules.dep lists a module's needs after it, deepest last.
    for f in $(echo "$line" | tr -d : | awk '{ for (i = NF; i > 0; i--) print $i }'); do
        name=$(basename "$f")
        name=${name%.xz}
        [ -f "$initrd/modules/$name" ] && continue
        case $f in
            *.xz) xz -dc "$moddir/$f" >"$initrd/modules/$name" ;;
            *) cp "$moddir/$f" "$initrd/modules/$name" ;;
        esac
        echo "$name" >>"$initrd/modules/order"
    done
done
(cd "$initrd" && find . | cpio -o -H newc -R 0:0 --quiet) >"$work/initrd.cpio"

say "writing the disk image"
rm -f "$work/disk.img"
truncate -s 4G "$work/disk.img"
mke2fs -q -t ext4 -L root -d "$root" "$work/disk.img"
say "disk image $(du -m "$work/disk.img" | cut -f1) MiB used, initramfs $(du -k "$work/initrd.cpio" | cut -f1) KiB"
