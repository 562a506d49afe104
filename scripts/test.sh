#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; the release build is
# then packaged as a .deb and the package checked (scripts/package.sh).
# Usage: test.sh [release|sanitize]   (sanitize: ASan + UBSan build without the desktop backend, unit tests only)
# With KV_STAGE_TIMES set to a file, each stage's wall time is appended to it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:-release}

# stage NAME COMMAND...: runs COMMAND and records how long it took.
stage() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  [[ -n "${KV_STAGE_TIMES:-}" ]] && printf '%s\t%d\n' "$name" $((SECONDS - start)) >>"$KV_STAGE_TIMES"
  return "$status"
}

stage "packages" "$root/scripts/setup.sh"
stage "build $kind" "$root/scripts/build.sh" "$kind" >/dev/null
dir=$("$root/scripts/build.sh" --dir "$kind")
tests=(ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)")
if [[ "$kind" == sanitize ]]; then
  stage "tests sanitize (unit)" "${tests[@]}" -L unit
else
  # Not the entries that list each unit test one by one (label each): the
  # unit-test programs run whole or in shards (label unit).
  stage "tests release (unit, e2e)" "${tests[@]}" -LE '^(win32|each)$'
  stage "tests release (Wine)" "${tests[@]}" -L win32
  stage "package (.deb, checks)" "$root/scripts/package.sh" "$dir"
fi
