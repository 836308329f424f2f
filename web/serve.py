#!/usr/bin/env python3
"""Serves the browser build on the loopback interface with the headers it needs.

The build uses threads (SharedArrayBuffer), which browsers allow only on
cross-origin isolated pages: every answer carries COOP/COEP (and CORP). Files are
sent gzip- or brotli-compressed when a precompressed copy (name.gz / name.br, made
by scripts/web.sh) sits next to them and the browser accepts that encoding.
Standard library only.
"""
import argparse
import functools
import http.server
import os
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
    ".png": "image/png",
    ".ico": "image/x-icon",
}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES)

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            return super().send_head()
        accepted = self.headers.get("Accept-Encoding", "")
        for encoding, suffix in (("br", ".br"), ("gzip", ".gz")):
            if encoding in accepted and os.path.isfile(path + suffix) and os.path.isfile(path):
                if os.path.getmtime(path + suffix) < os.path.getmtime(path):
                    continue  # stale copy: the build changed the file since
                try:
                    f = open(path + suffix, "rb")
                except OSError:
                    continue
                size = os.fstat(f.fileno()).st_size
                self.send_response(200)
                self.send_header("Content-Type", self.guess_type(path))
                self.send_header("Content-Encoding", encoding)
                self.send_header("Content-Length", str(size))
                self.send_header("Vary", "Accept-Encoding")
                self.end_headers()
                return f
        return super().send_head()

    def log_message(self, fmt, *args):
        if self.server.quiet:
            return
        super().log_message(fmt, *args)


def main():
    parser = argparse.ArgumentParser(description="Serve the browser build on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=8765, help="port (default 8765; 0 picks a free one)")
    parser.add_argument("--dir", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "web"),
                        help="folder to serve (default build/web)")
    parser.add_argument("--quiet", action="store_true", help="no line per request")
    args = parser.parse_args()
    folder = os.path.abspath(args.dir)
    if not os.path.isfile(os.path.join(folder, "index.html")):
        print(f"serve: {folder} has no index.html; build it with scripts/web.sh", file=sys.stderr)
        return 1
    handler = functools.partial(Handler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    except OSError as e:
        print(f"serve: cannot listen on 127.0.0.1:{args.port} ({e.strerror}); try --port N", file=sys.stderr)
        return 1
    server.quiet = args.quiet
    host, port = server.server_address[:2]
    print(f"Serving {folder} at http://{host}:{port}/ (Ctrl-C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
