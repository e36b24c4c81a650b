#!/usr/bin/env bash
# The Windows build on its demo: cross-builds mapswitch.exe, then runs it under Wine on a desktop
# of its own (a private Xvfb when there is no display) through the tour a player takes: the main
# window in skin 19, back up the official map, install a pack, restore, and download a pack through
# the download window from a local pack server until the completion box;
# screenshots go to demo/windows/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-win64
shots=$root/demo/windows

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build-windows.sh" --target mapswitch library_without_attach
rm -rf "$build/artifacts"
bash "$root/tests/windows/on_wine_desktop.sh" "$build" \
  bash "$root/tests/windows/mapswitch_under_wine.sh" \
  "$build/mapswitch.exe" "$build/tests/windows/library_without_attach.dll" "$build"
mkdir -p "$shots"
cp "$build"/artifacts/wine_program_*.png "$shots/"
echo "Windows tour complete: screenshots in $shots"
