#!/usr/bin/env bash
# The download engine against its peers on shaped links: a 20 MiB file from nginx across the lab of
# lab.sh, fetched by mapswitch-dl (5 threads, as the download window asks), aria2c -x5 -s5, axel -n 5
# and curl, in interleaved rounds. Every result is checked against the file's SHA-256; the table
# gives the median wall time, CPU seconds and peak memory per tool and profile, with the design's
# own bound for each profile (design_bound.py) and how close mapswitch-dl comes to it.
#
# Usage (as root): bench/download/shaped/run.sh [rounds, default 3] [work folder]
# MAPSWITCH_DL names a built mapswitch-dl; otherwise it is built in build-bench/. BENCH_TOOLS
# chooses a subset of the tools.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../../.." && pwd)
rounds=${1:-3}
work=${2:-/tmp/mapswitch-shaped-bench}
[ "$(id -u)" = 0 ] || { echo "run.sh: the lab needs root (network namespaces)" >&2; exit 1; }
source "$here/lab.sh"

size=$((20 << 20))
rate_mbit=100
rtt_ms=40
port=8080
# name | loss % | congestion control | per-connection cap in bytes/s (0: none)
profiles=(
  "100Mbit-40ms|0|cubic|0"
  "100Mbit-40ms-loss1%-cubic|1|cubic|0"
  "100Mbit-40ms-loss1%-bbr|1|bbr|0"
  "server-cap-1MB/s|0|cubic|1048576"
)
# mapswitch-dl as the window runs it (5 workers, 20 KiB blocks, 1 ms before each read), and the
# same with one worker.
read -ra tools <<<"${BENCH_TOOLS:-mapswitch-dl mapswitch-dl-n1 aria2c axel curl}"

mkdir -p "$work/server" "$work/out"
gcc -O2 -Wall -o "$work/link_relay" "$here/link_relay.c"
if [ -z "${MAPSWITCH_DL:-}" ] && [[ " ${tools[*]} " == *" mapswitch-dl"* ]]; then
  cmake -S "$source_dir" -B "$source_dir/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$source_dir/build-bench" -j2 --target mapswitch-dl >/dev/null
  MAPSWITCH_DL=$source_dir/build-bench/mapswitch-dl
fi
file=$work/server/file.bin
[ "$(stat -c %s "$file" 2>/dev/null || echo 0)" = "$size" ] || head -c "$size" /dev/urandom >"$file"
want=$(sha256sum "$file" | cut -d' ' -f1)

start_server() {  # cap_bytes_per_s
  local limit=""
  [ "$1" != 0 ] && limit="limit_rate $1;"
  cat >"$work/nginx.conf" <<CONF
daemon on;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
user root;
events {}
http {
  access_log off;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen $lab_server_address:$port;
    root $work/server;
    $limit
  }
}
CONF
  in_server nginx -c "$work/nginx.conf" -p "$work" -e "$work/nginx-error.log"
}
stop_server() {
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  rm -f "$work/nginx.pid"
}
finish() { stop_server; lab_down; }
trap finish EXIT

url=http://$lab_server_address:$port/file.bin

fetch() {  # tool output_file
  local out=$2
  case $1 in
    mapswitch-dl) "$MAPSWITCH_DL" -q -r -n 5 -b 20480 -w 1 "$url" "$out" ;;
    mapswitch-dl-n1) "$MAPSWITCH_DL" -q -r -n 1 -b 20480 -w 1 "$url" "$out" ;;
    # -k1M: aria2c splits nothing smaller than 20 MiB by default, which would leave one connection.
    aria2c) aria2c -q -x5 -s5 -k1M --file-allocation=falloc --allow-overwrite=true \
      --auto-file-renaming=false -d "$(dirname "$out")" -o "$(basename "$out")" "$url" ;;
    axel) axel -q -n 5 -o "$out" "$url" ;;
    curl) curl -sS -o "$out" "$url" ;;
  esac
}

