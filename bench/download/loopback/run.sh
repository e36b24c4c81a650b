#!/bin/bash
# mapswitch-dl (its defaults, and the download window's setting: 5 workers, 20 KiB blocks, 1 ms
# before each read) against aria2c -x5 -s5, axel -n 5 and curl on one 256 MiB file served by nginx on
# loopback: 5 rounds, the tools interleaved within each round; medians of wall time, MB/s, CPU
# seconds per GB and peak RSS. Every download is checked by SHA-256.
# Usage: bench/download/loopback/run.sh [work folder]   (needs about 600 MB free there)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
work=${1:-/tmp/mapswitch-download-bench}
build=$source_dir/build-bench
rounds=${ROUNDS:-5}
mkdir -p "$work/server" "$work/out"

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMAPSWITCH_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mapswitch-dl >/dev/null

size=$((256 * 1024 * 1024))
file=$work/server/pack.bin
if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" != "$size" ]; then
  head -c "$size" /dev/urandom >"$file"
fi
expected=$(sha256sum <"$file" | cut -c1-64)

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
bash "$source_dir/scripts/pack-server.sh" start "$work" "$port"
trap 'bash "$source_dir/scripts/pack-server.sh" stop "$work"' EXIT
url=http://127.0.0.1:$port/pack.bin
cat "$file" >/dev/null  # every tool reads the file from the page cache

out=$work/out/pack.bin
declare -A commands=(
  [mapswitch-dl]="$build/mapswitch-dl -q $url $out"
  [mapswitch-dl-window]="$build/mapswitch-dl -q -n 5 -b 20480 -w 1 $url $out"
  [aria2c]="aria2c -q -x5 -s5 --allow-overwrite=true --auto-file-renaming=false -d $work/out -o pack.bin $url"
  [axel]="axel -q -n 5 -o $out $url"
  [curl]="curl -s -o $out $url"
)
order=(mapswitch-dl mapswitch-dl-window aria2c axel curl)
results=$work/results.txt
: >"$results"
for round in $(seq "$rounds"); do
  for tool in "${order[@]}"; do
    rm -f "$work/out/"*
    sync
    # shellcheck disable=SC2086
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" ${commands[$tool]} >/dev/null 2>&1
    actual=$(sha256sum <"$out" | cut -c1-64)
    if [ "$actual" != "$expected" ]; then echo "$tool: wrong SHA-256 in round $round" >&2; exit 1; fi
    echo "$tool $(cat "$work/time.txt")" >>"$results"
  done
done
rm -f "$work/out/"*

python3 - "$results" "$size" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    tool, wall, user, system, rss = line.split()
    rows.setdefault(tool, []).append((float(wall), float(user) + float(system), int(rss)))
size = int(sys.argv[2])
print(f"256 MiB over loopback from nginx, median of {len(next(iter(rows.values())))} interleaved runs")
print(f"{'tool':<14}{'wall s':>8}{'MB/s':>8}{'CPU s/GB':>10}{'peak RSS MB':>13}")
for tool, runs in rows.items():
    wall = statistics.median(r[0] for r in runs)
    cpu = statistics.median(r[1] for r in runs) / (size / 1e9)
    rss = statistics.median(r[2] for r in runs) / 1024
    print(f"{tool:<14}{wall:>8.2f}{size / wall / 1e6:>8.1f}{cpu:>10.2f}{rss:>13.1f}")
PY
