#!/usr/bin/env bash
# Runs bench/url_corpus.txt through our URL parser (bench/url_bench.cpp) and through Node's
# built-in URL, and prints both parse rates side by side.
# Usage: bench-url.sh [build-dir]   (default: an optimised tree in build-bench-url)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$root/build-bench-url}
seconds=${KV_BENCH_SECONDS:-2}

if [[ ! -f "$dir/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_WITH_GTK=OFF >/dev/null
fi
cmake --build "$dir" --target url_bench >&2

ours_json=$("$dir/bench/url_bench" --benchmark_format=json --benchmark_min_time="$seconds" 2>/dev/null)
node_json=$(node "$root/scripts/bench-url.mjs" "$seconds")

node - "$ours_json" "$node_json" <<'JS'
const [ours, theirs] = process.argv.slice(2).map((text) => JSON.parse(text));
const run = ours.benchmarks.find((b) => b.name === 'BM_ParseCorpus');
if (!run || run.error_occurred) {
  console.error(`url_bench failed: ${run ? run.error_message : 'no result'}`);
  process.exit(1);
}
const fmt = (rate) => `${(rate / 1e6).toFixed(2).padStart(8)} M URLs/s`;
console.log(`corpus: ${theirs.urls} URLs (bench/url_corpus.txt)`);
console.log(`support::url::parse  ${fmt(run.items_per_second)}`);
console.log(`node ${theirs.node} URL  ${fmt(theirs.urls_per_second)}`);
console.log(`ratio (ours / node)  ${(run.items_per_second / theirs.urls_per_second).toFixed(2)}`);
JS
