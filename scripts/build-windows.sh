#!/usr/bin/env bash
# Cross-builds the Windows executables into build-win64/: installs the cross compiler and Wine,
# cross-builds the libraries Windows lacks (once, cached; scripts/windows-deps.sh), then builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-win64
prefix=$(bash "$root/scripts/windows-deps.sh" | tail -1)

launcher=()
command -v ccache >/dev/null 2>&1 &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Library paths found in an older prefix stay in the cache: a new prefix configures afresh.
fresh=()
cached=$(sed -n 's/^MAPSWITCH_WIN64_PREFIX:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -z "$cached" ] || [ "$cached" = "$prefix" ] || fresh=(--fresh)
cmake "${fresh[@]}" -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DMAPSWITCH_WIN64_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" "$@"
