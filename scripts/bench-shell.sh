#!/usr/bin/env bash
# Cold start of the whole shell to `main` painted on its offline page, beside
# the floor: a bare WebKitGTK program loading one local page (bench/gtk).
# Every run is a fresh process with fresh home and runtime folders, without
# network (its own network namespace), on one virtual display; the programs
# alternate and the medians over the runs are reported.
# Usage: bench-shell.sh [build-dir] [runs]   (default: the release build, 7 runs)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-}
runs=${2:-7}
if [[ -z "$dir" ]]; then
  dir=$("$root/scripts/build.sh" release | tail -n 1)
else
  cmake --build "$dir" --target bench_bare_webkit bench_shell_cold_start >&2 </dev/null
fi
bare="$dir/bench/gtk/bench_bare_webkit"
shell="$dir/bench/shell/bench_shell_cold_start"
out=$(mktemp)
scratch=$(mktemp -d)
trap 'rm -rf "$out" "$scratch"' EXIT

export NO_AT_BRIDGE=1
unshare --user --map-root-user --net -- sh -c 'ip link set lo up && exec "$0" "$@"' \
  xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" dbus-run-session -- bash -c '
  set -euo pipefail
  for ((i = 0; i < '"$runs"'; i++)); do
    for program in "$0" "$1"; do
      rm -rf "$2/run" && mkdir -p "$2/run/home" "$2/run/runtime" && chmod 700 "$2/run/runtime"
      HOME="$2/run/home" XDG_DATA_HOME="$2/run/home/.local/share" XDG_CACHE_HOME="$2/run/home/.cache" \
        XDG_CONFIG_HOME="$2/run/home/.config" XDG_RUNTIME_DIR="$2/run/runtime" \
        KV_BENCH_T0_NS=$(date +%s%N) "$program"
    done
  done
' "$bare" "$shell" "$scratch" 2>/dev/null | grep '^{' > "$out"

# Median of one field over the runs of one program.
median() {
  grep "\"program\":\"$1\"" "$out" | sed -E "s/.*\"$2\":([0-9.eE+-]+).*/\\1/" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

floor=$(median bare startup_ms)
loaded=$(median shell loaded_ms)
painted=$(median shell painted_ms)
printf '%-52s %10s\n' "measure (median of $runs runs, ms from process start)" "ms"
printf '%-52s %10.1f\n' "floor: bare WebKitGTK, local page loaded" "$floor"
printf '%-52s %10.1f\n' "shell: main loaded the offline page" "$loaded"
printf '%-52s %10.1f\n' "shell: main painted the offline page" "$painted"
printf '%-52s %10.2f\n' "ratio painted / floor" "$(awk -v a="$painted" -v b="$floor" 'BEGIN { print a / b }')"
