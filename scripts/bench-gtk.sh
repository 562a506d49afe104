#!/usr/bin/env bash
# Benchmark of the GTK desktop backend against the floor, a bare WebKitGTK
# program with the same page and a plain message handler answered by script
# evaluation:
#   1. time from process start to the first local page loaded,
#   2. command round trip (invoke to answer), over 1000 sequential calls.
# Usage: bench-gtk.sh [build-dir] [runs] [baseline-build-dir]
#   (default: the release build, 7 runs). baseline-build-dir: another tree's
#   build whose framework program runs beside, as framework-baseline.
# Each run of each program is a fresh process on one virtual display; the
# programs alternate, and the medians over the runs are compared.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-}
runs=${2:-7}
baseline=${3:-}
if [[ -z "$dir" ]]; then
  dir=$("$root/scripts/build.sh" release | tail -n 1)
else
  cmake --build "$dir" --target bench_bare_webkit bench_framework >&2 </dev/null
fi
programs=("$dir/bench/gtk/bench_bare_webkit" "$dir/bench/gtk/bench_framework")
[[ -z "$baseline" ]] || programs+=("$baseline/bench/gtk/bench_framework")
out=$(mktemp)
trap 'rm -f "$out"' EXIT

export NO_AT_BRIDGE=1
"$root/tests/e2e/session.sh" bash -c '
  set -euo pipefail
  for ((i = 0; i < '"$runs"'; i++)); do
    n=0
    for program in "$@"; do
      line=$(KV_BENCH_T0_NS=$(date +%s%N) "$program" | grep "^{")
      # The third program is the baseline: its lines are renamed.
      if [[ $n -eq 2 ]]; then line=${line/\"program\":\"framework\"/\"program\":\"framework-baseline\"}; fi
      echo "$line"
      n=$((n + 1))
    done
  done
' bash "${programs[@]}" 2>/dev/null > "$out"

# Median of one field over the runs of one program.
median() {
  grep "\"program\":\"$1\"" "$out" | sed -E "s/.*\"$2\":([0-9.eE+-]+).*/\\1/" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Per round, each program's figure over the floor's of the same round: the
# median of these ratios is robust to load that drifts over the run.
round_ratio() {
  grep -E "\"program\":\"(bare|$1)\"" "$out" | sed -E "s/.*\"program\":\"([a-z-]+)\".*\"$2\":([0-9.eE+-]+).*/\\1 \\2/" |
    awk -v name="$1" '$1 == "bare" { floor = $2 } $1 == name && floor > 0 { print $2 / floor; floor = 0 }' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

names=(framework)
[[ -z "$baseline" ]] || names+=(framework-baseline)
printf '%-24s %12s' "measure (median of $runs)" "bare WebKit"
for name in "${names[@]}"; do printf ' %18s %8s %8s' "$name" "ratio" "rounds"; done
printf '\n'
for field in startup_ms rtt_mean_ms; do
  floor=$(median bare "$field")
  printf '%-24s %12.3f' "$field" "$floor"
  for name in "${names[@]}"; do
    ours=$(median "$name" "$field")
    printf ' %18.3f %8.3f %8.3f' "$ours" "$(awk -v a="$ours" -v b="$floor" 'BEGIN { print a / b }')" \
      "$(round_ratio "$name" "$field")"
  done
  printf '\n'
done
printf '%s\n' "ratio: of the medians; rounds: median of the per-round ratios"
