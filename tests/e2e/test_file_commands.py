"""The file commands: folders, renames, deletes, Base64 reads and PDFs, checked on the real disk."""
import base64
import io
import json
import os
import re
import subprocess
import tempfile
import unittest

from PIL import Image

from harness import Service, connect, run, wait_until
from page import Page


def jpeg_bytes(size=(320, 240), colour=(200, 30, 30), dpi=(300, 300)):
    out = io.BytesIO()
    Image.new("RGB", size, colour).save(out, "JPEG", dpi=dpi)
    return out.getvalue()


class FileCommands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service(settings="camera = virtual\n")
        cls.work = tempfile.TemporaryDirectory(prefix="velm-files-")

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.work.cleanup()

    def path(self, *parts):
        return os.path.join(self.work.name, *parts)

    def ask_all(self, requests, initialise=True):
        async def scenario():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                if initialise:
                    await page.ask(1)
                return [await page.ask(command, **members) for command, members in requests]

        return run(scenario())

    def test_every_file_command_needs_the_session(self):
        replies = self.ask_all([(36, {"folder": self.path("x")}), (38, {"file": "a", "name": "b"}),
                                (40, {"file": "a"}), (118, {"file": "a"}), (50, {"image": "a", "pdf": "b"}),
                                (76, {"base64": "QQ==", "pdf": "b"})], initialise=False)
        self.assertEqual([r["error"] for r in replies], [8] * 6)
        self.assertEqual(replies[3]["base64"], "null")

    def test_folders_renames_and_deletes(self):
        blocker = self.path("blocker")
        open(blocker, "w").close()
        for name in ("a.jpg", "taken.jpg"):
            with open(self.path(name), "w") as f:
                f.write(name)
        nested = self.path("scans", "2026", "12")
        replies = self.ask_all([
            (36, {"folder": nested}), (36, {"folder": nested}), (36, {"folder": os.path.join(blocker, "sub")}),
            (36, {"folder": ""}),
            (38, {"file": self.path("a.jpg"), "name": "b.jpg"}),
            (38, {"file": self.path("b.jpg"), "name": "taken.jpg"}),
            (38, {"file": self.path("missing.jpg"), "name": "c.jpg"}),
            (40, {"file": self.path("b.jpg")}), (40, {"file": self.path("b.jpg")}),
        ])
        self.assertEqual([r["error"] for r in replies], [0, 0, 1, 2, 0, 1, 1, 0, 1])
        self.assertTrue(os.path.isdir(nested))
        self.assertFalse(os.path.exists(self.path("a.jpg")))
        with open(self.path("taken.jpg")) as f:
            self.assertEqual(f.read(), "taken.jpg")  # never replaced
        self.assertFalse(os.path.exists(self.path("b.jpg")))
        wait_until(lambda: re.search(r"VELM_CreateFolder\(\) error: 20, .*/blocker/", self.service.log()),
                   what="the folder error in the log")
        self.service.wait_log("VELM_RenameFile, _wrename() error: 17")
        self.service.wait_log("VELM_DeleteFile() error: 2")

    def test_file_as_base64_and_its_limits(self):
        content = os.urandom(3000)
        cases = {"small": content, "empty": b"", "limit": b"x" * 10485759, "over": b"x" * 10485760}
        for name, data in cases.items():
            with open(self.path(name), "wb") as f:
                f.write(data)
        os.mkfifo(self.path("fifo"))
        replies = self.ask_all([(118, {"file": self.path(name)}) for name in
                                ("small", "empty", "limit", "over", "fifo", "missing")] + [(118, {"file": self.work.name})])
        self.assertEqual([r["error"] for r in replies], [0, 44, 0, 79, 44, 33, 44])
        self.assertEqual(base64.b64decode(replies[0]["base64"]), content)
        self.assertEqual(len(base64.b64decode(replies[2]["base64"])), 10485759)
        for reply in replies[1:2] + replies[3:]:
            self.assertEqual(reply["base64"], "null")
        self.service.wait_log("VELM_GetFileBase64, File Size(10485760) Exceed Maximum")
        # An empty file is no failure of the system.
        self.service.wait_log("VELM_GetFileBase64, GetFileSizeEx() error: 0\n")

    def test_a_reply_of_several_mebibytes_grows_the_send_buffer(self):
        data = os.urandom(4718592)  # 4.5 MiB: a 6 MiB Base64 reply
        with open(self.path("big.bin"), "wb") as f:
            f.write(data)
        reply = self.ask_all([(118, {"file": self.path("big.bin")})])[0]
        self.assertEqual(len(reply["base64"]), 6291456)
        self.assertEqual(base64.b64decode(reply["base64"]), data)
        def grown():
            grow = re.findall(r"LWS::SendPacket, (\d+) > (\d+), Realloc Memory\n", self.service.log("VELMLWS.log"))
            return grow and int(grow[-1][0]) > 6291456
        wait_until(grown, what="the send buffer's growth in the log")

    def test_pdfs_from_image_files_and_base64(self):
        jpeg = jpeg_bytes()
        with open(self.path("page.jpg"), "wb") as f:
            f.write(jpeg)
        png = io.BytesIO()
        Image.new("RGB", (200, 100), (0, 90, 200)).save(png, "PNG", dpi=(200, 200))
        with open(self.path("page.png"), "wb") as f:
            f.write(png.getvalue())
        with open(self.path("not-an-image.jpg"), "wb") as f:
            f.write(b"this is text, not an image")
        replies = self.ask_all([
            (50, {"image": self.path("page.jpg"), "pdf": self.path("from-jpeg.pdf")}),
            (50, {"image": self.path("page.png"), "pdf": self.path("from-png.pdf")}),
            (50, {"image": self.path("not-an-image.jpg"), "pdf": self.path("bad.pdf")}),
            (50, {"image": self.path("missing.jpg"), "pdf": self.path("missing.pdf")}),
            (76, {"base64": base64.b64encode(jpeg).decode(), "pdf": self.path("from-base64.pdf")}),
            (76, {"base64": base64.b64encode(png.getvalue()).decode(), "pdf": self.path("png-base64.pdf")}),
            (76, {"base64": "", "pdf": self.path("empty.pdf")}),
            (76, {"base64": "not*base64", "pdf": self.path("garbage.pdf")}),
            # A start-of-image marker and then no readable header.
            (76, {"base64": base64.b64encode(b"\xff\xd8" + bytes(range(1, 200))).decode(),
                  "pdf": self.path("headless.pdf")}),
        ])
        self.assertEqual([r["error"] for r in replies], [0, 0, 18, 33, 0, 59, 38, 58, 59])
        for name, size in (("from-jpeg.pdf", "76.8 x 57.6"), ("from-png.pdf", "72 x 36"),
                           ("from-base64.pdf", "76.8 x 57.6")):
            info = subprocess.run(["pdfinfo", self.path(name)], capture_output=True, text=True, check=True).stdout
            self.assertRegex(info, r"Pages:\s+1\n")
            self.assertRegex(info, r"Page size:\s+%s pts" % re.escape(size))
        for name in ("bad.pdf", "missing.pdf", "png-base64.pdf", "empty.pdf", "garbage.pdf", "headless.pdf"):
            self.assertFalse(os.path.exists(self.path(name)), name)


if __name__ == "__main__":
    unittest.main()
