# Two mapswitch-dl runs into one FILE, the second started 0.3 s after the first: the second fails
# at once with its reason and touches nothing of the first's files; the first completes the file.
# Serves the file with nginx on 127.0.0.1, rate-limited so that the first run takes seconds.
set -euo pipefail
downloader=${MAPSWITCH_BUILD_DIR:?}/mapswitch-dl
pack_server=$(cd "$(dirname "$0")/../.." && pwd)/scripts/pack-server.sh
work=$(mktemp -d /tmp/mapswitch-two-XXXXXX)
server_started=
first=
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null
  [ -n "$server_started" ] && bash "$pack_server" stop "$work"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$*"; for log in "$work"/*.log; do echo "== $log"; cat "$log"; done; exit 1; }

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/server" "$work/out"
head -c $((8 * 1024 * 1024 + 3)) /dev/urandom > "$work/server/pack.zip"
expected=$(sha256sum < "$work/server/pack.zip" | cut -c1-64)
bash "$pack_server" start "$work" "$port" 1m
server_started=1
url=http://127.0.0.1:$port/pack.zip
target=$work/out/pack.zip

for round in fresh resumed; do
  if [ "$round" = resumed ]; then
    # A resume file of a paused run: both runs find it, only the first may take it up.
    "$downloader" -q "$url" "$target" 2>"$work/pause.log" &
    first=$!
    sleep 1
    kill -INT "$first"
    status=0; wait "$first" || status=$?; first=
    [ "$status" = 3 ] || fail "pause: exit $status"
  fi
  "$downloader" -q "$url" "$target" 2>"$work/first.log" &
  first=$!
  sleep 0.3
  status=0
  "$downloader" -q "$url" "$target" 2>"$work/second.log" || status=$?
  kill -0 "$first" 2>/dev/null || fail "$round: the first run ended before the second was refused"
  [ "$status" = 1 ] || fail "$round: the second run exited $status"
  grep -q "此任务正在下载中" "$work/second.log" || fail "$round: the second run gave no reason"
  status=0; wait "$first" || status=$?; first=
  [ "$status" = 0 ] || fail "$round: the first run exited $status"
  [ "$(sha256sum < "$target" | cut -c1-64)" = "$expected" ] || fail "$round: wrong file"
  if ls "$work/out/" | grep -q '!BT'; then fail "$round: leftovers: $(ls "$work/out/")"; fi
  rm -f "$target"
done
echo "the second run was refused at once, fresh and resumed; the first completed the file"
