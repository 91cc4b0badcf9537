"""The device session on the simulated document camera: commands, previews, unplug, scan button."""
import os
import tempfile
import unittest

from PIL import Image

from harness import Service, connect, run, wait_until
from page import Page, camera_control, preview_frames, virtual_service



class SessionCommands(unittest.TestCase):
    def test_commands_need_an_initialised_session(self):
        with virtual_service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    before = [await page.ask(c, **a) for c, a in [
                        (9, {"index": 0}), (5, {}), (7, {}), (116, {"index": 0}), (120, {"value": 0}),
                        (135, {"on": 1}), (137, {}), (26, {"index": 0, "width": 640, "height": 480})]]
                    init = await page.ask(1)
                    again = await page.ask(1)
                    deinit = await page.ask(3)
                    after = await page.ask(9, index=0)
                    return before, init, again, deinit, after

            before, init, again, deinit, after = run(scenario())
            self.assertEqual([r["error"] for r in before], [8] * len(before))
            self.assertEqual(before[1]["model"], "null")
            self.assertEqual(before[6]["on"], 0)
            self.assertNotIn("list", before[3])
            self.assertEqual((init["error"], again["error"], deinit["error"], after["error"]), (0, 9, 0, 8))

    def test_open_close_resolutions_and_previews(self):
        with virtual_service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    r = {}
                    r["init"] = await page.ask(1)
                    r["model"] = await page.ask(5)
                    r["bad index"] = await page.ask(9, index=4)
                    r["open"] = await page.ask(9, index=0)
                    r["open again"] = await page.ask(9, index=0)
                    r["list"] = await page.ask(116, index=0)
                    r["first"] = await page.ask(15, width=0, height=0)
                    r["in list"] = await page.ask(15, index=0, width=2592, height=1944)
                    r["not in list"] = await page.ask(15, width=1000, height=1000)
                    r["preview while open"] = await page.ask(26, index=0, width=800, height=600)
                    r["frames"] = await preview_frames(service, 0, 3)
                    r["close"] = await page.ask(11, index=0)
                    r["close again"] = await page.ask(11, index=0)
                    r["preview closed"] = await page.ask(26, index=0, width=800, height=600)
                    r["preview bad size"] = await page.ask(26, index=0, width=801, height=600)
                    r["reopen"] = await page.ask(9, index=0)
                    r["frames after"] = await preview_frames(service, 0, 2)
                    r["second"] = await page.ask(9, index=1)
                    r["second list"] = await page.ask(116, index=1)
                    r["second frames"] = await preview_frames(service, 1, 2)
                    return r

            r = run(scenario())
            self.assertEqual(r["init"]["error"], 0)
            self.assertEqual(r["model"], {"id": 6, "error": 0, "model": "Velm KB52W A4 document camera (16 MP, stills)"})
            self.assertEqual(r["bad index"]["error"], 11)
            self.assertEqual(r["open"]["error"], 0)
            self.assertEqual(r["open again"]["error"], 12)
            self.assertEqual(r["list"]["list"], ["4608*3456", "3672*2754", "3264*2448", "2592*1944", "2048*1536",
                                                 "1600*1200"])
            self.assertEqual([r[k]["error"] for k in ("first", "in list", "not in list", "preview while open")],
                             [0, 0, 16, 12])
            for frame in r["frames"]:
                self.assertEqual((frame.format, frame.size), ("JPEG", (640, 480)))
            self.assertEqual([r[k]["error"] for k in ("close", "close again", "preview closed", "preview bad size",
                                                      "reopen", "second")], [0, 14, 0, 16, 0, 0])
            for frame in r["frames after"]:
                self.assertEqual(frame.size, (800, 600))
            self.assertEqual(r["second list"]["list"], ["1920*1080", "1280*720"])
            for frame in r["second frames"]:
                self.assertEqual(frame.size, (640, 360))

    def test_serial_number_brightness_contrast_and_buzzer(self):
        cases = [
            # model, brightness replies, contrast replies, buzzer set/get
            (5, {0: 0, 64: 0, 129: 80, -129: 80}, {10: 0, 15: 0, 4: 80, 21: 80}, True),
            (1, {0: 0, 64: 0, -128: 0, 128: 0, 129: 80}, {10: 0, 20: 0, 5: 0, 21: 80}, False),
        ]
        for model, brightness, contrast, buzzer in cases:
            with virtual_service(model) as service:
                async def scenario():
                    async with connect(service.url()) as ws:
                        page = Page(ws)
                        await page.ask(1)
                        r = {"open": await page.ask(9, index=0), "did": await page.ask(7),
                             "query": await page.ask(106)}
                        r["brightness"] = {v: (await page.ask(120, value=v))["error"] for v in brightness}
                        r["contrast"] = {v: (await page.ask(122, value=v))["error"] for v in contrast}
                        r["buzzer"] = [await page.ask(135, on=1), await page.ask(137), await page.ask(135, on=0),
                                       await page.ask(137), await page.ask(135, on=2)]
                        return r

                r = run(scenario())
                self.assertEqual(r["open"]["error"], 0)
                self.assertEqual(r["did"]["error"], 0)
                self.assertEqual(len(r["did"]["did"]), 16)
                self.assertEqual(r["query"]["did"], r["did"]["did"])
                self.assertEqual(r["brightness"], brightness, model)
                self.assertEqual(r["contrast"], contrast, model)
                on_set, on_get, off_set, off_get, bad = r["buzzer"]
                self.assertEqual(bad["error"], 80)
                if buzzer:
                    self.assertEqual((on_set["error"], on_get["on"], off_set["error"], off_get["on"]), (0, 1, 0, 0))
                else:
                    self.assertEqual((on_set["error"], on_get["error"], on_get["on"]), (10, 10, 0))
                if model == 1:
                    service.wait_log("brightness ranges(")

    def test_broken_model_table_fails_the_start_with_its_reason(self):
        with virtual_service(extra="models = /nonexistent/VelmModels.json\n") as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    return await Page(ws).ask(1)

            self.assertEqual(run(scenario())["error"], 1)
            service.wait_log("VELM_Initialize, device-model table error: /nonexistent/VelmModels.json")


    def test_a_library_that_fails_to_start_fails_the_session(self):
        # Model 2 is not one the simulated camera may present: the camera library refuses to start.
        with virtual_service(model=2) as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    return (await page.ask(1))["error"], (await page.ask(9, index=0))["error"]

            self.assertEqual(run(scenario()), (1, 8))
            service.wait_log("VELM_Initialize, DVX_Startup() error: ")


