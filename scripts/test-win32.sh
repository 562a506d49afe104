#!/usr/bin/env bash
# Cross-builds for Windows, with mingw-w64, every source that needs no library
# missing from Debian's mingw-w64 packages, and runs the tests that link
# (tests/win32/CMakeLists.txt) under Wine, without a display.
# Usage: test-win32.sh [build-dir]   (default: build-win32 in the repository)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$root/build-win32}

# Unoptimised and without debug information: the programs only run their
# tests, and leaving out the debug information cuts the build by about a
# quarter.
cmake -S "$root/tests/win32" -B "$dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$dir"

export WINEPREFIX="$dir/wineprefix" WINEARCH=win64 WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml="
# End this prefix's Wine server and its helper processes whatever happens, so
# nothing outlives the run holding its output open.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "test-win32: creating the Wine prefix $WINEPREFIX"
  timeout 300 wineboot -i >"$dir/wineboot.log" 2>&1 || { cat "$dir/wineboot.log" >&2; exit 1; }
fi
# One server for the whole run, instead of one started and stopped by each
# test program; one still running after the prefix was made serves as well.
wineserver -p </dev/null >/dev/null 2>&1 || true
# Without a debugger to attach, a program that crashes (an undefined
# behaviour trap included) ends with the exception's code, which fails its
# test; Wine's own debugger would end it with status 0.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
  >/dev/null 2>&1
ctest --test-dir "$dir" --output-on-failure
