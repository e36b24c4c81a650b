#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite: unit tests, peer
# checks and the real window under Xvfb, the Debian package, then the Windows pass under Wine
# (build-win64/).
# Screenshots land in build/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
mkdir -p "$root/build/artifacts"
cd "$root/build"
bash "$root/scripts/with-display.sh" ctest --output-on-failure -j"$(nproc)" --timeout 300
# The Debian package; installed, started and removed only in CI or a throw-away root.
bash "$root/tests/packaging/deb_package.sh"
bash "$root/scripts/sanitizers.sh"
# Windows: the executables cross-built with mingw-w64 and their tests under Wine, windows included.
bash "$root/scripts/test-windows.sh"
