#!/bin/sh
# Prints the Debian archive this machine's apt already uses, so that no
# host name is written down in the project.
set -eu
# shellcheck disable=SC2016 # apt's own placeholders
url=$(apt-get indextargets --format '$(REPO_URI) $(LABEL)' 'Identifier: Packages' 2>/dev/null |
    awk '$2 == "Debian" { print $1; exit }')
[ -n "$url" ] || { echo "debian-mirror: apt's sources name no Debian archive; add one to /etc/apt/sources.list.d and run apt-get update" >&2; exit 1; }
echo "$url"
