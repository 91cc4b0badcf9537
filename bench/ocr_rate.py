#!/usr/bin/python3
"""OCR through the service against the tesseract command line on the same pages, in the same run.

usage: ocr_rate.py BUILD_DIR [PAGES]
Renders pages of Chinese and English text (two faces of WenQuanYi Zen Hei, three sizes, one and two columns,
some turned by a degree or two with sensor noise, as a camera sees them), recognises them all in one
ID_OCR_DocumentEx job to text, and each with `tesseract PAGE - -l chi_sim+eng` (OMP_THREAD_LIMIT=1, as the
worker runs). Prints pages per minute of both and their ratio (target: at least 0.9), and the character error
rate of both (white space ignored; target: the service's lower). Then the same error rates on the simulated
camera's test sheet and on rendered pages laid on its desk, photographed at a slight angle and flattened by the
capture pipeline first.
"""
import asyncio
import json
import os
import random
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
os.environ["VELM_BIN"] = os.path.join(os.path.abspath(sys.argv[1]), "bin")
import harness  # noqa: E402
from PIL import Image, ImageDraw, ImageFont, ImageFilter  # noqa: E402
from page import Page, camera_control, virtual_service  # noqa: E402
from test_capture import grab  # noqa: E402
from test_ocr import error_rate  # noqa: E402
from test_ocr_camera import CHINESE, ENGLISH, best_match_distance, squeezed  # noqa: E402

FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
SENTENCES = [
    "请于本月二十日前将申请材料交至服务大厅三号窗口。", "The applicant must sign every page of the form.",
    "会议纪要已经整理完毕，请各部门负责人审阅。", "Payment is due within thirty days of the invoice date.",
    "营业执照副本复印件需加盖公章后提交。", "Please bring your identity card and a recent photograph.",
    "档案借阅须登记姓名、日期和用途。", "Reference number 2026-0417 was issued on 12 March 2026.",
    "本通知自发布之日起施行，原有规定同时废止。", "Keep this receipt until the goods have been delivered.",
    "窗口工作时间为上午九点至下午五点。", "Questions about your account may be sent to the help desk.",
]


def page_lines(rng, count):
    return [rng.choice(SENTENCES) for _ in range(count)]


def render(path, rng, size, face, columns, camera):
    font = ImageFont.truetype(FONT, size, index=face)
    step = int(size * 1.9)
    if columns == 1:
        lines = page_lines(rng, 10)
        blocks = [(80, lines)]
        width = 1700
    else:
        # Two columns of short lines: the reading order is the left column, then the right.
        left = [s[:12] for s in page_lines(rng, 8)]
        right = [s[:12] for s in page_lines(rng, 8)]
        blocks = [(80, left), (80 + size * 15, right)]
        width = 160 + size * 30
    height = 160 + step * max(len(lines) for _, lines in blocks)
    image = Image.new("L", (width, height), 250)
    draw = ImageDraw.Draw(image)
    for x, lines in blocks:
        for i, line in enumerate(lines):
            draw.text((x, 80 + step * i), line, font=font, fill=20)
    if camera:
        image = image.rotate(rng.uniform(-2.0, 2.0), resample=Image.BICUBIC, expand=True, fillcolor=235)
        noise = Image.effect_noise(image.size, 18)
        image = Image.blend(image, noise, 0.12).filter(ImageFilter.GaussianBlur(0.6))
    image.convert("RGB").save(path, "JPEG", quality=90)
    return "".join(line for _, lines in blocks for line in lines)


