#!/bin/bash
# Reads one file from nginx on 127.0.0.1 over a single connection, with the internet layer in
# 20 KiB pieces and with `curl -o /dev/null`, in turns, printing wall time, throughput and CPU
# time per GB of each. Usage: bench/inet/run.sh [work folder] [size in MiB, default 2048]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-/tmp/mapswitch-inet-bench}
size_mib=${2:-2048}
build=$source_dir/build-bench
mkdir -p "$work/server"

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMAPSWITCH_TESTS=OFF -DMAPSWITCH_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target inet_read_bench >/dev/null

file=$work/server/body.bin
if [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" != $((size_mib << 20)) ]; then
  head -c $((size_mib << 20)) /dev/urandom >"$file"
fi
cat "$file" >/dev/null  # both sides read it from the page cache

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$source_dir/scripts/pack-server.sh" start "$work" "$port"
trap '"$source_dir/scripts/pack-server.sh" stop "$work"' EXIT
url=http://127.0.0.1:$port/body.bin
sleep 0.5

# timed LABEL COMMAND...: wall seconds, user+system CPU seconds and peak memory of the command.
timed() {
  local label=$1; shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null
  read -r wall user sys peak_kb <"$work/time.txt"
  python3 -c "
gb = $size_mib / 1024; cpu = $user + $sys
print(f'{\"$label\":<34} {$wall:6.2f} s  {gb * 1024 / $wall:7.0f} MiB/s  CPU {cpu / gb:5.2f} s/GiB  peak {$peak_kb} KB')"
}

for round in 1 2 3; do
  echo "round $round"
  timed "internet layer, 20 KiB reads" "$build/bench/inet/inet_read_bench" "$url"
  timed "curl -o /dev/null" curl -s -o /dev/null "$url"
done
