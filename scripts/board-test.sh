#!/bin/sh
# Boots an emulated Raspberry Pi 3 B (QEMU raspi3b) on Debian's own arm64
# kernel with a small busybox initramfs, runs tests/board/checks.sh in it
# against the real pinctrl-bcm2835 GPIO driver, and exits with its verdict.
#
#   scripts/board-test.sh PROBE [DASHBOARD]
#
# PROBE and DASHBOARD are arm64 binaries; their shared libraries are taken
# from the arm64 multiarch folders they were linked against (the host's,
# or BOARD_SYSROOT's). The kernel and busybox come from Debian arm64
# packages fetched with `apt-get download` (never installed on the host)
# and are kept in BOARD_CACHE between runs.
#
# Environment:
#   BOARD_WORK              work folder (default: build-board)
#   BOARD_CACHE             download cache (default: $BOARD_WORK/cache)
#   BOARD_RELEASE           Debian release to take the kernel and busybox
#                           from, e.g. trixie (default: what apt's own
#                           sources carry)
#   BOARD_SYSROOT           root file system holding the arm64 libraries
#                           (default: this host's)
#   BOARD_TEST_TIMEOUT      seconds the emulated board may run (default 300)
#   BOARD_TEST_NO_INSTALL=1 do not install host packages; exit 77 (skip)
#                           when one is missing
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=${BOARD_WORK:-$ROOT/build-board}
CACHE=${BOARD_CACHE:-$WORK/cache}
TIMEOUT=${BOARD_TEST_TIMEOUT:-300}
NO_INSTALL=${BOARD_TEST_NO_INSTALL:-0}
RELEASE=${BOARD_RELEASE:-}
SYSROOT=${BOARD_SYSROOT:-}
LIBDIRS="$SYSROOT/usr/lib/aarch64-linux-gnu $SYSROOT/lib/aarch64-linux-gnu"
if [ -n "$SYSROOT" ]; then
    LIBS_HINT="it is not in $SYSROOT"
else
    LIBS_HINT="make arm64 installs the arm64 build dependencies"
fi

die() {
    echo "board-test: $*" >&2
    exit 1
}

say() {
    echo "board-test: $*"
}

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    die "usage: $0 PROBE [DASHBOARD] (arm64 binaries, e.g. from make arm64)"
fi
PROBE=$1
DASHBOARD=${2:-}
for f in "$PROBE" $DASHBOARD; do
    [ -f "$f" ] || die "$f does not exist; build it first with make arm64"
    case $(od -An -tx1 -j18 -N2 "$f" | tr -d ' ') in
        b700) ;; # EM_AARCH64
        *) die "$f is not an arm64 program; build it with make arm64" ;;
    esac
done

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
    # apt's download sandbox user cannot write into our cache.
    APT_USER="-o APT::Sandbox::User=root"
else
    SUDO="sudo"
    APT_USER=""
fi

as_root() {
    if [ -n "$SUDO" ] && ! command -v sudo >/dev/null 2>&1; then
        die "this step needs root ($*); run it as root or install sudo"
    fi
    $SUDO env DEBIAN_FRONTEND=noninteractive "$@"
}

# --- host tools ------------------------------------------------------------

missing=""
command -v qemu-system-aarch64 >/dev/null 2>&1 || missing="$missing qemu-system-arm"
command -v cpio >/dev/null 2>&1 || missing="$missing cpio"
command -v readelf >/dev/null 2>&1 || missing="$missing binutils"
command -v timeout >/dev/null 2>&1 || missing="$missing coreutils"
command -v apt-get >/dev/null 2>&1 || die "apt-get not found: this test needs a Debian based host"
if [ -n "$missing" ]; then
    if [ "$NO_INSTALL" = 1 ]; then
        echo "board-test: SKIPPED: host packages missing:$missing (make test-board installs them)" >&2
        exit 77
    fi
    say "installing$missing"
    as_root apt-get update -q
    # shellcheck disable=SC2086
    as_root apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 $missing
