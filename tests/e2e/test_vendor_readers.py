"""ID and social-security cards through the vendors' reader drivers, with the
real service: a copy of the device-model table gives the virtual camera's
model each reader type in turn, the stand-in drivers of bin/DIDUD answer from
one card description file (the sample card holder of the serial reader
simulator), and the page reads with commands 44, 46 and 48."""
import base64
import io
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image

from harness import BIN, Service, connect, run
from page import Page
from test_cards import SAMPLE_CARD, SAMPLE_FIELDS

VIRTUAL_MODEL = 5

# Reader type (the model table's "reader") -> the back-end and the driver it loads.
READERS = {
    1: ("hs_single_card_reader", "DIDUD/hs/libtermb.so"),
    3: ("mt_multi_card_reader", "DIDUD/mt/libmtx_32.so"),
    4: ("zz_card_reader", "DIDUD/zz/libReadNonContactCard.so"),
    5: ("xt_card_reader", "DIDUD/xt/libIDCardReader.so"),
    6: ("kt_single_card_reader", "DIDUD/kt/libCommonInterface.so"),
}

# What each stand-in exports: exactly the functions its back-end resolves.
EXPORTS = {
    "DIDUD/hs/libtermb.so": {
        "CVR_InitComm", "CVR_CloseComm", "CVR_Authenticate", "CVR_Read_Content", "GetNationCodeU",
        "GetPeopleNameU", "GetPeopleSexU", "GetPeopleNationU", "GetPeopleBirthdayU", "GetPeopleAddressU",
        "GetPeopleIDCodeU", "GetDepartmentU", "GetStartDateU", "GetEndDateU", "GetCertTypeU",
        "Getbase64JpgData", "GetPassCheckIDU", "GetIssuesNumU"},
    "DIDUD/mt/libmtx_32.so": {"device_open", "IDCard_ReadCard_Foreign", "device_close"},
    "DIDUD/mt/libSSCardDriver.so": {"iReadCardBas"},
    "DIDUD/zz/libReadNonContactCard.so": {
        "Mx_ReadIDCard", "Mx_IDCard_GetIDCardType", "Mx_IDCard_GetName", "Mx_IDCard_GetSex", "Mx_IDCard_GetNation",
        "Mx_IDCard_GetBirthday", "Mx_IDCard_GetAddress", "Mx_IDCard_GetID", "Mx_IDCard_GetDepartment",
        "Mx_IDCard_GetStartDate", "Mx_IDCard_GetEndDate", "Mx_IDCard_SavePhotoFile"},
    "DIDUD/xt/libIDCardReader.so": {"FindCard", "GetIDCardInfo"},
    "DIDUD/kt/libCommonInterface.so": {"OpenDevice", "CloseDevice", "TerminalGetModel", "IdReadCard"},
}


def models_with_reader(folder, reader):
    """A copy of bin/VelmModels.json whose virtual model has the reader type `reader`."""
    with open(os.path.join(BIN, "VelmModels.json"), encoding="utf-8") as f:
        table = json.load(f)
    for model in table["models"]:
        if model["model"] == VIRTUAL_MODEL:
            model["reader"] = reader
    path = os.path.join(folder, "models-%d.json" % reader)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(table, f, ensure_ascii=False)
    return path


def decoded_photo(event):
    return Image.open(io.BytesIO(base64.b64decode(event["header"], validate=True)))


