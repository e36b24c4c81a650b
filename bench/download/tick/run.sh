#!/bin/bash
# The longest time the engine's tick (progress and autosave, on the UI thread) blocks during a
# 256 MiB download with the window's configuration, served by nginx on loopback and rate-limited
# per connection so that the download spans many ticks. Usage: bench/download/tick/run.sh
# [work folder] [rate per connection, default 8m]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
work=${1:-/tmp/mapswitch-tick-bench}
rate=${2:-8m}
build=$source_dir/build-bench
mkdir -p "$work/server" "$work/out"
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMAPSWITCH_TESTS=OFF -DMAPSWITCH_BENCH=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" -j2 --target tick_bench >/dev/null
size=$((256 * 1024 * 1024))
[ -f "$work/server/pack.bin" ] && [ "$(stat -c %s "$work/server/pack.bin")" = "$size" ] ||
  head -c "$size" /dev/urandom >"$work/server/pack.bin"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
bash "$source_dir/scripts/pack-server.sh" start "$work" "$port" "$rate"
trap 'bash "$source_dir/scripts/pack-server.sh" stop "$work"; rm -f "$work/out/"*' EXIT
rm -f "$work/out/"*
"$build/bench/download/tick/tick_bench" "http://127.0.0.1:$port/pack.bin" "$work/out/pack.bin"
cmp -s "$work/server/pack.bin" "$work/out/pack.bin" || { echo "wrong file" >&2; exit 1; }
