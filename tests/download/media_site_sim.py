#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Loopback stand-in for media sites, for the segmented download tests.

Usage: media_site_sim.py ROOT

Listens on 127.0.0.1 on a free port, prints "PORT <n>" on its first line and
serves until its standard input closes. The program reaches it as its HTTP
proxy, so requests carry ordinary addresses (http://media.example.com/a/b);
the answer is the file ROOT/<host>/<path>, with a Range header honoured
(206). A missing file is a 404. /__log (asked for directly) lists every
request line served so far, each followed by " range=<header>" when one was
sent.

A file ROOT/<host>/.delay_ms holding a number makes every answer of that
host other than a playlist or manifest wait that long first.

Content types: .m3u8 application/vnd.apple.mpegurl, .mpd
application/dash+xml, .ts video/mp2t, anything else
application/octet-stream.
"""

import os
import re
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, unquote

TYPES = {".m3u8": "application/vnd.apple.mpegurl", ".mpd": "application/dash+xml", ".ts": "video/mp2t"}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    log = []
    log_lock = threading.Lock()

    def log_message(self, *args):
        pass

    def handle(self):
        # A client that stops a transfer closes its connection mid-answer.
        try:
            super().handle()
        except (ConnectionResetError, BrokenPipeError):
            pass

    def send_body(self, code, body, ctype="text/plain", extra=None):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path == "/__log" and not parts.netloc:
            with self.log_lock:
                text = "\n".join(self.log)
            return self.send_body(200, text.encode())
        rng = self.headers.get("Range")
        with self.log_lock:
            self.log.append(self.path + (" range=" + rng if rng else ""))
        host = (parts.hostname or "").lower()
        rel = unquote(parts.path).lstrip("/")
        full = os.path.realpath(os.path.join(self.root, host, rel))
        if not full.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(full):
            return self.send_body(404, b"no such file")
        delay = os.path.join(self.root, host, ".delay_ms")
        if os.path.isfile(delay) and not full.endswith((".m3u8", ".mpd")):
            with open(delay) as f:
                time.sleep(int(f.read().strip() or 0) / 1000.0)
        with open(full, "rb") as f:
            data = f.read()
        ctype = TYPES.get(os.path.splitext(full)[1], "application/octet-stream")
        m = re.fullmatch(r"bytes=(\d+)-(\d*)", rng or "")
        if m:
            start = int(m.group(1))
            end = int(m.group(2)) if m.group(2) else len(data) - 1
            end = min(end, len(data) - 1)
            if start > end:
                return self.send_body(416, b"", ctype, {"Content-Range": "bytes */%d" % len(data)})
            return self.send_body(206, data[start:end + 1], ctype,
                                  {"Content-Range": "bytes %d-%d/%d" % (start, end, len(data))})
        return self.send_body(200, data, ctype)


def main():
    Handler.root = sys.argv[1]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
