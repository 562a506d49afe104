#!/usr/bin/env bash
# Benchmark of the GTK desktop backend against the floor, a bare WebKitGTK
# program with the same page and a plain message handler:
#   1. time from process start to the first local page loaded,
#   2. command round trip (invoke to answer), over 1000 sequential calls.
# Usage: bench-gtk.sh [build-dir] [runs]   (default: the release build, 7 runs)
# Each run of each program is a fresh process on one virtual display; the
# programs alternate, and the medians over the runs are compared.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-}
runs=${2:-7}
if [[ -z "$dir" ]]; then
  dir=$("$root/scripts/build.sh" release | tail -n 1)
else
  cmake --build "$dir" --target bench_bare_webkit bench_framework >&2 </dev/null
fi
bare="$dir/bench/gtk/bench_bare_webkit"
framework="$dir/bench/gtk/bench_framework"
out=$(mktemp)
trap 'rm -f "$out"' EXIT

export NO_AT_BRIDGE=1
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" dbus-run-session -- bash -c '
  set -euo pipefail
  for ((i = 0; i < '"$runs"'; i++)); do
    for program in "$0" "$1"; do
      KV_BENCH_T0_NS=$(date +%s%N) "$program"
    done
  done
' "$bare" "$framework" 2>/dev/null | grep '^{' > "$out"

# Median of one field over the runs of one program.
median() {
  grep "\"program\":\"$1\"" "$out" | sed -E "s/.*\"$2\":([0-9.eE+-]+).*/\\1/" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-34s %12s %12s %8s\n' "measure (median of $runs runs)" "bare WebKit" "framework" "ratio"
for field in startup_ms rtt_mean_ms; do
  floor=$(median bare "$field")
  ours=$(median framework "$field")
  printf '%-34s %12.3f %12.3f %8.2f\n' "$field" "$floor" "$ours" "$(awk -v a="$ours" -v b="$floor" 'BEGIN { print a / b }')"
done
