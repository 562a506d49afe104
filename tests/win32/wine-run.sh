#!/usr/bin/env bash
# Runs a Windows program under Wine, without a display, in the prefix that
# scripts/test-win32.sh prepared.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX (scripts/test-win32.sh does)}"
export WINEARCH=win64 WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
