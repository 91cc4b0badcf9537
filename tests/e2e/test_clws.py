"""CLWS sends as the worker makes them: large, many, in order, and only to the client that asked."""
import asyncio
import os
import re
import subprocess
import tempfile
import unittest

from harness import BIN, TIMEOUT, connect, free_port, port_open, run, wait_until

PEER = os.environ.get("VELM_CLWS_PEER", os.path.join(BIN, "../tests/clws_peer"))


class Peer:
    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="velm-clws-")
        self.log_path = os.path.join(self.dir.name, "VELMLWS.log")
        self.port = free_port()
        self.process = subprocess.Popen([PEER, str(self.port), self.log_path])
        wait_until(lambda: port_open(self.port), what="clws_peer")

    def log(self):
        with open(self.log_path, encoding="utf-8") as f:
            return f.read()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(TIMEOUT)
        self.dir.cleanup()


class Sends(unittest.TestCase):
    def test_six_mebibyte_message_grows_the_send_buffer_to_fit(self):
        size = 6 * 1024 * 1024
        with Peer() as peer:
            async def scenario():
                async with connect("ws://127.0.0.1:%d/" % peer.port) as ws:
                    await ws.send("big %d" % size)
                    first = await asyncio.wait_for(ws.recv(), TIMEOUT)
                    await ws.send("big 10")
                    return first, await asyncio.wait_for(ws.recv(), TIMEOUT)

            big, small = run(scenario())
            self.assertEqual(len(big), size)
            self.assertEqual(set(big), {"b"})
            self.assertEqual(small, "b" * 10)
            grow = re.findall(r"LWS::SendPacket, (\d+) > (\d+), Realloc Memory\n", peer.log())
            self.assertEqual(len(grow), 1, peer.log())
            needed, old = map(int, grow[0])
            padding = needed - size
            self.assertGreater(padding, 0)
            self.assertEqual(old, 4 * 1024 * 1024 + padding)
            self.assertIn("LWS::SendPacket, Realloc Memory Success", peer.log())

    def test_messages_leave_whole_and_in_order(self):
        count = 3000
        with Peer() as peer:
            async def scenario():
                async with connect("ws://127.0.0.1:%d/" % peer.port) as ws:
                    await ws.send("burst %d" % count)
                    return [await asyncio.wait_for(ws.recv(), TIMEOUT) for _ in range(count)]

            self.assertEqual(run(scenario()), [str(i) for i in range(1, count + 1)])


if __name__ == "__main__":
    unittest.main()
