"""Runs the real VelmPlugin for end-to-end tests and speaks to it as a page would.

Each service gets its own free ports, settings file, log folder and private
runtime folder, so tests can run side by side and beside a running install.
"""
import asyncio
import base64
import hashlib
import os
import signal
import socket
import subprocess
import tempfile
import time

import websockets
import websockets.exceptions

BIN = os.environ.get("VELM_BIN", os.path.join(os.path.dirname(__file__), "../../build/bin"))
PROGRAM = os.path.join(BIN, "VelmPlugin")
# Only there to end a hung test, never a measure of speed: the sanitizer build
# on a loaded two-core machine takes many times as long as a quiet one.
TIMEOUT = 60.0


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(predicate, timeout=TIMEOUT, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)



def children_named(pid, name, zombies=True):
    """The process ids of pid's children whose program is name; zombies
    (ended, not yet reaped) count unless zombies is False."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        program = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if program == name and int(fields[1]) == pid and (zombies or fields[0] != "Z"):
            found.append(int(entry))
    return found

def port_open(port, host="127.0.0.1"):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    with socket.socket(family, socket.SOCK_STREAM) as s:
        s.settimeout(0.5)
        return s.connect_ex((host, port)) == 0


class Simulator:
    """A simulator program that prints a line starting "ready" once it serves
    and takes commands through `PROGRAM --control SOCKET WORDS...`: the
    socket is the third word of that line unless the caller names it."""

    def __init__(self, program, *arguments, control_socket=None):
        self.program = program
        self.process = subprocess.Popen([program, *arguments], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        line = self.process.stdout.readline().decode()
        assert line.startswith("ready"), line
        self.control_socket = control_socket or line.split()[2]

    def ask(self, *words):
        result = subprocess.run([self.program, "--control", self.control_socket] + list(words),
                                capture_output=True, timeout=TIMEOUT)
        return result.stdout.decode().strip()

    def control(self, *words):
        """The command's answer, which must be "ok" or start "ok "."""
        reply = self.ask(*words)
        assert reply == "ok" or reply.startswith("ok "), "%s: %s" % (" ".join(words), reply)
        return reply

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=TIMEOUT)
        self.process.stdout.close()


class Service:
    """A VelmPlugin --foreground process on free ports."""

    def __init__(self, settings="", program=PROGRAM, env=None, ports=None, wait=True, preexec=None):
        self.dir = tempfile.TemporaryDirectory(prefix="velm-e2e-")
        self.logs = os.path.join(self.dir.name, "logs")
        os.mkdir(self.logs)
        self.runtime = os.path.join(self.dir.name, "tmp")
        os.mkdir(self.runtime)
        self.ports = ports or {"preview0": free_port(), "preview1": free_port(), "command": free_port()}
        self.config = os.path.join(self.dir.name, "VelmPlugin.conf")
        with open(self.config, "w") as f:
            f.write("command_port = %d\npreview_port_0 = %d\npreview_port_1 = %d\n%s\n" % (
                self.ports["command"], self.ports["preview0"], self.ports["preview1"], settings))
        self.env = dict(os.environ, LOGS_DIRECTORY=self.logs, TMPDIR=self.runtime)
        self.env.pop("INVOCATION_ID", None)
        self.env.pop("NOTIFY_SOCKET", None)
        if env:
            self.env.update(env)
        self.process = subprocess.Popen([program, "--foreground", "--config", self.config], env=self.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=preexec)
        if wait:
            self.wait_ready()

    @property
    def command_port(self):
        return self.ports["command"]

    def wait_ready(self, ports=("preview0", "preview1", "command")):
        for name in ports:
            wait_until(lambda: port_open(self.ports[name]) or self.process.poll() is not None,
                       what="port %s" % name)
            assert self.process.poll() is None, self.output()

    def url(self, port=None, host="127.0.0.1"):
        return "ws://%s:%d/" % (host, port or self.command_port)

    def log(self, name="VelmPlugin.log"):
        path = os.path.join(self.logs, name)
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_log(self, text, name="VelmPlugin.log", count=1):
        """The service's logs are queued: a line reaches the file a moment after it was printed."""
        wait_until(lambda: self.log(name).count(text) >= count, what=repr(text) + " in " + name)

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            return self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("VelmPlugin did not stop")

    def output(self):
        if self.process.poll() is None:
            return ""
        out, err = self.process.communicate()
        return (out + err).decode(errors="replace")

    def close(self):
        """Stops the service; a service that does not end cleanly (a crash, a
        sanitizer report) fails the test that used it."""
        try:
            code = self.stop()
            if code != 0:
                raise AssertionError("VelmPlugin ended with %d:\n%s" % (code, self.output()[-4000:]))
        finally:
            self.process.stdout.close()
            self.process.stderr.close()
            self.dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class FingerprintSensor(Simulator):
    """velm-sim-fingerprint on a socket of its own folder. Give its env to the
    Service, whose fingerprint libraries' stand-ins then find it; control()
    lays fingers on it ("finger 7", "lift", "fewpoints", "unplug", ...;
    sim/fingerprint/README.md)."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="velm-fp-")
        self.socket = os.path.join(self.dir.name, "fingerprint.sock")
        self.env = {"VELM_FINGERPRINT_SOCKET": self.socket}
        try:
            super().__init__(os.path.join(BIN, "velm-sim-fingerprint"), "--socket", self.socket)
        except BaseException:
            self.dir.cleanup()
            raise

    def close(self):
        super().close()
        self.dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run(coroutine):
    return asyncio.run(asyncio.wait_for(coroutine, TIMEOUT * 3))


class connect:
    """websockets.connect, usable with await and async with.

    Each port admits one client at a time, and a client that just left is let
    go by the service a moment later; so a refused handshake is retried for a
    while unless retry is False (for the tests of refusals themselves).
    """

    def __init__(self, url, retry=True, **kwargs):
        kwargs.setdefault("max_size", None)
        kwargs.setdefault("open_timeout", TIMEOUT)
        kwargs.setdefault("ping_interval", None)
        self.url, self.retry, self.kwargs, self.ws = url, retry, kwargs, None

    async def open(self):
        deadline = time.monotonic() + TIMEOUT
        while True:
            try:
                return await websockets.connect(self.url, **self.kwargs)
            except websockets.exceptions.InvalidHandshake:
                if not self.retry or time.monotonic() > deadline:
                    raise
                await asyncio.sleep(0.05)

    def __await__(self):
        return self.open().__await__()

    async def __aenter__(self):
        self.ws = await self.open()
        return self.ws

    async def __aexit__(self, *exc):
        await self.ws.close()


async def ask(ws, message):
    await ws.send(message)
    return await asyncio.wait_for(ws.recv(), TIMEOUT)


def styled(members):
    """The text jsoncpp's styled writer gives for a flat object."""
    import json
    lines = ["   %s : %s" % (json.dumps(k), json.dumps(members[k])) for k in sorted(members)]
    return "{\n" + ",\n".join(lines) + "\n}\n"


