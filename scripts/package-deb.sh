#!/usr/bin/env bash
# Builds the Debian package from the Linux build: build/mapswitch_<version>_<arch>.deb. Prints its
# path last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
bash "$root/scripts/install-deps.sh" >&2
bash "$root/scripts/build.sh" mapswitch mapswitch-dl desktop_files >&2
# The package holds what `cmake --install` installs; CPack installs into its own staging folder.
(cd "$build" && cpack -G DEB >&2)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
ls "$build"/mapswitch_"$version"_*.deb
