#!/bin/sh
# dashboard and dashboard-qt6 taking each other's place on a system in use:
# in a copy of piuparts' minimal system of their release, the one is
# installed and its unit enabled, the other installed in its place, the one
# removed purged (as a clean-up of removed packages would), and back. The
# unit must stay enabled and its cache stay, each time. Needs root.
#
# usage: package-switch.sh BASE.tar.gz DASHBOARD.deb DASHBOARD-QT6.deb
set -eu
[ $# -eq 3 ] || { echo "usage: package-switch.sh BASE.tar.gz DASHBOARD.deb DASHBOARD-QT6.deb" >&2; exit 2; }
base=$(realpath "$1") qt5=$(realpath "$2") qt6=$(realpath "$3")
[ -r "$base" ] || { echo "package-switch: $base is missing; piuparts.sh makes it" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
tar -xzf "$base" -C "$root"
mkdir -p "$root/debs"
cp "$qt5" "$root/debs/dashboard.deb"
cp "$qt6" "$root/debs/dashboard-qt6.deb"
[ -e /etc/resolv.conf ] && cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# shellcheck disable=SC2016
unshare --mount --propagation private sh -eu -c '
    root=$1
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive sh -eu -c "
        fail() { echo \"package-switch: \$*\" >&2; exit 1; }
        state() {
            [ \"\$(systemctl is-enabled dashboard.service 2>&1)\" = enabled ] || fail \"\$1: the unit is no longer enabled\"
            [ -f /var/cache/dashboard/fontconfig/cache-file ] || fail \"\$1: the service cache is gone\"
            echo \"package-switch: \$1: the unit enabled, its cache kept\"
        }
        apt-get update -q >/dev/null
        apt-get install -y -q --no-install-recommends /debs/dashboard.deb >/dev/null
        systemctl enable dashboard.service 2>/dev/null
        mkdir -p /var/cache/dashboard/fontconfig
        echo cache >/var/cache/dashboard/fontconfig/cache-file
        apt-get install -y -q --no-install-recommends /debs/dashboard-qt6.deb >/dev/null
        state \"dashboard-qt6 in place of dashboard\"
        dpkg --purge dashboard >/dev/null
        state \"dashboard purged after\"
        apt-get install -y -q --no-install-recommends /debs/dashboard.deb >/dev/null
        dpkg --purge dashboard-qt6 >/dev/null
        state \"dashboard back, dashboard-qt6 purged\"
    "
' package-switch "$root"
