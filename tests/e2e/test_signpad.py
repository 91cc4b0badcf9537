"""The sign pad through the real service, LibPNX and the VelmInkpad host on a
virtual display: a stroke drawn with the pointer, confirmed and cleared with
the window's buttons, fetched as Base64 JPEG and saved in every format."""
import asyncio
import base64
import io
import os
import shutil
import subprocess
import tempfile
import unittest

import websockets
from PIL import Image

from harness import BIN, TIMEOUT, Service, children_named, connect, run, wait_until
from page import Page

HOST = os.path.realpath(os.path.join(BIN, "VelmInkpad"))
CAPTION = "请 签 名"
# The window's layout in pixels (two per dialog unit): the pad control's
# frame, and the centres of the confirm and clear buttons.
FRAME = (14, 14)
CONFIRM = (308 + 50, 228 + 18)
CLEAR = (436 + 50, 228 + 18)
# The 370D control's own buttons (the pad's screen keys), right-aligned in a
# row below its canvas: 80 pixels wide, 4 of padding, 8 between them.
PAD_CONFIRM = (14 + 522 - 4 - 40, 14 + 162 + 20)
PAD_CLEAR = (14 + 522 - 4 - 80 - 4 - 8 - 4 - 40, 14 + 162 + 20)
# The stroke, in the canvas's own co-ordinates.
STROKE = [(60, 50), (120, 80), (180, 110), (240, 140), (300, 170)]
RED = (220, 20, 20)