fi
if [ -z "$RELEASE" ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    say "adding the arm64 architecture to dpkg, so apt can fetch arm64 packages"
    as_root dpkg --add-architecture arm64
    as_root apt-get update -q
fi

# --- kernel and busybox, cached --------------------------------------------

CACHE=$CACHE/${RELEASE:-host}
mkdir -p "$CACHE"

# Another release gets an apt of its own, with package lists in the cache,
# fed from the Debian archive apt's sources already use.
APT_OPTS=""
if [ -n "$RELEASE" ]; then
    # shellcheck disable=SC2016 # apt's own placeholders
    mirror=$(apt-get indextargets --format '$(REPO_URI) $(LABEL)' 'Identifier: Packages' 2>/dev/null |
        awk '$2 == "Debian" { print $1; exit }')
    [ -n "$mirror" ] || die "apt's sources name no Debian archive to fetch $RELEASE's packages from"
    mkdir -p "$CACHE/apt/lists/partial" "$CACHE/apt/archives/partial"
    echo "deb $mirror $RELEASE main" >"$CACHE/apt/sources.list"
    APT_OPTS="-o Dir::Etc::SourceList=$CACHE/apt/sources.list -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists=$CACHE/apt/lists -o Dir::Cache=$CACHE/apt -o Dir::State::Status=/dev/null
        -o APT::Architecture=arm64 -o APT::Architectures::=arm64"
fi
# shellcheck disable=SC2086
apt_get() { apt-get -q $APT_OPTS $APT_USER "$@"; }

# Lists go stale, and a point release removes the kernel they name.
update_lists() {
    if [ -n "$RELEASE" ]; then
        say "updating $RELEASE's package lists"
        apt_get update
        return
    fi
    if [ -n "$SUDO" ] && ! command -v sudo >/dev/null 2>&1; then
        say "cannot update apt's package lists (not root, no sudo); using them as they are"
        return 0
    fi
    say "updating apt's package lists"
    as_root apt-get update -q
}

# The kernel package that linux-image-arm64 depends on today.
kernel_package() {
    # shellcheck disable=SC2086
    apt-cache $APT_OPTS depends linux-image-arm64:arm64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-[^:]*\).*/\1/p' | head -n 1
}
KPKG=$(kernel_package)
if [ -z "$KPKG" ] || [ ! -f "$CACHE/$KPKG/ok" ]; then
    update_lists
    KPKG=$(kernel_package)
    [ -n "$KPKG" ] || die "apt names no kernel for linux-image-arm64:arm64; check that the arm64 architecture is enabled (dpkg --add-architecture arm64) and apt's sources carry the main component"
fi

# Fetches package $1 (arm64) into the cache unless a .deb of it is there.
fetch() {
    set -- "$1" "$CACHE/$1"_*_arm64.deb
    [ -f "$2" ] && return 0
    say "downloading $1:arm64"
    if ! (cd "$CACHE" && apt_get download "$1:arm64"); then
        update_lists
        (cd "$CACHE" && apt_get download "$1:arm64") || die "cannot download $1:arm64 (see apt's message above)"
    fi
}

KDIR=$CACHE/$KPKG
if [ ! -f "$KDIR/ok" ]; then
    rm -rf "$CACHE"/linux-image-*
    fetch "$KPKG"
    say "unpacking the kernel, its Raspberry Pi 3 B device tree and the watchdog module"
    mkdir -p "$KDIR/x"
    # Modules sit under /lib on bookworm and under /usr/lib after it.
    dpkg-deb --fsys-tarfile "$CACHE/$KPKG"_*_arm64.deb |
        tar -x -C "$KDIR/x" --wildcards './boot/vmlinuz-*' \
            '*/broadcom/bcm2837-rpi-3-b.dtb' '*/watchdog/bcm2835_wdt.ko*' ||
        die "$KPKG lacks a file this test needs (vmlinuz, bcm2837-rpi-3-b.dtb or bcm2835_wdt)"
    mv "$KDIR"/x/boot/vmlinuz-* "$KDIR/vmlinuz"
    find "$KDIR/x" -name bcm2837-rpi-3-b.dtb -exec mv {} "$KDIR/board.dtb" \;
    find "$KDIR/x" -name 'bcm2835_wdt.ko*' -exec mv {} "$KDIR/" \;
    # Busybox's insmod takes a plain module; newer kernels ship them packed.
    [ -f "$KDIR/bcm2835_wdt.ko.xz" ] && xz -d "$KDIR/bcm2835_wdt.ko.xz"
    rm -rf "$KDIR/x" "$CACHE/$KPKG"_*_arm64.deb
    touch "$KDIR/ok"
fi

fetch busybox-static
if [ ! -x "$CACHE/busybox" ]; then
    # /bin on bookworm, /usr/bin after it.
    dpkg-deb --fsys-tarfile "$CACHE"/busybox-static_*_arm64.deb |
        tar -x -O --wildcards '*bin/busybox' >"$CACHE/busybox.new"
    chmod +x "$CACHE/busybox.new"
    mv "$CACHE/busybox.new" "$CACHE/busybox"
fi

# --- initramfs ---------------------------------------------------------------

FS=$WORK/rootfs
rm -rf "$FS"
mkdir -p "$FS/bin" "$FS/usr/bin" "$FS/usr/lib/modules" "$FS/dev" "$FS/proc" \
    "$FS/sys" "$FS/tmp" "$FS/board" "$FS/etc"
ln -s usr/lib "$FS/lib"
cp "$CACHE/busybox" "$FS/bin/busybox"
ln -s busybox "$FS/bin/sh"
cp "$ROOT/tests/board/init" "$FS/init"
cp "$ROOT/tests/board/checks.sh" "$ROOT/tests/board/waveform.awk" "$FS/board/"
cp "$KDIR/bcm2835_wdt.ko" "$FS/usr/lib/modules/"

