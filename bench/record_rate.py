#!/usr/bin/python3
"""Recording through the service: 1920x1080 at 15 frames a second from the
simulated camera (its second camera) with its microphone's tone.

usage: record_rate.py BUILD_DIR [SECONDS]   (default 10 recorded seconds)

Records until event 303 has reported SECONDS seconds and prints whether
every second was reported (none skipped), how many frames per second the
file holds (ffprobe; 15 means no frame was dropped), and the service's
processor time (all its threads, from /proc) per recorded second. The
simulated camera draws its frames inside the service, and a recording's
frames also go to the preview, so the same camera is then opened for preview
alone for as long, and the difference is what recording itself costs.
"""
import asyncio
import json
import os
import subprocess
import sys
import tempfile
import time

E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e")
sys.path.insert(0, E2E)
os.environ["VELM_BIN"] = os.path.join(os.path.abspath(sys.argv[1]), "bin")
import harness  # noqa: E402
from page import Page  # noqa: E402

FPS = 15
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


async def measure(service, seconds, path):
    pid = service.process.pid
    async with harness.connect(service.url()) as ws:
        page = Page(ws)
        await page.ask(1)
        cpu, wall = cpu_seconds(pid), time.monotonic()
        start = await page.ask(131, index=1, width=1920, height=1080, file=path)
        if start["error"] != 0:
            raise SystemExit("record_rate: ID_StartRecord answered %s" % start)
        reported = []
        while not reported or reported[-1] < seconds:
            reported.append((await page.event(303))["sec"])
        recording = (cpu_seconds(pid) - cpu, time.monotonic() - wall)
        await page.ask(133)

        opened = await page.ask(9, index=1)
        if opened["error"] != 0:
            raise SystemExit("record_rate: ID_OpenDevice answered %s" % opened)
        cpu = cpu_seconds(pid)
        await asyncio.sleep(recording[1])
        preview = cpu_seconds(pid) - cpu
        await page.ask(11, index=1)
        await page.ask(3)
        return reported, recording, preview


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_frames,duration", "-of", "json", path],
                         capture_output=True, check=True).stdout
    stream = json.loads(out)["streams"][0]
    return int(stream["nb_frames"]), float(stream["duration"])


def main():
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    with tempfile.TemporaryDirectory(prefix="velm-record-rate-") as work:
        path = os.path.join(work, "rate.mp4")
        settings = "camera = virtual\nvirtual_model = 5\nvirtual_fps = %d\n" % FPS
        with harness.Service(settings=settings) as service:
            reported, (cpu, wall), preview = harness.run(measure(service, seconds, path))
        frames, duration = probe(path)
    skipped = sorted(set(range(1, seconds + 1)) - set(reported))
    print("recording through the service, 1920x1080 at %d fps with sound: %d s recorded in %.1f s" % (
        FPS, reported[-1], wall))
    print("  seconds reported by event 303: %s" % ("all" if not skipped else "skipped %s" % skipped))
    print("  frames in the file: %d in %.2f s, %.1f per second (camera sends %d)" % (
        frames, duration, frames / duration, FPS))
    print("  service CPU s per recorded s: %.2f recording, %.2f camera and preview alone, %.2f for recording" % (
        cpu / reported[-1], preview / reported[-1], (cpu - preview) / reported[-1]))


if __name__ == "__main__":
    main()
