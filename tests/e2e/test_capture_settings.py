"""Capture settings, watermark lists and the white-to-transparent job, on the simulated camera."""
import asyncio
import base64
import io
import os
import tempfile
import unittest

from PIL import Image

from harness import TIMEOUT, connect, run
from page import Page, virtual_service


class CaptureSettings(unittest.TestCase):
    def test_settings_and_their_codes(self):
        requests = [
            # (command, members, expected error)
            (17, {"angle": 90}, 0), (17, {"angle": 45}, 22), (114, {"angle": 90}, 14),
            (19, {"type": 1, "left": 0.1, "top": 0.1, "right": 0.9, "bottom": 0.9}, 0),
            (19, {"type": 1, "left": 0.5, "top": 0.0, "right": 0.4, "bottom": 1.0}, 49),
            (19, {"type": 1, "left": 0.0, "top": 0.0, "right": 1.5, "bottom": 1.0}, 49),
            (19, {"type": 8, "left": 0.0, "top": 0.0, "right": 0.0, "bottom": 0.0}, 23),
            (19, {"type": 0, "left": 0.0, "top": 0.0, "right": 0.0, "bottom": 0.0}, 0),
            (21, {"type": 2, "left": 0.0, "top": 0.0, "right": 0.0, "bottom": 0.0}, 14),
            (23, {"detect": 1}, 0), (57, {"on": 1}, 0), (108, {"repair": 0}, 0), (141, {"on": 1}, 0),
            (74, {"wide": 3}, 64), (74, {"wide": 2}, 10),
            (127, {"index": 0, "priority": 1, "size": 500}, 0), (127, {"index": 0, "priority": 3, "size": 1}, 81),
            (127, {"index": 2, "priority": 1, "size": 1}, 11), (127, {"index": 1, "priority": 1, "size": 1}, 14),
        ]
        with virtual_service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    before = (await page.ask(17, angle=90))["error"]
                    await page.ask(1)
                    closed = (await page.ask(23, detect=1))["error"]
                    await page.ask(9, index=0)
                    return before, closed, [(await page.ask(c, **m))["error"] for c, m, _ in requests]

            before, closed, errors = run(scenario())
            self.assertEqual((before, closed), (8, 14))
            self.assertEqual(errors, [e for _, _, e in requests])

    def test_a4_wide_masks_the_outer_quarters_of_the_preview(self):
        with virtual_service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.ask(1)
                    await page.ask(9, index=0)
                    on = (await page.ask(110, on=1))["error"]
                    async with connect(service.url(service.ports["preview0"])) as preview:
                        await asyncio.wait_for(preview.recv(), TIMEOUT)  # may predate the switch
                        text = await asyncio.wait_for(preview.recv(), TIMEOUT)
                    return on, Image.open(io.BytesIO(base64.b64decode(text))).convert("L")

            on, frame = run(scenario())
            self.assertEqual(on, 0)
            width, height = frame.size
            outer = [frame.getpixel((x, y)) for x in (5, width // 4 - 5, 3 * width // 4 + 5, width - 5)
                     for y in range(0, height, 40)]
            inner = [frame.getpixel((width // 2, y)) for y in range(0, height, 40)]
            self.assertLess(max(outer), 30)
            self.assertGreater(sum(inner) / len(inner), 60)

    def test_watermark_lists(self):
        long_text = "VELM \u2713 'single' 中文 " * 100  # 2,000 characters, symbols and CJK
        requests = [
            (32, dict(index=0, type=0, pos=0, size=30, angle=0, ts=1, format=0, text="VELM", red=255, green=0,
                      blue=0, alpha=200), 0),
            (32, dict(index=1, type=1, pos=4, size=40, angle=30, ts=0, format=0, text=long_text, red=0, green=0,
                      blue=0, alpha=128), 0),
            (32, dict(index=0, type=0, pos=0, size=30, angle=0, ts=0, format=0, text="", red=0, green=0, blue=0,
                      alpha=255), 2),
            (32, dict(index=0, type=2, pos=0, size=30, angle=0, ts=0, format=0, text="x", red=0, green=0, blue=0,
                      alpha=255), 26),
            (32, dict(index=2, type=0, pos=0, size=30, angle=0, ts=0, format=0, text="x", red=0, green=0, blue=0,
                      alpha=255), 11),
            (32, dict(index=0, type=0, pos=99, size=30, angle=0, ts=0, format=0, text="x", red=0, green=0, blue=0,
                      alpha=255), 25),
            (34, dict(index=0, type=0), 0), (34, dict(index=0, type=5), 26),
            # Every backslash of a request becomes a slash before it is parsed, so a
            # quote escaped inside a text breaks the request: the check refuses it.
            (32, dict(index=0, type=0, pos=0, size=30, angle=0, ts=0, format=0, text='say "hi"', red=0, green=0,
                      blue=0, alpha=255), 5),
        ]
        full = dict(index=1, type=0, pos=1, size=20, angle=0, ts=0, format=0, text="n", red=0, green=0, blue=0,
                    alpha=255)
        with virtual_service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.ask(1)
                    errors = [(await page.ask(c, **m))["error"] for c, m, _ in requests]
                    filling = [(await page.ask(32, **full))["error"] for _ in range(17)]
                    return errors, filling

            errors, filling = run(scenario())
            self.assertEqual(errors, [e for _, _, e in requests])
            self.assertEqual(filling, [0] * 16 + [24])

    def test_white_background_made_transparent(self):
        folder = tempfile.mkdtemp(prefix="velm-white-")
        source = os.path.join(folder, "sign.jpg")
        image = Image.new("RGB", (200, 100), (255, 255, 255))
        image.paste((10, 10, 10), (70, 30, 130, 70))
        image.save(source, "JPEG", quality=95)
        Image.new("RGB", (10, 10)).save(os.path.join(folder, "not-jpeg.jpg"), "PNG")
        open(os.path.join(folder, "empty.jpg"), "w").close()
        target = os.path.join(folder, "sign.png")
        with virtual_service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.ask(1)
                    return [(await page.ask(139, src=os.path.join(folder, src), dst=target))["error"]
                            for src in ("sign.jpg", "not-jpeg.jpg", "empty.jpg", "missing.jpg")]

            self.assertEqual(run(scenario()), [0, 18, 44, 33])
        result = Image.open(target)
        self.assertEqual(result.mode, "RGBA")
        self.assertEqual(result.getpixel((5, 5))[3], 0)
        self.assertEqual(result.getpixel((100, 50))[3], 255)
        self.assertEqual(tuple(round(v) for v in result.info["dpi"]), (96, 96))


class PreviewDetection(unittest.TestCase):
    def test_document_corners_and_objects_while_previewing(self):
        with virtual_service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.ask(1)
                    await page.ask(9, index=0)
                    await page.ask(19, type=2, left=0.0, top=0.0, right=0.0, bottom=0.0)
                    corners = await page.event(56)
                    await page.ask(19, type=7, left=0.0, top=0.0, right=0.0, bottom=0.0)
                    regions = await page.event(126)
                    return corners, regions

            corners, regions = run(scenario())
        xs = [corners["x%d" % i] for i in range(1, 5)]
        ys = [corners["y%d" % i] for i in range(1, 5)]
        for value in xs + ys:
            self.assertTrue(0.0 <= value <= 1.0, corners)
        # Top-left, top-right, bottom-right, bottom-left of the sheet on the desk.
        self.assertLess(xs[0], xs[1])
        self.assertLess(xs[3], xs[2])
        self.assertLess(ys[0], ys[3])
        self.assertLess(ys[1], ys[2])
        width = (xs[1] - xs[0] + xs[2] - xs[3]) / 2
        height = (ys[3] - ys[0] + ys[2] - ys[1]) / 2
        self.assertGreater(height, 0.5)       # the sheet covers most of the frame's height
        self.assertAlmostEqual(width * 4 / 3 / height, 210 / 297, delta=0.08)  # A4 in a 4:3 frame
        self.assertGreaterEqual(len(regions["regions"]), 1)
        self.assertEqual(set(regions["regions"][0]), {"x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4"})


if __name__ == "__main__":
    unittest.main()
