#!/usr/bin/env bash
# Installs what building and running the program needs, builds the program
# alone in a tree of its own (no tests, no benchmarks), and starts it with
# the given arguments.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir="$root/build-run"
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TESTS=OFF -DKV_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" --target kestrelvane_desktop >&2
exec "$dir/src/app/kestrelvane-desktop" "$@"
