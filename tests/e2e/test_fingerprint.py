"""The fingerprint sensor through the real service and LibTMB, over each
sensor family's library and the simulated sensor velm-sim-fingerprint: a
press comes as event 322 with its image and event 324 with its feature, two
presses of one finger compare above a press of another, a stop and a close
end a job waiting for a finger, a sensor pulled out ends it with an error,
and bad records give the codes the page is told."""
import base64
import io
import os
import tempfile
import unittest

from PIL import Image

from harness import FingerprintSensor
from page import in_session, virtual_service

# (camera model, "no", family): every family the virtual models name.
FAMILIES = [(1, 1, "ZAZ"), (5, 1, "ZKT"), (5, 2, "Aratek")]
# Each family's similarity where its library calls two presses one finger.
SAME_FINGER = {"ZAZ": 120, "ZKT": 12, "Aratek": 120}
NOT_OPEN = 14
CANCELLED = 1  # LibTMB's "user cancels current operation", as the page gets it


class Fingerprint(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="velm-fingerprint-")
        cls.sensor = FingerprintSensor()
        cls.services = {model: virtual_service(model, env=cls.sensor.env) for model in (1, 5)}

    @classmethod
    def tearDownClass(cls):
        for service in cls.services.values():
            service.close()
        cls.sensor.close()
        cls.work.cleanup()

    def setUp(self):
        self.sensor.control("reset")

    async def press(self, page, finger, **image):
        """One feature job with `finger` on the sensor: its image events and its feature event."""
        self.sensor.control("finger", str(finger))
        started = await page.ask(96, **image) if image else await page.ask(94)
        self.assertEqual(started["error"], 0, started)
        feature = await page.event(324)
        images = [e for e in page.events if e["id"] == 322]
        page.events = [e for e in page.events if e["id"] != 322]
        self.sensor.control("lift")
        # The Aratek control keeps its job until it is stopped; for the others
        # the job has ended and the stop has nothing to do.
        self.assertEqual((await page.ask(98))["error"], 0)
        return images, feature

    def test_two_presses_of_one_finger_compare_above_another_finger(self):
        for model, no, family in FAMILIES:
            async def steps(page):
                opened = await page.ask(90, no=no)
                again = await page.ask(90, no=no)
                first = await self.press(page, 7, image="")
                second = await self.press(page, 7)
                other = await self.press(page, 31)
                features = [feature["feature"] for _, feature in (first, second, other)]
                same = await page.ask(100, feature1=features[0], feature2=features[1])
                different = await page.ask(100, feature1=features[0], feature2=features[2])
                closed = await page.ask(92)
                return opened, again, first, features, same, different, closed

            with self.subTest(family=family):
                opened, again, first, features, same, different, closed = in_session(self.services[model], steps)
                self.assertEqual((opened["error"], again["error"], closed["error"]), (0, 12, 0))
                images, feature = first
                self.assertEqual([(e["error"], e["freq"]) for e in images], [(0, 1)])
                picture = Image.open(io.BytesIO(base64.b64decode(images[0]["base64"], validate=True)))
                self.assertEqual(picture.format, "JPEG")
                self.assertEqual(feature["error"], 0)
                self.assertTrue(all(f != "null" for f in features), features)
                self.assertEqual((same["error"], different["error"]), (0, 0))
                self.assertGreaterEqual(same["similarity"], SAME_FINGER[family])
                self.assertLess(different["similarity"], SAME_FINGER[family])

    def test_images_saved_to_files_by_their_extension(self):
        async def steps(page):
            await page.ask(90)
            results = {}
            for name in ("press.png", "press.bmp", "press.jpeg"):
                path = os.path.join(self.work.name, name)
                images, feature = await self.press(page, 12, image=path)
                with Image.open(path) as saved:
                    results[name] = (images, feature, saved.format)
            refused = await page.ask(96, image=os.path.join(self.work.name, "press.gif"))
            unwritable = await self.press(page, 12, image=os.path.join(self.work.name, "missing", "press.png"))
            await page.ask(92)
            return results, refused, unwritable

        results, refused, unwritable = in_session(self.services[1], steps)
        self.assertEqual({name: (r[0][0]["base64"], r[1]["error"], r[2]) for name, r in results.items()},
                         {"press.png": ("null", 0, "PNG"), "press.bmp": ("null", 0, "BMP"),
                          "press.jpeg": ("null", 0, "JPEG")})
        self.assertEqual(refused["error"], 18)
        images, feature = unwritable
        # The image could not be saved (36): the ZAZ library's job ends with
        # that error, and the press's feature all the same.
        self.assertEqual([e["error"] for e in images], [36])
        self.assertEqual(feature["error"], 36)
        self.assertNotEqual(feature["feature"], "null")

    def test_stop_close_and_unplug_end_a_job_waiting_for_a_finger(self):
        # LibTMB drives the ZAZ and ZKT sensors itself: each end of a job is
        # reported, without a feature.
        for model, no, family in FAMILIES[:2]:
            async def steps(page):
                await page.ask(90, no=no)
                await page.ask(94)
                stopped = await page.ask(98)
                after_stop = await page.event(324)
                await page.ask(94)
                self.sensor.control("unplug")
                after_unplug = await page.event(324)
                self.sensor.control("plug")
                await page.ask(94)
                closed = await page.ask(92)
                after_close = await page.event(324)
                # Closed with its worker gone: it opens afresh and works.
                reopened = await page.ask(90, no=no)
                _, feature = await self.press(page, 3)
                await page.ask(92)
                return stopped, after_stop, after_unplug, closed, after_close, reopened, feature

            with self.subTest(family=family):
                stopped, after_stop, after_unplug, closed, after_close, reopened, feature = in_session(
                    self.services[model], steps)
                self.assertEqual((stopped["error"], after_stop["error"], after_stop["feature"]),
                                 (0, CANCELLED, "null"))
                self.assertNotEqual(after_unplug["error"], 0)
                self.assertEqual(after_unplug["feature"], "null")
                self.assertEqual((closed["error"], after_close["feature"]), (0, "null"))
                self.assertEqual((reopened["error"], feature["error"]), (0, 0))

    def test_the_aratek_control_stops_and_closes_without_an_event(self):
        # The control captures on its own and reports only what it captured.
        async def steps(page):
            await page.ask(90, no=2)
            await page.ask(94)
            stopped = await page.ask(98)
            again = await page.ask(94)
            closed = await page.ask(92)
            reopened = await page.ask(90, no=2)
            _, feature = await self.press(page, 3)
            await page.ask(92)
            return stopped, again, closed, reopened, feature, [e["id"] for e in page.events]

        stopped, again, closed, reopened, feature, others = in_session(self.services[5], steps)
        self.assertEqual([r["error"] for r in (stopped, again, closed, reopened, feature)], [0] * 5)
        self.assertNotEqual(feature["feature"], "null")
        self.assertNotIn(324, others)

    def test_bad_records_and_a_closed_sensor(self):
        async def steps(page):
            closed = [await page.ask(c, **a) for c, a in
                      [(92, {}), (94, {}), (98, {}), (100, {"feature1": "QQ==", "feature2": "QQ=="})]]
            second = await page.ask(90, no=3)
            await page.ask(90)
            _, feature = await self.press(page, 5)
            record = feature["feature"]
            bad = {
                "not Base64": await page.ask(100, feature1="!!!!", feature2=record),
                "empty": await page.ask(100, feature1="", feature2=record),
            }
            await page.ask(92)
            return closed, second, bad

        closed, second, bad = in_session(self.services[1], steps)
        self.assertEqual([r["error"] for r in closed], [NOT_OPEN] * 4)
        self.assertEqual(closed[3]["similarity"], 0)
        self.assertEqual(second["error"], 10)
        self.assertEqual({name: (r["error"], r["similarity"]) for name, r in bad.items()},
                         {"not Base64": (39, 0), "empty": (38, 0)})

    def test_the_end_of_the_session_closes_the_sensor(self):
        async def open_and_start(page):
            opened = await page.ask(90)
            started = await page.ask(94)
            return opened, started

        async def open_again(page):
            return await page.ask(90)

        opened, started = in_session(self.services[1], open_and_start)
        self.assertEqual((opened["error"], started["error"]), (0, 0))
        reopened = in_session(self.services[1], open_again)
        self.assertEqual(reopened["error"], 0)
        # in_session de-initialised, which closed it again.


if __name__ == "__main__":
    unittest.main()
