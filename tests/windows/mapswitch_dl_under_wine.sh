# mapswitch-dl.exe under Wine against nginx on 127.0.0.1: a download with 5 workers ends with the
# file's SHA-256 (under a Chinese name); Ctrl-C (SIGINT to the Wine process, which Wine hands to the program's console
# handler as CTRL_C_EVENT) pauses with exit 3 and the resume file kept; the same command resumes
# and completes the file. Usage: mapswitch_dl_under_wine.sh path/to/mapswitch-dl.exe
set -euo pipefail
downloader=$1
pack_server=$(cd "$(dirname "$0")/../.." && pwd)/scripts/pack-server.sh
work=$(mktemp -d /tmp/mapswitch-wine-dl-XXXXXX)
server_started=
cleanup() {
  [ -n "$server_started" ] && bash "$pack_server" stop "$work"
  rm -rf "$work"
}
trap cleanup EXIT
export WINEDEBUG=-all

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/server" "$work/out"
head -c $((48 * 1024 * 1024 + 5)) /dev/urandom > "$work/server/pack.zip"
expected=$(sha256sum < "$work/server/pack.zip" | cut -c1-64)
# 2 MB/s a connection: 5 workers take about 5 s, so the pause lands in the middle.
bash "$pack_server" start "$work" "$port" 2m
server_started=1
url=http://127.0.0.1:$port/pack.zip
# Wine wants a Windows path or a relative one; the program runs in the output folder.
cd "$work/out"

run() {  # run WANTED_EXIT [timeout options...] -- arguments...
  local want=$1 status=0 limit=()
  shift
  while [ "$1" != -- ]; do limit+=("$1"); shift; done
  shift
  timeout "${limit[@]:-120}" wine "$downloader" "$@" 2>"$work/log" || status=$?
  if [ "$status" != "$want" ]; then
    echo "exit $status, not $want: mapswitch-dl.exe $*"
    cat "$work/log"
    exit 1
  fi
}

run 2 -- -n 9 "$url" pack.zip
run 1 -- -q "http://127.0.0.1:$port/missing.zip" pack.zip

# The whole file with 5 workers, under a Chinese name (argv would carry it in the ANSI code page).
run 0 -- -n 5 -q "$url" 整包.zip
[ "$(sha256sum < 整包.zip | cut -c1-64)" = "$expected" ] || { echo "整包.zip: wrong SHA-256"; exit 1; }
[ "$(ls -A | grep -c '!BT')" = 0 ] || { echo "files left behind: $(ls -A)"; exit 1; }

# Ctrl-C once the run keeps a resume file: one SIGINT to the Wine process, which Wine turns into
# one CTRL_C_EVENT. (timeout would also signal its whole process group, and the program would see
# a second Ctrl-C, which ends it at once; so no timeout wraps it, a watchdog kills it instead.)
wine "$downloader" -n 5 -q "$url" paused.zip 2>"$work/log" &
pid=$!
(for _ in $(seq 1200); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
 kill -KILL "$pid") >/dev/null 2>&1 &
for _ in $(seq 600); do
  [ -s 'paused.zip!BT.Config' ] || ! kill -0 "$pid" 2>/dev/null && break
  sleep 0.1
done
status=0
if ! kill -INT "$pid" 2>/dev/null; then
  wait "$pid" || status=$?
  echo "ended with exit $status before a resume file was there to pause with: $(ls -A)"
  cat "$work/log"
  exit 1
fi
wait "$pid" || status=$?
if [ "$status" != 3 ]; then echo "Ctrl-C: exit $status, not 3"; cat "$work/log"; exit 1; fi
grep -q "run the same command again" "$work/log" || { echo "no pause message"; cat "$work/log"; exit 1; }
[ -f 'paused.zip!BT' ] && [ -f 'paused.zip!BT.Config' ] || { echo "no resume file: $(ls -A)"; exit 1; }
run 0 -- -n 5 -q "$url" paused.zip
[ "$(sha256sum < paused.zip | cut -c1-64)" = "$expected" ] || { echo "paused.zip: wrong SHA-256"; exit 1; }
[ ! -e 'paused.zip!BT.Config' ] || { echo "resume file left after completion"; exit 1; }
echo "mapswitch-dl.exe under Wine: download, Ctrl-C pause and resume all right"
