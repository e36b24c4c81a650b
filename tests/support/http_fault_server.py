#!/usr/bin/env python3
"""An HTTP test server that misbehaves on request, for what a real web server will not do.

Usage: http_fault_server.py --port-file FILE [--record DIR] [--port N]
Listens on 127.0.0.1 (port N, or a free one), writes the port to FILE once it listens, and serves
until killed. Every answer closes its connection, but for keepalive=1 below. With --record, the raw
bytes of each request as received (request line, headers, body) go to DIR/000001.req,
DIR/000002.req, ..., the number of the connection it came on (1 for the server's first) to
DIR/000001.conn, and for /file answers the number of body bytes handed to the socket (however the
client ended) to DIR/000001.sent.

The path and query choose the answer:
  /file/ANY?size=N        N bytes, byte i being i % 251; a "Range: bytes=a-b" (or "a-") request gets
                          206 with "Content-Range: bytes a-b/N". Options:
                            total=T       name T as the total ("*", or more than is served)
                            norange=1     ignore ranges: 200 with the whole body
                            nocr=1        206 without a Content-Range line
                            reset=K       send K body bytes, then reset the connection
                            stall=K       send K body bytes, then send nothing more (until killed)
                            short=K       send K body bytes, then close cleanly
                            delay_ms=D    wait D ms before answering
                            flaky=1       the first request for this very target gets nocr=1
                            cut_from=F    norange, nocr, total, reset, stall and short apply
                                          only to a range starting at byte F (one segment of a
                                          download fails; the size probe asks from byte 1)
                            etag=E        send "ETag: E"; a request whose If-Range is another
                                          tag gets 200 with the whole body (the file changed)
                            over=K        send K bytes 0xFF past the range's end, without a
                                          Content-Length (the end is the closed connection)
                            bigcl=1       with over: a Content-Length that counts those bytes
                            gzip=1        "Content-Encoding: gzip" and the range compressed
                            drip=K        send K body bytes, then one byte a second
                            digest=FORM   announce a digest of the file: repr-sha256
                                          ("Repr-Digest: sha-256=:B64:"), digest-sha256
                                          ("Digest: SHA-256=B64"), digest-md5 ("Digest: MD5=B64")
                                          or content-md5 ("Content-MD5: B64" of the body sent,
                                          which is the file's only when the body is all of it)
                            wrong_digest=1  the announced digest is of other bytes
                            cut_to=E      like cut_from, for the range whose last byte is E
                                          (whichever range reaches a segment's end)
                            rate=B        send the body at B bytes a second (with cut_from:
                                          only that one range is slow)
                            rate_from=F   rate applies only to ranges that start at byte F
                                          or later
                            keepalive=1   a whole answer to a request without "Connection:
                                          close" leaves the connection open for the next one
  /echo                   the request's raw bytes as the body
  /cookies                the Cookie header received as the body ("" when none)
  /setcookie?c=SPEC...    200 with one "Set-Cookie: SPEC" line per c (URL-encoded)
  /redirect?to=PATH&c=..  302 to PATH, with Set-Cookie lines as above
  /bigheaders?bytes=N     200 whose header block is at least N bytes long (X-Filler lines)
  /stall-headers          reads the request, then never answers
  /close                  reads the request, then closes without a byte
  /raw?status=S&h=LINE..  an answer whose status line is "HTTP/1.1 S" and whose header lines are
                          the h values as given (any text, also one that looks like a status
                          line), then Content-Length and the body "raw"
"""
import argparse
import base64
import functools
import gzip
import hashlib
import os
import socket
import socketserver
import struct
import threading
import time
import urllib.parse

STALL_SECONDS = 600


def pattern(start, length):
    # Byte i of every file is i % 251, so any range can be checked without the file.
    out = bytearray(length)
    for i in range(length):
        out[i] = (start + i) % 251
    return bytes(out)


def chunked_pattern(start, length, chunk=1 << 16):
    block = pattern(0, 251 * 261)  # a whole number of periods, about 64 KiB
    while length > 0:
        offset = start % 251
        take = min(length, chunk, len(block) - offset)
        yield block[offset:offset + take]
        start += take
        length -= take


@functools.lru_cache(maxsize=16)
def pattern_digest(algorithm, start, length):
    digest = hashlib.new(algorithm)
    for piece in chunked_pattern(start, length):
        digest.update(piece)
    return digest.digest()


