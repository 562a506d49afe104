#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# Usage: test.sh [release|sanitize]   (sanitize: ASan + UBSan build without the desktop backend, unit tests only)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:-release}
"$root/scripts/setup.sh"
dir=$("$root/scripts/build.sh" "$kind" | tail -n 1)
labels=()
[[ "$kind" == sanitize ]] && labels=(-L unit)
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" "${labels[@]}"
