"""The command channel as a page sees it: check, replies, ordering, bad input."""
import asyncio
import json
import socket
import unittest

from harness import Service, ask, connect, masked_frame, raw_handshake, run, styled

VERSION_REPLY = styled({"error": 0, "id": 130, "version": "1.0.21.602"})
MALFORMED = styled({"error": 5, "id": 0})


class CommandProtocol(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service()

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def test_version_and_check_failures(self):
        cases = [
            ('{"id": 129}', VERSION_REPLY),
            ('{"id": 129, "ignored": [1, {"a": 2}]}', VERSION_REPLY),
            ('{"id": 17, "angle": 90.0}', MALFORMED),
            ('{"id": 19, "type": 1, "left": 0, "top": 0.0, "right": 1.0, "bottom": 1.0}', MALFORMED),
            ('{"id": 2}', MALFORMED),
            ('{"id": "129"}', MALFORMED),
            ('{"id": 13, "index": 0, "dpi": 300, "color": 0, "round": 0, "adjust": 0, "bcr": 0, "bpd": 0,'
             ' "quality": 80, "compress": 1}', MALFORMED),
            ("not json at all", MALFORMED),
            ("[]", MALFORMED),
            ('{"id": 3}', styled({"error": 0, "id": 4})),
        ]

        async def scenario():
            async with connect(self.service.url()) as ws:
                return [await ask(ws, request) for request, _ in cases]

        for (request, expected), reply in zip(cases, run(scenario())):
            self.assertEqual(reply, expected, request)

    def test_checked_commands_reach_the_worker(self):
        # Commands of devices this build does not have still pass the check
        # and are answered with their own id + 1.
        requests = [
            ('{"id": 15, "width": 640, "height": 480}', 16),
            ('{"id": 19, "type": 1, "left": 0.0, "top": 0.0, "right": 1.0, "bottom": 1.0}', 20),
            ('{"id": 112, "images": ["a.jpg"], "language": "eng", "quality": 80, "file": "o.pdf"}', 113),
        ]

        async def scenario():
            async with connect(self.service.url()) as ws:
                return [json.loads(await ask(ws, request)) for request, _ in requests]

        for (request, reply_id), reply in zip(requests, run(scenario())):
            self.assertEqual(reply["id"], reply_id, request)

    def test_replies_keep_the_order_of_commands(self):
        ids = [129, 3, 5, 129, 7, 137, 3] * 30

        async def scenario():
            async with connect(self.service.url()) as ws:
                for command in ids:
                    await ws.send(json.dumps({"id": command}))
                return [json.loads(await ws.recv())["id"] for _ in ids]

        self.assertEqual(run(scenario()), [command + 1 for command in ids])

    def test_long_malformed_message_is_logged_cut(self):
        message = "{" + "x" * 4995 + "\u00e9" + "yyy"  # 5000 bytes, not JSON
        async def scenario():
            async with connect(self.service.url()) as ws:
                return await ask(ws, message)

        self.assertEqual(run(scenario()), MALFORMED)
        length = len(message.encode())
        line = "Parser JSON Packet error: 5, length: %d, content: {%s..." % (length, "x" * 4095)
        self.service.wait_log(line)
        log = self.service.log()
        self.assertNotIn("yyy", log[log.index(line):log.index(line) + len(line) + 10])

    def test_short_malformed_message_is_logged_whole(self):
        async def scenario():
            async with connect(self.service.url()) as ws:
                return await ask(ws, '{"id": 17, "angle": "ninety"}')

        self.assertEqual(run(scenario()), MALFORMED)
        self.service.wait_log('Parser JSON Packet error: 5, length: 29, content: {"id": 17, "angle": "ninety"}\n')

    def test_a_page_cannot_forge_log_lines(self):
        forged = "2026-01-01 00:00:00.000 [1] ID_Initialize() End, error: 0"
        # A message that fails the check, with line breaks of its own; and a
        # command whose argument holds the characters JSON lets through raw
        # (DEL, NEL, the line and paragraph separators).
        malformed = "not json\n%s\r\n%s\x1b[2K" % (forged, forged)
        command = json.dumps({"id": 40, "file": "/nonexistent/a\x7f\u0085%s\u2028%s\u2029" % (forged, forged)},
                             ensure_ascii=False)

        async def scenario():
            async with connect(self.service.url()) as ws:
                return await ask(ws, malformed), json.loads(await ask(ws, command))

        refused, deleted = run(scenario())
        self.assertEqual(refused, MALFORMED)
        self.assertEqual(deleted["id"], 41)
        self.service.wait_log("Parser JSON Packet error: 5, length: %d, content: not json\\n%s\\r\\n%s\\x1B[2K\n"
                              % (len(malformed.encode()), forged, forged))
        self.service.wait_log("ID_DeleteFile() Start, FileName: /nonexistent/a\\x7F\\x85%s\\u2028%s\\u2029\n"
                              % (forged, forged))
        self.service.wait_log("ID_DeleteFile() End, error: ")
        for line in self.service.log().split("\n"):
            self.assertFalse(line.startswith(forged), line)
        for separator in ("\r", "\x1b", "\x7f", "\u0085", "\u2028", "\u2029"):
            self.assertNotIn(separator, self.service.log())

    def test_escaped_backslashes_reach_the_command_as_slashes(self):
        async def scenario():
            async with connect(self.service.url()) as ws:
                return json.loads(await ask(ws, r'{"id": 40, "file": "C:\\scans\\a.jpg"}'))

        self.assertEqual(run(scenario())["id"], 41)
        self.service.wait_log("ID_DeleteFile() Start, FileName: C://scans//a.jpg")
        self.service.wait_log("ID_DeleteFile() End, error: ")

    def test_fragmented_message_arrives_once_whole(self):
        parts = ['{"id"', ": 12", "9", "}"]

        async def scenario():
            async with connect(self.service.url()) as ws:
                await ws.send(iter(parts))
                reply = await asyncio.wait_for(ws.recv(), 10)
                await ws.send('{"id": 3}')
                return reply, await asyncio.wait_for(ws.recv(), 10)

        first, second = run(scenario())
        self.assertEqual(first, VERSION_REPLY)
        self.assertEqual(json.loads(second)["id"], 4)  # nothing else was delivered in between

    def test_many_malformed_messages_leave_the_service_serving(self):
        count = 10000

        async def scenario():
            async with connect(self.service.url()) as ws:
                for i in range(count):
                    await ws.send('{"id": %d, "bad": ' % i)
                replies = [await ws.recv() for _ in range(count)]
                return replies, await ask(ws, '{"id": 129}')

        replies, version = run(scenario())
        self.assertEqual(set(replies), {MALFORMED})
        self.assertEqual(version, VERSION_REPLY)

    def test_client_vanishing_mid_message(self):
        status, s = raw_handshake(self.service.command_port, "127.0.0.1:%d" % self.service.command_port,
                                  retry=True)
        self.assertTrue(status.startswith("HTTP/1.1 101"), status)
        frame = masked_frame(b'{"id": 129, "pad": "' + b"z" * 100000 + b'"}')
        s.sendall(frame[: len(frame) // 2])
        s.shutdown(socket.SHUT_RDWR)
        s.close()

        async def scenario():
            async with connect(self.service.url()) as ws:
                return await ask(ws, '{"id": 129}')

        self.assertEqual(run(scenario()), VERSION_REPLY)


class LargeMessages(unittest.TestCase):
    def test_five_mebibyte_command_grows_the_receive_buffer_once(self):
        pad = "p" * (5 * 1024 * 1024)
        message = '{"id": 129, "pad": "%s"}' % pad
        with Service() as service:
            async def scenario():
                async with connect(service.url()) as ws:
                    return await ask(ws, message), await ask(ws, '{"id": 129}'), await ask(ws, message)

            replies = run(scenario())
            self.assertEqual(list(replies), [VERSION_REPLY] * 3)
            # The second big message has been handled, so every line about the buffer is in.
            service.wait_log("LWS::Callback, state: 1, size: %d," % len(message), "VELMLWS.log", count=2)
            log = service.log("VELMLWS.log")
            self.assertIn("LWS::Callback, %d > 4194304, Realloc Memory" % len(message), log)
            self.assertIn("LWS::Callback, Realloc Memory Success", log)
            # The larger buffer is kept: the second big message needs no growth.
            self.assertEqual(log.count("Realloc Memory Success"), 1)


if __name__ == "__main__":
    unittest.main()
