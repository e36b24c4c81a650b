# Two mapswitch-dl runs into one FILE, the second started 0.3 s after the first: the second fails
# at once with its reason and touches nothing of the first's files; the first completes the file.
# The first run takes seconds.
source "$(dirname "$0")/lib/pack_download.sh" $((8 * 1024 * 1024 + 3)) 1m
first=
on_exit '[ -n "$first" ] && kill "$first" 2>/dev/null'
fail() { echo "$*"; for log in "$work"/*.log; do echo "== $log"; cat "$log"; done; exit 1; }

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
