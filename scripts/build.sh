#!/usr/bin/env bash
# Configures and builds one build tree, and prints its folder.
# Usage: build.sh [release|sanitize]      builds
#        build.sh --dir [release|sanitize] only prints the folder
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
only_dir=false
if [[ "${1:-}" == --dir ]]; then
  only_dir=true
  shift
fi
kind=${1:-release}
case "$kind" in
  release)  dir="$root/build";          flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) dir="$root/build-sanitize"; flags=(-DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_WITH_GTK=OFF -DKV_BENCHMARKS=OFF) ;;
  *) echo "build.sh: unknown build kind '$kind'" >&2; exit 2 ;;
esac
if ! $only_dir; then
  cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" >&2
fi
echo "$dir"