class VendorReaders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="velm-vendor-readers-")
        with open(SAMPLE_CARD, encoding="utf-8") as f:
            cls.sample = f.read().replace(
                "photo = face.png", "photo = " + os.path.join(BIN, "sim", "serial_reader", "face.png"))
        cls.card = os.path.join(cls.work.name, "reader.card")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def describe(self, more="", base=None):
        """The card every stand-in reads: the sample card holder, then `more`."""
        with open(self.card, "w", encoding="utf-8") as f:
            f.write((self.sample if base is None else base) + "\n" + more)

    def service(self, reader, program=None):
        settings = "camera = virtual\nvirtual_model = %d\nmodels = %s\n" % (
            VIRTUAL_MODEL, models_with_reader(self.work.name, reader))
        extra = {} if program is None else {"program": program}
        return Service(settings=settings, env={"VELM_READER_CARD": self.card}, **extra)

    def read(self, service, steps):
        async def go():
            async with connect(service.url()) as ws:
                page = Page(ws)
                self.assertEqual((await page.ask(1))["error"], 0)
                return await steps(page)

        return run(go())

    @staticmethod
    async def id_card(page):
        reply = await page.ask(44)
        return reply["error"], await page.event(311)

    def test_the_page_reads_and_composes_the_card_through_each_reader(self):
        for reader, (backend, _) in READERS.items():
            with self.subTest(backend=backend), self.service(reader) as service:
                self.describe()
                target = os.path.join(self.work.name, "card-%d.png" % reader)

                async def steps(page):
                    fields = await self.id_card(page)
                    reply = await page.ask(46, image=target, paper=2, dir=0)
                    return fields, reply, await page.event(311)

                (error, fields), reply, composed = self.read(service, steps)
                self.assertEqual((error, fields["error"], fields["type"]), (0, 0, 0))
                for name, value in SAMPLE_FIELDS.items():
                    self.assertEqual(fields[name], value, name)
                photo = decoded_photo(fields)
                self.assertEqual((photo.format, photo.size), ("JPEG", (102, 126)))
                self.assertEqual((reply["error"], composed), (0, {"id": 311, "error": 0, "type": 1, "image": target}))
                with Image.open(target) as image:
                    # The photo lies in the front's photo box: dark pixels where the template is pale.
                    box = image.convert("RGB").crop((1 + 418, 50, 1 + 632, 315))
                    self.assertLess(min(min(p) for p in box.getdata()), 120)

    def test_social_security_card_through_the_mt_reader(self):
        with self.service(3) as service:
            self.describe()

            async def steps(page):
                reply = await page.ask(48)
                first = await page.event(313)
                self.describe("[reader]\niReadCardBas = -2201\n")
                await page.ask(48)
                return reply, first, await page.event(313)

            reply, card, no_psam = self.read(service, steps)
        self.assertEqual((reply["error"], card["error"]), (0, 0))
        self.assertEqual((card["SN"], card["SSN"], card["NO"], card["Name"], card["Ver"]),
                         ("310000", "31011519900101123X", "A12345678", "张伟", "2.00"))
        self.assertEqual((card["IC"], card["Date"], card["Term"]),
                         ("310000D15600000501A1B2C3D4E5F600", "20200101", "20300101"))
        self.assertEqual((card["Type"], card["Sex"], card["Nation"], card["Birthday"]), ("", "", "", ""))
        self.assertEqual(no_psam["error"], 52)  # PSAM card not detected

    def test_failures_reach_the_page_with_their_codes(self):
        cases = [
            (4, "[reader]\nattached = no\n", 45),                # no reader
            (5, "[reader]\nFindCard = 10\n", 46),                # no card
            (6, "[reader]\nIdReadCard = 5\n", 47),               # the read failed
            (6, "[reader]\nfault = unterminated\n", 0),          # a text without its end: read within its buffer
        ]
        for reader, more, expected in cases:
            with self.subTest(reader=reader, card=more), self.service(reader) as service:
                self.describe(more)
                error, event = self.read(service, self.id_card)
                self.assertEqual((error, event["error"]), (0, expected))
                if expected == 0:
                    self.assertEqual(event["name"], "A" * 63)
                    self.assertEqual((event["cardno"], event["header"]), ("", ""))

    def test_a_photo_that_is_not_a_bitmap_fails_the_read(self):
        block = "photo_block = " + "7" * 2048
        base = "\n".join(block if line.startswith("photo = ") else line for line in self.sample.splitlines())
        with self.service(4) as service:
            self.describe(base=base)
            error, event = self.read(service, self.id_card)
            self.assertEqual((error, event), (0, {"id": 311, "error": 1, "type": 0}))
            service.wait_log("KAD::zz_card_reader::IMK_IMAGE_To_DIB(")

    def test_a_missing_driver_or_function_fails_the_read(self):
        folder = tempfile.mkdtemp(prefix="bin-", dir=self.work.name)
        shutil.copytree(BIN, folder, symlinks=True, dirs_exist_ok=True, ignore=shutil.ignore_patterns("log"))
        os.remove(os.path.join(folder, READERS[5][1]))
        # Another vendor's driver in CommonInterface's place: none of its functions.
        shutil.copy(os.path.join(BIN, READERS[5][1]), os.path.join(folder, READERS[6][1]))
        self.describe()
        program = os.path.join(folder, "VelmPlugin")
        for reader, line in ((5, "KAD::xt_card_reader::LoadLibraryEx(%s/%s) error:" % (folder, READERS[5][1])),
                             (6, "KAD::kt_single_card_reader::GetProcAddress() missing: OpenDevice")):
            with self.subTest(reader=reader), self.service(reader, program) as service:
                error, event = self.read(service, self.id_card)
                self.assertEqual((error, event), (0, {"id": 311, "error": 1, "type": 0}))
                service.wait_log(line)

    def test_stand_ins_export_exactly_what_the_back_ends_resolve(self):
        for driver, functions in EXPORTS.items():
            symbols = subprocess.run(["nm", "-D", "--defined-only", os.path.join(BIN, driver)],
                                     capture_output=True, text=True, check=True).stdout.split("\n")
            exported = {line.split()[-1] for line in symbols if line.strip()}
            self.assertEqual(exported, functions, driver)


if __name__ == "__main__":
    unittest.main()