# Copies an arm64 ELF file's shared libraries, and theirs, into the
# initramfs at their multiarch paths. By hand: ldd cannot read an arm64
# program here, and lddtree would be one more host package (pax-utils).
add_libraries() {
    todo=$1
    while [ -n "$todo" ]; do
        # shellcheck disable=SC2086
        set -- $todo
        elf=$1
        shift
        todo=$*
        for lib in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            [ -e "$FS/usr/lib/aarch64-linux-gnu/$lib" ] && continue
            [ "$lib" = ld-linux-aarch64.so.1 ] && continue
            found=""
            for d in $LIBDIRS; do
                [ -e "$d/$lib" ] && found=$d/$lib && break
            done
            [ -n "$found" ] || die "the arm64 library $lib (needed by $(basename "$elf")) is missing; $LIBS_HINT"
            cp -L "$found" "$FS/usr/lib/aarch64-linux-gnu/$lib"
            todo="$todo $FS/usr/lib/aarch64-linux-gnu/$lib"
        done
    done
}

mkdir -p "$FS/usr/lib/aarch64-linux-gnu"
loader=$SYSROOT/usr/lib/ld-linux-aarch64.so.1
[ -e "$loader" ] || loader=$SYSROOT/lib/ld-linux-aarch64.so.1
[ -e "$loader" ] || die "the arm64 dynamic loader (libc6:arm64) is missing; $LIBS_HINT"
cp -L "$loader" "$FS/usr/lib/ld-linux-aarch64.so.1"
cp "$PROBE" "$FS/usr/bin/dashboard-board-probe"
add_libraries "$FS/usr/bin/dashboard-board-probe"
if [ -n "$DASHBOARD" ]; then
    cp "$DASHBOARD" "$FS/usr/bin/dashboard"
    add_libraries "$FS/usr/bin/dashboard"
    # Qt loads its platform plugin from its own path; fontconfig wants its
    # configuration, and the buttons' Chinese labels want this font. Both
    # of those are data, the same for every architecture and release.
    # Qt 6 also wants a UTF-8 locale, and says so when it finds none; the
    # system's C.UTF-8 is libc-bin's, there on every Debian.
    qt=qt5 qtgui=libqt5gui5
    if [ -e "$FS/usr/lib/aarch64-linux-gnu/libQt6Core.so.6" ]; then
        qt=qt6 qtgui=libqt6gui6
    fi
    plugin=/usr/lib/aarch64-linux-gnu/$qt/plugins/platforms/libqoffscreen.so
    font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
    [ -f "$SYSROOT$plugin" ] || die "Qt's arm64 offscreen plugin ($qtgui:arm64) is missing; $LIBS_HINT"
    if [ ! -f "$font" ] || [ ! -d /etc/fonts ]; then
        die "fontconfig's configuration or $font is missing; make deps installs them"
    fi
    mkdir -p "$FS$(dirname "$plugin")" "$FS$(dirname "$font")"
    cp "$SYSROOT$plugin" "$FS$plugin"
    add_libraries "$FS$plugin"
    cp "$font" "$FS$font"
    cp -rL /etc/fonts "$FS/etc/"
    if [ -d "$SYSROOT/usr/lib/locale/C.utf8" ]; then
        mkdir -p "$FS/usr/lib/locale"
        cp -r "$SYSROOT/usr/lib/locale/C.utf8" "$FS/usr/lib/locale/"
    fi
fi

INITRD=$WORK/initramfs.cpio
# Uncompressed: QEMU and the kernel then only copy it, which beats
# decompressing under emulation.
(cd "$FS" && find . | cpio -o -H newc -R 0:0 --quiet) >"$INITRD"
say "kernel $KPKG, initramfs $(du -m "$INITRD" | cut -f1) MiB"

# --- boot ----------------------------------------------------------------------

LOG=$WORK/console.log
say "booting the emulated Raspberry Pi 3 B (time limit ${TIMEOUT} s)"
started=$(date +%s)
# One TCG thread: the four emulated cores mostly idle, and one host thread
# per core makes boot about three times slower on a two-core host.
# -icount: the guest's clock counts emulated instructions (8 ns each) and
# skips idle time, instead of following the host's clock; the blinker's
# timing then no longer depends on how busy the host is, and the waveform
# can be judged closely.
set +e
timeout -k 10 "$TIMEOUT" qemu-system-aarch64 -M raspi3b -accel tcg,thread=single \
    -icount shift=3,sleep=off \
    -kernel "$KDIR/vmlinuz" -dtb "$KDIR/board.dtb" -initrd "$INITRD" \
    -append "console=ttyAMA0 loglevel=4 panic=-1" \
    -display none -monitor none -serial stdio -no-reboot </dev/null |
    tr -d '\r' | tee "$LOG"
set -e
took=$(($(date +%s) - started))

verdict=$(grep '^BOARD-TEST ' "$LOG" | tail -n 1)
case $verdict in
    "BOARD-TEST PASS")
        say "passed on the emulated board in ${took} s"
        exit 0
        ;;
    "BOARD-TEST FAIL"*)
        die "failed on the emulated board after ${took} s: ${verdict#BOARD-TEST FAIL: }"
        ;;
    *)
        die "no verdict from the emulated board after ${took} s (time limit ${TIMEOUT} s); the console is in $LOG"
        ;;
esac
