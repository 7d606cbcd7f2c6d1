#!/bin/sh
# Makes the boot test's arm64 Debian RELEASE root, without the package, at
# CACHE/RELEASE/base-<hash of its package list>, unless it is there: systemd,
# udev and Debian's kernel, what the package's packaging names in its fixed
# Depends and, with BOOT_DESKTOP=yes, the desktop's packages. It needs
# nothing the build makes, so CI makes it while the build runs; only the
# libraries that the build finds the program linked against are left to
# boot-image.sh.
#
# mmdebstrap runs in its chrootless mode, so this machine's own dpkg and apt
# unpack every package, natively, into the root; dpkg is wrapped to run the
# maintainer scripts chrooted into the root all the same (under qemu-user),
# as the root mode would, since most of them do not support DPKG_ROOT.
# Unpacking under emulation took most of the time before.
#
# The kernel's package would run mkinitramfs under qemu-user for most of an
# hour, so update-initramfs is diverted to a no-op; boot-image.sh makes the
# initramfs on this side. dpkg's syncs cost more than its work: they are
# skipped.
#
# usage: boot-root.sh RELEASE CACHE
set -eu
[ $# -eq 2 ] || { echo "usage: boot-root.sh RELEASE CACHE" >&2; exit 2; }
release=$1 cache=$(realpath -m "$2")/$1
here=$(cd "$(dirname "$0")" && pwd)
say() { echo "boot-root: $*"; }
die() { echo "boot-root: $*" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 && exec sudo env ${BOOT_DESKTOP+BOOT_DESKTOP="$BOOT_DESKTOP"} sh "$0" "$@"
    die "chroot and the root's device files need root, and sudo is not available; run it as root"
fi

sh "$here/need.sh" mmdebstrap
sh "$here/arm64-exec.sh"

# Test-only additions: busybox for the initramfs, the guest agent the
# checks talk to.
PACKAGES="systemd systemd-sysv udev kmod procps linux-image-arm64 busybox-static qemu-guest-agent"
# The package's own Depends as its packaging writes them, each first
# choice; apt checks the built package's whole line later.
cmake=$here/../packaging/package.cmake
depends=$(sed -n '/^set(CPACK_DEBIAN_PACKAGE_DEPENDS/,/)/p' "$cmake" | tr -d '\n' |
    sed 's/^[^"]*"//; s/".*//')
[ -n "$depends" ] || die "$cmake sets no CPACK_DEBIAN_PACKAGE_DEPENDS"
firsts=$(echo "$depends" | tr ',' '\n' | sed 's/|.*//; s/(.*//' | tr -d ' ' | grep . | paste -sd' ' -)
PACKAGES="$PACKAGES $firsts"
# The desktop comes after the rest, as on a system that gets one later:
# with it in the same run, apt configures dbus before udev, and the
# system users and groups get other numbers.
desktop=""
if [ "${BOOT_DESKTOP:-no}" = yes ]; then
    desktop=$(cat "$here/boot-desktop-packages")
fi
# A new package list makes a new root.
base=$cache/base-$(printf '%s\n%s' "$PACKAGES" "$desktop" | sha256sum | cut -c1-16)
# One run at a time looks at and makes the release's root: CI makes it in
# the background while boot tests may start, two of them side by side.
mkdir -p "$cache"
exec 9>"$cache/lock"
flock -n 9 || { say "waiting for another run that makes or uses $cache"; flock 9; }
[ -d "$base" ] && exit 0

# What was built on an older root goes with it.
rm -rf "$cache"/base-* "$cache"/deps "$cache"/deps-*
sh "$here/debian-sources.sh" "$release" >"$cache/sources.list" ||
    die "apt's sources name no Debian archive to make the $release image from"
say "making the $release arm64 root in $base (once; kept for later runs)"
started=$(date +%s)

# The dpkg that mmdebstrap and apt run: this machine's, with the options
# that the root's own dpkg.cfg.d holds (dpkg reads only this machine's) and
# without --force-script-chrootless. dpkg chroots into --root for the
# scripts then, where APT_CONFIG and TMPDIR name nothing. This dpkg's own
# architecture stays amd64, so it finds an Architecture: all package's
# dependency on an arm64 one (trixie's initramfs-tools-core on
# dracut-install) missing: apt, which resolves for arm64, has checked them.
tools=$(mktemp -d)
trap 'rm -rf "$tools"' EXIT
cp /usr/bin/dpkg "$tools/dpkg.real"
cat >"$tools/dpkg" <<EOF
#!/bin/sh
case " \$* " in
    *" --root="*) ;;
    *) exec "$tools/dpkg.real" "\$@" ;;
