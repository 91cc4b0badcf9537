"""Barcode reading through the real service: codes made by ZXing's writer, sent as Base64 and named as
files, read by the barcode worker; the checks and error codes of both commands; a worker that dies."""
import base64
import io
import os
import signal
import subprocess
import tempfile
import unittest

from PIL import Image

from harness import BIN, Service, children_named, connect, run, wait_until
from page import Page, in_session

WRITER = os.path.join(BIN, "..", "tests", "velm_barcode_writer")

# Symbology (ZXing's name), text, size asked of the writer, file format, type in event 326.
CODES = [
    ("QRCode", "https://pay.example.test/?order=20261213-42", (240, 240), "PNG", 1),
    ("DataMatrix", "FORM-7/2026 serial 0042", (200, 200), "JPEG", 3),
    ("PDF417", "Consent form 17, page 3", (480, 160), "BMP", 4),
    ("Code128", "VELM-128-abc", (400, 120), "PNG", 6),
    ("EAN-13", "9780201379624", (320, 120), "JPEG", 10),
]


def code_image(folder, symbology, text, size, image_format):
    """The code drawn by ZXing's writer on a larger white page, in the given format."""
    pgm = os.path.join(folder, "code.pgm")
    subprocess.run([WRITER, symbology, text, pgm, str(size[0]), str(size[1])], check=True, timeout=60)
    code = Image.open(pgm)
    page = Image.new("L", (code.width + 200, code.height + 160), 255)
    page.paste(code, (100, 80))
    out = io.BytesIO()
    page.convert("RGB").save(out, image_format)
    return out.getvalue()


def blank_png():
    out = io.BytesIO()
    Image.new("RGB", (320, 240), (255, 255, 255)).save(out, "PNG")
    return out.getvalue()


def b64(data):
    return base64.b64encode(data).decode()


def region(left=0.0, top=0.0, right=100.0, bottom=100.0):
    return {"left": left, "top": top, "right": right, "bottom": bottom}


def workers_of(pid):
    """The barcode worker processes the service started."""
    return children_named(pid, "VelmBarcode", zombies=False)