class VirtualDisplay:
    """An Xvfb of our own on a display number it picks itself."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.name = ":" + f.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=TIMEOUT)


def hosts_of(pid):
    """The host processes the service started (zombies included)."""
    return children_named(pid, "VelmInkpad")


def red_pixels(image):
    rgb = image.convert("RGB")
    width, height = rgb.size
    pixels = rgb.load()
    return [(x, y) for y in range(height) for x in range(width)
            if pixels[x, y][0] > 150 and pixels[x, y][1] < 110 and pixels[x, y][2] < 110]


class SignPad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
            raise unittest.SkipTest("Xvfb and xdotool are needed (packaging/debian-packages.txt)")
        cls.display = VirtualDisplay()
        cls.service = Service(settings="camera = virtual\nvirtual_model = 5\n",
                              env={"DISPLAY": cls.display.name})
        cls.work = tempfile.TemporaryDirectory(prefix="velm-signpad-")

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.display.close()
        cls.work.cleanup()

    def xdotool(self, *words, check=True):
        env = dict(os.environ, DISPLAY=self.display.name)
        result = subprocess.run(["xdotool"] + [str(w) for w in words], env=env, capture_output=True, text=True,
                                timeout=TIMEOUT)
        if check:
            self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.split()

    def window(self):
        wait_until(lambda: self.xdotool("search", "--onlyvisible", "--name", CAPTION, check=False),
                   what="the signing window")
        return self.xdotool("search", "--onlyvisible", "--name", CAPTION)[-1]

    def draw(self, window, points):
        x, y = points[0]
        self.xdotool("mousemove", "--window", window, FRAME[0] + x, FRAME[1] + y, "mousedown", "1")
        for x, y in points[1:]:
            self.xdotool("mousemove", "--window", window, FRAME[0] + x, FRAME[1] + y)
        self.xdotool("mouseup", "1")

    def click(self, window, point):
        self.xdotool("mousemove", "--window", window, point[0], point[1], "click", "1")

    def no_host_left(self):
        wait_until(lambda: not hosts_of(self.service.process.pid), what="no host process")

    def test_commands_need_the_session_and_an_open_pad(self):
        async def scenario():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                before = [(await page.ask(c, **m))["error"] for c, m in
                          [(78, {}), (80, {}), (82, {}), (84, {"image": "/tmp/a.png"}), (86, {}),
                           (88, {"mode": 0, "weight": 1, "red": 0, "green": 0, "blue": 0})]]
                await page.ask(1)
                closed = [(await page.ask(c, **m))["error"] for c, m in
                          [(80, {}), (82, {}), (84, {"image": "/tmp/a.png"}), (86, {}),
                           (88, {"mode": 0, "weight": 1, "red": 0, "green": 0, "blue": 0})]]
                no_such_pad = [(await page.ask(78, no=n))["error"] for n in (0, 3)]
                await page.ask(3)
                return before, closed, no_such_pad

        before, closed, no_such_pad = run(scenario())
        self.assertEqual(before, [8] * 6)
        self.assertEqual(closed, [14] * 5)
        self.assertEqual(no_such_pad, [10, 10])

    def test_a_signature_from_stroke_to_files(self):
        folder = self.work.name

        async def scenario():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                self.assertEqual((await page.ask(1))["error"], 0)
                self.assertEqual((await page.ask(78, no=2))["error"], 0)
                self.assertEqual((await page.ask(78, no=2))["error"], 12)
                self.assertEqual(len(hosts_of(self.service.process.pid)), 1)
                pens = [(await page.ask(88, mode=m, weight=w, red=r, green=0, blue=0))["error"]
                        for m, w, r in [(2, 3, 0), (0, 9, 0), (0, 3, 300), (0, 3, RED[0])]]
                self.assertEqual(pens, [66, 67, 68, 0])
                empty = await page.ask(86)
                self.assertEqual((empty["error"], empty["base64"]), (65, "null"))

                window = await asyncio.to_thread(self.window)
                await asyncio.to_thread(self.draw, window, STROKE)
                await asyncio.to_thread(self.click, window, CONFIRM)
                self.assertEqual((await page.event(320))["status"], 0)

                reply = await page.ask(86)
                self.assertEqual(reply["error"], 0)
                image = Image.open(io.BytesIO(base64.b64decode(reply["base64"], validate=True)))
                saves = {}
                for name in ("sign.jpg", "sign.BMP", "sign.png", "sign.gif", "none/sign.png"):
                    saves[name] = (await page.ask(84, image=os.path.join(folder, name)))["error"]

                await asyncio.to_thread(self.click, window, CLEAR)
                self.assertEqual((await page.event(320))["status"], 1)
                after_clear = (await page.ask(86))["error"]
                self.assertEqual((await page.ask(80))["error"], 0)
                self.assertEqual((await page.ask(80))["error"], 14)
                await page.ask(3)
                return image, saves, after_clear

        image, saves, after_clear = run(scenario())
        self.assertEqual(image.format, "JPEG")
        ink = red_pixels(image)
        self.assertGreater(len(ink), 200)
        # The image is cropped to the stroke: the ink spans it nearly edge to edge.
        xs, ys = [p[0] for p in ink], [p[1] for p in ink]
        self.assertLess(image.size[0], 522)
        self.assertGreater(max(xs) - min(xs), 0.8 * (STROKE[-1][0] - STROKE[0][0]))
        self.assertGreater(max(ys) - min(ys), 0.8 * (STROKE[-1][1] - STROKE[0][1]))
        # Ink lies along the stroke: at its middle point, relative to the ink's corner.
        mid_x = min(xs) + (STROKE[2][0] - STROKE[0][0])
        mid_y = min(ys) + (STROKE[2][1] - STROKE[0][1])
        self.assertTrue(any(abs(x - mid_x) <= 4 and abs(y - mid_y) <= 4 for x, y in ink))

        self.assertEqual(saves, {"sign.jpg": 0, "sign.BMP": 0, "sign.png": 0, "sign.gif": 18, "none/sign.png": 7})
        for name, kind in (("sign.jpg", "JPEG"), ("sign.BMP", "BMP"), ("sign.png", "PNG")):
            with Image.open(os.path.join(folder, name)) as saved:
                self.assertEqual(saved.format, kind)
                self.assertGreater(len(red_pixels(saved)), 200, name)
        self.assertEqual(after_clear, 65)
        self.no_host_left()
        self.assertEqual(self.xdotool("search", "--onlyvisible", "--name", CAPTION, check=False), [])

    def test_the_link_admits_only_its_host(self):
        async def scenario():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                await page.ask(1)
                self.assertEqual((await page.ask(78))["error"], 0)
                host = hosts_of(self.service.process.pid)[0]
                with open("/proc/%d/cmdline" % host, "rb") as f:
                    arguments = f.read().split(b"\0")
                self.assertEqual(arguments[1], b"1")  # the first pad of model 5
                port = int(arguments[2])
                with self.assertRaises(websockets.exceptions.InvalidHandshake):
                    await websockets.connect("ws://127.0.0.1:%d/" % port, open_timeout=TIMEOUT)
                with self.assertRaises(websockets.exceptions.InvalidHandshake):
                    await websockets.connect("ws://127.0.0.1:%d/" % port, open_timeout=TIMEOUT,
                                             extra_headers={"Authorization": "Bearer 0123"})
                # The pad still answers its page.
                self.assertEqual((await page.ask(82))["error"], 0)
                self.assertEqual((await page.ask(80))["error"], 0)
                await page.ask(3)

        run(scenario())
        self.no_host_left()

    def test_the_370d_pad_confirms_and_clears_on_its_own_keys(self):
        async def scenario():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                await page.ask(1)
                self.assertEqual((await page.ask(78, no=1))["error"], 0)
                window = await asyncio.to_thread(self.window)
                # The window's own buttons are hidden for this pad: a click there does nothing.
                await asyncio.to_thread(self.click, window, CONFIRM)
                await asyncio.to_thread(self.draw, window, STROKE[:3])
                await asyncio.to_thread(self.click, window, PAD_CONFIRM)
                confirmed = await page.event(320)
                inked = (await page.ask(86))["error"]
                await asyncio.to_thread(self.click, window, PAD_CLEAR)
                cleared = await page.event(320)
                after = (await page.ask(86))["error"]
                self.assertEqual((await page.ask(80))["error"], 0)
                await page.ask(3)
                return confirmed["status"], inked, cleared["status"], after, page.events

        confirmed, inked, cleared, after, others = run(scenario())
        self.assertEqual((confirmed, inked, cleared, after), (0, 0, 1, 65))
        self.assertEqual([e for e in others if e["id"] == 320], [])
        self.no_host_left()

    def test_the_end_of_the_session_ends_the_host(self):
        async def scenario():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                await page.ask(1)
                self.assertEqual((await page.ask(78))["error"], 0)
                self.assertEqual(len(hosts_of(self.service.process.pid)), 1)
            # The page left: the service de-initialises.

        run(scenario())
        self.no_host_left()


class GtSignPad(unittest.TestCase):
    """The GT control family: virtual model 7's second pad."""

    @classmethod
    def setUpClass(cls):
        if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
            raise unittest.SkipTest("Xvfb and xdotool are needed (packaging/debian-packages.txt)")
        cls.display = VirtualDisplay()
        cls.service = Service(settings="camera = virtual\nvirtual_model = 7\n", env={"DISPLAY": cls.display.name})
        cls.work = tempfile.TemporaryDirectory(prefix="velm-gt-")

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.display.close()
        cls.work.cleanup()

    xdotool = SignPad.xdotool
    window = SignPad.window
    draw = SignPad.draw

    def test_no_signature_then_a_cropped_file(self):
        target = os.path.join(self.work.name, "gt.png")

        async def scenario():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                await page.ask(1)
                self.assertEqual((await page.ask(78, no=2))["error"], 0)
                empty = [(await page.ask(86))["error"], (await page.ask(84, image=target))["error"]]
                self.assertEqual((await page.ask(88, mode=1, weight=5, red=RED[0], green=0, blue=0))["error"], 0)
                window = await asyncio.to_thread(self.window)
                await asyncio.to_thread(self.draw, window, STROKE)
                saved = (await page.ask(84, image=target))["error"]
                self.assertEqual((await page.ask(80))["error"], 0)
                await page.ask(3)
                return empty, saved

        empty, saved = run(scenario())
        self.assertEqual(empty, [65, 65])
        self.assertEqual(saved, 0)
        with Image.open(target) as image:
            self.assertEqual(image.format, "PNG")
            self.assertLess(image.size[0], 522)  # cropped to the ink
            self.assertGreater(len(red_pixels(image)), 200)
        wait_until(lambda: not hosts_of(self.service.process.pid), what="no host process")
        self.assertIn("Device Model: GT-100S/102L", self.service.log("VelmInkpad.log"))


