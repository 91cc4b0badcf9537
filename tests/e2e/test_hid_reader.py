"""The HID desk reader through the real service: velm-sim-hid serving below a
temporary root that the administrator's hid_root names, a copy of the
device-model table giving the virtual camera the HID reader (reader type 7,
LibKAD's kt_multi_card_reader), the KT915P03 facade of bin/DIDUD/kt with
Harvex and Pellora inside, and the page's commands 44 and 48 with their
events 311 and 313."""
import base64
import io
import os
import tempfile
import unittest

from PIL import Image

from harness import BIN, Service, Simulator, connect, run
from page import Page
from test_vendor_readers import VIRTUAL_MODEL, models_with_reader

SIM_HID = os.path.join(BIN, "velm-sim-hid")
HID_READER = 7

# The simulator's card holder: a name with characters outside GB 2312 and the
# longest address a card holds (35 characters).
HID_SAMPLE_FIELDS = {
    "name": "王喆堃", "sex": "男", "nation": "汉", "birthday": "19880808",
    "address": "北京市海淀区中关村南大街甲五十九号院玥苑小区十二号楼三单元一二零一号室",
    "cardno": "11010819880808123X", "agency": "北京市公安局海淀分局",
    "startdate": "20180808", "enddate": "20380808",
}


class HidReader(Simulator):
    """velm-sim-hid laying the reader out below its own root folder."""

    def __init__(self, root):
        super().__init__(SIM_HID, root)


class HidDeskReader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="velm-hid-reader-")
        cls.root = os.path.join(cls.work.name, "root")
        os.mkdir(cls.root)
        cls.reader = HidReader(cls.root)
        cls.models = models_with_reader(cls.work.name, HID_READER)

    @classmethod
    def tearDownClass(cls):
        cls.reader.close()
        cls.work.cleanup()

    def service(self):
        settings = "camera = virtual\nvirtual_model = %d\nmodels = %s\nhid_root = %s\n" % (
            VIRTUAL_MODEL, self.models, self.root)
        return Service(settings=settings)

    def read(self, service, command, event):
        async def go():
            async with connect(service.url()) as ws:
                page = Page(ws)
                self.assertEqual((await page.ask(1))["error"], 0)
                reply = await page.ask(command)
                return reply["error"], await page.event(event)

        return run(go())

    def id_card(self, service):
        return self.read(service, 44, 311)

    def test_the_page_reads_an_id_card_through_the_facade(self):
        with self.service() as service:
            error, event = self.id_card(service)
            self.assertEqual((error, event["error"], event["type"]), (0, 0, 0))
            for name, value in HID_SAMPLE_FIELDS.items():
                self.assertEqual(event[name], value, name)
            photo = Image.open(io.BytesIO(base64.b64decode(event["header"], validate=True)))
            self.assertEqual((photo.format, photo.size), ("JPEG", (102, 126)))
            # A second read in the same service: the facade and its libraries stay usable.
            error, event = self.id_card(service)
            self.assertEqual((error, event["error"], event["cardno"]), (0, 0, HID_SAMPLE_FIELDS["cardno"]))

    def test_the_page_reads_a_social_security_card_through_the_facade(self):
        with self.service() as service:
            error, card = self.read(service, 48, 313)
        self.assertEqual((error, card["error"]), (0, 0))
        # The card information's fields come as the card holds them, in hexadecimal text.
        self.assertEqual((card["IC"], card["Type"], card["Ver"], card["SN"], card["Date"], card["Term"], card["NO"]),
                         ("110000D15600000501A1B2C3D4E5F600", "33", "332E3030", "110000000001", "20190101",
                          "20290101", "B12345678"))
        self.assertEqual((card["SSN"], card["Name"], card["Sex"], card["Nation"], card["Birthday"]),
                         ("11010819880808123X", "王喆堃", "男", "汉族", "19880808"))

    def test_no_card_on_the_reader_fails_the_read(self):
        self.reader.control("remove", "idcard")
        try:
            with self.service() as service:
                error, event = self.id_card(service)
                self.assertEqual(error, 0)
                self.assertNotEqual(event["error"], 0)
                service.wait_log("KAD::kt_multi_card_reader::kt_id_ResetID2Card() error:")
        finally:
            self.reader.control("insert", "idcard")


if __name__ == "__main__":
    unittest.main()
