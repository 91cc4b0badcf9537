"""The three WebSocket ports: who may connect, how many at once, and what a client that stops reading costs."""
import asyncio
import base64
import io
import json
import os
import re
import socket
import unittest

from PIL import Image

import websockets
import websockets.exceptions

from harness import (TIMEOUT, Service, ask, connect, masked_frame, port_open, raw_handshake, run, styled,
                     wait_until)
from page import Page, virtual_service

VERSION_REPLY = styled({"error": 0, "id": 130, "version": "1.0.21.602"})


def listening_addresses(port):
    """Local addresses with a socket listening on the port, from /proc/net."""
    found = set()
    for table, width in (("/proc/net/tcp", 8), ("/proc/net/tcp6", 32)):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            address, hex_port = fields[1].split(":")
            if int(hex_port, 16) == port and fields[3] == "0A":  # LISTEN
                found.add(address)
    return found


class OneClientPerPort(unittest.TestCase):
    def test_second_client_is_refused_until_the_first_leaves(self):
        with Service() as service:
            for name in ("preview0", "preview1", "command"):
                port = service.ports[name]

                async def scenario():
                    first = await connect(service.url(port))
                    with self.assertRaises(websockets.exceptions.InvalidHandshake):
                        await connect(service.url(port), retry=False)
                    await first.close()
                    # The close is handled on the endpoint's thread; connect retries meanwhile.
                    second = await connect(service.url(port))
                    reply = await ask(second, '{"id": 129}') if name == "command" else None
                    await second.close()
                    return reply

                reply = run(scenario())
                if name == "command":
                    self.assertEqual(reply, VERSION_REPLY)

    def test_preview_ports_ignore_what_clients_send(self):
        with Service() as service:
            async def scenario():
                async with connect(service.url(service.ports["preview0"])) as ws:
                    await ws.send('{"id": 129}')
                    with self.assertRaises(asyncio.TimeoutError):
                        await asyncio.wait_for(ws.recv(), 0.5)

            run(scenario())


