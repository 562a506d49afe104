#!/usr/bin/env bash
# Runs a command on a virtual display and a session bus of its own. Xvfb picks
# a free display number itself and reports it once it accepts connections
# (-displayfd), so any number of runs can start side by side. The server
# never resets: by default it does when its last client goes, and a program
# that connects during that reset can wait for its connection forever.
# Usage: session.sh COMMAND [ARGUMENTS...]
set -euo pipefail
log=$(mktemp)
coproc XVFB { exec Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 1280x1024x24 2>"$log"; }
xvfb_pid=$XVFB_PID
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$log"' EXIT
display=
if ! read -r -t 60 display <&"${XVFB[0]}" || [[ ! "$display" =~ ^[0-9]+$ ]]; then
  echo "session: Xvfb did not report a display" >&2
  cat "$log" >&2
  exit 1
fi
export DISPLAY=":$display"
status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
