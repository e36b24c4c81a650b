# mapswitch-dl killed with SIGKILL at a random moment of a download, then run again to the end:
# every round must end with the file's right SHA-256. KILL_ROUNDS rounds (30 by default; the
# soak script runs more). Serves the file with nginx on 127.0.0.1 on a free port.
rounds=${KILL_ROUNDS:-30}
# About 2 s a download, so that kills land while resume files are being kept.
source "$(dirname "$0")/lib/pack_download.sh" $((32 * 1024 * 1024 + 3)) 3m

expect_exit() {  # expect_exit CODE COMMAND...
  local want=$1 status=0; shift
  "$@" 2>"$work/log" || status=$?
  if [ "$status" != "$want" ]; then echo "exit $status, not $want: $*"; cat "$work/log"; exit 1; fi
}
expect_exit 2 "$downloader" -n 9 "$url" "$target"
expect_exit 2 "$downloader" -H $'X: 1\r\nY: 2' "$url" "$target"
expect_exit 2 "$downloader" "$url"
expect_exit 1 "$downloader" -q "http://127.0.0.1:$port/missing.zip" "$target"

# Ctrl-C pauses: exit 3, the resume file kept, and the same command completes the file.
"$downloader" -q "$url" "$target" 2>"$work/log" &
pid=$!
sleep 1
kill -INT "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 3 ] || { echo "Ctrl-C: exit $status"; cat "$work/log"; exit 1; }
[ -e "$target!BT.Config" ] || { echo "Ctrl-C: no resume file"; exit 1; }
grep -q "run the same command again" "$work/log" || { echo "Ctrl-C: no hint"; exit 1; }
expect_exit 0 "$downloader" -q "$url" "$target"
[ "$(sha256sum < "$target" | cut -c1-64)" = "$expected" ] || { echo "after Ctrl-C: wrong file"; exit 1; }

resumed=0
for round in $(seq "$rounds"); do
  rm -f "$work/out/"*
  "$downloader" -q "$url" "$target" 2>/dev/null &
  pid=$!
  # Anywhere from before the probe to after the rename.
  sleep "$((RANDOM % 3)).$(printf '%03d' $((RANDOM % 1000)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -e "$target!BT.Config" ] && resumed=$((resumed + 1))
  status=0
  "$downloader" -q "$url" "$target" 2>"$work/log" || status=$?
  if [ "$status" != 0 ]; then
    echo "round $round: exit $status"; cat "$work/log"; exit 1
  fi
  actual=$(sha256sum < "$target" | cut -c1-64)
  if [ "$actual" != "$expected" ]; then
    echo "round $round: wrong SHA-256 $actual"; exit 1
  fi
  if ls "$work/out/" | grep -q '!BT'; then
    echo "round $round: leftovers: $(ls "$work/out/")"; exit 1
  fi
done
echo "$rounds rounds killed and resumed, $resumed from a resume file; every file right"

# The end game: the fault server sends the back three segments, and every range taken over from
# them, slowly, so the workers that are done help there and kills land while pieces are in
# transfer. A third of the rounds (at least 3).
end_rounds=$(( rounds / 3 > 3 ? rounds / 3 : 3 ))
fault_server=$(cd "$(dirname "$0")/.." && pwd)/support/http_fault_server.py
python3 "$fault_server" --port-file "$work/fault_port" &
fault_pid=$!
on_exit "kill $fault_pid"
for _ in $(seq 100); do [ -s "$work/fault_port" ] && break; sleep 0.05; done
size=$((16 * 1024 * 1024))
slow_from=$(( size / 5 * 2 ))
# keepalive=1: take-overs go on the connections their workers kept, as they do with nginx.
fault_url="http://127.0.0.1:$(cat "$work/fault_port")/file/e?size=$size&rate=1000000&rate_from=$slow_from&keepalive=1"
fault_expected=$(python3 -c "
import hashlib, sys
n = $size
block = bytes(i % 251 for i in range(251 * 4096))
h = hashlib.sha256()
while n > 0:
    h.update(block[:min(n, len(block))]); n -= len(block)
print(h.hexdigest())")
with_pieces=0
for round in $(seq "$end_rounds"); do
  rm -f "$work/out/"*
  "$downloader" -q "$fault_url" "$target" 2>/dev/null &
  pid=$!
  sleep "$((1 + RANDOM % 2)).$(printf "%03d" $((RANDOM % 1000)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -e "$target!BT.Config" ] && grep -q '^Pieces=[1-9]' "$target!BT.Config"; then
    with_pieces=$((with_pieces + 1))
  fi
  status=0
  "$downloader" -q "$fault_url" "$target" 2>"$work/log" || status=$?
  if [ "$status" != 0 ]; then
    echo "end game round $round: exit $status"; cat "$work/log"; exit 1
  fi
  actual=$(sha256sum < "$target" | cut -c1-64)
  if [ "$actual" != "$fault_expected" ]; then
    echo "end game round $round: wrong SHA-256 $actual"; exit 1
  fi
  if ls "$work/out/" | grep -q '!BT'; then
    echo "end game round $round: leftovers: $(ls "$work/out/")"; exit 1
  fi
done
echo "$end_rounds end-game rounds killed and resumed, $with_pieces from a resume file with pieces; every file right"
