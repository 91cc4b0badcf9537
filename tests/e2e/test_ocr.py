"""OCR through the real service: pages of Chinese and English text rendered with a Debian font, recognised by
the OCR worker into every output format, each read back by an independent reader; the checks and error codes of
the OCR commands; bad jobs, and a worker killed in the middle of a job."""
import base64
import html
import io
import os
import re
import signal
import subprocess
import tempfile
import unittest

from PIL import Image, ImageDraw, ImageFont

from harness import Service, children_named, connect, run, wait_until
from page import Page

FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"

# The page's lines. Nothing in the engine was tuned on them.
LINES = [
    "档案室文件整理与归档说明",
    "Please keep the original receipts for five years.",
    "今天下午三点在二楼会议室开会，请准时参加。",
    "Invoice number 2026-0815, total amount 3,460.00 yuan.",
    "客户服务热线全年无休，欢迎来电咨询。",
]
ID_CARD = [
    "姓名 张明华",
    "性别 男  民族 汉",
    "出生 1988年3月7日",
    "住址 北京市海淀区学院路38号",
    "公民身份号码 110108198803074512",
]


def render(path, lines, size=40, width=1500, image_format="PNG"):
    font = ImageFont.truetype(FONT, size)
    page = Image.new("RGB", (width, 120 + int(size * 1.8) * len(lines)), "white")
    draw = ImageDraw.Draw(page)
    for i, line in enumerate(lines):
        draw.text((70, 60 + int(size * 1.8) * i), line, font=font, fill="black")
    page.save(path, image_format)


def squeezed(text):
    return re.sub(r"\s+", "", text)


def distance(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (ca != cb))
    return row[len(b)]


def error_rate(expected, recognised):
    """Character error rate over the text without white space."""
    expected, recognised = squeezed(expected), squeezed(recognised)
    return distance(expected, recognised) / len(expected)


# Independent readers of each output format.
def read_txt(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def read_pdf(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], check=True, capture_output=True, text=True).stdout


def read_rtf(path):
    out = subprocess.run(["unrtf", "--html", path], check=True, capture_output=True, text=True).stdout
    body = out[out.find("<body>"):]
    return html.unescape(re.sub(r"<[^>]*>", "\n", body))


def read_docx(path):
    import docx
    return "\n".join(p.text for p in docx.Document(path).paragraphs)


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    return "\n".join("".join(str(c) for c in row if c is not None)
                     for sheet in book.worksheets for row in sheet.iter_rows(values_only=True))


def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path)
    return "\n".join("".join(str(v) for v in sheet.row_values(r))
                     for sheet in book.sheets() for r in range(sheet.nrows))


FORMATS = [("txt", read_txt), ("pdf", read_pdf), ("rtf", read_rtf), ("docx", read_docx), ("xlsx", read_xlsx),
           ("xls", read_xls)]

# A table: columns far apart on each line.
TABLE = [("品名", "数量", "金额"), ("打印纸", "12", "360.00"), ("Toner", "3", "1,290.50"), ("文件夹", "40", "96.00")]


def render_table(path):
    font = ImageFont.truetype(FONT, 40)
    page = Image.new("RGB", (1400, 120 + 80 * len(TABLE)), "white")
    draw = ImageDraw.Draw(page)
    for i, row in enumerate(TABLE):
        for j, cell in enumerate(row):
            draw.text((70 + 450 * j, 60 + 80 * i), cell, font=font, fill="black")
    page.save(path)


def xlsx_rows(path):
    import openpyxl
    sheet = openpyxl.load_workbook(path).worksheets[0]
    return [tuple(str(c) for c in row if c is not None) for row in sheet.iter_rows(values_only=True)]


def xls_rows(path):
    import xlrd
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    return [tuple(str(v) for v in sheet.row_values(r) if v != "") for r in range(sheet.nrows)]


def workers_of(pid):
    """The OCR worker processes the service started (not yet reaped included)."""
    return children_named(pid, "VelmScribe12")


def images(*paths):
    return [{"file": p} for p in paths]


