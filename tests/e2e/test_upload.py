"""Uploads through the real service: ID_Http_Create posts a file to a local
HTTP server, which checks what arrived; event 305 brings the server's answer
or the failure. Also the refusals, a server that never answers and the
one-upload-at-a-time rule."""
import asyncio
import email.parser
import email.policy
import http.server
import json
import os
import socket
import tempfile
import threading
import unittest

from harness import TIMEOUT, connect, run, wait_until
from page import Page, virtual_service

NAME = "张三"
# The service turns every backslash of a request into a slash (for Windows
# paths), so the texts hold no character JSON would escape.
OPTION = "dpi=300; 窗口 3"
CONTENT = bytes(range(256)) * 300 + b"\r\n--boundary\r\n"


class FormServer:
    """http.server on 127.0.0.1: every POST is parsed as a form and kept; the
    answer is chosen by the request's path."""

    ANSWERS = {
        "/ok": (200, b'{"saved": "scan.bin"}'),
        "/created-empty": (201, b""),
        "/broken": (500, "存储已满".encode()),
        "/broken-empty": (500, b""),
        "/to-file": (307, b""),
    }

    def __init__(self):
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers["Content-Length"])
                body = self.rfile.read(length)
                head = "Content-Type: %s\r\n\r\n" % self.headers["Content-Type"]
                form = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head.encode() + body)
                parts = {part.get_param("name", header="content-disposition"): part for part in form.iter_parts()}
                server.requests.append((self.path, parts))
                status, answer = FormServer.ANSWERS[self.path]
                self.send_response(status)
                if status == 307:
                    self.send_header("Location", "file:///etc/hostname")
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)

            def log_message(self, *args):
                pass

        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.http.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.http.server_address[1], path)

    def close(self):
        self.http.shutdown()
        self.http.server_close()


class SilentServer:
    """Takes connections and what they send, and never answers."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.connections = []
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

    def accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(connection)

    def url(self):
        return "http://127.0.0.1:%d/never" % self.listener.getsockname()[1]

    def close(self):
        self.listener.close()
        for connection in self.connections:
            connection.close()


class UploadTest(unittest.TestCase):
    SETTINGS = ""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="velm-upload-")
        self.file = os.path.join(self.folder.name, "scan_01.bin")
        with open(self.file, "wb") as f:
            f.write(CONTENT)
        self.server = FormServer()
        self.silent = SilentServer()
        self.service = virtual_service(extra=self.SETTINGS)

    def tearDown(self):
        self.service.close()
        self.server.close()
        self.silent.close()
        self.folder.cleanup()

    async def upload(self, page, url, file=None, empty=None):
        request = dict(id=28, file=self.file if file is None else file, url=url, option=OPTION, name=NAME)
        if empty:
            request[empty] = ""
        await page.ws.send(json.dumps(request, ensure_ascii=False))
        while True:
            message = json.loads(await asyncio.wait_for(page.ws.recv(), TIMEOUT))
            if message["id"] in (29, 0):
                return message
            page.events.append(message)


class Uploads(UploadTest):
    def test_the_server_gets_the_form_and_the_page_its_answer(self):
        async def scenario():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                self.assertEqual((await page.ask(1))["error"], 0)
                cases = [("/ok", 0, '{"saved": "scan.bin"}'),
                         ("/created-empty", 0, "success"),
                         ("/broken", 500, "存储已满"),
                         ("/broken-empty", 500, "HTTP Status Code: 500")]
                for path, error, message in cases:
                    self.assertEqual((await self.upload(page, self.server.url(path)))["error"], 0, path)
                    event = await page.event(305)
                    self.assertEqual((event["error"], event["message"]), (error, message), path)
        run(scenario())
        self.assertEqual([path for path, _ in self.server.requests], ["/ok", "/created-empty", "/broken", "/broken-empty"])
        for _, parts in self.server.requests:
            self.assertEqual(parts["file"].get_content(), CONTENT)
            self.assertEqual(parts["file"].get_filename(), "scan_01.bin")
            self.assertEqual(parts["option"].get_payload(decode=True).decode(), OPTION)
            self.assertEqual(parts["name"].get_payload(decode=True).decode(), NAME)
        self.service.wait_log("HTTP_CALLBACK, error: 500, HTTP Status Code: 500")

    def test_refusals_start_nothing(self):
        missing = os.path.join(self.folder.name, "missing.bin")

        async def scenario():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                self.assertEqual((await self.upload(page, self.server.url("/ok")))["error"], 8)
                await page.ask(1)
                for url in ("ftp://127.0.0.1/upload", "file:///tmp/upload", "127.0.0.1/upload"):
                    self.assertEqual((await self.upload(page, url))["error"], 1, url)
                self.assertEqual((await self.upload(page, self.server.url("/ok"), file=missing))["error"], 1)
                for member in ("file", "url", "option", "name"):
                    answer = await self.upload(page, self.server.url("/ok"), empty=member)
                    self.assertEqual(answer["error"], 2, member)
                # A redirect to another scheme ends the upload with a transfer failure.
                self.assertEqual((await self.upload(page, self.server.url("/to-file")))["error"], 0)
                event = await page.event(305)
                self.assertEqual(event["error"], 11)
                self.assertNotEqual(event["message"], "null")
        run(scenario())
        self.assertEqual([path for path, _ in self.server.requests], ["/to-file"])
        self.service.wait_log("VELM_Http_Create, UTK_Http_CreateEx() error: not an http:// or https:// address", count=3)
        self.service.wait_log("VELM_Http_Create, UTK_Http_CreateEx() error: the file cannot be read")

    def test_one_upload_at_a_time_and_delete(self):
        async def scenario():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                await page.ask(1)
                self.assertEqual((await page.ask(30))["error"], 0)  # nothing to delete
                self.assertEqual((await self.upload(page, self.silent.url()))["error"], 0)
                wait_until(lambda: self.silent.connections, what="the held upload's connection")
                self.assertEqual((await self.upload(page, self.server.url("/ok")))["error"], 4)
                self.assertEqual((await page.ask(30))["error"], 0)
                # The deleted upload's end is not reported, nor does it end the next one.
                self.assertEqual((await self.upload(page, self.server.url("/ok")))["error"], 0)
                event = await page.event(305)
                self.assertEqual((event["error"], event["message"]), (0, '{"saved": "scan.bin"}'))
                # A held upload ends with the session.
                self.assertEqual((await self.upload(page, self.silent.url()))["error"], 0)
                self.assertEqual((await page.ask(3))["error"], 0)
                await page.ask(1)
                self.assertEqual((await self.upload(page, self.server.url("/ok")))["error"], 0)
                self.assertEqual((await page.event(305))["error"], 0)
                # And with the service: tearDown checks that it ends cleanly.
                self.assertEqual((await self.upload(page, self.silent.url()))["error"], 0)
        run(scenario())
        self.service.wait_log("EVENT_Http(): the upload was deleted before it ended", count=2)


class ServerThatNeverAnswers(UploadTest):
    SETTINGS = "upload_timeout_s = 1"

    def test_the_upload_times_out_with_an_error_event(self):
        async def scenario():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                await page.ask(1)
                self.assertEqual((await self.upload(page, self.silent.url()))["error"], 0)
                event = await page.event(305)
                self.assertEqual(event["error"], 10)
                self.assertIn("Operation", event["message"])
                # Nothing is left running: the next upload starts.
                self.assertEqual((await self.upload(page, self.silent.url()))["error"], 0)
                self.assertEqual((await page.event(305))["error"], 10)
        run(scenario())
        self.assertTrue(self.silent.connections)


if __name__ == "__main__":
    unittest.main()
