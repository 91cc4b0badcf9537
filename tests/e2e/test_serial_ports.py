"""The card reader's serial port through the real service: the comN setting
that names a reader's device, a setting that names no serial line, no reader
at all, and a reader unplugged in the middle of its answer. The reader here is
the simulator, or a pseudo-terminal this test drives itself."""
import fcntl
import os
import struct
import subprocess
import termios
import time
import tempfile
import threading
import unittest

from harness import PROGRAM, TIMEOUT, Service, connect, run
from page import Page
from test_cards import SAMPLE_CARD, SIM_READER

READ_COMMAND = b"D&C00040101"
# No reader was found (LibKAD 12), and a card could not be read (LibKAD 13).
NO_READER, NOT_READ = 45, 46


def read_id_card(service):
    async def go():
        async with connect(service.url()) as ws:
            page = Page(ws)
            assert (await page.ask(1))["error"] == 0
            reply = await page.ask(44)
            return reply, await page.event(311)

    return run(go())


class UnpluggedReader:
    """A pseudo-terminal linked as COM1 that waits for the ID card read, sends
    the first bytes of an answer and hangs up, as a reader pulled out then.
    The hang-up comes once the driver's log says its command went out: before
    that, the driver still drains its command, and a hang-up there is another
    fault. Whether the first bytes reach the driver before the line drops is
    the kernel's affair; the driver must tell the hang-up either way."""

    SENT = "读卡指令发送成功"

    def __init__(self, folder):
        # The line stays up, for the driver to open, while this end holds it.
        self.master, self.slave = os.openpty()
        self.device = os.ttyname(self.slave)
        os.symlink(self.device, os.path.join(folder, "COM1"))
        self.received = b""
        self.log = None
        self.thread = threading.Thread(target=self.serve, daemon=True)

    def start(self, log):
        self.log = log
        self.thread.start()

    def serve(self):
        try:
            while READ_COMMAND not in self.received:
                chunk = os.read(self.master, 256)
                if not chunk:
                    return
                self.received += chunk
            deadline = time.monotonic() + TIMEOUT
            while not self.command_sent() and time.monotonic() < deadline:
                time.sleep(0.01)
            os.write(self.master, b"D&C0A140000000001")
            while self.waiting() and time.monotonic() < deadline:
                time.sleep(0.01)
        finally:
            os.close(self.slave)
            os.close(self.master)

    def command_sent(self):
        try:
            with open(self.log, "rb") as f:
                return self.SENT in f.read().decode("utf-16", "replace")
        except FileNotFoundError:
            return False

    def waiting(self):
        """Bytes of the answer the driver has not read yet."""
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0\0\0\0"))[0]


class SerialPorts(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="velm-serial-")
        self.com = os.path.join(self.work.name, "com")
        os.mkdir(self.com)

    def tearDown(self):
        self.work.cleanup()

    def test_the_setting_names_the_readers_device(self):
        # The simulator publishes its line in a folder the service is not told
        # of; only "com3 = <device>" leads the driver there.
        sim_folder = os.path.join(self.work.name, "sim")
        os.mkdir(sim_folder)
        reader = subprocess.Popen([SIM_READER, SAMPLE_CARD, "1", sim_folder], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT)
        try:
            self.assertTrue(reader.stdout.readline().decode().startswith("ready"))
            device = os.path.realpath(os.path.join(sim_folder, "COM1"))
            with Service(settings="camera = virtual\ncom3 = %s\n" % device,
                         env={"VELM_COM_DIR": self.com}) as service:
                reply, event = read_id_card(service)
                self.assertEqual((reply["error"], event["error"]), (0, 0))
                self.assertEqual(event["name"], "张伟")
                service.wait_log("KAD::hs_multi_card_reader::MultiReader_OpenPort(3) success")
        finally:
            reader.terminate()
            reader.wait(timeout=TIMEOUT)
            reader.stdout.close()

    def test_no_reader_gives_45_and_a_line_naming_every_path_tried(self):
        with Service(settings="camera = virtual\ncom2 = /dev/null\n", env={"VELM_COM_DIR": self.com}) as service:
            reply, event = read_id_card(service)
            self.assertEqual((reply["error"], event["error"]), (0, NO_READER))
            service.wait_log(
                "KAD::hs_multi_card_reader::MultiReader_OpenPort() error: no reader; "
                "COM1 ({0}/COM1): no such device; COM2 (/dev/null): not a serial port; "
                "COM3 to COM16 ({0}/COM3 to {0}/COM16): no such device".format(self.com))

    def test_a_reader_unplugged_mid_answer_gives_46_then_45(self):
        reader = UnpluggedReader(self.com)
        with Service(settings="camera = virtual\n", env={"VELM_COM_DIR": self.com}) as service:
            sdtapi = os.path.join(service.runtime, "velm", "duzovoziriv", "sdtapi.log")
            reader.start(sdtapi)
            reply, event = read_id_card(service)
            self.assertEqual((reply["error"], event["error"]), (0, NOT_READ))
            self.assertIn(READ_COMMAND, reader.received)
            service.wait_log("KAD::hs_multi_card_reader::MultiReader_ReadIdCard(1) error: 3")
            # The driver's own log tells what happened to the line.
            with open(sdtapi, "rb") as f:
                entries = f.read().decode("utf-16")
            self.assertIn("COM1 (%s): the line hung up after " % os.path.join(self.com, "COM1"), entries)

            # The reader is gone: the next read finds none, and says where it looked.
            reply, event = read_id_card(service)
            self.assertEqual(event["error"], NO_READER)
            service.wait_log("no reader; COM1 to COM16 ({0}/COM1 to {0}/COM16): no such device".format(self.com))
        reader.thread.join(TIMEOUT)

    def test_a_com_setting_that_is_no_absolute_path_stops_the_start(self):
        config = os.path.join(self.work.name, "VelmPlugin.conf")
        with open(config, "w") as f:
            f.write("com1 = ttyUSB0\n")
        env = dict(os.environ)
        env.pop("INVOCATION_ID", None)
        result = subprocess.run([PROGRAM, "--foreground", "--config", config], env=env, capture_output=True,
                                text=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 1)
        self.assertIn("com1: must be the absolute path of a serial device, such as /dev/ttyUSB0", result.stderr)


if __name__ == "__main__":
    unittest.main()
