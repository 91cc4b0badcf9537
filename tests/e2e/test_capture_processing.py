"""What a capture's settings do to its file, on the simulated camera, read back by independent tools.

Black-and-white captures are bilevel in every format; the capture resolution, the stored brightness and
contrast of the still cameras and their configuration block change the file; formats without a quality
take whatever quality the page sends."""
import os
import subprocess
import tempfile
import unittest

from PIL import Image, ImageStat

from harness import run, connect
from page import Page, virtual_service


def grab(file, **members):
    request = dict(index=0, file=file, dpi=0, color=0, round=0, adjust=0, bcr=0, bpd=0, quality=85, compress=0)
    request.update(members)
    return request


def tool(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


class CaptureProcessing(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="velm-processing-")

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def test_black_and_white_is_bilevel_in_every_format(self):
        files = (("bw.png", {}), ("bw.bmp", {}), ("g4.tif", {"compress": 4}), ("lzw.tif", {"compress": 5}),
                 ("jpeg.tif", {"compress": 7}), ("bw.jpg", {}), ("bw.pdf", {}))
        with virtual_service(model=1) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.camera_ready(service)
                    await page.ask(19, type=2, left=0.0, top=0.0, right=0.0, bottom=0.0)
                    errors = []
                    for name, members in files:
                        reply = await page.ask(13, **grab(self.path(name), color=2, dpi=200, **members))
                        errors.append((name, reply["error"], (await page.event(301))["error"]))
                    return errors

            errors = run(scenario())
        self.assertEqual(errors, [(name, 0, 0) for name, _ in files])
        for name in ("bw.png", "bw.bmp", "g4.tif", "lzw.tif", "jpeg.tif"):
            with Image.open(self.path(name)) as image:
                self.assertEqual(image.mode, "1", name)  # one bit a pixel
                self.assertEqual(round(image.info["dpi"][0]), 200, name)
        for name, scheme in (("g4.tif", "CCITT Group 4"), ("lzw.tif", "LZW"), ("jpeg.tif", "CCITT Group 4")):
            info = tool("tiffinfo", self.path(name))
            self.assertIn("Bits/Sample: 1", info)
            self.assertIn("Compression Scheme: " + scheme, info)
        with Image.open(self.path("bw.jpg")) as image:
            self.assertEqual(image.mode, "L")
            histogram = image.histogram()
            between = sum(histogram[64:192]) / sum(histogram)
            self.assertLess(between, 0.01)  # what JPEG's ringing leaves between the two levels
        images = tool("pdfimages", "-list", self.path("bw.pdf")).splitlines()[2:]
        self.assertEqual(len(images), 1)
        self.assertEqual(images[0].split()[5:8], ["gray", "1", "8"])  # colour, components, bits

    def test_png_and_bmp_take_any_quality(self):
        with virtual_service(model=1) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.camera_ready(service)
                    results = []
                    for name, quality in (("q150.png", 150), ("q-5.bmp", -5)):
                        reply = await page.ask(13, **grab(self.path(name), quality=quality))
                        results.append((reply["error"], (await page.event(301))["error"]))
                    jpeg = await page.ask(13, **grab(self.path("q150.jpg"), quality=150))
                    return results, jpeg["error"]

            results, jpeg = run(scenario())
        self.assertEqual(results, [(0, 0), (0, 0)])
        self.assertEqual(jpeg, 21)
        for name, format in (("q150.png", "PNG"), ("q-5.bmp", "BMP")):
            with Image.open(self.path(name)) as image:
                self.assertEqual(image.format, format)

    def test_resolution_sets_the_size_of_the_capture(self):
        with virtual_service(model=1) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.camera_ready(service)  # previews at 2592 x 1944
                    errors = []
                    for name, width, height in (("2592.jpg", 2592, 1944), ("1600.jpg", 1600, 1200)):
                        errors.append((await page.ask(15, index=0, width=width, height=height))["error"])
                        errors.append((await page.ask(13, **grab(self.path(name))))["error"])
                        errors.append((await page.event(301))["error"])
                    return errors

            errors = run(scenario())
        self.assertEqual(errors, [0] * 6)
        for name, size, dpi in (("2592.jpg", (2592, 1944), 222), ("1600.jpg", (1600, 1200), 137)):
            with Image.open(self.path(name)) as image:
                self.assertEqual(image.size, size, name)
                self.assertEqual(round(image.info["dpi"][0]), dpi, name)  # across 297 mm

    def test_still_cameras_apply_brightness_contrast_and_their_calibration(self):
        # Model 7 takes stills of 5248 x 3936 on an A3 platen; its configuration block says so.
        with virtual_service(model=7) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.camera_ready(service)
                    errors = [(await page.ask(15, index=0, width=1600, height=1200))["error"]]
                    for name, command, value in (("plain.png", None, None), ("bright.png", 120, 80),
                                                 ("dark.png", 120, -80), ("soft.png", 122, 5)):
                        if command is not None:
                            errors.append((await page.ask(120, value=0))["error"])
                            errors.append((await page.ask(122, value=10))["error"])
                            errors.append((await page.ask(command, value=value))["error"])
                        errors.append((await page.ask(13, **grab(self.path(name))))["error"])
                        errors.append((await page.event(301))["error"])
                    return errors

            errors = run(scenario())
        self.assertEqual(errors, [0] * len(errors))

        def statistics(name):
            with Image.open(self.path(name)) as image:
                # The still stands for the capture size, less the model's 2 % border on every side.
                self.assertEqual(image.size, (1536, 1152), name)
                # 5248 pixels across 420 mm are 317 DPI, so 1600 are 97 (the A4 rule would say 137).
                self.assertEqual(round(image.info["dpi"][0]), 97, name)
                stat = ImageStat.Stat(image.convert("L"))
                return stat.mean[0], stat.stddev[0]

        plain, bright, dark, soft = (statistics(n) for n in ("plain.png", "bright.png", "dark.png", "soft.png"))
        self.assertGreater(bright[0], plain[0] + 40)
        self.assertLess(dark[0], plain[0] - 40)
        self.assertLess(soft[1], plain[1] * 0.6)


if __name__ == "__main__":
    unittest.main()
