#!/usr/bin/env bash
# Installs what is missing, builds, and starts the shell.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build.sh" release | tail -n 1)
exec "$dir/src/app/kestrelvane_desktop" "$@"