class Access(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service(settings="allow_origin = https://counter.bank.example\n"
                                       "allow_host = desk-17.branch.local\n")

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def closes(self):
        return self.service.log("VELMLWS.log").count("LWS::Callback, state: 2")

    def handshake(self, host, origin, address="127.0.0.1"):
        status, s = raw_handshake(self.service.command_port, host, origin, address)
        s.close()
        return status.startswith("HTTP/1.1 101")

    def test_origin_and_host_are_checked_during_the_handshake(self):
        port = self.service.command_port
        cases = [
            ("127.0.0.1:%d" % port, None, True),
            ("localhost:%d" % port, "http://localhost:8080", True),
            ("127.0.0.1:%d" % port, "http://127.0.0.1:%d" % port, True),
            ("127.0.0.1:%d" % port, "https://counter.bank.example", True),
            ("desk-17.branch.local:%d" % port, "https://counter.bank.example", True),
            ("127.0.0.1:%d" % port, "https://evil.example", False),
            ("127.0.0.1:%d" % port, "http://localhost.evil.example", False),
            ("127.0.0.1:%d" % port, "null", False),
            ("rebound.evil.example:%d" % port, "http://localhost:8080", False),
            ("rebound.evil.example:%d" % port, None, False),
            (None, None, False),
        ]
        for host, origin, admitted in cases:
            closes = self.closes()
            self.assertEqual(self.handshake(host, origin), admitted, (host, origin))
            if admitted:
                # The next case may knock only once this client has left.
                wait_until(lambda: self.closes() > closes, what="close of the admitted client")
        self.service.wait_log("refused origin: https://evil.example, port: %d" % port, "VELMLWS.log")
        self.service.wait_log("refused host: rebound.evil.example:%d, port: %d" % (port, port), "VELMLWS.log")

    def test_refused_page_gets_no_command_through(self):
        async def scenario():
            with self.assertRaises(websockets.exceptions.InvalidHandshake):
                await connect(self.service.url(), origin="https://evil.example", retry=False)

        run(scenario())


class Listening(unittest.TestCase):
    def test_ports_listen_on_loopback_only(self):
        with Service() as service:
            for name, port in service.ports.items():
                addresses = listening_addresses(port)
                self.assertTrue(addresses, name)
                self.assertTrue(addresses <= {"0100007F", "00000000000000000000000001000000"}, addresses)

    def test_ipv6_loopback_client(self):
        if not socket.has_ipv6 or not port_open_v6_capable():
            self.skipTest("no IPv6 loopback on this machine")
        with Service() as service:
            # Service() waits for the IPv4 listeners; the IPv6 one is made
            # a moment after them.
            wait_until(lambda: port_open(service.command_port, "::1"), what="the command port on ::1")

            async def scenario():
                async with connect(service.url(host="[::1]")) as ws:
                    return await ask(ws, '{"id": 129}')

            self.assertEqual(run(scenario()), VERSION_REPLY)

    def test_taken_command_port_leaves_the_previews_up(self):
        blocker = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        blocker.bind(("127.0.0.1", 0))
        blocker.listen(1)
        taken = blocker.getsockname()[1]
        try:
            from harness import free_port
            ports = {"preview0": free_port(), "preview1": free_port(), "command": taken}
            with Service(ports=ports, wait=False) as service:
                service.wait_ready(("preview0", "preview1"))
                service.wait_log("StartupService() error, port: %d\n" % taken)
                log = service.log()
                self.assertIn("StartupService() success, port: %d\n" % ports["preview0"], log)
                self.assertIn("StartupService() success, port: %d\n" % ports["preview1"], log)
                self.assertIsNone(service.process.poll())
        finally:
            blocker.close()


def port_open_v6_capable():
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.bind(("::1", 0))
        return True
    except OSError:
        return False


class LostPage(unittest.TestCase):
    def test_closing_the_page_queues_one_deinitialize(self):
        with Service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    await ask(ws, '{"id": 129}')

            run(scenario())
            service.wait_log("ID_Deinitialize() End, error: 0\n")
            self.assertEqual(service.log().count("ID_Deinitialize() Start"), 1)

            async def again():
                async with connect(service.url()) as ws:
                    return json.loads(await ask(ws, '{"id": 129}'))

            self.assertEqual(run(again())["version"], "1.0.21.602")

    def test_replies_for_a_page_that_left_never_reach_the_next(self):
        with Service() as service:
            async def leaving_page():
                ws = await connect(service.url())
                for _ in range(500):
                    await ws.send('{"id": 129}')
                await ws.close()

            async def next_page():
                ws = await connect(service.url())
                reply = await ask(ws, '{"id": 5}')
                await ws.close()
                return json.loads(reply)

            run(leaving_page())
            # Neither the left page's version replies nor its ID_Deinitialize reply arrive here.
            self.assertEqual(run(next_page())["id"], 6)


def read_frame(s):
    """One server frame (never masked) off a raw socket: (opcode, payload)."""
    def exactly(n):
        data = b""
        while len(data) < n:
            chunk = s.recv(n - len(data))
            if not chunk:
                raise ConnectionError("the connection ended")
            data += chunk
        return data

    head = exactly(2)
    length = head[1] & 0x7F
    if length >= 126:
        length = int.from_bytes(exactly(2 if length == 126 else 8), "big")
    return head[0] & 0x0F, exactly(length)


class ClientsThatStopReading(unittest.TestCase):
    """A client that connects and stops reading costs the service a bounded amount of memory."""

    # Many megabytes go through the service before its bound is reached, which
    # takes a while in the race detector's build on a busy machine.
    PATIENCE = TIMEOUT * 6

    def test_a_preview_client_that_stops_reading_is_kept_to_the_newest_frame(self):
        with virtual_service(extra="virtual_fps = 30\n") as service:
            port = service.ports["preview0"]
            status, stalled = raw_handshake(port, "127.0.0.1:%d" % port, retry=True, receive_buffer=4096)
            self.assertTrue(status.startswith("HTTP/1.1 101"), status)
            try:
                async def open_camera():
                    async with connect(service.url()) as ws:
                        page = Page(ws)
                        self.assertEqual((await page.ask(1))["error"], 0)
                        self.assertEqual((await page.ask(9, index=0))["error"], 0)
                        # The frames the stalled client does not take are replaced, not piled up.
                        thinned = "LWS::SendPacket, client does not read, only the newest message waits, port: %d" % port
                        await asyncio.get_running_loop().run_in_executor(None, lambda: wait_until(
                            lambda: thinned in service.log("VELMLWS.log"), self.PATIENCE, "the thinning line"))
                        # The service goes on answering commands meanwhile.
                        return await page.ask(129)

                version = asyncio.run(asyncio.wait_for(open_camera(), self.PATIENCE + TIMEOUT))
                self.assertEqual(version["version"], "1.0.21.602")
                # Read again, the client gets whole frames that decode.
                for _ in range(3):
                    opcode, payload = read_frame(stalled)
                    self.assertEqual(opcode, 1)
                    with Image.open(io.BytesIO(base64.b64decode(payload, validate=True))) as frame:
                        self.assertEqual(frame.format, "JPEG")
            finally:
                stalled.close()

    def test_a_page_that_stops_reading_is_disconnected_with_a_log_line(self):
        with Service() as service:
            # Each reply carries the file as Base64: about 13 MiB.
            path = os.path.join(service.dir.name, "big.bin")
            with open(path, "wb") as f:
                f.write(os.urandom(10 * 1000 * 1000))
            status, stalled = raw_handshake(service.command_port, "127.0.0.1:%d" % service.command_port, retry=True,
                                            receive_buffer=4096)
            self.assertTrue(status.startswith("HTTP/1.1 101"), status)
            try:
                # 10 replies are 130 MiB, more than the bound and all that sockets
                # hold (a few MiB) and one reply half written; the page reads none.
                stalled.sendall(masked_frame(b'{"id": 1}'))
                for _ in range(10):
                    stalled.sendall(masked_frame(json.dumps({"id": 118, "file": path}).encode()))
                line = re.compile(r"LWS::SendPacket, client does not read, (\d+) > 67108864 bytes waiting, "
                                  r"Close Connection, port: %d\n" % service.command_port)
                wait_until(lambda: line.search(service.log("VELMLWS.log")), self.PATIENCE, "the disconnection in the log")
                self.assertGreater(int(line.search(service.log("VELMLWS.log")).group(1)), 67108864)
                # Losing the page is what it always is: the devices are closed.
                wait_until(lambda: "ID_Deinitialize() End, error: 0\n" in service.log(), self.PATIENCE,
                           "the devices closed")
            finally:
                stalled.close()

            # The port is free for the next page, which is answered.
            async def next_page():
                async with connect(service.url()) as ws:
                    return json.loads(await ask(ws, '{"id": 129}'))

            self.assertEqual(run(next_page())["version"], "1.0.21.602")


if __name__ == "__main__":
    unittest.main()