def digest_headers(form, size, first, length, wrong):
    """The header a server announcing the file's digest in this form sends."""
    b64 = lambda raw: base64.b64encode(raw).decode("ascii")
    if form == "content-md5":
        raw = pattern_digest("md5", first, length)
    elif form.endswith("sha256"):
        raw = pattern_digest("sha256", 0, size)
    else:
        raw = pattern_digest("md5", 0, size)
    if wrong:
        raw = hashlib.new("sha256" if form.endswith("sha256") else "md5", b"other bytes").digest()
    if form == "repr-sha256":
        return [("Repr-Digest", "sha-256=:%s:" % b64(raw))]
    if form == "digest-sha256":
        return [("Digest", "SHA-256=%s" % b64(raw))]
    if form == "digest-md5":
        return [("Digest", "MD5=%s" % b64(raw))]
    return [("Content-MD5", b64(raw))]


class Handler(socketserver.BaseRequestHandler):
    def read_request(self):
        data = self.pending
        while b"\r\n\r\n" not in data:
            piece = self.request.recv(65536)
            if not piece:
                return None
            data += piece
        head, _, body = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip() or 0)
        while len(body) < length:
            piece = self.request.recv(65536)
            if not piece:
                break
            body += piece
        body, self.pending = body[:length], body[length:]
        return head, body, head + b"\r\n\r\n" + body

    def record(self, raw):
        self.record_name = None
        folder = self.server.record_dir
        if not folder:
            return
        with self.server.lock:
            self.server.count += 1
            self.record_name = os.path.join(folder, "%06d" % self.server.count)
        self.write_record(".req", raw)
        self.write_record(".conn", str(self.connection_number).encode())

    def write_record(self, suffix, data):
        if not self.record_name:
            return
        name = self.record_name + suffix
        with open(name + ".part", "wb") as out:
            out.write(data)
        os.rename(name + ".part", name)

    def send(self, status, headers, body=b""):
        if not any(name.lower() == "content-length" for name, _ in headers):
            headers = headers + [("Content-Length", str(len(body)))]
        self.send_head(status, headers, body)

    def send_head(self, status, headers, body=b""):
        lines = ["HTTP/1.1 %s" % status] + ["%s: %s" % pair for pair in headers]
        if not self.keep_open:
            lines.append("Connection: close")
        self.request.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)

    def handle(self):
        with self.server.lock:
            self.server.connections += 1
            self.connection_number = self.server.connections
        self.pending = b""
        self.keep_open = True
        while self.keep_open:
            self.keep_open = False
            try:
                self.answer_one()
            except OSError:
                return  # the client reset a connection kept open

    def answer_one(self):
        request = self.read_request()
        if request is None:
            return
        head, body, raw = request
        self.record(raw)
        request_line = head.split(b"\r\n")[0].decode("latin-1")
        target = request_line.split(" ")[1] if " " in request_line else "/"
        if "://" in target:  # a proxy's absolute form
            target = "/" + target.split("://", 1)[1].split("/", 1)[-1]
        url = urllib.parse.urlsplit(target)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        headers = {}
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.decode("latin-1").partition(":")
            headers.setdefault(name.strip().lower(), value.strip())
        path = url.path
        cookies = [("Set-Cookie", spec) for spec in query.get("c", [])]
        if path.startswith("/file/") or path == "/file":
            with self.server.lock:
                first_time = target not in self.server.seen
                self.server.seen.add(target)
            if query.get("flaky") and first_time:
                query["nocr"] = ["1"]
            sent = [0]
            self.keep_open = bool(query.get("keepalive")) and headers.get("connection", "").lower() != "close"
            try:
                whole = self.serve_file(query, headers, sent)
            except OSError:
                whole = False  # the client went away
            self.keep_open = self.keep_open and bool(whole)
            self.write_record(".sent", str(sent[0]).encode())
        elif path == "/echo":
            self.send("200 OK", [("Content-Type", "application/octet-stream")], raw)
        elif path == "/cookies":
            self.send("200 OK", [], headers.get("cookie", "").encode("latin-1"))
        elif path == "/setcookie":
            self.send("200 OK", cookies, b"cookies set")
        elif path == "/redirect":
            self.send("302 Found", [("Location", query.get("to", ["/"])[0])] + cookies, b"moved")
        elif path == "/bigheaders":
            wanted = int(query.get("bytes", ["4096"])[0])
            filler = [("X-Filler-%d" % i, "f" * 90) for i in range(wanted // 100 + 1)]
            self.send("200 OK", filler + cookies, b"big headers")
        elif path == "/stall-headers":
            time.sleep(STALL_SECONDS)
        elif path == "/close":
            pass
        elif path == "/raw":
            lines = ["HTTP/1.1 %s" % query.get("status", ["200 OK"])[0]] + query.get("h", [])
            lines += ["Content-Length: 3", "Connection: close"]
            self.request.sendall(("\r\n".join(lines) + "\r\n\r\nraw").encode("latin-1"))
        else:
            self.send("404 Not Found", [], b"no such fault")

    def serve_file(self, query, headers, sent):
        def option(name, default=None):
            return query.get(name, [default])[0]

        size = int(option("size", "0"))
        if option("delay_ms"):
            time.sleep(int(option("delay_ms")) / 1000)
        first, last = 0, size - 1
        ranged = False
        spec = headers.get("range", "")
        if_range = headers.get("if-range")
        if option("etag") and if_range is not None and if_range != option("etag"):
            spec = ""
        if spec.startswith("bytes="):
            a, _, b = spec[6:].partition("-")
            if a.isdigit():
                first = int(a)
                last = min(int(b), size - 1) if b.isdigit() else size - 1
                ranged = True
        cut_here = option("cut_from") is None or (ranged and first == int(option("cut_from")))
        if option("cut_to") is not None:
            cut_here = cut_here and ranged and last == int(option("cut_to"))
        if not cut_here:
            query = {k: v for k, v in query.items() if k not in ("norange", "nocr", "total")}
        if option("norange"):
            first, last, ranged = 0, size - 1, False
        if ranged and first >= size:
            self.send("416 Range Not Satisfiable", [("Content-Range", "bytes */%d" % size)])
            return
        length = max(0, last - first + 1)
        over = int(option("over", "0")) if cut_here else 0
        gzipped = option("gzip") and cut_here
        body = gzip.compress(pattern(first, length)) if gzipped else None
        answer = [("Content-Type", "application/octet-stream")]
        if body is not None:
            answer += [("Content-Encoding", "gzip"), ("Content-Length", str(len(body)))]
        elif not over or option("bigcl"):
            answer.append(("Content-Length", str(length + over)))
        if option("etag"):
            answer.append(("ETag", option("etag")))
        if option("digest"):
            answer += digest_headers(option("digest"), size, first, length, bool(option("wrong_digest")))
        status = "200 OK"
        if ranged:
            status = "206 Partial Content"
            if not option("nocr"):
                answer.append(("Content-Range", "bytes %d-%d/%s" % (first, last, option("total", str(size)))))
        self.send_head(status, answer)
        if body is not None:
            self.request.sendall(body)
            sent[0] += len(body)
            return
        cut = None
        for name in ("reset", "stall", "short", "drip"):
            if option(name) is not None and cut_here:
                cut = (name, int(option(name)))
        limit = cut[1] if cut else length
        rate = int(option("rate", "0")) if cut_here else 0
        if option("rate_from") is not None and first < int(option("rate_from")):
            rate = 0
        # A slow range goes out in pieces of a tenth of its second, so a client sees it trickle.
        chunk = max(1, rate // 10) if rate else 1 << 16
        for piece in chunked_pattern(first, min(length, limit), chunk):
            try:
                self.request.sendall(piece)
            except OSError:
                return  # the client took what it needed and closed
            sent[0] += len(piece)
            if rate:
                time.sleep(len(piece) / rate)
        if over:
            self.request.sendall(b"\xff" * over)  # never a byte of the file (i % 251)
            sent[0] += over
        if not cut:
            return not over  # whole, and nothing past it: the connection may serve another
        if cut[0] == "drip":
            for offset in range(first + limit, first + length):
                time.sleep(1)
                self.request.sendall(bytes([offset % 251]))
                sent[0] += 1
            return
        if cut[0] == "reset":
            # Closed here, before the server's own shutdown could send an orderly FIN.
            self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.request.close()
        elif cut[0] == "stall":
            time.sleep(STALL_SECONDS)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--record")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)
    server.record_dir = args.record
    server.count = 0
    server.connections = 0
    server.lock = threading.Lock()
    server.seen = set()
    if args.record:
        os.makedirs(args.record, exist_ok=True)
    with open(args.port_file + ".part", "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(args.port_file + ".part", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
