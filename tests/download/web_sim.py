#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Loopback stand-in for web sites, for the download tests.

Usage: web_sim.py CONFIG.json

Listens on 127.0.0.1 on a free port, prints "PORT <n>" on its first line and
serves until its standard input closes. The program reaches it as its HTTP
proxy, so requests carry their full addresses ("http://host/path?query"),
and each address is answered from CONFIG:

  {"routes": {"http://media.example/talk.mp4": {
      "status": 200, "type": "video/mp4",
      "size": 100000          (generated body: byte i is (i * 7 + seed) % 251)
      "seed": 3,
      "file": "/path"         (or the bytes of a file)
      "text": "<html>..."     (or this text)
      "etag": "\\"v1\\"", "last_modified": "Mon, 07 Dec 2026 10:00:00 GMT",
      "disposition": "attachment; filename=\\"x.mp4\\"",
      "redirect": "http://other/..."  (a 302 instead),
      "stall_on": 2, "stall_after": 40000
                              (the second request of the address gets this
                               many body bytes and then nothing for a minute)
  }}}

Range requests ("bytes=N-") are honoured with 206 when no If-Range is sent or
it equals the route's ETag (or Last-Modified); otherwise the whole body comes
with 200.

  /__log        every request served so far, one a line:
                "GET URL range=bytes=N- if-range=V referer=R" (each of the
                last three when sent)
  /__set?url=U&etag=V   changes the ETag of route U
"""

import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


def generated(size, seed):
    return bytes((i * 7 + seed) % 251 for i in range(size))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    routes = {}
    bodies = {}
    log = []
    counts = {}
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def plain(self, code, body, ctype="text/plain"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def body_of(self, url, route):
        with self.lock:
            if url not in self.bodies:
                if "file" in route:
                    with open(route["file"], "rb") as f:
                        self.bodies[url] = f.read()
                elif "text" in route:
                    self.bodies[url] = route["text"].encode("utf-8")
                else:
                    self.bodies[url] = generated(int(route.get("size", 0)), int(route.get("seed", 0)))
            return self.bodies[url]

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path == "/__log" and not parts.netloc:
            with self.lock:
                text = "\n".join(self.log)
            return self.plain(200, text.encode())
        if parts.path == "/__set" and not parts.netloc:
            query = {k: v[0] for k, v in parse_qs(parts.query).items()}
            with self.lock:
                self.routes[query["url"]]["etag"] = query["etag"]
            return self.plain(200, b"ok")
        entry = "GET " + self.path
        rng = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if rng:
            entry += " range=" + rng
        if if_range:
            entry += " if-range=" + if_range
        if self.headers.get("Referer"):
            entry += " referer=" + self.headers.get("Referer")
        with self.lock:
            self.log.append(entry)
            route = self.routes.get(self.path)
            # Counted as the requests arrive: the answer to an earlier one
            # may still be on its way when the next comes.
            self.counts[self.path] = self.counts.get(self.path, 0) + 1
            stall = None
            if route is not None and self.counts[self.path] == route.get("stall_on"):
                stall = int(route["stall_after"])
        if route is None:
            return self.plain(404, b"no such page")
        if "redirect" in route:
            self.send_response(302)
            self.send_header("Location", route["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        status = route.get("status", 200)
        if status != 200:
            return self.plain(status, b"failure on demand")
        body = self.body_of(self.path, route)
        validator = route.get("etag") or route.get("last_modified")
        start = 0
        if rng and rng.startswith("bytes=") and rng.endswith("-") and (not if_range or if_range == validator):
            start = int(rng[6:-1])
        if start >= len(body) and start > 0:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % len(body))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        self.send_response(206 if start else 200)
        self.send_header("Content-Type", route.get("type", "application/octet-stream"))
        self.send_header("Content-Length", str(len(body) - start))
        if start:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))
        self.send_header("Accept-Ranges", "bytes")
        if "etag" in route:
            self.send_header("ETag", route["etag"])
        if "last_modified" in route:
            self.send_header("Last-Modified", route["last_modified"])
        if "disposition" in route:
            self.send_header("Content-Disposition", route["disposition"])
        self.end_headers()
        try:
            if stall is None:
                self.wfile.write(body[start:])
                return None
            self.wfile.write(body[start:start + stall])
            self.wfile.flush()
            time.sleep(60)
        except (BrokenPipeError, ConnectionResetError):
            pass
        return None


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that closes a kept-alive connection, or stops reading
        # once it has the headers, is nothing to report.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        Handler.routes = json.load(f)["routes"]
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
