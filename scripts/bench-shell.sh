#!/usr/bin/env bash
# Start-up and memory of the whole shell on equal terms with its floor (a
# bare WebKitGTK program showing the same offline page with the same content
# security policy in a window of the same size, at WebKit's default
# compositing policy, with compositing off, and with compositing off and
# frames handed over in shared memory as the shell does without a GPU) and
# with Chromium --app on the same page. Two cases: no network (the offline
# page), and the hosted application served from a loopback HTTPS server. The
# programs alternate in one run, each run a fresh process with fresh home
# folders, inside network and mount namespaces of the benchmark's own, on a
# virtual display; medians and ratios are printed (bench/startup/
# bench_startup.py tells what is timed).
# Chromium comes from Debian's chromium package, installed here when missing.
# Usage: bench-shell.sh [build-dir] [runs] [baseline-build-dir]
#   baseline-build-dir: another tree's build (with bench/startup built) whose
#   shell runs beside this one, for a before-and-after comparison.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-}
runs=${2:-7}
baseline=${3:-}
if [[ -z "$dir" ]]; then
  dir=$("$root/scripts/build.sh" release | tail -n 1)
else
  cmake --build "$dir" --target bench_floor bench_shell bench_page_export >&2 </dev/null
fi

if ! command -v chromium >/dev/null; then
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  "${as_root[@]}" apt-get update >&2
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends chromium >&2
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export NO_AT_BRIDGE=1
# The extra address lets look-ups that ask for a configured address family
# (AI_ADDRCONFIG, as WebKit's resolver does) answer from /etc/hosts. Xvfb's
# keymap folder is private too: display numbers are per network namespace,
# and a server started beside in another namespace may have the same one.
unshare --user --map-root-user --net --mount -- \
  sh -c 'ip link set lo up && ip addr add 10.213.0.1/32 dev lo &&
         ( test ! -d /var/lib/xkb || mount -t tmpfs tmpfs /var/lib/xkb ) && exec "$0" "$@"' \
  "$root/tests/e2e/session.sh" python3 "$root/bench/startup/bench_startup.py" \
  --build "$dir" --runs "$runs" --scratch "$scratch" ${baseline:+--baseline "$baseline"}