esac
for a; do
    shift
    [ "\$a" = --force-script-chrootless ] || set -- "\$@" "\$a"
done
exec env -u APT_CONFIG -u TMPDIR "$tools/dpkg.real" --force-unsafe-io --force-depends \\
    --path-exclude='/usr/share/man/*' --path-exclude='/usr/share/locale/*' \\
    --path-exclude='/usr/share/doc/*' --path-include='/usr/share/doc/*/copyright' "\$@"
EOF
chmod 755 "$tools/dpkg"
# apt runs the root's Pre-Install-Pkgs hook (debconf's preconfiguration)
# on this side: it must not fill this machine's debconf with the root's
# questions. Inside the root, without apt-utils, it does nothing either.
printf '#!/bin/sh\ncat >/dev/null\n' >"$tools/dpkg-preconfigure"
chmod 755 "$tools/dpkg-preconfigure"

# shellcheck disable=SC2016 # expanded by mmdebstrap's hook
desktop_hook='DEBIAN_FRONTEND=noninteractive APT_CONFIG=${MMDEBSTRAP_APT_CONFIG:?} \
    apt-get install -y -q --no-install-recommends -o DPkg::Options::=--root="$1" \
        -o DPkg::Options::=--log="$1/var/log/dpkg.log" '$desktop

# The root mode's mounts, once the essential packages are extracted. apt's
# lists stay, as the image's own apt-get update leaves them: boot-image.sh's
# update then only checks them.
# shellcheck disable=SC2016 # expanded by mmdebstrap's hooks
unshare --mount --propagation private sh -eu -c '
    mount --bind "$1/dpkg" /usr/bin/dpkg
    [ ! -e /usr/sbin/dpkg-preconfigure ] || mount --bind "$1/dpkg-preconfigure" /usr/sbin/dpkg-preconfigure
    shift
    exec "$@"' boot-root "$tools" \
    mmdebstrap --mode=chrootless --variant=minbase --architectures=arm64 \
        --include="$(echo "$PACKAGES" | tr ' ' ,)" \
        --dpkgopt='path-exclude=/usr/share/man/*' \
        --dpkgopt='path-exclude=/usr/share/locale/*' \
        --dpkgopt='path-exclude=/usr/share/doc/*' \
        --dpkgopt='path-include=/usr/share/doc/*/copyright' \
        --extract-hook='mount -t proc proc "$1/proc" && mount -t sysfs sysfs "$1/sys" &&
            mount --bind /dev/pts "$1/dev/pts"' \
        --essential-hook='chroot "$1" dpkg-divert --quiet --local --rename --add /usr/sbin/update-initramfs &&
            printf "#!/bin/sh\n# The boot test makes its own initramfs.\nexit 0\n" >"$1/usr/sbin/update-initramfs" &&
            chmod 755 "$1/usr/sbin/update-initramfs"' \
        ${desktop:+"--customize-hook=$desktop_hook"} \
        --customize-hook='echo boot-test >"$1/etc/hostname"' \
        --customize-hook='echo "/dev/vda / ext4 rw,noatime 0 1" >"$1/etc/fstab"' \
        --customize-hook='rm -f "$1"/var/cache/apt/archives/*.deb' \
        --skip=cleanup/apt/lists \
        --customize-hook='umount "$1/dev/pts" "$1/sys" "$1/proc"' \
        --customize-hook="cp \"\$1/var/log/dpkg.log\" '$cache/root-dpkg.log'" \
        "$release" "$base.new" - <"$cache/sources.list" ||
    die "mmdebstrap failed; check that apt's Debian archive serves $release for arm64"
mv "$base.new" "$base"
say "made the root in $(($(date +%s) - started)) s"
