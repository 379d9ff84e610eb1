#!/usr/bin/env python3
"""The web fake: an HTTP and an HTTPS server on 127.0.0.1 for the tests of the web calls.

Both listen on ports the system picks; once ready the script prints "ports <http> <https>" on
standard output. Every request is logged in the log folder before it is answered: req-NNNN.scheme,
req-NNNN.body (the raw body, chunked bodies decoded) and, last, req-NNNN.head (request line and
header lines as received). Replies come from a JSON route table keyed by path (without the query):

  {"/path": {"status": 200, "headers": [["Name", "value"]], "body_hex": "...",
             "stall_before": 0, "stall_after_headers": 0, "declared_length": -1, "endless_bytes": 0}}

"{http_port}" and "{https_port}" in header values and bodies become the ports. stall_before waits
after the request before any reply byte, stall_after_headers after the headers and the first half of
the body; declared_length announces a Content-Length (the connection closes after the body even
when it is shorter). endless_bytes above 0 announces no length and sends the body over and over until
that many bytes went out or the client hung up; req-NNNN.sent then holds the number of body bytes
written, once the answer has ended. Unknown paths get a 404. TLS handshakes that fail are counted in tls-failures.

The server ends by itself when its standard input closes or after its lifetime.
"""

import argparse
import json
import os
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler

STOP = threading.Event()
LOCK = threading.Lock()
COUNTER = [0]


def sleep_bounded(seconds):
    STOP.wait(seconds)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 20

    def log_message(self, fmt, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size_line = self.rfile.readline()
                if not size_line:
                    break
                size = int(size_line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    break
                body += self.rfile.read(size)
                self.rfile.readline()
            return body
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def log_request_record(self, body):
        with LOCK:
            COUNTER[0] += 1
            n = COUNTER[0]
        base = os.path.join(self.server.log_dir, "req-%04d" % n)
        with open(base + ".scheme", "w") as f:
            f.write(self.server.scheme)
        with open(base + ".body", "wb") as f:
            f.write(body)
        head = self.raw_requestline.decode("latin-1")
        for name, value in self.headers.items():
            head += "%s: %s\r\n" % (name, value)
        with open(base + ".head.tmp", "w", encoding="latin-1") as f:
            f.write(head)
        os.rename(base + ".head.tmp", base + ".head")
        return base

    def send_endless(self, payload, limit, base):
        chunk = (payload or b"x") * max(1, 65536 // max(1, len(payload)))
        sent = 0
        try:
            while sent < limit and not STOP.is_set():
                piece = chunk[:limit - sent]
                self.wfile.write(piece)
                sent += len(piece)
            self.wfile.flush()
        except OSError:
            pass
        with open(base + ".sent.tmp", "w") as f:
            f.write(str(sent))
        os.rename(base + ".sent.tmp", base + ".sent")

    def fill(self, text):
        return (text.replace("{http_port}", str(self.server.ports["http"]))
                .replace("{https_port}", str(self.server.ports["https"])))

    def answer(self):
        body = self.read_body()
        base = self.log_request_record(body)
        path = self.path.split("?", 1)[0]
        route = self.server.routes.get(path)
        if route is None:
            route = {"status": 404, "body_hex": b"Not Found".hex(), "headers": [["Content-Type", "text/plain"]]}
        payload = self.fill(bytes.fromhex(route.get("body_hex", "")).decode("latin-1")).encode("latin-1")
        sleep_bounded(route.get("stall_before", 0))
        if STOP.is_set():
            return
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", []):
            self.send_header(name, self.fill(value))
        endless = route.get("endless_bytes", 0)
        declared = route.get("declared_length", -1)
        if endless <= 0:
            self.send_header("Content-Length", str(declared if declared >= 0 else len(payload)))
        self.send_header("Connection", "close")
        self.end_headers()
        if endless > 0:
            self.send_endless(payload, endless, base)
            self.close_connection = True
            return
        stall = route.get("stall_after_headers", 0)
        if stall > 0:
            half = len(payload) // 2
            self.wfile.write(payload[:half])
            self.wfile.flush()
            sleep_bounded(stall)
            payload = payload[half:]
        self.wfile.write(payload)
        self.wfile.flush()
        self.close_connection = True

    def do_GET(self):
        self.answer()

    def do_POST(self):
        self.answer()

    def do_PUT(self):
        self.answer()


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, scheme, log_dir, routes, ports, tls):
        super().__init__(("127.0.0.1", 0), Handler)
        self.scheme = scheme
        self.log_dir = log_dir
        self.routes = routes
        self.ports = ports
        self.tls = tls

    def finish_request(self, request, client_address):
        request.settimeout(20)
        if self.tls is not None:
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                with LOCK, open(os.path.join(self.log_dir, "tls-failures"), "a") as f:
                    f.write("1\n")
                return
        try:
            super().finish_request(request, client_address)
        except OSError:
            pass

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--lifetime", type=float, default=60)
    args = parser.parse_args()

    with open(args.routes) as f:
        routes = json.load(f)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    ports = {}
    servers = [Server("http", args.dir, routes, ports, None), Server("https", args.dir, routes, ports, context)]
    ports["http"] = servers[0].server_address[1]
    ports["https"] = servers[1].server_address[1]
    for s in servers:
        threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    sys.stdout.write("ports %d %d\n" % (ports["http"], ports["https"]))
    sys.stdout.flush()

    def watch_stdin():
        try:
            sys.stdin.buffer.read()
        finally:
            STOP.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    STOP.wait(args.lifetime)
    STOP.set()
    os._exit(0)


if __name__ == "__main__":
    main()
