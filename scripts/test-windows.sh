#!/usr/bin/env bash
# The Windows pass: cross-builds the Windows executables into build-win64/ (scripts/build-windows.sh)
# and runs the Windows tests under Wine, each with a time-out; those with windows run on a Wine
# desktop of their own with a display. One Wine server serves the rest of the run and is stopped at
# the end, also when a test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-win64
bash "$root/scripts/build-windows.sh"

# A private prefix: nothing of the user's own Wine set-up is read or changed.
export WINEPREFIX=$build/wine WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
stop_wine() { timeout 60 wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
# A server left running on this prefix (a run by hand, a killed pass) is ended first: ours
# starts with this run's display and environment.
stop_wine
wineserver -p
# The first start creates the prefix (about 10 s); done here, not inside the first test's time.
timeout 300 wine cmd /c exit >/dev/null 2>&1 || true
cd "$build"
# A Wine process hangs now and then (trials counted about one in 400): a test that runs out of
# time gets one more try, a test that fails does not.
ctest --output-on-failure -j"$(nproc)" --timeout 300 --repeat after-timeout:2
# The packages, installed, started and removed under Wine on the window tests' desktop (a prefix
# of its own, which the installs change).
packages=$(bash "$root/scripts/package-windows.sh" | tail -1)
timeout 300 bash "$root/tests/windows/on_wine_desktop.sh" "$build" \
  bash "$root/tests/packaging/windows_packages.sh" "$packages" "$build"
