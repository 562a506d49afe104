#!/usr/bin/env bash
# Peak resident memory of downloading, verifying and installing a large
# signed update (bench/update_download_peak_rss.cpp), for one program or for
# several in alternation (say a build of an earlier commit beside this one).
# Usage: bench-update-download.sh [megabytes] [runs] [program...]
#        (default: 200 MB, 5 runs, the program of the release build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
megabytes=${1:-200}
runs=${2:-5}
shift $(( $# > 2 ? 2 : $# ))
programs=("$@")
if (( ${#programs[@]} == 0 )); then
  dir=$("$root/scripts/build.sh" --dir release)
  cmake --build "$dir" --target update_download_peak_rss >&2
  programs=("$dir/bench/update_download_peak_rss")
fi

for ((i = 0; i < runs; i++)); do
  for program in "${programs[@]}"; do
    printf '%s\t%s\n' "$program" "$("$program" "$megabytes")"
  done
done | python3 -c "$(cat <<'PY'
import json, statistics, sys
runs = {}
for line in sys.stdin:
    program, result = line.rstrip("\n").split("\t", 1)
    runs.setdefault(program, []).append(json.loads(result))
for program, results in runs.items():
    peaks = [r["peak_rss_mib"] for r in results]
    seconds = [r["seconds"] for r in results]
    size = results[0]["artifact_mib"]
    print(f"{program}: {len(results)} runs of {size} MiB, "
          f"peak RSS median {statistics.median(peaks):.1f} MiB (min {min(peaks):.1f}, max {max(peaks):.1f}), "
          f"download median {statistics.median(seconds):.2f} s")
PY
)"