class Barcodes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service(settings="camera = virtual\n")
        cls.work = tempfile.TemporaryDirectory(prefix="velm-barcode-")

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.work.cleanup()

    def scenario(self, steps):
        return in_session(self.service, steps)

    def test_codes_are_read_from_base64_and_from_files(self):
        images = []
        for symbology, text, size, image_format, _ in CODES:
            data = code_image(self.work.name, symbology, text, size, image_format)
            path = os.path.join(self.work.name, "%s.%s" % (symbology, image_format.lower()))
            with open(path, "wb") as f:
                f.write(data)
            images.append((data, path))

        async def steps(page):
            results = []
            for data, path in images:
                for flag, content in ((1, b64(data)), (2, path)):
                    reply = await page.ask(102, freq=0, flag=flag, content=content, **region())
                    self.assertEqual(reply, {"id": 103, "error": 0})
                    results.append(await page.event(326))
            return results

        results = self.scenario(steps)
        expected = []
        for _, text, _, _, kind in CODES:
            expected += [{"id": 326, "error": 0, "type": kind, "text": text}] * 2
        self.assertEqual(results, expected)
        self.service.wait_log("BCR_CALLBACK, index: 1, type: 6, text: VELM-128-abc")
        self.service.wait_log("EVENT_BCR(): error: 0, Type: 10, Text: 9780201379624")

    def test_checks_and_error_codes(self):
        qr = code_image(self.work.name, "QRCode", "checks", (200, 200), "PNG")
        empty = os.path.join(self.work.name, "empty.png")
        open(empty, "wb").close()

        async def steps(page):
            ask = page.ask
            replies = [
                await ask(102, freq=0, flag=3, content=b64(qr), **region()),                    # 71
                await ask(102, freq=0, flag=0, content=b64(qr), **region()),                    # 71
                await ask(102, freq=0, flag=1, content="", **region()),                         # 2
                await ask(102, freq=0, flag=1, content=b64(qr), **region(50.0, 0.0, 50.0)),     # 63
                await ask(102, freq=0, flag=1, content=b64(qr), **region(0.0, 0.0, 100.5)),     # 63
                await ask(102, freq=0, flag=1, content=b64(qr), **region(-0.5)),                # 63
                await ask(102, freq=0, flag=1, content=b64(qr), **region(0.0, 70.0, 100.0, 30.0)),  # 63
                await ask(102, freq=0, flag=2, content=os.path.join(self.work.name, "missing.png"), **region()),
                await ask(102, freq=0, flag=2, content=empty, **region()),                      # 44
                await ask(102, freq=0, flag=1, content="not base64 at all!", **region()),       # 1
                await ask(104),                                                                  # 73
                await ask(102, freq=0, flag=1, content=b64(qr), left=0, top=0.0, right=100.0, bottom=100.0),
            ]
            # Bytes that are no image: the reading starts, its event says why it ended.
            replies.append(await ask(102, freq=0, flag=1, content=b64(b"plain text, no image"), **region()))
            not_an_image = await page.event(326)
            # A repeated reading of a page without a code runs until it is stopped.
            replies.append(await ask(102, freq=40, flag=1, content=b64(blank_png()), **region()))
            replies.append(await ask(102, freq=0, flag=1, content=b64(qr), **region()))            # 4
            replies.append(await ask(104))                                                          # 0
            replies.append(await ask(104))                                                          # 73
            # Then the next reading works.
            replies.append(await ask(102, freq=0, flag=1, content=b64(qr), **region()))
            read = await page.event(326)
            return replies, not_an_image, read

        replies, not_an_image, read = self.scenario(steps)
        self.assertEqual([r["error"] for r in replies], [71, 71, 2, 63, 63, 63, 63, 33, 44, 1, 73, 5, 0, 0, 4, 0, 73, 0])
        self.assertEqual(replies[11], {"id": 0, "error": 5})  # an integer where a real is required
        self.assertEqual(not_an_image, {"id": 326, "error": 59, "type": 0, "text": ""})
        self.assertEqual(read, {"id": 326, "error": 0, "type": 1, "text": "checks"})
        # The worker writes its own log beside the service's.
        self.service.wait_log("BRP::Recognition() error: 16", name="VELMBRP1.log")

    def test_commands_need_the_session(self):
        async def body():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                return [await page.ask(102, freq=0, flag=1, content="QQ==", **region()), await page.ask(104)]

        self.assertEqual([r["error"] for r in run(body())], [8, 8])

    def test_a_worker_that_dies_ends_its_reading_and_the_next_one_works(self):
        qr = code_image(self.work.name, "QRCode", "after the crash", (200, 200), "PNG")
        pid = self.service.process.pid

        async def steps(page):
            reply = await page.ask(102, freq=40, flag=1, content=b64(blank_png()), **region())
            self.assertEqual(reply["error"], 0)
            wait_until(lambda: workers_of(pid), what="the barcode worker")
            for worker in workers_of(pid):
                os.kill(worker, signal.SIGSEGV)
            lost = await page.event(326)
            reply = await page.ask(102, freq=0, flag=1, content=b64(qr), **region())
            return lost, reply, await page.event(326)

        lost, reply, read = self.scenario(steps)
        self.assertEqual(lost, {"id": 326, "error": 72, "type": 0, "text": ""})
        self.assertEqual(reply["error"], 0)
        self.assertEqual(read, {"id": 326, "error": 0, "type": 1, "text": "after the crash"})
        self.service.wait_log("BCR_CALLBACK, error: 21, the barcode worker ended without an answer")

    def test_the_end_of_the_session_stops_a_reading_and_its_worker(self):
        pid = self.service.process.pid

        async def body():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                await page.ask(1)
                reply = await page.ask(102, freq=40, flag=1, content=b64(blank_png()), **region())
                wait_until(lambda: workers_of(pid), what="the barcode worker")
                await page.ask(3)
                return reply, page.events

        reply, events = run(body())
        self.assertEqual(reply["error"], 0)
        self.assertEqual(workers_of(pid), [])
        self.assertEqual([e for e in events if e["id"] == 326], [])


if __name__ == "__main__":
    unittest.main()
