#!/usr/bin/python3
"""Preview frames a page receives from the simulated document camera, per second.

usage: preview_rate.py BUILD_DIR [SECONDS]
Starts the service on the virtual camera (model 1: 2592x1944 frames at 15 per
second), opens camera 0 and counts the preview messages that arrive.
"""
import asyncio
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
os.environ["VELM_BIN"] = os.path.join(os.path.abspath(sys.argv[1]), "bin")
import harness  # noqa: E402

CAMERA_FPS = 15


async def measure(service, seconds):
    async with harness.connect(service.url()) as page:
        for command in ({"id": 1}, {"id": 9, "index": 0}):
            await page.send(json.dumps(command))
            reply = json.loads(await page.recv())
            if reply["error"] != 0:
                raise SystemExit("preview_rate: %s answered %s" % (command, reply))
        async with harness.connect(service.url(service.ports["preview0"])) as preview:
            await preview.recv()  # the first frame: the pipeline is running
            count, start = 0, time.monotonic()
            while time.monotonic() - start < seconds:
                await preview.recv()
                count += 1
            return count / (time.monotonic() - start)


def main():
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    with harness.Service(settings="camera = virtual\nvirtual_model = 1\nvirtual_fps = %d\n" % CAMERA_FPS) as service:
        rate = harness.run(measure(service, seconds))
    print("preview frames received: %.1f per second (camera sends %d at 2592x1944)" % (rate, CAMERA_FPS))


if __name__ == "__main__":
    main()
