#!/usr/bin/env python3
"""Serves the browser build's site folder on the loopback interface.

Only the files under the folder (build/web/site, what a host would serve) are
sent: no folder listings, nothing a symlink points to outside it, and only to
requests whose Host is a loopback name (a page on another site that rebinds its
name to 127.0.0.1 gets nothing). Every answer carries COOP/COEP (threads need a
cross-origin isolated page; --plain leaves them out, as most static hosts do,
where the page's service worker adds them) and X-Content-Type-Options: nosniff.
Files are sent gzip- or brotli-compressed when a precompressed copy (name.gz /
name.br, made by scripts/web.sh) sits next to them and the browser accepts that
encoding (q-values honoured). Standard library only.
"""
import argparse
import functools
import http.server
import ipaddress
import os
import posixpath
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".ico": "image/x-icon",
}


def accepted_encodings(header):
    """The content codings the Accept-Encoding header allows, by q-value (q=0 refuses)."""
    allowed = {}
    star = None
    for part in (header or "").split(","):
        fields = [f.strip() for f in part.split(";")]
        name = fields[0].lower()
        if not name:
            continue
        q = 1.0
        for f in fields[1:]:
            if f.lower().startswith("q="):
                try:
                    q = float(f[2:])
                except ValueError:
                    q = 0.0
        if name == "*":
            star = q
        else:
            allowed[name] = q
    result = set()
    for enc in ("br", "gzip"):
        q = allowed.get(enc, star if star is not None else 0.0)
        if q > 0:
            result.add(enc)
    return result


def loopback_host(host):
    """Whether a Host header names this machine's loopback (localhost, 127/8, [::1])."""
    if not host:
        return False
    host = host.strip().lower()
    if host.startswith("["):
        end = host.find("]")
        if end < 0:
            return False
        name, rest = host[1:end], host[end + 1:]
        if rest and not (rest.startswith(":") and rest[1:].isdigit()):
            return False
    else:
        name, _, port = host.partition(":")
        if port and not port.isdigit():
            return False
    if name in ("localhost",) or name.endswith(".localhost"):
        return True
    try:
        return ipaddress.ip_address(name).is_loopback
    except ValueError:
        return False


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES)

    def end_headers(self):
        if not self.server.plain:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def list_directory(self, path):
        self.send_error(404, "Not found")
        return None

    def file_in_site(self, url_path):
        """The real path of the file the URL names inside the site folder, or None."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(url_path).path)
        path = posixpath.normpath(path)
        parts = [p for p in path.split("/") if p and p not in (".", "..")]
        root = os.path.realpath(self.directory)
        candidate = os.path.join(root, *parts)
        if os.path.isdir(candidate):
            candidate = os.path.join(candidate, "index.html")
        real = os.path.realpath(candidate)
        if os.path.commonpath([root, real]) != root or not os.path.isfile(real):
            return None
        return real

    def send_head(self):
        if not loopback_host(self.headers.get("Host")):
            self.send_error(403, "Only loopback host names are served")
            return None
        real = self.file_in_site(self.path)
        if real is None:
            self.send_error(404, "Not found")
            return None
        accepted = accepted_encodings(self.headers.get("Accept-Encoding"))
        root = os.path.realpath(self.directory)
        for encoding, suffix in (("br", ".br"), ("gzip", ".gz")):
            copy = os.path.realpath(real + suffix)
            if encoding not in accepted or not os.path.isfile(copy) or os.path.commonpath([root, copy]) != root:
                continue
            if os.path.getmtime(copy) < os.path.getmtime(real):
                continue  # stale copy: the build changed the file since
            try:
                f = open(copy, "rb")
            except OSError:
                continue
            return self.send_file(f, real, encoding)
        try:
            f = open(real, "rb")
        except OSError:
            self.send_error(404, "Not found")
            return None
        return self.send_file(f, real, None)

    def send_file(self, f, real, encoding):
        size = os.fstat(f.fileno()).st_size
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(real))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(size))
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        return f

    def log_message(self, fmt, *args):
        if self.server.quiet:
            return
        super().log_message(fmt, *args)


def main():
    parser = argparse.ArgumentParser(description="Serve the browser build on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=8765, help="port (default 8765; 0 picks a free one)")
    parser.add_argument("--dir", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "web", "site"),
                        help="folder to serve (default build/web/site)")
    parser.add_argument("--quiet", action="store_true", help="no line per request")
    parser.add_argument("--plain", action="store_true",
                        help="no cross-origin isolation headers, as a plain static host")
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
    server.plain = args.plain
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
