#!/usr/bin/env bash
# Installs what is needed, builds, lays out the demo (a game prefix, a run directory with two
# packs, a local pack server) under demo/ and starts the program on it. Without a display it runs
# the scripted tour of the real window under Xvfb instead (scripts/demo_tour.sh): back up,
# download a pack through the download window, install it, restore; screenshots go to demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$root/demo
port=${MAPSWITCH_DEMO_PORT:-18089}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" mapswitch
# Packs of a few MiB from a server that paces each connection: a download lasts a few seconds.
/usr/bin/python3 "$root/scripts/make_demo.py" "$demo" --large-packs 4
bash "$root/scripts/pack-server.sh" start "$demo" "$port" 400k
trap 'bash "$root/scripts/pack-server.sh" stop "$demo"' EXIT

export WINEPREFIX=$demo/prefix
export MAPSWITCH_RUN_DIR=$demo/run
export MAPSWITCH_PACK_HOST=127.0.0.1:$port
export MAPSWITCH_PUBLISHER_HOST=127.0.0.1:$port
echo "demo prefix: $WINEPREFIX  run directory: $MAPSWITCH_RUN_DIR  packs: http://$MAPSWITCH_PACK_HOST/skinvault/"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  "$root/build/mapswitch"
  exit
fi

echo "No display here: a scripted tour of the real window under Xvfb."
bash "$root/scripts/demo_tour.sh" "$root/build/mapswitch" "$demo" "$MAPSWITCH_PACK_HOST"
