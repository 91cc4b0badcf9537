"""A page captured by the simulated document camera, cropped and flattened by the capture pipeline, then
recognised by the OCR worker through the service: the printed English and Chinese paragraphs come back."""
import os
import re
import tempfile
import unittest

from harness import run, connect
from page import Page, virtual_service
from test_capture import grab

# What the simulated camera's test sheet prints (its body paragraphs).
ENGLISH = ("This sheet is placed under the desk camera to check capture, cropping and recognition. "
           "The frame should show the whole page with its four corners, the printed text in English "
           "and Chinese, a QR code and a Code 128 barcode. Cropping finds the edges of the page and "
           "corrects its perspective; the codes below must decode to the text printed beside them, "
           "and the lines of text should be read back by optical character recognition.")
CHINESE = ("本页用于检查高拍仪的拍摄、裁边与识别功能。画面应完整显示整张纸及其四个角，页面上印有中英文文字、"
           "二维码和一维条码。裁边功能会找出纸张边缘并校正透视，条码应能识别为旁边印刷的内容，"
           "文字应能被光学字符识别正确读出。")


def squeezed(text):
    return re.sub(r"\s+", "", text)


def best_match_distance(pattern, text):
    """The edit distance of the pattern to the substring of the text it matches best."""
    row = [0] * (len(text) + 1)
    for i, cp in enumerate(pattern, 1):
        previous, row[0] = row[0], i
        for j, ct in enumerate(text, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (cp != ct))
    return min(row)


class CapturedPage(unittest.TestCase):
    def test_a_captured_page_is_recognised(self):
        work = tempfile.TemporaryDirectory(prefix="velm-ocr-camera-")
        self.addCleanup(work.cleanup)
        image = os.path.join(work.name, "capture.jpg")
        text = os.path.join(work.name, "capture.txt")
        with virtual_service(model=5) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.camera_ready(service)
                    self.assertEqual((await page.ask(15, index=0, width=4608, height=3456))["error"], 0)
                    self.assertEqual((await page.ask(19, type=2, left=0.0, top=0.0, right=0.0, bottom=0.0))["error"],
                                     0)
                    self.assertEqual((await page.ask(13, **grab(image, quality=95)))["error"], 0)
                    self.assertEqual((await page.event(301))["error"], 0)
                    reply = await page.ask(59, image=image, file=text)
                    return reply, await page.event(307)

            reply, event = run(scenario())
        self.assertEqual(reply["error"], 0)
        self.assertEqual(event, {"id": 307, "error": 0, "type": 5, "result": text})
        with open(text, encoding="utf-8") as f:
            recognised = squeezed(f.read())
        for paragraph in (ENGLISH, CHINESE):
            expected = squeezed(paragraph)
            with self.subTest(paragraph=paragraph[:10]):
                rate = best_match_distance(expected, recognised) / len(expected)
                self.assertLess(rate, 0.03, recognised)


if __name__ == "__main__":
    unittest.main()
