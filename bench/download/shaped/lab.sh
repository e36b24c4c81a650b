#!/usr/bin/env bash
# The shaped-link lab: three network namespaces joined by two veth pairs, with the relay in the
# middle one.
#
#   client ns: c0 10.213.0.1 --veth-- rc [relay ns: link_relay, tbf on rc and rs] rs --veth-- s0 10.213.0.2 :server ns
#
# Each direction is delayed by half the round trip and loses frames at random in link_relay; tc tbf
# on the relay's outgoing side of each direction gives the rate and a queue of one bandwidth-delay
# product, so the bottleneck drops at its tail like a router. Offloads are off on every veth: the
# relay forwards real Ethernet frames with finished checksums.
#
# Usage (as root): lab.sh up RELAY_BINARY RATE_MBIT RTT_MS LOSS_PERCENT CONGESTION_CONTROL | lab.sh down
# Sourced, it gives lab_up, lab_down, in_client and in_server.
set -euo pipefail

lab_prefix=${LAB_PREFIX:-mswlab}
lab_client=$lab_prefix-c
lab_relay=$lab_prefix-r
lab_server=$lab_prefix-s
lab_client_address=10.213.0.1
lab_server_address=10.213.0.2

in_client() { ip netns exec "$lab_client" "$@"; }
in_server() { ip netns exec "$lab_server" "$@"; }
in_relay() { ip netns exec "$lab_relay" "$@"; }

lab_down() {
  if [ -f "/run/$lab_prefix-relay.pid" ]; then
    local pid
    pid=$(cat "/run/$lab_prefix-relay.pid")
    kill "$pid" 2>/dev/null || true
    # Its counts are printed as it leaves.
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    cat "/run/$lab_prefix-relay.log" 2>/dev/null || true
    rm -f "/run/$lab_prefix-relay.pid" "/run/$lab_prefix-relay.log"
  fi
  local ns
  for ns in "$lab_client" "$lab_relay" "$lab_server"; do
    ip netns del "$ns" 2>/dev/null || true
  done
}

quiet_interface() {  # namespace interface
  ip netns exec "$1" ethtool -K "$2" tso off gso off gro off tx off rx off >/dev/null 2>&1 ||
    ip netns exec "$1" ethtool -K "$2" tso off gso off gro off tx off >/dev/null
}

lab_up() {  # relay_binary rate_mbit rtt_ms loss_percent congestion_control
  local relay=$1 rate_mbit=$2 rtt_ms=$3 loss=$4 congestion=$5
  lab_down
  local ns
  for ns in "$lab_client" "$lab_relay" "$lab_server"; do
    ip netns add "$ns"
    ip netns exec "$ns" ip link set lo up
    # Router solicitations and the like would only be noise on the link.
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
  done
  ip link add c0 netns "$lab_client" type veth peer name rc netns "$lab_relay"
  ip link add s0 netns "$lab_server" type veth peer name rs netns "$lab_relay"
  quiet_interface "$lab_client" c0
  quiet_interface "$lab_relay" rc
  quiet_interface "$lab_relay" rs
  quiet_interface "$lab_server" s0
  ip -n "$lab_client" addr add "$lab_client_address/24" dev c0
  ip -n "$lab_server" addr add "$lab_server_address/24" dev s0
  ip -n "$lab_client" link set c0 up
  ip -n "$lab_server" link set s0 up
  ip -n "$lab_relay" link set rc up
  ip -n "$lab_relay" link set rs up
  # The sender's congestion control decides how loss is taken. A namespace may only choose among
  # the host's allowed algorithms with sysctl; a route's congctl has no such limit and touches
  # nothing outside the lab.
  ip -n "$lab_client" route replace 10.213.0.0/24 dev c0 congctl "$congestion"
  ip -n "$lab_server" route replace 10.213.0.0/24 dev s0 congctl "$congestion"

  # Rate and queue: a bucket of 32 KB and a queue of one bandwidth-delay product.
  local queue_bytes=$((rate_mbit * 1000000 / 8 * rtt_ms / 1000))
  ((queue_bytes < 65536)) && queue_bytes=65536
  local dev
  for dev in rc rs; do
    in_relay tc qdisc add dev "$dev" root tbf rate "${rate_mbit}mbit" burst 32kb limit "$queue_bytes"
  done
  # ip execs the relay, so $! is the relay itself.
  ip netns exec "$lab_relay" "$relay" rc rs "$(awk "BEGIN { print $rtt_ms / 2 }")" "$loss" 12345 \
    >"/run/$lab_prefix-relay.log" 2>&1 &
  echo $! >"/run/$lab_prefix-relay.pid"
  sleep 0.2
  kill -0 "$(cat "/run/$lab_prefix-relay.pid")" || { cat "/run/$lab_prefix-relay.log" >&2; return 1; }
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case ${1:-} in
    up) shift; lab_up "$@" ;;
    down) lab_down ;;
    *) echo "usage: $0 up RELAY RATE_MBIT RTT_MS LOSS_PERCENT CC | $0 down" >&2; exit 2 ;;
  esac
fi
