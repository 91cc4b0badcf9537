"""Vendor components dropped into the program's folders: a photo decoder put
in place of DIDUD/hs/libWltRS.so is the one the card reader driver loads, and
its photo reaches the page; with no decoder there at all the card is read
with no photo. The service runs from a copy of bin/, as an installation
would hold it."""
import base64
import io
import os
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image

from harness import BIN, Service, connect, run
from page import Page
from test_cards import FOREIGN_PHOTO_BLOCK, SAMPLE_CARD, SAMPLE_FIELDS, Reader

DECODER_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vendor", "photo_decoder.c")
DECODER = os.path.join("DIDUD", "hs", "libWltRS.so")


class VendorDropIns(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="velm-dropins-")
        cls.com = os.path.join(cls.work.name, "com")
        os.mkdir(cls.com)
        # A card from the street: a photo block our stand-in decoder refuses.
        with open(SAMPLE_CARD, encoding="utf-8") as f:
            text = f.read().replace("photo = face.png", "photo_block = " + FOREIGN_PHOTO_BLOCK)
        cls.card = os.path.join(cls.work.name, "street.card")
        with open(cls.card, "w", encoding="utf-8") as f:
            f.write(text)
        cls.reader = Reader(cls.com, cls.card)
        cls.vendor_decoder = os.path.join(cls.work.name, "libWltRS.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", cls.vendor_decoder, DECODER_SOURCE], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.reader.close()
        cls.work.cleanup()

    def installation(self, decoder):
        """A copy of bin/ with `decoder` as DIDUD/hs/libWltRS.so (None: no decoder)."""
        folder = tempfile.mkdtemp(prefix="bin-", dir=self.work.name)
        shutil.copytree(BIN, folder, symlinks=True, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("log"))
        os.remove(os.path.join(folder, DECODER))
        if decoder is not None:
            shutil.copy(decoder, os.path.join(folder, DECODER))
        return folder

    def read_card(self, installation):
        with Service(settings="camera = virtual\n", program=os.path.join(installation, "VelmPlugin"),
                     env={"VELM_COM_DIR": self.com}) as service:
            async def go():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    self.assertEqual((await page.ask(1))["error"], 0)
                    self.assertEqual((await page.ask(44))["error"], 0)
                    return await page.event(311)

            event = run(go())
            sdtapi = os.path.join(service.runtime, "velm", "duzovoziriv", "sdtapi.log")
            with open(sdtapi, "rb") as f:
                return event, f.read().decode("utf-16")

    def test_a_vendors_decoder_in_place_of_the_stand_in_gives_the_page_its_photo(self):
        event, _ = self.read_card(self.installation(self.vendor_decoder))
        self.assertEqual((event["error"], event["type"]), (0, 0))
        for name, value in SAMPLE_FIELDS.items():
            self.assertEqual(event[name], value, name)
        photo = Image.open(io.BytesIO(base64.b64decode(event["header"], validate=True)))
        self.assertEqual((photo.format, photo.size), ("JPEG", (102, 126)))
        red, green, blue = photo.convert("RGB").getpixel((51, 63))
        # The vendor's colour, with the coded photo's first byte (0) as blue.
        self.assertTrue(abs(red - 0xC0) < 12 and abs(green - 0x30) < 12 and blue < 12, (red, green, blue))

    def test_without_a_decoder_the_card_is_read_with_no_photo(self):
        event, log = self.read_card(self.installation(None))
        self.assertEqual((event["error"], event["type"], event["header"]), (0, 0, ""))
        for name, value in SAMPLE_FIELDS.items():
            self.assertEqual(event[name], value, name)
        self.assertIn("Could not get CVR_GetBmp address!", log)


if __name__ == "__main__":
    unittest.main()