class HostCommandLine(unittest.TestCase):
    """VelmInkpad started by hand: what it does before any link exists."""

    @classmethod
    def setUpClass(cls):
        if shutil.which("Xvfb") is None:
            raise unittest.SkipTest("Xvfb is needed (packaging/debian-packages.txt)")
        cls.display = VirtualDisplay()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def start(self, arguments, program=HOST):
        env = dict(os.environ, DISPLAY=self.display.name)
        return subprocess.run([program] + arguments, env=env, capture_output=True, timeout=TIMEOUT)

    def test_a_wrong_number_of_arguments_ends_at_once(self):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "VelmInkpad.log")
            for arguments in (["1", "2"], ["1", "2", log, "extra"]):
                self.assertEqual(self.start(arguments).returncode, 0)
            self.assertFalse(os.path.exists(log))

    def test_start_up_failures_are_logged(self):
        with tempfile.TemporaryDirectory() as folder:
            lonely = os.path.join(folder, "VelmInkpad")  # a copy without its controls folder
            shutil.copy(HOST, lonely)
            rows = [
                (HOST, "7", ["Device Model: (null), Service Port: 1", "INK::CreateOcx() error: 22"]),
                (lonely, "3", ["Device Model: GT-100S/102L", "Create GT Ocx Object error: 2",
                               "INK::CreateOcx() error: 2"]),
                (lonely, "1", ["Device Model: SP370", "Create 370D Ocx Object error: 2"]),
                (lonely, "2", ["Device Model: SP1050E", "Create 1050E Ocx Object error: 2"]),
            ]
            for program, model, lines in rows:
                log = os.path.join(folder, "host-%s.log" % model)
                self.assertEqual(self.start([model, "1", log], program).returncode, 0)
                with open(log, encoding="utf-8") as f:
                    text = f.read()
                for line in lines:
                    self.assertIn(line, text, (model, program))

    def test_a_full_log_starts_afresh(self):
        with tempfile.TemporaryDirectory() as folder:
            for size, kept in ((20480, False), (20479, True)):
                log = os.path.join(folder, "VelmInkpad-%d.log" % size)
                with open(log, "w") as f:
                    f.write("old\n" + "x" * (size - 4))
                self.start(["7", "1", log])
                with open(log, encoding="utf-8") as f:
                    self.assertEqual(f.read().startswith("old\n"), kept, size)


class SignPadWithoutDisplay(unittest.TestCase):
    def test_a_host_that_cannot_show_its_window_fails_the_open(self):
        with tempfile.TemporaryDirectory(prefix="velm-nodisplay-") as empty:
            # A display that does not exist: the host ends at once, the open
            # waits for its connection in vain, and nothing is left over.
            with Service(settings="camera = virtual\nvirtual_model = 5\n",
                         env={"DISPLAY": ":65000", "XAUTHORITY": os.path.join(empty, "none")}) as service:
                async def scenario():
                    async with connect(service.url()) as ws:
                        page = Page(ws)
                        await page.ask(1)
                        first = (await page.ask(78))["error"]
                        second = (await page.ask(78))["error"]
                        await page.ask(3)
                        return first, second

                self.assertEqual(run(scenario()), (1, 1))
                wait_until(lambda: not hosts_of(service.process.pid), what="no host process")
                service.wait_log("PNX::CreateINKProcess::WaitForSingleObject() error: 258")
                service.wait_log("INK::CreateDialog() error", name="VelmInkpad.log")


if __name__ == "__main__":
    unittest.main()
