#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a private Xvfb that is stopped afterwards.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
# The server picks a display number nobody uses and writes it once it listens (-displayfd). A
# number chosen here could collide with a server in another root on this machine: the abstract
# sockets X listens on are shared by every root in one network namespace.
# -noreset: by default the server resets when its last client leaves, and a program started
# during the reset finds no display.
xvfb_log=$(mktemp /tmp/xvfb-XXXXXX.log)
number_file=$(mktemp /tmp/xvfb-XXXXXX.display)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$number_file" >"$xvfb_log" 2>&1 &
xvfb=$!
# The command's own status is the script's: a server that is already gone by then is reported,
# not turned into a failure of work that passed.
stop_xvfb() {
  if ! kill "$xvfb" 2>/dev/null; then
    echo "with-display: Xvfb had ended before the command did; its last words:" >&2
    tail -n 5 "$xvfb_log" >&2 || true
  fi
  wait "$xvfb" 2>/dev/null || true
  rm -f "$xvfb_log" "$number_file"
}
trap stop_xvfb EXIT
for _ in $(seq 100); do
  [ -s "$number_file" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
number=$(tr -dc 0-9 <"$number_file")
[ -n "$number" ] || { echo "with-display: Xvfb did not start:" >&2; cat "$xvfb_log" >&2; exit 1; }
export DISPLAY=":$number"
"$@"