def raw_handshake(port, host_header, origin=None, address="127.0.0.1", retry=False, receive_buffer=None):
    """Sends a WebSocket upgrade by hand; gives the status line and the socket.

    With retry, a refused upgrade (the previous client not yet let go) is tried again.
    receive_buffer sets the socket's receive buffer before it connects (a client
    that stops reading then holds up little on the way)."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        status, s = _raw_handshake_once(port, host_header, origin, address, receive_buffer)
        if not retry or status.startswith("HTTP/1.1 101") or time.monotonic() > deadline:
            return status, s
        s.close()
        time.sleep(0.05)


def _raw_handshake_once(port, host_header, origin, address, receive_buffer=None):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    s = socket.socket(family, socket.SOCK_STREAM)
    if receive_buffer:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    s.settimeout(TIMEOUT)
    s.connect((address, port))
    key = base64.b64encode(os.urandom(16)).decode()
    lines = ["GET / HTTP/1.1", "Upgrade: websocket", "Connection: Upgrade",
             "Sec-WebSocket-Key: " + key, "Sec-WebSocket-Version: 13"]
    if host_header is not None:
        lines.append("Host: " + host_header)
    if origin is not None:
        lines.append("Origin: " + origin)
    s.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
    answer = b""
    try:
        while b"\r\n\r\n" not in answer:
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
    except (ConnectionResetError, socket.timeout):
        pass
    status = answer.split(b"\r\n", 1)[0].decode(errors="replace")
    if status.startswith("HTTP/1.1 101"):
        accept = base64.b64encode(hashlib.sha1(
            (key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest()).decode()
        headers = dict(line.split(":", 1) for line in answer.decode().split("\r\n")[1:] if ":" in line)
        headers = {name.strip().lower(): value.strip() for name, value in headers.items()}
        assert headers.get("sec-websocket-accept") == accept, answer
    return status, s


def masked_frame(payload, opcode=0x1, fin=True):
    """A client frame (masked), as RFC 6455 wants it."""
    mask = os.urandom(4)
    header = bytes([(0x80 if fin else 0) | opcode])
    n = len(payload)
    if n < 126:
        header += bytes([0x80 | n])
    elif n < 65536:
        header += bytes([0x80 | 126]) + n.to_bytes(2, "big")
    else:
        header += bytes([0x80 | 127]) + n.to_bytes(8, "big")
    return header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
