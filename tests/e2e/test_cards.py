"""ID and social-security cards through the real service: the serial reader
simulator on a pseudo-terminal, the Tandrix driver, LibKAD and the page's
commands 44, 46 and 48 with their events 311 and 313."""
import base64
import io
import os
import tempfile
import unittest

from PIL import Image

from harness import BIN, Service, Simulator, connect, run
from page import Page

SIM_READER = os.path.join(BIN, "velm-sim-reader")
SAMPLE_CARD = os.path.join(BIN, "sim", "serial_reader", "sample.card")

PORT = 5

# A photo block in a form the photo decoder does not take, as every card
# from the street carries it while only our stand-in decoder is installed.
FOREIGN_PHOTO_BLOCK = bytes(range(256)).hex() * 4

SAMPLE_FIELDS = {
    "name": "张伟", "sex": "男", "nation": "汉", "birthday": "19900101",
    "address": "上海市浦东新区世纪大道100号", "cardno": "31011519900101123X",
    "agency": "上海市公安局浦东分局", "startdate": "20200101", "enddate": "20400101",
}


class Reader(Simulator):
    """velm-sim-reader serving a card file on COM5 of its own folder."""

    def __init__(self, folder, card=SAMPLE_CARD):
        super().__init__(SIM_READER, card, str(PORT), folder,
                         control_socket=os.path.join(folder, "COM%d.control" % PORT))


