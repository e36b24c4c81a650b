#!/usr/bin/env python3
"""Stand-ins for the four outside services of the share-link resolution: the public-IP service,
the IP-location service, the share resolver and the storage API, each on its own port of
127.0.0.1.

Usage: share_services.py FOLDER

Writes FOLDER/ports (one "service port" line each) once all four listen, and serves until
killed. Before answering, every request is read whole and appended to FOLDER/log as one line:
    service method target-hex body-hex content-type-hex-or-"-" content-length-or-"-"
The answers come from FOLDER/script, read afresh at every request; each line is
    service target-hex mode argument
where mode is "answer" (argument: the body in hex, sent with status 200), "close" (the connection
is closed without an answer), "garbage" (argument: bytes in hex, sent instead of an HTTP answer)
or "stall" (argument: seconds to hold the connection before closing it). target "*" matches any
request to that service; an exact target wins. A request without a matching line gets 404.
"""
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SERVICES = ["public_ip", "ip_location", "resolver", "storage"]
folder = sys.argv[1]
log_lock = threading.Lock()


def script_for(service, target):
    chosen = None
    try:
        with open(os.path.join(folder, "script"), encoding="ascii") as script:
            for line in script:
                parts = line.split()
                if len(parts) < 3 or parts[0] != service:
                    continue
                wanted = parts[1]
                argument = parts[3] if len(parts) > 3 and parts[3] != "-" else ""
                if wanted != "*" and bytes.fromhex(wanted) == target:
                    return parts[2], argument
                if wanted == "*" and chosen is None:
                    chosen = (parts[2], argument)
    except FileNotFoundError:
        pass
    return chosen


def make_handler(service):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def serve(self):
            length = self.headers.get("Content-Length")
            body = self.rfile.read(int(length)) if length else b""
            target = self.path.encode("latin-1")
            content_type = self.headers.get("Content-Type")
            with log_lock, open(os.path.join(folder, "log"), "a", encoding="ascii") as log:
                log.write("%s %s %s %s %s %s\n" % (
                    service, self.command, target.hex() or "-", body.hex() or "-",
                    content_type.encode("latin-1").hex() if content_type else "-",
                    length if length is not None else "-"))
            rule = script_for(service, target)
            if rule is None:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            mode, argument = rule
            if mode == "answer":
                answer = bytes.fromhex(argument)
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)
            elif mode == "garbage":
                self.wfile.write(bytes.fromhex(argument))
                self.close_connection = True
            elif mode == "stall":
                time.sleep(float(argument))
                self.close_connection = True
            else:
                self.close_connection = True

        do_GET = serve
        do_POST = serve

    return Handler


def main():
    servers = []
    for service in SERVICES:
        server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(service))
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        servers.append((service, server.server_address[1]))
    ports = os.path.join(folder, "ports")
    with open(ports + ".new", "w", encoding="ascii") as out:
        for service, port in servers:
            out.write("%s %d\n" % (service, port))
    os.rename(ports + ".new", ports)
    threading.Event().wait()  # serves until killed


if __name__ == "__main__":
    main()
