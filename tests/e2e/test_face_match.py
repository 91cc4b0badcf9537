"""Face matching on the simulated face camera (camera 1), through the real
service and the face SDK's stand-in: the reference is a face the camera
showed, a card photo's Base64 or an image without a face, and the page
hears of each frame's face (event 67) and of the end of matching (317)."""
import base64
import io
import os
import tempfile
import unittest

from PIL import Image

from harness import Service, connect, run
from page import Page, camera_control, in_session, preview_frames, virtual_service
from test_cards import SAMPLE_CARD, Reader


def jpeg_bytes(image):
    out = io.BytesIO()
    image.convert("RGB").save(out, "JPEG", quality=92)
    return out.getvalue()


def threads_of(service):
    return len(os.listdir("/proc/%d/task" % service.process.pid))


class FaceMatch(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def on_face_camera(self, steps):
        """Runs steps(service, page, frame) in a session of a service on the
        virtual cameras whose camera 1 is open; frame is one of its preview
        frames."""
        with virtual_service() as service:
            async def opened(page):
                self.assertEqual((await page.ask(9, index=1))["error"], 0)
                frame = (await preview_frames(service, 1, 1))[0]
                return await steps(service, page, frame)

            return in_session(service, opened)

    def test_commands_refuse_what_cannot_start(self):
        with virtual_service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    r = {"not initialised": await page.ask(63, type=1, jpeg="x.jpg", threshold=50),
                         "delete not initialised": await page.ask(65)}
                    await page.ask(1)
                    r["camera closed"] = await page.ask(63, type=1, jpeg="x.jpg", threshold=50)
                    await page.ask(9, index=1)
                    frame = (await preview_frames(service, 1, 1))[0]
                    face = base64.b64encode(jpeg_bytes(frame)).decode()
                    r["type 3"] = await page.ask(63, type=3, jpeg=face, threshold=50)
                    r["threshold 101"] = await page.ask(63, type=2, jpeg=face, threshold=101)
                    r["threshold -1"] = await page.ask(63, type=2, jpeg=face, threshold=-1)
                    r["no file"] = await page.ask(63, type=1, jpeg=self.folder.name + "/none.jpg", threshold=50)
                    r["empty file"] = await page.ask(63, type=1, jpeg=self.write("empty.jpg", b""), threshold=50)
                    r["not Base64"] = await page.ask(63, type=2, jpeg="@@not base64@@", threshold=50)
                    r["Base64 of no image"] = await page.ask(
                        63, type=2, jpeg=base64.b64encode(b"plain text, no image").decode(), threshold=50)
                    r["delete not running"] = await page.ask(65)
                    await page.ask(3)
                    return r

            r = run(scenario())
            self.assertEqual({k: v["error"] for k, v in r.items()}, {
                "not initialised": 8, "delete not initialised": 8, "camera closed": 14, "type 3": 56,
                "threshold 101": 57, "threshold -1": 57, "no file": 33, "empty file": 44, "not Base64": 58,
                "Base64 of no image": 59, "delete not running": 14})

    def test_the_same_person_matches_after_five_hits(self):
        async def steps(service, page, frame):
            reference = self.write("reference.jpg", jpeg_bytes(frame))
            start = await page.ask(63, type=1, jpeg=reference, threshold=60)
            again = await page.ask(63, type=1, jpeg=reference, threshold=60)
            ended = await page.event(317)
            corners = [e for e in page.events if e["id"] == 67]
            # Matching has ended: the command that stops it finds nothing to stop.
            stop = await page.ask(65)
            others = [e for e in page.events if e["id"] == 317]
            return start, again, corners, ended, stop, others

        start, again, corners, ended, stop, others = self.on_face_camera(steps)
        self.assertEqual((start["error"], again["error"]), (0, 4))
        self.assertEqual(ended, {"id": 317, "error": 0, "type": 1})
        self.assertEqual(stop["error"], 14)
        self.assertEqual(others, [])
        # Every frame before the end carried event 67: the face's
        # rectangle, as fractions of the frame, corner by corner (all 0
        # for a frame where no face was found). The frames that scored
        # had a face, and all but the last of them came before the end.
        faces = [c for c in corners if c["x2"] > 0.0]
        self.assertGreaterEqual(len(faces), 4)
        for c in corners:
            self.assertEqual(sorted(c), ["id", "x1", "x2", "x3", "x4", "y1", "y2", "y3", "y4"])
            self.assertTrue(all(0.0 <= c[k] <= 1.0 for k in c if k != "id"), c)
        for c in faces:
            self.assertLess(c["x1"], c["x2"])
            self.assertLess(c["y1"], c["y3"])
            self.assertEqual((c["x1"], c["y1"], c["x3"], c["y3"]), (c["x4"], c["y2"], c["x2"], c["y4"]))

    def test_another_person_never_matches(self):
        async def steps(service, page, frame):
            reference = self.write("reference.jpg", jpeg_bytes(frame))
            camera_control(service, "face", "person", 7)
            start = await page.ask(63, type=1, jpeg=reference, threshold=60)
            # Far more frames with a face than a match needs (a
            # frame or two of the first person may still be on
            # their way), none of them ending matching.
            faces = 0
            while faces < 20:
                corners = await page.event(67)
                faces += 1 if corners["x2"] > 0.0 else 0
            ended = [e for e in page.events if e["id"] == 317]
            stop = await page.ask(65)
            # The same reference matches once the first person is back.
            camera_control(service, "face", "person", 0)
            again = await page.ask(63, type=1, jpeg=reference, threshold=60)
            match = await page.event(317)
            return start, ended, stop, again, match

        start, ended, stop, again, match = self.on_face_camera(steps)
        self.assertEqual((start["error"], stop["error"], again["error"]), (0, 0, 0))
        self.assertEqual(ended, [])
        self.assertEqual(match, {"id": 317, "error": 0, "type": 1})

    def test_reference_without_a_face_or_with_two_ends_matching(self):
        async def steps(service, page, frame):
            wall = Image.new("RGB", frame.size, (200, 190, 180))
            blank = await page.ask(63, type=2, jpeg=base64.b64encode(jpeg_bytes(wall)).decode(),
                                   threshold=50)
            no_face = await page.event(317)
            pair = Image.new("RGB", (frame.width * 2, frame.height))
            pair.paste(frame, (0, 0))
            pair.paste(frame, (frame.width, 0))
            two = await page.ask(63, type=1, jpeg=self.write("two.jpg", jpeg_bytes(pair)), threshold=50)
            two_faces = await page.event(317)
            return blank, no_face, two, two_faces

        blank, no_face, two, two_faces = self.on_face_camera(steps)
        self.assertEqual((blank["error"], two["error"]), (0, 0))
        self.assertEqual(no_face, {"id": 317, "error": 61, "type": 1})
        self.assertEqual(two_faces, {"id": 317, "error": 1, "type": 1})

    def test_stop_and_unplug_end_matching_and_its_worker(self):
        async def steps(service, page, frame):
            reference = self.write("reference.jpg", jpeg_bytes(frame))
            idle = threads_of(service)
            start = await page.ask(63, type=1, jpeg=reference, threshold=100)
            matching = threads_of(service)
            await page.event(67)
            stop = await page.ask(65)
            stopped = threads_of(service)
            restart = await page.ask(63, type=1, jpeg=reference, threshold=100)
            camera_control(service, "unplug", 1)
            removed = await page.event(328)
            camera_control(service, "plug")
            reopen = await page.ask(9, index=1)
            await preview_frames(service, 1, 1)
            reopened = threads_of(service)
            after = await page.ask(65)
            ended = [e for e in page.events if e["id"] == 317]
            return start, stop, restart, removed, reopen, after, ended, (idle, matching, stopped, reopened)

        start, stop, restart, removed, reopen, after, ended, threads = self.on_face_camera(steps)
        self.assertEqual([r["error"] for r in (start, stop, restart, reopen)], [0, 0, 0, 0])
        self.assertEqual(removed, {"id": 328, "index": 1})
        self.assertEqual(after["error"], 14)
        self.assertEqual(ended, [])
        idle, matching, stopped, reopened = threads
        self.assertEqual((matching, stopped, reopened), (idle + 1, idle, idle))


class FaceFromCard(unittest.TestCase):
    def test_the_card_photo_is_a_reference_as_the_event_gives_it(self):
        with tempfile.TemporaryDirectory() as com:
            reader = Reader(com)
            self.addCleanup(reader.close)
            reader.control("load", SAMPLE_CARD)
            with Service(settings="camera = virtual\n", env={"VELM_COM_DIR": com}) as service:
                async def scenario():
                    async with connect(service.url()) as ws:
                        page = Page(ws)
                        await page.ask(1)
                        await page.ask(44)
                        card = await page.event(311)
                        await page.ask(9, index=1)
                        start = await page.ask(63, type=2, jpeg=card["header"], threshold=60)
                        # Its face was found and taken: no end came while
                        # the camera showed frames, and matching runs on.
                        for _ in range(20):
                            await page.event(67)
                        ended = [e for e in page.events if e["id"] == 317]
                        stop = await page.ask(65)
                        await page.ask(3)
                        return card, start, ended, stop

                card, start, ended, stop = run(scenario())
                self.assertEqual(card["error"], 0)
                self.assertEqual((start["error"], stop["error"]), (0, 0))
                self.assertEqual(ended, [])


if __name__ == "__main__":
    unittest.main()
