#!/bin/sh
# Makes this machine run arm64 programs, as mmdebstrap and a chroot into an
# arm64 root need: qemu-user-static's handler registered with the kernel's
# binfmt_misc, which a new machine may have unmounted and empty (its
# package cannot start a service where policy-rc.d or a missing systemd
# forbids it). Then arch-test, mmdebstrap's own check, runs an arm64
# program. Says in one line what is wrong when it cannot.
#
# usage: arm64-exec.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
die() { echo "arm64-exec: $*" >&2; exit 1; }

sh "$here/need.sh" qemu-user-static arch-test

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    SUDO="false"
fi

misc=/proc/sys/fs/binfmt_misc
conf=/usr/lib/binfmt.d/qemu-aarch64.conf
if [ ! -e "$misc/register" ]; then
    grep -qw binfmt_misc /proc/filesystems || $SUDO modprobe binfmt_misc 2>/dev/null ||
        die "this kernel has no binfmt_misc, so arm64 programs cannot run here; use a kernel with CONFIG_BINFMT_MISC"
    $SUDO mount -t binfmt_misc binfmt_misc "$misc" ||
        die "cannot mount binfmt_misc at $misc (needs root; in a container, the host must allow or mount it)"
fi
if [ ! -e "$misc/qemu-aarch64" ]; then
    [ -r "$conf" ] || die "$conf is missing; reinstall qemu-user-static"
    # The F flag opens the interpreter now, so it also runs inside chroots.
    $SUDO sh -c "cat '$conf' >'$misc/register'" ||
        die "cannot register the qemu-aarch64 handler in $misc (needs root)"
fi
[ "$(head -n 1 "$misc/status")" = enabled ] || $SUDO sh -c "echo 1 >'$misc/status'" ||
    die "binfmt_misc is switched off and cannot be switched on (needs root)"
[ "$(head -n 1 "$misc/qemu-aarch64")" = enabled ] || $SUDO sh -c "echo 1 >'$misc/qemu-aarch64'" ||
    die "the qemu-aarch64 handler is disabled and cannot be enabled (needs root)"

if ! out=$(arch-test arm64 2>&1); then
    die "arm64 programs do not run although qemu-aarch64 is registered: $(echo "$out" | tail -n 1); check $misc/qemu-aarch64"
fi
