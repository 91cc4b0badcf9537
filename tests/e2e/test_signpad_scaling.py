"""The signing window on scaled desktops, on a virtual display: a HiDPI
screen (GDK_SCALE=2) doubles every pixel of the window while the signature
keeps the canvas's own size; larger desktop text (GDK_DPI_SCALE) makes the
whole window larger with it."""
import asyncio
import base64
import io
import os
import shutil
import subprocess
import unittest

from PIL import Image

from harness import TIMEOUT, Service, connect, run, wait_until
from page import Page
from test_signpad import CAPTION, RED, STROKE, VirtualDisplay, red_pixels

# The window at the usual text resolution: 275 x 135 dialog units of two
# pixels; the pad control's frame at (7, 7) units; the confirm button's
# centre at (179, 123) units.
WINDOW = (550, 270)
FRAME = (14, 14)
CONFIRM = (358, 246)


class ScaledDesktops(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
            raise unittest.SkipTest("Xvfb and xdotool are needed (packaging/debian-packages.txt)")
        cls.display = VirtualDisplay()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def xdotool(self, *words):
        env = dict(os.environ, DISPLAY=self.display.name)
        result = subprocess.run(["xdotool"] + [str(w) for w in words], env=env, capture_output=True, text=True,
                                timeout=TIMEOUT)
        return result.stdout.split()

    def window(self):
        wait_until(lambda: self.xdotool("search", "--onlyvisible", "--name", CAPTION), what="the signing window")
        window = self.xdotool("search", "--onlyvisible", "--name", CAPTION)[-1]
        geometry = dict(line.split("=") for line in self.xdotool("getwindowgeometry", "--shell", window))
        return window, (int(geometry["WIDTH"]), int(geometry["HEIGHT"]))

    def sign(self, environment, device_point, confirm):
        """Opens the pad, draws STROKE where device_point puts each canvas
        point, confirms at `confirm`; gives the window's size and the signature."""
        env = dict(environment, DISPLAY=self.display.name)
        with Service(settings="camera = virtual\nvirtual_model = 5\n", env=env) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    self.assertEqual((await page.ask(1))["error"], 0)
                    self.assertEqual((await page.ask(78, no=2))["error"], 0)
                    self.assertEqual((await page.ask(88, mode=0, weight=3, red=RED[0], green=0, blue=0))["error"], 0)
                    window, size = await asyncio.to_thread(self.window)
                    points = [device_point(x, y) for x, y in STROKE]
                    await asyncio.to_thread(self.xdotool, "mousemove", "--window", window, *points[0], "mousedown", "1")
                    for point in points[1:]:
                        await asyncio.to_thread(self.xdotool, "mousemove", "--window", window, *point)
                    await asyncio.to_thread(self.xdotool, "mouseup", "1")
                    # The confirmation comes after the stroke's events: the ink is all there.
                    await asyncio.to_thread(self.xdotool, "mousemove", "--window", window, *confirm, "click", "1")
                    self.assertEqual((await page.event(320))["status"], 0)
                    reply = await page.ask(86)
                    self.assertEqual(reply["error"], 0)
                    await page.ask(80)
                    return size, Image.open(io.BytesIO(base64.b64decode(reply["base64"], validate=True)))

            return run(scenario())

    def assertStrokeAtCanvasSize(self, image):
        ink = red_pixels(image)
        self.assertGreater(len(ink), 200)
        xs, ys = [p[0] for p in ink], [p[1] for p in ink]
        span = (STROKE[-1][0] - STROKE[0][0], STROKE[-1][1] - STROKE[0][1])
        # The ink spans the stroke in canvas pixels: not twice it.
        self.assertTrue(0.8 * span[0] < max(xs) - min(xs) < 1.3 * span[0], (min(xs), max(xs)))
        self.assertTrue(0.8 * span[1] < max(ys) - min(ys) < 1.3 * span[1], (min(ys), max(ys)))

    def test_a_hidpi_screen_doubles_the_window_and_keeps_the_signature_size(self):
        size, image = self.sign({"GDK_SCALE": "2"}, lambda x, y: (2 * (FRAME[0] + x), 2 * (FRAME[1] + y)),
                                (2 * CONFIRM[0], 2 * CONFIRM[1]))
        self.assertEqual(size, (2 * WINDOW[0], 2 * WINDOW[1]))
        self.assertStrokeAtCanvasSize(image)

    def test_larger_desktop_text_makes_the_window_larger(self):
        size, image = self.sign({"GDK_DPI_SCALE": "1.5"},
                                lambda x, y: (round(1.5 * FRAME[0]) + x, round(1.5 * FRAME[1]) + y),
                                (round(1.5 * CONFIRM[0]), round(1.5 * CONFIRM[1])))
        self.assertEqual(size, (round(1.5 * WINDOW[0]), round(1.5 * WINDOW[1])))
        self.assertStrokeAtCanvasSize(image)


if __name__ == "__main__":
    unittest.main()
