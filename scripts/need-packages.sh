#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing
# (as root, with apt-get); fails when some are missing and this is no root.
# A package counts as there only when dpkg has it installed: one that was
# removed but not purged (its configuration files left) is missing.
#   bash scripts/need-packages.sh g++ cmake ...
set -euo pipefail
need=()
for p in "$@"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
else
  echo "missing packages: ${need[*]} (run as root to install them)" >&2
  exit 1
fi
