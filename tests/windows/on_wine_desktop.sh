#!/usr/bin/env bash
# Runs a command on a Wine desktop that has an X display: a private Xvfb when there is no display,
# and a prefix and Wine server of its own (build-win64/wine-windows). A prefix's desktop process
# keeps the display it was started with, and the other Windows tests may have started theirs
# without one. Usage: on_wine_desktop.sh BUILD_DIR COMMAND...
set -euo pipefail
build=$1
shift
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$source_dir/scripts/with-display.sh" bash "$0" "$build" "$@"
fi
export WINEPREFIX=$build/wine-windows WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
stop_wine() { timeout 60 wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
# A server left running on this prefix (a run by hand, a killed pass) is ended first: ours
# starts with this run's display and environment.
stop_wine
wineserver -p
# The first start creates the prefix (seconds); done before the command, not in its time.
timeout 300 wine cmd /c exit >/dev/null 2>&1 || true
"$@"