class Ocr(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service(settings="camera = virtual\n")
        cls.work = tempfile.TemporaryDirectory(prefix="velm-ocr-")
        cls.page = os.path.join(cls.work.name, "page.png")
        render(cls.page, LINES)
        cls.expected = "".join(LINES)

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.work.cleanup()

    def out(self, name):
        return os.path.join(self.work.name, name)

    def scenario(self, steps):
        async def body():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                self.assertEqual((await page.ask(1))["error"], 0)
                try:
                    return await steps(page)
                finally:
                    await page.ask(3)

        return run(body())

    def document(self, files, out, **members):
        """ID_OCR_DocumentEx and its event."""
        request = dict(images=images(*files), language="ChinesePRC,English", quality=80, file=out)
        request.update(members)

        async def steps(page):
            reply = await page.ask(112, **request)
            event = await page.event(307) if reply["error"] == 0 else None
            return reply, event

        return self.scenario(steps)

    def test_every_format_is_read_back_with_the_page_text(self):
        for extension, reader in FORMATS:
            with self.subTest(format=extension):
                out = self.out("page." + extension)
                reply, event = self.document([self.page], out)
                self.assertEqual(reply, {"id": 113, "error": 0})
                self.assertEqual(event, {"id": 307, "error": 0, "type": 5, "result": out})
                rate = error_rate(self.expected, reader(out))
                self.assertLess(rate, 0.03, reader(out))
        # The PDF is searchable: the page image with the text under it.
        info = subprocess.run(["pdfimages", "-list", self.out("page.pdf")], check=True, capture_output=True,
                              text=True).stdout
        self.assertEqual(len(info.strip().splitlines()), 3, info)

    def test_a_table_becomes_cells_of_the_spreadsheets(self):
        table = self.out("table.png")
        render_table(table)
        for extension, reader in (("xlsx", xlsx_rows), ("xls", xls_rows)):
            with self.subTest(format=extension):
                out = self.out("table." + extension)
                reply, event = self.document([table], out, psm=3)
                self.assertEqual((reply["error"], event["error"]), (0, 0))
                self.assertEqual(reader(out), TABLE)

    def test_document_with_a_single_backslash_path_and_a_missing_page(self):
        """ID_OCR_Document's path written with single backslashes; three pages of which one is missing."""
        second = self.out("second.jpg")
        render(second, LINES[:2], image_format="JPEG")
        windows_path = self.page.replace("/", "\\")
        out = self.out("backslash.txt")

        async def steps(page):
            await page.ws.send('{"id": 59, "image": "%s", "file": "%s"}' % (windows_path, out))
            reply = await page.ask(129)  # answered after ID_OCR_Document's own reply
            first = await page.event(307)
            three = await page.ask(112, images=images(self.page, self.out("missing.png"), second),
                                   language="ChinesePRC,English", quality=80, file=self.out("three.txt"))
            return reply, first, three, await page.event(307)

        _, first, three, second_event = self.scenario(steps)
        self.assertEqual(first, {"id": 307, "error": 0, "type": 5, "result": out})
        self.assertLess(error_rate(self.expected, read_txt(out)), 0.03)
        self.assertEqual(three["error"], 0)
        self.assertEqual(second_event["error"], 0)
        pages = read_txt(self.out("three.txt")).split("\f")
        self.assertEqual(len(pages), 2)
        self.assertLess(error_rate("".join(LINES[:2]), pages[1]), 0.03)
        self.service.wait_log("Total number of images is 3, The number of loaded images is 2", name="VelmScribe12.log")
        self.service.wait_log("PaperSizeMode: Auto, PDFExportMode: ImageOnText, PDFAComplianceMode: None, "
                              "Quality: 80, File: " + self.out("three.txt"), name="VelmScribe12.log")

    def test_bad_jobs_end_with_clear_results_and_the_next_job_works(self):
        not_image = self.out("not-an-image.png")
        with open(not_image, "w") as f:
            f.write("plain text, no image")
        huge = self.out("huge.png")
        Image.new("1", (10000, 10000), 1).save(huge)
        cases = [
            ([self.out("missing-1.png"), self.out("missing-2.png")], self.out("a.txt"), {}, 29),
            ([], self.out("b.txt"), {}, 29),
            ([not_image], self.out("c.txt"), {}, 29),
            ([huge], self.out("d.txt"), {}, 29),
            ([self.page], self.out("no-such-folder/e.txt"), {}, 36),
            ([self.page], self.out("f.txt"), {"language": "Japanese"}, 77),
            ([self.page], self.out("g.pdf"), {"language": "ChinesePRC"}, 0),
        ]
        for files, out, members, error in cases:
            with self.subTest(files=files, out=out):
                reply, event = self.document(files, out, **members)
                self.assertEqual(reply["error"], 0)
                self.assertEqual(event["error"], error, event)
                self.assertEqual(event["result"], out if error == 0 else "null")
        self.assertFalse(workers_of(self.service.process.pid))

    def test_command_checks(self):
        async def steps(page):
            ask = page.ask
            doc = dict(images=images(self.page), language="ChinesePRC,English", quality=80)
            replies = [
                await ask(112, psm=8, file=self.out("x.txt"), **doc),                          # 78
                await ask(112, psm=-1, file=self.out("x.txt"), **doc),                         # 78
                await ask(112, file=self.out("x.txt"), **dict(doc, quality=101)),              # 21
                await ask(112, file="", **doc),                                                 # 2
                await ask(112, file=self.out("x.doc"), **doc),                                  # 31
                await ask(112, images={"file": self.page}, language="ChinesePRC,English", quality=80,
                          file=self.out("x.txt")),                                              # malformed
                await ask(59, image="", file=self.out("x.txt")),                                # 2
                await ask(61, image=self.page, type=4),                                         # 30
                await ask(61, image="", type=0),                                                # 2
                await ask(70, left=50, top=0, right=50, bottom=100, base64="QQ=="),             # 63
                await ask(70, left=0, top=0, right=101, bottom=100, base64="QQ=="),             # 63
                await ask(70, left=0, top=0, right=100, bottom=100, base64=""),                 # 2
                await ask(70, left=0, top=0, right=100, bottom=100, base64="!!not base64"),     # 58
                await ask(70, left=0, top=0, right=100, bottom=100,
                          base64=base64.b64encode(b"no image").decode()),                      # 18
                # Without "psm" the page is sized automatically; a second job waits for the first.
                await ask(112, file=self.out("y.txt"), **doc),                                 # 0
                await ask(59, image=self.page, file=self.out("z.txt")),                        # 4
            ]
            return replies, await page.event(307)

        replies, event = self.scenario(steps)
        self.assertEqual([r["error"] for r in replies], [78, 78, 21, 2, 31, 5, 2, 30, 2, 63, 63, 2, 58, 18, 0, 4])
        self.assertEqual(replies[5]["id"], 0)
        self.assertEqual(event["error"], 0)
        self.service.wait_log("PaperSizeMode: Auto", name="VelmScribe12.log")

    def test_commands_need_the_session(self):
        async def body():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                return [await page.ask(59, image=self.page, file=self.out("s.txt")),
                        await page.ask(61, image=self.page, type=0)]

        self.assertEqual([r["error"] for r in run(body())], [8, 8])

    def test_text_of_a_region(self):
        buffer = io.BytesIO()
        Image.open(self.page).save(buffer, "JPEG", quality=95)
        image = base64.b64encode(buffer.getvalue()).decode()
        with Image.open(self.page) as original:
            height = original.height
        # The region of the first three lines.
        bottom = int((60 + 72 * 3 - 10) * 100 / height)

        async def steps(page):
            reply = await page.ask(70, left=0, top=0, right=100, bottom=bottom, base64=image)
            return reply, await page.event(307)

        reply, event = self.scenario(steps)
        self.assertEqual(reply["error"], 0)
        self.assertEqual((event["error"], event["type"]), (0, 4))
        self.assertLess(error_rate("".join(LINES[:3]), event["result"]), 0.03, event["result"])
        region = os.path.join(self.service.runtime, "velm", "velm_ocr.jpg")
        with Image.open(region) as cut:
            self.assertEqual(cut.size[1], int(bottom / 100 * height))
        self.assertEqual(os.stat(region).st_mode & 0o077, 0)

    def test_paperwork_fields(self):
        card = self.out("card.png")
        render(card, ID_CARD, size=44, width=1300)
        receipt = self.out("receipt.png")
        render(receipt, LINES)

        async def steps(page):
            results = []
            for image, kind in ((card, 0), (receipt, 0), (card, 1)):
                self.assertEqual((await page.ask(61, image=image, type=kind))["error"], 0)
                results.append(await page.event(307))
            return results

        card_fields, no_card, bank = self.scenario(steps)
        self.assertEqual((card_fields["error"], card_fields["type"]), (0, 0))
        fields = card_fields["result"]
        address = fields.pop("address")
        self.assertEqual(fields, {"name": "张明华", "sex": "男", "nation": "汉", "birth": "1988-03-07",
                                  "number": "110108198803074512"})
        self.assertLess(error_rate("北京市海淀区学院路38号", address), 0.15, address)
        # A page without the card's labels: every field is missing, not empty.
        self.assertEqual(no_card["result"], {"name": None, "sex": None, "nation": None, "birth": None,
                                             "address": None, "number": None})
        self.assertEqual(bank["type"], 1)
        self.assertIsInstance(bank["result"], dict)

    def test_a_worker_killed_mid_job_ends_it_and_the_next_job_works(self):
        pid = self.service.process.pid
        # Many pages, so that the job is still running when the worker is found.
        many = images(*([self.page] * 200))

        async def steps(page):
            reply = await page.ask(112, images=many, language="ChinesePRC,English", quality=80,
                                   file=self.out("killed.txt"))
            self.assertEqual(reply["error"], 0)
            wait_until(lambda: workers_of(pid), what="the OCR worker")
            for worker in workers_of(pid):
                os.kill(worker, signal.SIGKILL)
            lost = await page.event(307)
            next_reply = await page.ask(112, images=images(self.page), language="ChinesePRC,English", quality=80,
                                        file=self.out("after.txt"))
            return lost, next_reply, await page.event(307)

        lost, reply, done = self.scenario(steps)
        self.assertEqual(lost, {"id": 307, "error": 76, "type": 5, "result": "null"})
        self.assertEqual(reply["error"], 0)
        self.assertEqual(done["error"], 0)
        self.assertLess(error_rate(self.expected, read_txt(self.out("after.txt"))), 0.03)
        self.assertFalse(workers_of(pid))
        self.service.wait_log("OCR_CALLBACK, error: 31, the OCR worker ended without a result")

    def test_a_worker_that_hangs_ends_its_job(self):
        """A worker that stops answering (stopped here) is given up after the silence limit, killed and reaped."""
        service = Service(settings="camera = virtual\n", env={"VELM_OCR_WORKER_SILENCE_MS": "3000"})
        try:
            pid = service.process.pid

            async def body():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.ask(1)
                    reply = await page.ask(112, images=images(*([self.page] * 200)), language="ChinesePRC,English",
                                           quality=80, file=self.out("hung.txt"))
                    self.assertEqual(reply["error"], 0)
                    wait_until(lambda: workers_of(pid), what="the OCR worker")
                    for worker in workers_of(pid):
                        os.kill(worker, signal.SIGSTOP)
                    event = await page.event(307)
                    await page.ask(3)
                    return event

            event = run(body())
            self.assertEqual(event, {"id": 307, "error": 76, "type": 5, "result": "null"})
            self.assertFalse(workers_of(pid))
        finally:
            service.close()

    def test_a_body_of_ten_megabytes_is_refused(self):
        many = images(*(["/" + "x" * 1000] * 10000))

        async def steps(page):
            reply = await page.ask(112, images=many, language="ChinesePRC,English", quality=80,
                                   file=self.out("big.txt"))
            event = await page.event(307) if reply["error"] == 0 else None
            after = await page.ask(112, images=images(self.page), language="ChinesePRC,English", quality=80,
                                   file=self.out("after-big.txt"))
            return reply, event, after, await page.event(307)

        reply, event, after, done = self.scenario(steps)
        self.assertNotEqual(reply["error"], 0)
        self.assertIsNone(event)
        self.assertEqual((after["error"], done["error"]), (0, 0))


if __name__ == "__main__":
    unittest.main()
