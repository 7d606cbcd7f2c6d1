#!/bin/sh
# Prints the apt source lines for Debian RELEASE (main, its updates and,
# where this machine's apt has one, its security archive), taken from the
# archives apt's own sources already use, so no host name is written down.
#
# usage: debian-sources.sh RELEASE
set -eu
release=$1
# shellcheck disable=SC2016 # apt's own placeholders
targets=$(apt-get indextargets --format '$(REPO_URI) $(LABEL)' 'Identifier: Packages' 2>/dev/null | sort -u)
url=$(echo "$targets" | awk '$2 == "Debian" { print $1; exit }')
security=$(echo "$targets" | awk '$2 == "Debian-Security" { print $1; exit }')
[ -n "$url" ] || exit 1
echo "deb $url $release main"
echo "deb $url $release-updates main"
if [ -n "$security" ]; then
    echo "deb $security $release-security main"
fi
