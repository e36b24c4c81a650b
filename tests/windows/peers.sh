# The peers of the Windows network tests, started on the Linux side (a Windows test under Wine
# cannot start them): nginx with TLS, the fault server and tinyproxy on 127.0.0.1 on free ports.
# The share-link services (tests/support/share_services.py) run there too.
# Their ports and folders go to STATE/peers.env as name=value lines, which the Windows build of
# tests/support/peer_servers reads. nginx serves STATE/www, and under /live/ the C: drive of the
# Wine prefix ($WINEPREFIX), where the tests' scratch folders are. Usage: peers.sh start|stop STATE
set -euo pipefail
command=$1 state=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
stop_all() {  # stop_all PID_FILE...: signals every one first, then waits for them together
  local pids=() file
  for file in "$@"; do
    [ -f "$file" ] || continue
    pids+=("$(cat "$file")")
    rm -f "$file"
  done
  ((${#pids[@]})) || return 0
  kill "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "${pids[@]}" 2>/dev/null || break; sleep 0.1; done
}
wait_for_port() {
  for _ in $(seq 100); do
    python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $1), 1)" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "peers: nothing answers on port $1" >&2
  return 1
}

case $command in
  start)
    [ ! -d "$state" ] || bash "$0" stop "$state"
    rm -rf "$state"
    mkdir -p "$state/www" "$state/requests" "$state/nginx"
    http_port=$(free_port) tls_port=$(free_port) proxy_port=$(free_port)
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
      -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:127.0.0.1 -keyout "$state/key.pem" \
      -out "$state/cert.pem" 2>/dev/null
    cat >"$state/nginx.conf" <<CONF
daemon on;
pid $state/nginx.pid;
error_log $state/error.log;
$( [ "$(id -u)" = 0 ] && echo "user root;" )
events {}
http {
  access_log $state/access.log;
  client_body_temp_path $state/nginx/body;
  proxy_temp_path $state/nginx/proxy;
  fastcgi_temp_path $state/nginx/fastcgi;
  uwsgi_temp_path $state/nginx/uwsgi;
  scgi_temp_path $state/nginx/scgi;
  server {
    listen 127.0.0.1:$http_port;
    listen 127.0.0.1:$tls_port ssl;
    ssl_certificate $state/cert.pem;
    ssl_certificate_key $state/key.pem;
    root $state/www;
    location = /moved { return 302 /hello.txt; }
    # The Windows tests' own folders, live: /live/<path under C:>.
    location /live/ { alias ${WINEPREFIX:?the Wine prefix of the run}/drive_c/; }
  }
}
CONF
    nginx -c "$state/nginx.conf" -p "$state/nginx" -e "$state/error.log"
    python3 "$source_dir/tests/support/http_fault_server.py" --port-file "$state/fault_port" \
      --record "$state/requests" >/dev/null 2>&1 &
    echo $! >"$state/fault.pid"
    cat >"$state/tinyproxy.conf" <<CONF
Port $proxy_port
Listen 127.0.0.1
Timeout 60
LogFile "$state/tinyproxy.log"
LogLevel Info
MaxClients 10
Allow 127.0.0.1
CONF
    tinyproxy -d -c "$state/tinyproxy.conf" >/dev/null 2>&1 &
    echo $! >"$state/tinyproxy.pid"
    # The four outside services of share links, scripted by the tests through files in share/.
    rm -rf "$state/share" && mkdir -p "$state/share"
    python3 "$source_dir/tests/support/share_services.py" "$state/share" >/dev/null 2>&1 &
    echo $! >"$state/share.pid"
    for _ in $(seq 100); do [ -s "$state/share/ports" ] && break; sleep 0.1; done
    for _ in $(seq 100); do [ -s "$state/fault_port" ] && break; sleep 0.1; done
    fault_port=$(cat "$state/fault_port")
    wait_for_port "$http_port"; wait_for_port "$tls_port"; wait_for_port "$fault_port"
    wait_for_port "$proxy_port"
    cat >"$state/peers.env" <<ENV
nginx_port=$http_port
nginx_tls_port=$tls_port
nginx_root=$state/www
nginx_ca_file=$state/cert.pem
nginx_access_log=$state/access.log
fault_port=$fault_port
fault_records=$state/requests
proxy_port=$proxy_port
proxy_log=$state/tinyproxy.log
share_folder=$state/share
ENV
    ;;
  stop)
    stop_all "$state/nginx.pid" "$state/fault.pid" "$state/tinyproxy.pid" "$state/share.pid"
    ;;
esac