def pages(folder, count):
    rng = random.Random(20261213)
    made = []
    for i in range(count):
        path = os.path.join(folder, "page%02d.jpg" % i)
        truth = render(path, rng, size=(28, 36, 48)[i % 3], face=(i // 3) % 2, columns=1 + (i % 4 == 3),
                       camera=i % 2 == 1)
        made.append((path, truth))
    return made


async def through_service(service, made, out):
    async with harness.connect(service.url()) as page:
        async def ask(message, want):
            await page.send(json.dumps(message))
            while True:
                reply = json.loads(await asyncio.wait_for(page.recv(), 3600))
                if reply["id"] == want:
                    return reply
        await ask({"id": 1}, 2)
        start = time.monotonic()
        reply = await ask({"id": 112, "images": [{"file": p} for p, _ in made], "language": "ChinesePRC,English",
                           "quality": 80, "file": out}, 113)
        if reply["error"] != 0:
            raise SystemExit("ocr_rate: ID_OCR_DocumentEx answered %s" % reply)
        event = None
        while event is None:
            message = json.loads(await asyncio.wait_for(page.recv(), 3600))
            if message["id"] == 307:
                event = message
        elapsed = time.monotonic() - start
        if event["error"] != 0:
            raise SystemExit("ocr_rate: the job ended with %s" % event)
        return elapsed


async def capture(service, shots):
    """Captures with automatic crop in one session; shots: (path, page FILE or None for the test sheet)."""
    async with harness.connect(service.url()) as ws:
        page = Page(ws)
        await page.camera_ready(service)
        for path, printed in shots:
            camera_control(service, "page", printed or "sheet")
            for command, members in ((15, dict(index=0, width=4608, height=3456)),
                                     (19, dict(type=2, left=0.0, top=0.0, right=0.0, bottom=0.0)),
                                     (13, grab(path, quality=95))):
                reply = await page.ask(command, **members)
                if reply["error"] != 0:
                    raise SystemExit("ocr_rate: command %d answered %s" % (command, reply))
            event = await page.event(301)
            if event["error"] != 0:
                raise SystemExit("ocr_rate: the capture ended with %s" % event)


def on_a4(source, path):
    """The page printed at the top of an A4 sheet (2480 x 3508 at 300 dpi), as the camera's desk takes it."""
    page = Image.open(source).convert("RGB")
    scale = min(2480 / page.width, 3508 / page.height)
    page = page.resize((int(page.width * scale), int(page.height * scale)), Image.LANCZOS)
    sheet = Image.new("RGB", (2480, 3508), (250, 250, 250))
    sheet.paste(page, (0, 0))
    sheet.save(path)
    return path


def camera_pages(folder, made):
    """Pages photographed by the simulated camera at its slight angle and flattened by the capture pipeline
    (LibPRX), recognised by the service and by the command line: the mean character error rates of both. The
    camera's own test sheet (its two body paragraphs, each against the stretch of the text it matches best),
    then each rendered page laid on the desk in its place ("velm-sim-camera page FILE")."""
    service_rates, cli_rates = [], []
    shots = [(os.path.join(folder, "camera%02d.jpg" % i),
              on_a4(source, os.path.join(folder, "a4-%02d.png" % i)) if source else None)
             for i, (source, _) in enumerate([(None, None)] + made)]
    with virtual_service(model=5) as service:
        harness.run(capture(service, shots))
        for (image, _), (_, truth) in zip(shots, [(None, None)] + made):
            out = image[:-len(".jpg")] + ".txt"
            harness.run(through_service(service, [(image, "")], out))
            with open(out, encoding="utf-8") as f:
                service_text = f.read()
            cli_text = subprocess.run(["tesseract", image, "-", "-l", "chi_sim+eng"],
                                      env=dict(os.environ, OMP_THREAD_LIMIT="1"), capture_output=True, text=True,
                                      check=True).stdout
            if truth is None:
                expected = [squeezed(p) for p in (ENGLISH, CHINESE)]
                total = sum(len(e) for e in expected)
                service_rates.append(sum(best_match_distance(e, squeezed(service_text)) for e in expected) / total)
                cli_rates.append(sum(best_match_distance(e, squeezed(cli_text)) for e in expected) / total)
            else:
                service_rates.append(error_rate(truth, service_text))
                cli_rates.append(error_rate(truth, cli_text))
    return sum(service_rates) / len(service_rates), sum(cli_rates) / len(cli_rates), len(service_rates)


def main():
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    with tempfile.TemporaryDirectory(prefix="velm-ocr-bench-") as folder:
        made = pages(folder, count)
        out = os.path.join(folder, "service.txt")
        with harness.Service(settings="camera = virtual\n") as service:
            service_seconds = harness.run(through_service(service, made, out))
        with open(out, encoding="utf-8") as f:
            service_texts = f.read().split("\f")
        env = dict(os.environ, OMP_THREAD_LIMIT="1")
        start = time.monotonic()
        cli_texts = [subprocess.run(["tesseract", p, "-", "-l", "chi_sim+eng"], env=env, capture_output=True,
                                    text=True, check=True).stdout for p, _ in made]
        cli_seconds = time.monotonic() - start
    service_rate, cli_rate = 60 * count / service_seconds, 60 * count / cli_seconds
    print("pages: %d" % count)
    print("service:      %6.1f pages per minute" % service_rate)
    print("command line: %6.1f pages per minute" % cli_rate)
    print("ratio:        %6.2f (target at least 0.9)" % (service_rate / cli_rate))
    service_cer = sum(error_rate(t, s) for (_, t), s in zip(made, service_texts)) / count
    cli_cer = sum(error_rate(t, c) for (_, t), c in zip(made, cli_texts)) / count
    print("character error rate, service:      %5.2f %%" % (100 * service_cer))
    print("character error rate, command line: %5.2f %% (target: the service's lower)" % (100 * cli_cer))
    with tempfile.TemporaryDirectory(prefix="velm-ocr-bench-") as folder:
        # The plain rendered pages (every other one), photographed: the turned ones are turned again.
        service_cer, cli_cer, photographed = camera_pages(folder, pages(folder, count)[::2])
    print("photographed by the camera and flattened (its test sheet and %d pages): character error rate, "
          "service %5.2f %%, command line %5.2f %%" % (photographed - 1, 100 * service_cer, 100 * cli_cer))


if __name__ == "__main__":
    main()
