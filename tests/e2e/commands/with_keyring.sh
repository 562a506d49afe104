#!/usr/bin/env bash
# Runs a test program inside the current session bus with an unlocked login
# keyring of its own. Home, data, configuration and runtime folders are fresh
# for each run, so runs neither share a keyring nor touch the user's. The
# keyring daemon is stopped before its folders are removed, so it cannot be
# writing into them while they go.
set -euo pipefail
scratch=$(mktemp -d)
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A throwaway keyring: its password only unlocks this run's scratch copy.
coproc KEYRING { exec gnome-keyring-daemon --foreground --unlock --components=secrets < <(printf 'e2e-keyring'); }
keyring_pid=$KEYRING_PID
trap 'kill "$keyring_pid" 2>/dev/null || true; wait "$keyring_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
# The daemon closes its output once it is ready, after the variables that
# locate it (none when it uses the runtime folder).
while IFS= read -r -t 60 line <&"${KEYRING[0]}"; do
  [[ "$line" == GNOME_KEYRING_CONTROL=* ]] && export GNOME_KEYRING_CONTROL=${line#*=}
done
if ! kill -0 "$keyring_pid" 2>/dev/null; then
  echo "with_keyring: the keyring daemon did not start" >&2
  exit 1
fi
status=0
# Every process the program started is gone before its folders are removed.
"$(dirname "${BASH_SOURCE[0]}")/run_to_the_end.py" "$@" || status=$?
exit "$status"
