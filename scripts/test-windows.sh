#!/usr/bin/env bash
# The Windows pass: installs the cross compiler and Wine, cross-builds the libraries Windows lacks
# (once, cached), cross-builds the Windows executables into build-win64/ and runs the tests that
# need no window under Wine, each with a time-out. One Wine server serves the whole run and is
# stopped at the end, also when a test fails.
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
cmake --build "$build" -j"$(nproc)"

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
