#!/bin/sh
# Installs the given Debian packages that are missing, and nothing when they
# are all there. A name may carry an architecture (qtbase5-dev:arm64); that
# architecture is added to dpkg first. Uses sudo only when not root.
#
# usage: need.sh PACKAGE...
set -eu

native=$(dpkg --print-architecture)
missing=""
arches=""
for p in "$@"; do
    # A name without an architecture is this machine's: another
    # architecture's copy (qt6-base-dev:arm64 for a cross build) is not it.
    want=$native
    case "$p" in
        *:*) want=${p#*:} ;;
    esac
    status=$(dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}\n' "$p" 2>/dev/null |
        awk -v want="$want" '$1 == want || $1 == "all" { print $2 }' || true)
    case "$status" in
        ii*) continue ;;
    esac
    missing="$missing $p"
    case "$p" in
        *:*) arches="$arches ${p#*:}" ;;
    esac
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "need: missing packages:$missing; install them as root (sudo is not available)" >&2
    exit 1
fi

for a in $(echo "$arches" | tr ' ' '\n' | sort -u); do
    [ "$a" = "$native" ] && continue
    if ! dpkg --print-foreign-architectures | grep -qx "$a"; then
        echo "need: adding architecture $a to dpkg"
        $SUDO dpkg --add-architecture "$a"
    fi
done

echo "need: installing$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
if ! $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing; then
    echo "need: could not install$missing; check that apt's sources reach Debian's archive (apt-get update) and that these names exist for this release" >&2
    exit 1
fi
