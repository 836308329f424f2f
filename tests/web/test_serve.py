#!/usr/bin/env python3
"""web/serve.py: serves only the site folder, to loopback host names, with the
encodings the browser accepts and the headers a page needs."""
import functools
import http.client
import http.server
import os
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web"))
import serve  # noqa: E402


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        base = cls.tmp.name
        site = os.path.join(base, "site")
        os.makedirs(os.path.join(site, "sub"))
        with open(os.path.join(base, "secret.txt"), "w") as f:
            f.write("outside")
        with open(os.path.join(site, "index.html"), "w") as f:
            f.write("<!doctype html>plain")
        with open(os.path.join(site, "index.html.br"), "wb") as f:
            f.write(b"BR")
        with open(os.path.join(site, "index.html.gz"), "wb") as f:
            f.write(b"GZ")
        later = time.time() + 5
        os.utime(os.path.join(site, "index.html.br"), (later, later))
        os.utime(os.path.join(site, "index.html.gz"), (later, later))
        with open(os.path.join(site, "sub", "a.js"), "w") as f:
            f.write("a")
        os.symlink(os.path.join(base, "secret.txt"), os.path.join(site, "link.txt"))
        os.symlink(base, os.path.join(site, "up"))
        handler = functools.partial(serve.Handler, directory=site)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        cls.server.quiet = True
        cls.server.plain = False
        cls.port = cls.server.server_address[1]
        cls.thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.thread.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.tmp.cleanup()

    def get(self, path, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        h = {"Host": f"127.0.0.1:{self.port}"}
        h.update(headers or {})
        c.request("GET", path, headers=h)
        r = c.getresponse()
        body = r.read()
        c.close()
        return r, body

    def test_files_outside_the_site_and_listings_are_not_served(self):
        for path in ["/link.txt", "/up/secret.txt", "/../secret.txt", "/%2e%2e/secret.txt", "/sub/", "/sub", "/nothing"]:
            with self.subTest(path=path):
                r, body = self.get(path)
                self.assertEqual(r.status, 404, path)
                self.assertNotIn(b"outside", body)
                self.assertNotIn(b"a.js", body)

    def test_only_loopback_host_names_are_served(self):
        cases = [("localhost", 200), (f"localhost:{self.port}", 200), ("127.0.0.1", 200), ("127.1.2.3:80", 200),
                 ("[::1]:8080", 200), ("evil.example", 403), ("evil.example:8765", 403), ("127.0.0.1.evil.example", 403),
                 ("10.0.0.1", 403), ("", 403), ("localhost:x", 403)]
        for host, status in cases:
            with self.subTest(host=host):
                r, _ = self.get("/sub/a.js", {"Host": host})
                self.assertEqual(r.status, status)

    def test_encoding_follows_the_q_values(self):
        cases = [("br, gzip", "br"), ("gzip, br;q=0", "gzip"), ("br;q=0, gzip;q=0", None), ("gzip;q=0.5", "gzip"),
                 ("*", "br"), ("*;q=0", None), ("identity", None), ("", None), ("BR;Q=1", "br"), ("br;q=bad, gzip", "gzip")]
        for header, want in cases:
            with self.subTest(header=header):
                r, body = self.get("/", {"Accept-Encoding": header})
                self.assertEqual(r.status, 200)
                self.assertEqual(r.getheader("Content-Encoding"), want)
                self.assertEqual(body, {"br": b"BR", "gzip": b"GZ", None: b"<!doctype html>plain"}[want])

    def test_every_answer_carries_nosniff_and_isolation(self):
        for path in ["/", "/sub/a.js", "/nothing"]:
            with self.subTest(path=path):
                r, _ = self.get(path)
                self.assertEqual(r.getheader("X-Content-Type-Options"), "nosniff")
                self.assertEqual(r.getheader("Cross-Origin-Embedder-Policy"), "require-corp")
                self.assertEqual(r.getheader("Cross-Origin-Opener-Policy"), "same-origin")


if __name__ == "__main__":
    unittest.main()