class Cards(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="velm-cards-")
        cls.com = os.path.join(cls.work.name, "com")
        os.mkdir(cls.com)
        cls.card = SAMPLE_CARD
        cls.reader = Reader(cls.com, cls.card)
        cls.service = Service(settings="camera = virtual\n", env={"VELM_COM_DIR": cls.com})

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.reader.close()
        cls.work.cleanup()

    @classmethod
    def card_file(cls, name, change):
        with open(SAMPLE_CARD, encoding="utf-8") as f:
            text = change(f.read()).replace("photo = face.png", "photo = " + os.path.join(BIN, "sim", "serial_reader", "face.png"))
        path = os.path.join(cls.work.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def setUp(self):
        self.reader.control("fault", "none")
        self.reader.control("load", self.card)

    def scenario(self, steps):
        async def go():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                self.assertEqual((await page.ask(1))["error"], 0)
                return await steps(page)

        return run(go())

    def test_card_fields_arrive_as_event_311(self):
        async def steps(page):
            reply = await page.ask(44)
            return reply, await page.event(311)

        reply, event = self.scenario(steps)
        self.assertEqual(reply["error"], 0)
        self.assertEqual(event["error"], 0)
        self.assertEqual(event["type"], 0)
        for name, value in SAMPLE_FIELDS.items():
            self.assertEqual(event[name], value, name)
        photo = Image.open(io.BytesIO(base64.b64decode(event["header"], validate=True)))
        self.assertEqual(photo.format, "JPEG")
        self.assertEqual(photo.size, (102, 126))

    def test_composed_a4_image_arrives_as_its_path(self):
        target = os.path.join(self.work.name, "card.png")

        async def steps(page):
            reply = await page.ask(46, image=target, paper=1, dir=0)
            return reply, await page.event(311)

        reply, event = self.scenario(steps)
        self.assertEqual(reply["error"], 0)
        self.assertEqual(event, {"id": 311, "error": 0, "type": 1, "image": target})
        self.assertEqual(os.stat(target).st_mode & 0o777, 0o600)  # personal data: the owner's only
        with Image.open(target) as image:
            self.assertEqual(image.format, "PNG")
            self.assertEqual(image.size, (2340, 1654))
            self.assertAlmostEqual(image.info["dpi"][0], 200, delta=0.5)
            rgb = image.convert("RGB")
            self.assertEqual(rgb.getpixel((100, 100)), (255, 255, 255))
            # The front's photo box (418..632 x 50..315 from the front at 248, 614)
            # holds the photo: dark pixels where the template is pale.
            box = rgb.crop((248 + 418, 614 + 50, 248 + 632, 614 + 315))
            self.assertLess(min(min(p) for p in box.getdata()), 120)

    def test_composed_b5_portrait_jpeg_of_quality_80(self):
        target = os.path.join(self.work.name, "card.JPG")

        async def steps(page):
            await page.ask(46, image=target, paper=0, dir=1)
            return await page.event(311)

        event = self.scenario(steps)
        self.assertEqual((event["error"], event["image"]), (0, target))
        with Image.open(target) as image:
            self.assertEqual(image.format, "JPEG")
            self.assertEqual(image.size, (1386, 1968))
            self.assertEqual(image.info["dpi"], (200, 200))
            reference = io.BytesIO()
            Image.new("RGB", (16, 16)).save(reference, "JPEG", quality=80)
            with Image.open(reference) as made:
                self.assertEqual(image.quantization, made.quantization)

    def test_social_security_card_arrives_as_event_313(self):
        async def steps(page):
            reply = await page.ask(48)
            return reply, await page.event(313)

        reply, event = self.scenario(steps)
        self.assertEqual(reply["error"], 0)
        self.assertEqual(event["error"], 0)
        self.assertEqual((event["Name"], event["Sex"], event["Nation"]), ("张伟", "男", "汉族"))
        self.assertEqual((event["NO"], event["SSN"], event["Birthday"]), ("A12345678", "31011519900101123X", "19900101"))

    def test_checks_of_the_card_commands(self):
        async def steps(page):
            image = os.path.join(self.work.name, "x.png")
            return [(await page.ask(46, **members))["error"] for members in (
                {"image": image, "paper": 3, "dir": 0}, {"image": image, "paper": 1, "dir": 2},
                {"image": os.path.join(self.work.name, "x.gif"), "paper": 1, "dir": 0},
                {"image": "", "paper": 1, "dir": 0})]

        self.assertEqual(self.scenario(steps), [34, 35, 18, 2])

        async def uninitialised():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                return [(await page.ask(command))["error"] for command in (44, 48)]

        self.assertEqual(run(uninitialised()), [8, 8])

    def test_second_read_waits_for_the_first_and_a_silent_reader_reports_46(self):
        self.reader.control("fault", "silence")

        async def steps(page):
            first = await page.ask(44)
            second = await page.ask(44)
            third = await page.ask(48)
            event = await page.event(311)
            return first, second, third, event

        first, second, third, event = self.scenario(steps)
        self.assertEqual((first["error"], second["error"], third["error"]), (0, 4, 4))
        self.assertEqual(event, {"id": 311, "error": 46, "type": 0})

    def test_card_values_are_escaped_in_the_event(self):
        card = self.card_file("quoted.card", lambda text: text.replace("name = 张伟", 'name = 张"伟\\'))
        self.reader.control("load", card)

        async def steps(page):
            await page.ask(44)
            return await page.event(311)

        event = self.scenario(steps)  # Page parses every message as JSON
        self.assertEqual(event["error"], 0)
        self.assertEqual(event["name"], '张"伟\\')

    def test_a_card_without_photo_composes_without_the_last_photo(self):
        with_photo = os.path.join(self.work.name, "with.bmp")
        without_photo = os.path.join(self.work.name, "without.bmp")
        card = self.card_file("nophoto.card", lambda text: text.replace("photo = face.png", ""))

        async def steps(page):
            await page.ask(46, image=with_photo, paper=2, dir=0)
            first = await page.event(311)
            self.reader.control("load", card)
            await page.ask(46, image=without_photo, paper=2, dir=0)
            return first, await page.event(311)

        first, second = self.scenario(steps)
        self.assertEqual((first["error"], second["error"]), (0, 0))
        box = (1 + 418, 50, 1 + 632, 315)
        with Image.open(with_photo) as a, Image.open(without_photo) as b:
            darkest_with = min(min(p) for p in a.convert("RGB").crop(box).getdata())
            darkest_without = min(min(p) for p in b.convert("RGB").crop(box).getdata())
        self.assertLess(darkest_with, 120)
        self.assertGreater(darkest_without, 180)

    def test_a_card_whose_photo_the_decoder_refuses_gives_its_fields_with_an_empty_photo(self):
        card = self.card_file("street.card", lambda text: text.replace(
            "photo = face.png", "photo_block = " + FOREIGN_PHOTO_BLOCK))
        self.reader.control("load", card)
        target = os.path.join(self.work.name, "street.png")

        async def steps(page):
            await page.ask(44)
            fields = await page.event(311)
            await page.ask(46, image=target, paper=2, dir=0)
            return fields, await page.event(311)

        fields, composed = self.scenario(steps)
        self.assertEqual({name: fields.get(name) for name in ("error", "type", "header")},
                         {"error": 0, "type": 0, "header": ""})
        for name, value in SAMPLE_FIELDS.items():
            self.assertEqual(fields[name], value, name)
        self.assertEqual(composed, {"id": 311, "error": 0, "type": 1, "image": target})
        with Image.open(target) as image:
            # The front's photo box stays as the template has it.
            box = image.convert("RGB").crop((1 + 418, 50, 1 + 632, 315))
            self.assertGreater(min(min(p) for p in box.getdata()), 180)
        # The line of the composed card's event comes after anything its read logged.
        self.service.wait_log("EVENT_ICR(): error: 0, Type: 1, Image: " + target)
        self.assertNotIn("Out Of Memory", self.service.log())


if __name__ == "__main__":
    unittest.main()