def video_devices():
    folder = "/sys/class/video4linux"
    return os.listdir(folder) if os.path.isdir(folder) else []


class CameraBackends(unittest.TestCase):
    """Which back-end serves, as the setting says and the hardware allows; the log names it."""

    def setUp(self):
        if video_devices():
            self.skipTest("this machine has video devices (%s): the tests need a desk without cameras"
                          % ", ".join(video_devices()))

    def test_v4l2_without_a_camera_answers_no_device_not_a_simulated_desk(self):
        with Service(settings="camera = v4l2\n") as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    return [(await page.ask(1))["error"], (await page.ask(5))["error"],
                            (await page.ask(9, index=0))["error"], (await page.ask(9, index=1))["error"]]

            self.assertEqual(run(scenario()), [0, 13, 13, 13])
            service.wait_log("DVX_Startup, camera back-end: V4L2 (the option backend is v4l2)")
            service.wait_log("DVX, V4L2 lists no camera")
            self.assertNotIn("Virtual", service.log())
            self.assertFalse(os.path.exists(os.path.join(service.runtime, "velm", "velm-camera.sock")))

    def test_auto_without_a_camera_serves_the_simulated_desk_and_says_so(self):
        with Service(settings="camera = auto\nvirtual_fps = 10\n") as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.ask(1)
                    return (await page.ask(9, index=0))["error"]

            self.assertEqual(run(scenario()), 0)
            service.wait_log("DVX_Startup, camera back-end: Virtual (auto: no document camera the device-model "
                             "table names is plugged in)")
            service.wait_log("is camera 0: model 5 as the simulated camera presents it")
            service.wait_log('DVX_OpenDeviceEx, "KB52W" opens Virtual 0 "KB52W" (camera 0)')


