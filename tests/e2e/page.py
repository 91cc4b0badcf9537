"""A page's view of the service for the end-to-end tests: its command
connection, its preview frames, the simulated camera's control and the
service on the virtual camera."""
import asyncio
import base64
import io
import json
import os
import subprocess

from PIL import Image

from harness import BIN, TIMEOUT, Service, connect, run

CAMERA_CONTROL = os.path.join(BIN, "velm-sim-camera")


class Page:
    """A page's command connection: commands answered in order, events collected aside."""

    def __init__(self, ws):
        self.ws = ws
        self.events = []

    async def ask(self, command, **members):
        members["id"] = command
        await self.ws.send(json.dumps(members))
        while True:
            message = json.loads(await asyncio.wait_for(self.ws.recv(), TIMEOUT))
            if message["id"] in (command + 1, 0):  # 0: the request failed the check
                return message
            self.events.append(message)

    async def camera_ready(self, service, camera=0):
        """Initialises, opens the camera and waits for its first frame, so a capture can follow."""
        await self.ask(1)
        await self.ask(9, index=camera)
        await preview_frames(service, camera, 1)

    async def event(self, event_id):
        for i, message in enumerate(self.events):
            if message["id"] == event_id:
                return self.events.pop(i)
        while True:
            message = json.loads(await asyncio.wait_for(self.ws.recv(), TIMEOUT))
            if message["id"] == event_id:
                return message
            self.events.append(message)


async def preview_frames(service, camera, count):
    """Receives preview frames and decodes each as the page would."""
    port = service.ports["preview0" if camera == 0 else "preview1"]
    async with connect(service.url(port)) as ws:
        frames = []
        for _ in range(count):
            text = await asyncio.wait_for(ws.recv(), TIMEOUT)
            frames.append(Image.open(io.BytesIO(base64.b64decode(text, validate=True))))
        return frames


def camera_control(service, *words):
    socket_path = os.path.join(service.runtime, "velm", "velm-camera.sock")
    result = subprocess.run([CAMERA_CONTROL, "--socket", socket_path] + [str(w) for w in words],
                            capture_output=True, timeout=TIMEOUT)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout.decode()


def virtual_service(model=5, extra="", **kwargs):
    return Service(settings="camera = virtual\nvirtual_model = %d\nvirtual_fps = 10\n%s" % (model, extra), **kwargs)


def in_session(service, steps):
    """Runs steps(page) on a command connection between an initialisation,
    which must succeed, and a de-initialisation, which always follows."""
    async def body():
        async with connect(service.url()) as ws:
            page = Page(ws)
            init = await page.ask(1)
            assert init["error"] == 0, init
            try:
                return await steps(page)
            finally:
                await page.ask(3)

    return run(body())
