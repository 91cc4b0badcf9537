"""Recording through the real service: the virtual camera's frames and its
microphone's tone go into an MP4 file that ffprobe reads as h264 + aac; the
checks of ID_StartRecord and ID_StopRecord. Durations come from the
recording's own clock (event 303), never from waiting."""
import json
import os
import resource
import signal
import subprocess
import tempfile
import unittest

from harness import TIMEOUT, connect, run
from page import Page, in_session, camera_control, virtual_service


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name,start_time,duration:format=duration",
                          "-of", "json", path], capture_output=True, check=True, timeout=TIMEOUT).stdout
    return json.loads(out)


class Recording(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = virtual_service()
        cls.work = tempfile.TemporaryDirectory(prefix="velm-recording-")

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.work.cleanup()

    def scenario(self, steps):
        return in_session(self.service, steps)

    def test_three_seconds_are_h264_and_aac_of_three_seconds(self):
        path = os.path.join(self.work.name, "consent.mp4")

        async def steps(page):
            start = await page.ask(131, index=0, width=640, height=480, file=path)
            self.assertEqual(start, {"id": 132, "error": 0})
            seconds = []
            while not seconds or seconds[-1] < 3:
                event = await page.event(303)
                self.assertEqual(event["index"], 0)
                self.assertGreater(event["size"], 0)
                seconds.append(event["sec"])
            stop = await page.ask(133)
            return seconds, stop

        seconds, stop = self.scenario(steps)
        self.assertEqual(stop, {"id": 134, "error": 0})
        # Once a second, each second once; on a loaded machine a late first
        # picture may start the count past 1, or past 3.
        self.assertEqual(seconds, sorted(set(seconds)))
        self.assertGreaterEqual(seconds[0], 1)
        info = probe(path)
        streams = {s["codec_type"]: s for s in info["streams"]}
        self.assertEqual((streams["video"]["codec_name"], streams["audio"]["codec_name"]), ("h264", "aac"))
        # At least the three seconds reported; pictures and sound end together
        # (the pictures start with the first frame, a moment after the sound).
        self.assertGreaterEqual(float(info["format"]["duration"]), 2.9)
        ends = [float(streams[kind]["start_time"]) + float(streams[kind]["duration"]) for kind in ("video", "audio")]
        self.assertLess(abs(ends[0] - ends[1]), 0.5, info)
        self.service.wait_log("Audio Device Name: VELM USB HD MIC")

    def test_checks_of_start_and_stop(self):
        mp4 = os.path.join(self.work.name, "second.mp4")

        async def steps(page):
            replies = [
                await page.ask(133),                                                               # 82
                await page.ask(131, index=0, width=640, height=480, file=os.path.join(self.work.name, "a.AVI")),
                await page.ask(131, index=2, width=640, height=480, file=mp4),                     # 11
                await page.ask(131, index=0, width=640, height=480, file=""),                      # 2
                await page.ask(131, index=0, width=640, height=480,
                               file=os.path.join(self.work.name, "missing", "x.mp4")),             # 28
                await page.ask(131, index=0, width=640, height=480, file=mp4),                     # 0
                await page.event(303),
                await page.ask(131, index=0, width=640, height=480, file=mp4),                     # 4
                await page.ask(131, index=1, width=640, height=480, file=mp4),                     # 4
                await page.ask(11, index=0),                                                       # busy
                await page.ask(133),                                                               # 0
                await page.ask(133),                                                               # 82
            ]
            return [r.get("error", r["id"]) for r in replies]

        self.assertEqual(self.scenario(steps), [82, 27, 11, 2, 28, 0, 303, 4, 4, 4, 0, 82])
        streams = [s["codec_name"] for s in probe(mp4)["streams"]]
        self.assertEqual(streams, ["h264", "aac"])

    def test_unplug_and_deinitialise_each_finish_the_file(self):
        unplugged = os.path.join(self.work.name, "unplugged.mp4")
        closed = os.path.join(self.work.name, "closed.mp4")
        with virtual_service() as service:
            async def body():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.ask(1)
                    started = [(await page.ask(131, index=0, width=640, height=480, file=closed))["error"]]
                    await page.event(303)
                    await page.ask(3)  # de-initialising ends the recording
                    await page.ask(1)
                    started.append((await page.ask(131, index=0, width=640, height=480, file=unplugged))["error"])
                    await page.event(303)
                    camera_control(service, "unplug", 0)
                    removed = await page.event(328)
                    stop = await page.ask(133)
                    await page.ask(3)
                    return started, removed, stop

            started, removed, stop = run(body())
        self.assertEqual(started, [0, 0])
        self.assertEqual(removed, {"id": 328, "index": 0})
        self.assertEqual(stop["error"], 82)
        for path in (closed, unplugged):
            info = probe(path)
            self.assertEqual([s["codec_name"] for s in info["streams"]], ["h264", "aac"], path)
            self.assertGreaterEqual(float(info["format"]["duration"]), 0.9, path)

    def test_a_full_disk_ends_the_recording_and_keeps_its_file(self):
        full = os.path.join(self.work.name, "full.mp4")
        after = os.path.join(self.work.name, "after.mp4")
        limit = 3 << 20

        def limit_file_size():
            # The service's files may not grow beyond the limit: a write
            # there fails with EFBIG, as on a full disk.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        with virtual_service(preexec=limit_file_size) as service:
            async def body():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.ask(1)
                    replies = [await page.ask(131, index=0, width=1920, height=1080, file=full)]
                    event = await page.event(303)
                    while "error" not in event:
                        event = await page.event(303)
                    replies.append(await page.ask(133))  # nothing records any more
                    replies.append(await page.ask(131, index=0, width=640, height=480, file=after))
                    await page.event(303)
                    replies.append(await page.ask(133))
                    await page.ask(3)
                    return [r["error"] for r in replies], event

            errors, ended = run(body())
            service.wait_log("REC_CALLBACK, the recording of camera 0 ended, error: 37")
        self.assertEqual(errors, [0, 82, 0, 0])
        self.assertEqual((ended["id"], ended["index"], ended["error"]), (303, 0, 37))
        self.assertLessEqual(os.path.getsize(full), limit)
        info = probe(full)
        self.assertEqual([s["codec_name"] for s in info["streams"]], ["h264", "aac"])
        # Everything up to the end is there, and every packet decodes.
        self.assertGreaterEqual(float(info["format"]["duration"]), ended["sec"])
        decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", full, "-f", "null", "-"], capture_output=True,
                                 timeout=TIMEOUT)
        self.assertEqual((decoded.returncode, decoded.stderr), (0, b""))
        self.assertEqual([s["codec_name"] for s in probe(after)["streams"]], ["h264", "aac"])

    def test_the_recording_watermarks_are_in_the_pictures(self):
        marked = os.path.join(self.work.name, "marked.mp4")
        plain = os.path.join(self.work.name, "plain.mp4")

        async def steps(page):
            replies = [await page.ask(32, index=0, type=1, pos=0, size=120, angle=0, ts=1, format=0, text="VELM",
                                      red=255, green=0, blue=0, alpha=255)]
            for path in (marked, plain):
                replies.append(await page.ask(131, index=0, width=640, height=480, file=path))
                await page.event(303)
                replies.append(await page.ask(133))
                replies.append(await page.ask(34, index=0, type=1))
            return [r["error"] for r in replies]

        self.assertEqual(self.scenario(steps), [0] * 7)
        self.assertGreater(red_pixels(marked), 20 * red_pixels(plain) + 200)


def red_pixels(path):
    """Strongly red pixels in the top-left quarter of the first picture."""
    rgb = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
                          "-"], capture_output=True, check=True, timeout=TIMEOUT).stdout
    count = 0
    for y in range(240):
        row = rgb[y * 640 * 3:(y * 640 + 320) * 3]
        for x in range(0, len(row), 3):
            if row[x] > 180 and row[x + 1] < 90 and row[x + 2] < 90:
                count += 1
    return count


if __name__ == "__main__":
    unittest.main()
