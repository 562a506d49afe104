#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are missing:
# every section, or with `run` only the [run] section (what building and
# running the program needs). Idempotent; runs as root or through sudo.
# Usage: setup.sh [run]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scope=${1:-all}
[[ "$scope" == all || "$scope" == run ]] || { echo "setup: unknown scope '$scope' (run, or nothing for all)" >&2; exit 2; }

mapfile -t wanted < <(awk -v scope="$scope" '
  { sub(/#.*/, ""); gsub(/[[:space:]]/, "") }
  /^\[.*\]$/ { section = $0; next }
  $0 != "" && (scope == "all" || section == "[run]") { print }
' "$here/packages.txt")
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