results=$work/results.tsv
: >"$results"
for entry in "${profiles[@]}"; do
  IFS='|' read -r name loss congestion cap <<<"$entry"
  lab_up "$work/link_relay" "$rate_mbit" "$rtt_ms" "$loss" "$congestion"
  start_server "$cap"
  sleep 0.3
  in_client curl -sS -o /dev/null -r 0-0 "$url"  # the link answers (and ARP is done)
  bound=$(python3 "$here/design_bound.py" "$size" "$rate_mbit" "$rtt_ms" "$loss" "$congestion" "$cap")
  for round in $(seq "$rounds"); do
    for tool in "${tools[@]}"; do
      out=$work/out/$tool.bin
      rm -f "$out" "$out".* "$out"!BT*
      status=ok
      if ! /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" \
          ip netns exec "$lab_client" bash -c "$(declare -f fetch); url=$url MAPSWITCH_DL=${MAPSWITCH_DL:-} fetch $tool $out" \
          >"$work/$tool.log" 2>&1; then
        status=failed
      fi
      [ "$status" = ok ] && [ "$(sha256sum "$out" | cut -d' ' -f1)" != "$want" ] && status=bad-sha256
      read -r wall user sys peak_kb < <(tail -1 "$work/time.txt")
      # mapswitch-dl -r: "N ranged requests, M of them taking over a range"
      requests=$(grep -o '^[0-9]* ranged requests' "$work/$tool.log" | cut -d' ' -f1 || true)
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$tool" "$round" "$wall" "$user" "$sys" \
        "$peak_kb" "$status" "${requests:--}" >>"$results"
      printf '%-26s round %d %-12s %6.2f s  %s\n' "$name" "$round" "$tool" "$wall" "$status"
    done
  done
  echo "$name	bound	$bound" >>"$work/bounds.tsv.$$"
  stop_server
  lab_down
done

python3 - "$results" "$work/bounds.tsv.$$" <<'PY'
import statistics, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
bounds = {}
for line in open(sys.argv[2]):
    name, _, values = line.rstrip("\n").split("\t")
    bounds[name] = [float(v) for v in values.split()]
profiles = list(dict.fromkeys(r[0] for r in rows))
tools = list(dict.fromkeys(r[1] for r in rows))
print()
print(f"{'profile':<26} {'tool':<16} {'wall s':>7} {'CPU s':>6} {'peak RSS':>9} {'requests':>8}  checked")
for p in profiles:
    for t in tools:
        rs = [r for r in rows if r[0] == p and r[1] == t]
        good = [r for r in rs if r[7] == "ok"]
        if not good:
            print(f"{p:<26} {t:<16} {'-':>7} {'-':>6} {'-':>9} {'-':>8}  0/{len(rs)} sha256 ok")
            continue
        wall = statistics.median(float(r[3]) for r in good)
        cpu = statistics.median(float(r[4]) + float(r[5]) for r in good)
        rss = statistics.median(int(r[6]) for r in good)
        counts = [int(r[8]) for r in good if r[8] != "-"]
        requests = f"{statistics.median(counts):g}" if counts else "-"
        print(f"{p:<26} {t:<16} {wall:7.2f} {cpu:6.2f} {rss / 1024:7.1f} MB {requests:>8}  {len(good)}/{len(rs)} sha256 ok")
    design, end_game, ideal, single = bounds[p]
    ours = [float(r[3]) for r in rows if r[0] == p and r[1] == "mapswitch-dl" and r[7] == "ok"]
    close = f", mapswitch-dl takes {statistics.median(ours) / end_game:.2f}x of the end-game bound" if ours else ""
    print(f"{'':<26} bound {end_game:.2f} s with the end game (fixed segments {design:.2f} s, 5 connections"
          f" without stagger {ideal:.2f} s, one worker {single:.2f} s){close}")
PY
rm -f "$work/bounds.tsv.$$"
