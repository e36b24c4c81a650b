# The set-up of the mapswitch-dl scripts: a random pack served by the local pack server (nginx on
# 127.0.0.1, a free port, rate-limited per connection) and the command's target. Source it with
# the pack's size in bytes and the rate, e.g. `source lib/pack_download.sh $((8 << 20)) 1m`; it
# sets downloader, work, url, target and expected (the pack's SHA-256), and stops the server
# and removes $work at the end (a script adds its own steps with the on_exit function).
set -euo pipefail
downloader=${MAPSWITCH_BUILD_DIR:?}/mapswitch-dl
pack_server=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/scripts/pack-server.sh
work=$(mktemp -d /tmp/mapswitch-dl-XXXXXX)
server_started=
exit_steps=()
on_exit() { exit_steps+=("$1"); }
cleanup() {
  local step
  for step in "${exit_steps[@]}"; do eval "$step" || true; done
  [ -n "$server_started" ] && bash "$pack_server" stop "$work"
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/server" "$work/out"
head -c "$1" /dev/urandom > "$work/server/pack.zip"
expected=$(sha256sum < "$work/server/pack.zip" | cut -c1-64)
bash "$pack_server" start "$work" "$port" "$2"
server_started=1
url=http://127.0.0.1:$port/pack.zip
target=$work/out/pack.zip
