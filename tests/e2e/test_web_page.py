"""The demo page served on the command port: what HTTP may reach, and what it may not."""
import os
import socket
import unittest

from harness import BIN, TIMEOUT, Service, raw_handshake

WEB = os.path.join(BIN, "web")


def http(port, request, address="127.0.0.1"):
    """Sends request bytes as they stand (no client tidies the path); gives the
    answers read until the server closes or, once it has begun to answer,
    goes quiet (a slow first answer is waited for)."""
    with socket.create_connection((address, port), timeout=TIMEOUT) as s:
        s.sendall(request)
        data = b""
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
                s.settimeout(2.0)
        except socket.timeout:
            pass
    return data


def get(path, host="127.0.0.1", method="GET", extra=""):
    return ("%s %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n%s\r\n" % (method, path, host, extra)).encode()


def status(answer):
    return answer.split(b"\r\n", 1)[0].decode(errors="replace")


def body(answer):
    return answer.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in answer else b""


def web_file(name):
    with open(os.path.join(WEB, name), "rb") as f:
        return f.read()


class DemoPageOverHttp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service()
        cls.port = cls.service.command_port

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def test_the_page_and_its_scripts_are_served_with_their_types(self):
        for path, name, kind in (("/", "index.html", b"text/html"), ("/index.html", "index.html", b"text/html"),
                                 ("/velm.js", "velm.js", b"javascript"),
                                 ("/velm-tables.js", "velm-tables.js", b"javascript"),
                                 ("/demo.css", "demo.css", b"text/css")):
            answer = http(self.port, get(path))
            self.assertEqual(status(answer), "HTTP/1.1 200 OK", path)
            self.assertIn(kind, answer.split(b"\r\n\r\n")[0].lower(), path)
            self.assertEqual(body(answer), web_file(name), path)

    def test_requests_kept_alive_get_every_file_whole(self):
        """One connection, one request after the other, as a browser reuses it."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=TIMEOUT) as s:
            stream = s.makefile("rb")
            for name in ("demo.css", "velm.js", "index.html", "demo.js"):
                s.sendall(("GET /%s HTTP/1.1\r\nHost: localhost\r\n\r\n" % name).encode())
                self.assertEqual(stream.readline(), b"HTTP/1.1 200 OK\r\n", name)
                length = None
                while True:
                    line = stream.readline()
                    if line == b"\r\n":
                        break
                    if line.lower().startswith(b"content-length:"):
                        length = int(line.split(b":")[1])
                self.assertEqual(stream.read(length), web_file(name), name)

    def test_nothing_outside_the_folder_is_reached(self):
        with open("/etc/passwd", "rb") as f:
            secret = f.read()[:16]
        for path in ("/../../../../etc/passwd", "/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
                     "/..%2f..%2f..%2f..%2fetc/passwd", "/web/../../../../../etc/passwd",
                     "/..\\..\\..\\..\\etc\\passwd", "//etc/passwd", "/VelmPlugin.conf", "/../VelmPlugin"):
            answer = http(self.port, get(path))
            self.assertNotIn(secret, answer, path)
            self.assertRegex(status(answer), r"^HTTP/1\.[01] (403|404)", path)

    def test_only_get_is_answered(self):
        for method in ("POST", "PUT", "DELETE", "HEAD", "OPTIONS"):
            extra = "Content-Length: 2\r\n" if method in ("POST", "PUT") else ""
            request = get("/index.html", method=method, extra=extra) + (b"{}" if extra else b"")
            self.assertRegex(status(http(self.port, request)), r"^HTTP/1\.[01] 405", method)

    def test_a_foreign_host_name_is_refused(self):
        answer = http(self.port, get("/index.html", host="rebound.example:%d" % self.port))
        self.assertRegex(status(answer), r"^HTTP/1\.[01] 403")
        self.service.wait_log("refused host: rebound.example", "VELMLWS.log")

    def test_preview_ports_serve_no_files(self):
        for name in ("preview0", "preview1"):
            answer = http(self.service.ports[name], get("/index.html"))
            self.assertRegex(status(answer), r"^HTTP/1\.[01] 404", name)
            self.assertNotIn(web_file("index.html"), answer)

    def test_the_websocket_still_opens_on_the_same_path(self):
        line, s = raw_handshake(self.port, "127.0.0.1:%d" % self.port, origin="http://127.0.0.1:%d" % self.port,
                                retry=True)
        s.close()
        self.assertTrue(line.startswith("HTTP/1.1 101"), line)


if __name__ == "__main__":
    unittest.main()
