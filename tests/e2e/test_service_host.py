"""The process shell: how it starts, tells systemd, logs and stops."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import unittest

from harness import PROGRAM, Service, TIMEOUT, free_port, port_open, wait_until


class StartModes(unittest.TestCase):
    def test_started_by_hand_without_foreground_prints_a_hint_and_exits(self):
        env = dict(os.environ)
        env.pop("INVOCATION_ID", None)
        result = subprocess.run([PROGRAM], env=env, capture_output=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(len(lines), 1)
        self.assertIn("--foreground", lines[0])

    def test_systemd_start_serves_and_reports_ready_and_stopping(self):
        folder = tempfile.mkdtemp(prefix="velm-notify-")
        try:
            path = os.path.join(folder, "notify")
            sink = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
            sink.bind(path)
            sink.settimeout(TIMEOUT)
            with Service(env={"INVOCATION_ID": "e2e", "NOTIFY_SOCKET": path}) as service:
                self.assertEqual(sink.recv(256), b"READY=1")
                self.assertEqual(service.stop(), 0)
                self.assertEqual(sink.recv(256), b"STOPPING=1")
            sink.close()
        finally:
            shutil.rmtree(folder)

    def test_bad_settings_file_is_refused_with_its_reason(self):
        with tempfile.NamedTemporaryFile("w", suffix=".conf") as conf:
            conf.write("command_port = seventy\n")
            conf.flush()
            result = subprocess.run([PROGRAM, "--foreground", "--config", conf.name],
                                    capture_output=True, timeout=TIMEOUT)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("command_port", result.stderr.decode())


class Lifecycle(unittest.TestCase):
    def test_start_and_stop_lines_in_order(self):
        with Service() as service:
            service.wait_log("StartupService() success, port: %d\n" % service.command_port)
            self.assertEqual(service.stop(signal.SIGINT), 0)
            log = service.log()
        p0, p1, cmd = service.ports["preview0"], service.ports["preview1"], service.ports["command"]
        expected = [
            "VELM Plugin Version: 1.0.21.602\n",
            "Startup() success\n",
            "StartupService() success, port: %d\n" % p0,
            "StartupService() success, port: %d\n" % p1,
            "StartupService() success, port: %d\n" % cmd,
            "CleanupService() success, port: %d\n" % p0,
            "CleanupService() success, port: %d\n" % p1,
            "CleanupService() success, port: %d\n" % cmd,
            "Cleanup() success\n",
        ]
        positions = [log.find(line) for line in expected]
        self.assertNotIn(-1, positions, log)
        self.assertEqual(positions, sorted(positions), log)
        for port in (p0, p1, cmd):
            self.assertFalse(port_open(port))

    def test_logs_are_private_utf8_lines_with_time_stamps(self):
        with Service() as service:
            service.wait_log("Startup() success")
            path = os.path.join(service.logs, "VelmPlugin.log")
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
            first = service.log().splitlines()[0]
            self.assertRegex(first, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} .*VELM Plugin Version: 1\.0\.21\.602$")

    def test_program_folder_without_a_log_folder_still_serves(self):
        folder = tempfile.mkdtemp(prefix="velm-ro-")
        try:
            program_dir = os.path.join(folder, "bin")
            shutil.copytree(os.path.dirname(PROGRAM), program_dir, symlinks=True)
            # A file where the log folder should be: it can never be created.
            with open(os.path.join(program_dir, "log"), "w") as f:
                f.write("not a folder")
            os.chmod(program_dir, 0o555)
            service = Service(program=os.path.join(program_dir, "VelmPlugin"),
                              env={"LOGS_DIRECTORY": ""}, wait=False)
            try:
                service.wait_ready()
                import asyncio
                from harness import ask, connect, run

                async def scenario():
                    async with connect(service.url()) as ws:
                        return await ask(ws, '{"id": 129}')

                self.assertIn('"version" : "1.0.21.602"', run(scenario()))
                self.assertEqual(service.stop(), 0)
            finally:
                service.close()
        finally:
            os.chmod(os.path.join(folder, "bin"), 0o755)
            shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()
