"""Captures of the simulated document camera: files and Base64, checked by independent readers."""
import asyncio
import base64
import io
import os
import subprocess
import tempfile
import unittest

from PIL import Image

from harness import TIMEOUT, connect, run
from page import Page, camera_control, preview_frames, virtual_service

QR_TEXT = "https://velm.example/doc/000123"
BARCODE_TEXT = "VELM-000123"


def grab(file, **members):
    request = dict(index=0, file=file, dpi=0, color=0, round=0, adjust=0, bcr=0, bpd=0, quality=85, compress=0)
    request.update(members)
    return request


class Captures(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="velm-capture-")

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def test_files_in_every_format_with_the_document_cropped(self):
        with virtual_service(model=1) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.camera_ready(service)  # a frame to capture
                    await page.ask(19, type=2, left=0.0, top=0.0, right=0.0, bottom=0.0)
                    results = {}
                    for name, members in (("page.jpg", {"bcr": 1, "dpi": 200}), ("page.png", {}),
                                          ("page.tif", {"compress": 5}), ("page.pdf", {}), ("page.bmp", {})):
                        reply = await page.ask(13, **grab(self.path(name), **members))
                        results[name] = (reply["error"], await page.event(301))
                    return results

            results = run(scenario())
        for name, (error, event) in results.items():
            self.assertEqual(error, 0, name)
            self.assertEqual(event["error"], 0, (name, event))
            self.assertEqual(event["file1"], self.path(name))
            self.assertEqual(event["file2"], "null")
            self.assertTrue(os.path.exists(self.path(name)), name)
        self.assertIn(results["page.jpg"][1]["barcode"], (QR_TEXT, BARCODE_TEXT))
        self.assertEqual(results["page.png"][1]["barcode"], "null")
        jpeg = Image.open(self.path("page.jpg"))
        self.assertEqual(jpeg.format, "JPEG")
        self.assertAlmostEqual(jpeg.size[1] / jpeg.size[0], 297 / 210, delta=0.05)  # the sheet, cropped
        self.assertEqual(tuple(round(v) for v in jpeg.info["dpi"]), (200, 200))
        self.assertEqual(Image.open(self.path("page.png")).format, "PNG")
        self.assertEqual(Image.open(self.path("page.bmp")).format, "BMP")
        tiff = subprocess.run(["tiffinfo", self.path("page.tif")], capture_output=True, text=True).stdout
        self.assertIn("Compression Scheme: LZW", tiff)
        pdf = subprocess.run(["pdfinfo", self.path("page.pdf")], capture_output=True, text=True).stdout
        self.assertRegex(pdf, r"Pages:\s+1\n")

    def test_a_page_laid_on_the_desk_is_what_the_capture_shows(self):
        # Half blue, half red, on A4: cropped and flattened, blue stays on top.
        laid = self.path("laid.png")
        sheet = Image.new("RGB", (2480, 3508), (40, 40, 220))
        sheet.paste((220, 40, 40), (0, 0, 2480, 1754))
        sheet.save(laid)
        # A model that captures from a still: the still is drawn after the command, whereas the
        # stream's frames follow the page a moment later.
        with virtual_service(model=5) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.camera_ready(service)
                    await page.ask(19, type=2, left=0.0, top=0.0, right=0.0, bottom=0.0)
                    events = []
                    for name, printed in (("laid.jpg", laid), ("sheet.jpg", "sheet")):
                        camera_control(service, "page", printed)
                        await page.ask(13, **grab(self.path(name)))
                        events.append(await page.event(301))
                    return events

            events = run(scenario())
        self.assertEqual([e["error"] for e in events], [0, 0])
        captured = Image.open(self.path("laid.jpg")).convert("RGB")
        width, height = captured.size
        top, bottom = captured.getpixel((width // 2, height // 4)), captured.getpixel((width // 2, 3 * height // 4))
        self.assertGreater(top[0], 150, top)
        self.assertLess(top[2], 110, top)
        self.assertGreater(bottom[2], 150, bottom)
        self.assertLess(bottom[0], 110, bottom)
        # "page sheet" lays the test sheet back: white paper.
        middle = Image.open(self.path("sheet.jpg")).convert("RGB").getpixel((5 * width // 100, height // 2))
        self.assertGreater(min(middle), 150, middle)

    def test_base64_capture_and_refusals(self):
        with virtual_service(model=1) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.ask(1)
                    closed = (await page.ask(13, **grab(self.path("a.jpg"))))["error"]
                    await page.ask(9, index=0)
                    await preview_frames(service, 0, 1)
                    grabbed = await page.ask(68, index=0, dpi=0, color=1, round=0, adjust=0, bcr=0, bpd=0,
                                             quality=70)
                    event = await page.event(318)
                    refusals = [(await page.ask(command, **members))["error"] for command, members in (
                        (13, grab(self.path("a.gif"))), (13, grab(self.path("a"))), (13, grab(self.path("a.jpg"), color=7)),
                        (13, grab(self.path("a.jpg"), quality=101)), (13, grab(self.path("a.tif"), compress=2)),
                        (13, grab(self.path("a.jpg"), index=2)), (13, grab(self.path("a.jpg"), index=1)),
                        (13, grab("")))]
                    return closed, grabbed["error"], event, refusals

            closed, grabbed, event, refusals = run(scenario())
        self.assertEqual((closed, grabbed), (14, 0))
        self.assertEqual(event["error"], 0)
        image = Image.open(io.BytesIO(base64.b64decode(event["b641"])))
        self.assertEqual(image.format, "JPEG")
        self.assertEqual(event["b642"], "null")
        self.assertEqual(refusals, [18, 18, 17, 21, 20, 11, 14, 2])

    def test_still_models_capture_from_a_still(self):
        with virtual_service(model=5) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.camera_ready(service)
                    requested = await page.ask(13, **grab(self.path("still.jpg")))
                    first = await page.event(301)
                    camera_control(service, "still")
                    stored = await page.event(25)
                    from_store = await page.ask(13, **grab(self.path("stored.jpg")))
                    second = await page.event(301)
                    return requested["error"], first, stored, from_store["error"], second

            requested, first, stored, from_store, second = run(scenario())
        self.assertEqual((requested, from_store), (0, 0))
        self.assertEqual((first["error"], second["error"]), (0, 0))
        self.assertEqual(stored, {"id": 25, "state": 1})
        large = Image.open(self.path("still.jpg"))
        self.assertGreater(large.size[0], 1536)  # made from the large still, not the preview
        self.assertTrue(os.path.exists(self.path("stored.jpg")))

    def test_jpeg_size_limit_of_the_page(self):
        with virtual_service(model=1) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.camera_ready(service)
                    codes = []
                    limit = 0
                    for name in ("free.jpg", "limited.jpg"):
                        codes.append((await page.ask(127, index=0, priority=1, size=limit))["error"])
                        codes.append((await page.ask(13, **grab(self.path(name), quality=100)))["error"])
                        codes.append((await page.event(301))["error"])
                        limit = os.path.getsize(self.path(name)) // 2 // 1024
                    codes.append((await page.ask(127, index=0, priority=3, size=10))["error"])
                    return codes, limit

            codes, limit = run(scenario())
        self.assertEqual(codes, [0, 0, 0, 0, 0, 0, 81])
        self.assertLessEqual(os.path.getsize(self.path("limited.jpg")), os.path.getsize(self.path("free.jpg")) // 2)
        self.assertEqual(Image.open(self.path("limited.jpg")).size, Image.open(self.path("free.jpg")).size)

    def test_multi_object_clip_of_a_captured_frame(self):
        with virtual_service(model=1) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    clip = dict(image=self.path("desk.jpg"), path=self.folder.name, prefix="obj", number=3)
                    before = (await page.ask(42, **clip))["error"]
                    await page.camera_ready(service)
                    await page.ask(13, **grab(self.path("desk.jpg")))
                    await page.event(301)
                    refusals = [(await page.ask(42, **dict(clip, **change)))["error"] for change in (
                        {"prefix": ""}, {"image": self.path("none.jpg")}, {"path": self.path("none")},
                        {"prefix": "a:b"}, {"prefix": "../up"})]
                    accepted = (await page.ask(42, **clip))["error"]
                    return before, refusals, accepted, await page.event(309)

            before, refusals, accepted, event = run(scenario())
        self.assertEqual(before, 8)
        self.assertEqual(refusals, [2, 33, 7, 32, 32])
        self.assertEqual(accepted, 0)
        self.assertEqual(event, {"id": 309, "count": 1, "image": self.path("desk.jpg"), "path": self.folder.name,
                                 "prefix": "obj", "number": 3})
        sheet = Image.open(self.path("obj3.jpg"))
        self.assertEqual(sheet.format, "JPEG")
        self.assertAlmostEqual(sheet.size[1] / sheet.size[0], 297 / 210, delta=0.05)
        self.assertFalse(os.path.exists(self.path("obj4.jpg")))

    def test_capture_with_a_watermark_while_the_camera_closes(self):
        text = "Copy 'certified' \U0001F4C4 \u2713 \u4e2d\u6587 " * 20
        with virtual_service(model=1) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.camera_ready(service)
                    await page.ask(13, **grab(self.path("plain.png")))
                    await page.event(301)
                    added = await page.ask(32, index=0, type=0, pos=4, size=28, angle=20, ts=1, format=0, text=text,
                                           red=200, green=0, blue=0, alpha=160)
                    grabbed = await page.ask(13, **grab(self.path("closing.png")))
                    closed = await page.ask(11, index=0)
                    event = await page.event(301)
                    again = await page.ask(13, **grab(self.path("after.png")))
                    return added["error"], grabbed["error"], closed["error"], event, again["error"]

            added, grabbed, closed, event, again = run(scenario())
        self.assertEqual((added, grabbed, closed, again), (0, 0, 0, 14))
        # The job holds its own copy of the frame: it ends complete, with the
        # watermark drawn, although the camera closed meanwhile.
        self.assertEqual(event["error"], 0)
        self.assertEqual(sorted(os.listdir(self.folder.name)), ["closing.png", "plain.png"])

        def reddish(name):
            image = Image.open(self.path(name)).convert("RGB")
            return sum(1 for r, g, b in image.getdata() if r > 150 and g < 110 and b < 110)
        self.assertGreater(reddish("closing.png"), reddish("plain.png") + 1000)


if __name__ == "__main__":
    unittest.main()
