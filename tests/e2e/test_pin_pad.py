"""The PIN pad through the real service and LibPIN, against velm-sim-pinpad
on a pseudo-terminal: keys typed on the pad arrive as event 315 with a '*'
per digit and the entry's length, Cancel, the pad's time-out and a pad
pulled out give error 48 with their texts, and no digit reaches a log."""
import os
import tempfile
import unittest

from harness import BIN, Service, Simulator, connect, run
from page import Page, in_session

SIM_PINPAD = os.path.join(BIN, "velm-sim-pinpad")
LONG_ENTRY = 0x00FF0000  # 255 s: the pad's own time-out never comes first
CANCELLED = 48


class Pad(Simulator):
    """velm-sim-pinpad linked as PINPAD in a folder."""

    def __init__(self, folder):
        super().__init__(SIM_PINPAD, folder)


async def keys(page, count):
    return [await page.event(315) for _ in range(count)]


class PinPad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="velm-pinpad-")
        cls.service = Service(settings="camera = virtual\n", env={"VELM_COM_DIR": cls.work.name})

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.work.cleanup()

    def setUp(self):
        self.pad = Pad(self.work.name)

    def tearDown(self):
        self.pad.close()

    def test_keys_arrive_as_stars_and_the_entry_as_its_length(self):
        async def steps(page):
            opened = await page.ask(52, mask=LONG_ENTRY)
            self.pad.control("type", "97531")
            self.pad.control("back")
            self.pad.control("type", "86")
            self.pad.control("enter")
            events = await keys(page, 9)
            closed = await page.ask(54)
            return opened, events, closed

        opened, events, closed = in_session(self.service, steps)
        self.assertEqual(opened["error"], 0)
        self.assertEqual([(e["error"], e["key"]) for e in events],
                         [(0, "*")] * 5 + [(0, "back")] + [(0, "*")] * 2 + [(0, "enter:6")])
        self.assertEqual(closed["error"], 0)
        self.service.wait_log("EVENT_EPP(): error: 0, Key: enter:6")
        # The PIN typed was 975386; no log of the service holds it, or what was typed.
        for name in os.listdir(self.service.logs):
            path = os.path.join(self.service.logs, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    text = f.read().decode("utf-8", "replace")
                for digits in ("975386", "97531"):
                    self.assertNotIn(digits, text, name)

    def test_cancel_time_out_and_unplug_end_the_entry_with_48(self):
        for ending, text in (("cancel", "cancel"), ("timeout", "timeout"), ("unplug", "unplugged")):
            async def steps(page):
                opened = await page.ask(52, mask=LONG_ENTRY)
                self.pad.control("type", "12")
                self.pad.control(ending)
                return opened, await keys(page, 3), await page.ask(54)

            with self.subTest(ending=ending):
                opened, events, closed = in_session(self.service, steps)
                self.assertEqual(opened["error"], 0)
                self.assertEqual([(e["error"], e["key"]) for e in events],
                                 [(0, "*"), (0, "*"), (CANCELLED, text)])
                self.assertEqual(closed["error"], 0)

        # The pad is gone: it refuses to open (15), with a line that says why.
        async def reopen(page):
            return await page.ask(52, mask=0)

        self.assertEqual(in_session(self.service, reopen)["error"], 15)
        self.service.wait_log("VELM_PK_OpenDevice, PIN_OpenDevice() error: failed to open the PIN pad")
        self.service.wait_log("PIN::OpenDevice(%s/PINPAD) error: no such device" % self.work.name)

    def test_open_twice_gives_12_and_de_initialisation_cancels_the_entry(self):
        async def steps(page):
            first = await page.ask(52, mask=LONG_ENTRY)
            second = await page.ask(52, mask=LONG_ENTRY)
            self.pad.control("type", "7")
            return first, second, await keys(page, 1)

        first, second, events = in_session(self.service, steps)
        self.assertEqual((first["error"], second["error"]), (0, 12))
        self.assertEqual([(e["error"], e["key"]) for e in events], [(0, "*")])
        # ID_Deinitialize closed the pad during the entry: the pad heard the cancel.
        self.pad.control("await", "X")
        self.assertEqual(self.pad.ask("state"), "idle")

    def test_the_commands_before_initialisation(self):
        async def go():
            async with connect(self.service.url()) as ws:
                page = Page(ws)
                return await page.ask(52, mask=0), await page.ask(54)

        opened, closed = run(go())
        self.assertEqual((opened["error"], closed["error"]), (8, 0))
        self.assertEqual(self.pad.ask("history"), "")


if __name__ == "__main__":
    unittest.main()