class CameraEvents(unittest.TestCase):
    def test_unplug_scan_button_and_unrequested_still(self):
        with virtual_service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.ask(1)
                    await page.ask(9, index=0)
                    camera_control(service, "scan")
                    scan = await page.event(25)
                    camera_control(service, "still")
                    still = await page.event(25)
                    camera_control(service, "unplug", 0)
                    removed = await page.event(328)
                    closed = await page.ask(11, index=0)
                    # With the document camera gone only the face camera is
                    # left, and it never becomes camera 0; with both gone
                    # there is none.
                    face_only = await page.ask(9, index=0)
                    camera_control(service, "unplug")
                    reopen = await page.ask(9, index=0)
                    model = await page.ask(5)
                    camera_control(service, "plug")
                    plugged = await page.ask(9, index=0)
                    return scan, still, removed, closed, face_only, reopen, plugged, model

            scan, still, removed, closed, face_only, reopen, plugged, model = run(scenario())
            self.assertEqual(scan, {"id": 25, "state": 1})
            self.assertEqual(still, {"id": 25, "state": 1})
            self.assertEqual(removed, {"id": 328, "index": 0})
            self.assertEqual(closed["error"], 14)
            self.assertEqual(face_only["error"], 13)
            self.assertEqual(reopen["error"], 13)
            self.assertEqual(model["error"], 13)
            self.assertEqual(plugged["error"], 0)
            service.wait_log("EVENT_Device_Remove(): index: 0")

    def test_corrupt_frames_are_dropped_and_the_preview_goes_on(self):
        with virtual_service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.camera_ready(service)
                    # Frames arriving while one is in flight are dropped, so
                    # every frame is corrupt until the pipeline has met one,
                    # however slowly it runs; then good frames come again.
                    camera_control(service, "corrupt", 10000)
                    service.wait_log("aec_proc, IMK_JPEG_To_DIB() error")
                    camera_control(service, "corrupt", 0)
                    return await preview_frames(service, 0, 3)

            for frame in run(scenario()):
                self.assertEqual(frame.size, (640, 480))

    def test_a_frame_that_does_not_decode_is_never_captured(self):
        # Model 1 captures from the last frame, not from a still.
        with virtual_service(model=1) as service, tempfile.TemporaryDirectory(prefix="velm-corrupt-") as folder:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.camera_ready(service)
                    # From here on every frame is undecodable. The pipeline
                    # hands over each frame before it takes the next, so once
                    # a second one has failed, the first is in the worker's queue.
                    camera_control(service, "corrupt", 10000)
                    wait_until(lambda: service.log().count("aec_proc, IMK_JPEG_To_DIB() error") >= 2,
                               what="two undecodable frames")
                    target = os.path.join(folder, "last-good.png")
                    reply = await page.ask(13, index=0, file=target, dpi=0, color=0, round=0, adjust=0, bcr=0,
                                           bpd=0, quality=85, compress=0)
                    return reply, await page.event(301), target

            reply, event, target = run(scenario())
            self.assertEqual(reply["error"], 0)
            self.assertEqual(event["error"], 0, event)
            self.assertEqual(event["file1"], target)
            with Image.open(target) as image:
                self.assertEqual(image.format, "PNG")

    def test_closing_while_frames_are_in_flight(self):
        with virtual_service(extra="virtual_fps = 30\n") as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.ask(1)
                    replies = []
                    for _ in range(8):
                        replies.append((await page.ask(9, index=0))["error"])
                        replies.append((await page.ask(11, index=0))["error"])
                    replies.append((await page.ask(11, index=0))["error"])
                    return replies

            self.assertEqual(run(scenario()), [0, 0] * 8 + [14])

    def test_lost_page_closes_the_cameras(self):
        with virtual_service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    await page.ask(1)
                    await page.ask(9, index=0)

            run(scenario())
            service.wait_log("ID_Deinitialize() End, error: 0")

            async def again():
                async with connect(service.url()) as ws:
                    page = Page(ws)
                    return (await page.ask(9, index=0))["error"], (await page.ask(1))["error"], \
                        (await page.ask(9, index=0))["error"]

            self.assertEqual(run(again()), (8, 0, 0))


if __name__ == "__main__":
    unittest.main()
