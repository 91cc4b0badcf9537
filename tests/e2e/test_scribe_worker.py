"""VelmScribe12 on its own, served by a front end written here from the record layouts alone: the request
header and body, the progress and final messages, the result codes, the log's first and last lines, the crash
report, and the check that only the process that started the worker may serve it."""
import glob
import os
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile

from harness import BIN, TIMEOUT, wait_until
from test_ocr import LINES, error_rate, render

WORKER = os.path.join(BIN, "VelmScribe12")
ENGINE = os.path.join(BIN, "OcrEngine", "libOcrEngine.so")
TEST_ENGINES = os.path.join(BIN, "..", "tests")
SOCKET_NAME = "VELM_OCR_PIPE_NAME_5D0E3C71-8A2F-4B96-B1C4-7E3F09A6D258"
HEADER_SIZE = 6172
MESSAGE_SIZE = 16396


def field(text, units=1024):
    data = text.encode("utf-16-le")
    return (data + b"\0" * (units * 2))[:units * 2]


def header(out, fmt, paper=1, quality=80, pdf_mode=1, pdfa=0, engine=ENGINE, language="ChinesePRC,English",
           body_bytes=0):
    data = (struct.pack("<I", 0) + field(engine) + field(language) +
            struct.pack("<5i", paper, quality, fmt, pdf_mode, pdfa) + field(out) + struct.pack("<I", body_bytes))
    assert len(data) == HEADER_SIZE
    return data


class Worker:
    """A front end: listens on the worker's socket, starts the worker and serves it one job."""

    def __init__(self, folder):
        self.folder = folder
        self.runtime = os.path.join(folder, "tmp")
        os.makedirs(os.path.join(self.runtime, "velm"), mode=0o700, exist_ok=True)
        self.log = os.path.join(folder, "VelmScribe12.log")
        path = os.path.join(self.runtime, "velm", SOCKET_NAME)
        if os.path.exists(path):
            os.unlink(path)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.listener.bind(path)
        self.listener.listen(1)
        self.listener.settimeout(TIMEOUT)
        self.process = subprocess.Popen([WORKER, "ocr", self.log], env=dict(os.environ, TMPDIR=self.runtime))
        self.connection = None

    def accept(self):
        self.connection, _ = self.listener.accept()
        self.connection.settimeout(TIMEOUT)
        return self

    def job(self, json_text, out, fmt, **options):
        body = json_text.encode("utf-16-le") + b"\0\0"
        self.connection.send(header(out, fmt, body_bytes=len(body), **options))
        self.connection.send(body)
        return self.messages()

    def messages(self):
        """Every message up to the final one (kind 4) or the end of the connection."""
        messages = []
        while True:
            data = self.connection.recv(MESSAGE_SIZE + 100)
            if not data:
                return messages
            self.assertSize(data)
            result, progress, kind = struct.unpack("<3i", data[:12])
            path = data[12:].decode("utf-16-le").split("\0")[0]
            messages.append((result, progress, kind, path))
            if kind == 4:
                return messages

    @staticmethod
    def assertSize(data):
        assert len(data) == MESSAGE_SIZE, len(data)

    def close(self):
        for s in (self.connection, self.listener):
            if s is not None:
                s.close()
        try:
            return self.process.wait(timeout=TIMEOUT)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()

    def log_text(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()


class ScribeWorker(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="velm-scribe-")
        cls.page = os.path.join(cls.work.name, "page.png")
        render(cls.page, LINES)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def run_job(self, json_text, out, fmt, **options):
        folder = tempfile.mkdtemp(dir=self.work.name)
        worker = Worker(folder).accept()
        try:
            messages = worker.job(json_text, out, fmt, **options)
        finally:
            code = worker.close()
        self.assertEqual(code, 0)
        return messages, worker.log_text()

    def test_a_job_reports_every_stage_of_every_page_then_its_result(self):
        out = os.path.join(self.work.name, "two.txt")
        json_text = '{"images": [{"file": "%s"}, {"file": "%s"}]}' % (self.page, self.page)
        messages, log = self.run_job(json_text, out, 1)
        progress = sorted((kind, count) for _, count, kind, _ in messages[:-1])
        self.assertEqual(progress, [(kind, count) for kind in range(4) for count in (1, 2)])
        self.assertTrue(all(result == 0 and path == "" for result, _, _, path in messages[:-1]))
        self.assertEqual(messages[-1], (0, 0, 4, out))
        with open(out, encoding="utf-8") as f:
            pages = f.read().split("\f")
        self.assertEqual(len(pages), 2)
        self.assertLess(error_rate("".join(LINES), pages[1]), 0.03)
        lines = log.strip().splitlines()
        self.assertTrue(lines[0].endswith("VelmScribe12 Process Start"), lines[0])
        self.assertTrue(lines[-1].endswith("VelmScribe12 Process End, error: 0"), lines[-1])

    def test_result_codes(self):
        page = self.page
        missing = os.path.join(self.work.name, "missing.png")
        one = '{"images": [{"file": "%s"}]}' % page
        cases = [
            ("engine missing", one, 1, {"engine": "/nonexistent/libOcrEngine.so"}, 9),
            ("no InitializeEngine", one, 1, {"engine": os.path.join(BIN, "libLibUTK.so")}, 10),
            ("InitializeEngine fails", one, 1,
             {"engine": os.path.join(TEST_ENGINES, "libvelm_test_engine_init_fails.so")}, 56),
            ("no multi-processing parameters", one, 1,
             {"engine": os.path.join(TEST_ENGINES, "libvelm_test_engine_no_threads.so")}, 34),
            ("images an object", '{"images": {"file": "%s"}}' % page, 1, {}, 45),
            ("not JSON", '{"images": [', 1, {}, 45),
            ("root an array", '[{"file": "%s"}]' % page, 1, {}, 45),
            ("all missing", '{"images": [{"file": "%s"}, {"file": "%s"}]}' % (missing, missing), 1, {}, 49),
            ("empty array", '{"images": []}', 1, {}, 49),
            ("unknown language", one, 1, {"language": "Klingon"}, 36),
            ("PDF/A", one, 3, {"pdfa": 2}, 51),
            ("format 5 exports nothing", one, 5, {}, 0),
            ("single backslashes", one.replace("/", "\\"), 1, {}, 0),
        ]
        for name, json_text, fmt, options, code in cases:
            with self.subTest(name):
                out = os.path.join(self.work.name, name.replace(" ", "-") + ".out")
                messages, log = self.run_job(json_text, out, fmt, **options)
                self.assertEqual(messages[-1], (code, 0, 4, out))
                self.assertTrue(log.strip().endswith("VelmScribe12 Process End, error: %d" % code), log)
                self.assertEqual(os.path.exists(out), code == 0 and fmt != 5)

    def test_the_request_is_logged_with_the_names_of_its_modes(self):
        out = os.path.join(self.work.name, "modes.txt")
        json_text = '{"images": [{"file": "%s"}]}' % self.page
        _, log = self.run_job(json_text, out, 5, paper=3, pdf_mode=2, pdfa=4, quality=55)
        self.assertIn("Language: ChinesePRC,English, PaperSizeMode: A4, PDFExportMode: TextOnly, "
                      "PDFAComplianceMode: PDF/A-2b, Quality: 55, File: " + out, log)
        _, log = self.run_job(json_text, out, 5, paper=12, pdf_mode=7, pdfa=9)
        self.assertIn("PaperSizeMode: null, PDFExportMode: null, PDFAComplianceMode: null", log)

    def test_rtf_and_docx_page_sizes(self):
        json_text = '{"images": [{"file": "%s"}]}' % self.page
        for paper, size in ((3, (11909, 16834)), (9, (9, 9))):
            with self.subTest(paper=paper):
                out = os.path.join(self.work.name, "paper%d.rtf" % paper)
                messages, _ = self.run_job(json_text, out, 2, paper=paper)
                self.assertEqual(messages[-1][0], 0)
                with open(out) as f:
                    self.assertIn("\\paperw%d\\paperh%d" % size, f.read())
                out = os.path.join(self.work.name, "paper%d.docx" % paper)
                messages, _ = self.run_job(json_text, out, 6, paper=paper)
                self.assertEqual(messages[-1][0], 0)
                with zipfile.ZipFile(out) as package:
                    document = package.read("word/document.xml").decode()
                self.assertIn('<w:pgSz w:w="%d" w:h="%d"/>' % size, document)

    def test_a_short_header_gives_1(self):
        worker = Worker(tempfile.mkdtemp(dir=self.work.name)).accept()
        try:
            worker.connection.send(b"\0" * 100)
            messages = worker.messages()
        finally:
            worker.close()
        self.assertEqual(messages, [(1, 0, 4, "")])

    def test_only_the_process_that_started_the_worker_serves_it(self):
        """The socket is served by a process that is not the worker's parent: the worker leaves without a word."""
        folder = tempfile.mkdtemp(dir=self.work.name)
        runtime = os.path.join(folder, "tmp")
        os.makedirs(os.path.join(runtime, "velm"), mode=0o700)
        path = os.path.join(runtime, "velm", SOCKET_NAME)
        server = subprocess.Popen(["/usr/bin/python3", "-c", (
            "import socket,sys\n"
            "s=socket.socket(socket.AF_UNIX,socket.SOCK_SEQPACKET); s.bind(sys.argv[1]); s.listen(1)\n"
            "print('ready', flush=True)\n"
            "c,_=s.accept(); print(len(c.recv(100000)), flush=True)\n"), path],
            stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(server.stdout.readline().strip(), "ready")
            log = os.path.join(folder, "VelmScribe12.log")
            worker = subprocess.run([WORKER, log], env=dict(os.environ, TMPDIR=runtime), timeout=TIMEOUT)
            self.assertEqual(worker.returncode, 0)
            self.assertEqual(server.stdout.readline().strip(), "0")
        finally:
            server.kill()
            server.wait()
            server.stdout.close()
        with open(log) as f:
            text = f.read()
        self.assertIn("CreateFile() error: 13", text)
        self.assertIn("VelmScribe12 Process End, error: 1", text)

    def test_a_crash_leaves_a_report_beside_the_log(self):
        folder = tempfile.mkdtemp(dir=self.work.name)
        worker = Worker(folder).accept()
        try:
            worker.process.send_signal(signal.SIGSEGV)
            self.assertEqual(worker.process.wait(timeout=TIMEOUT), -signal.SIGSEGV)
        finally:
            worker.close()
        reports = glob.glob(os.path.join(folder, "VelmScribe12.dmp", "*"))
        self.assertEqual(len(reports), 1)
        self.assertRegex(os.path.basename(reports[0]), r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
        self.assertIn("VelmScribe12 Process Start", worker.log_text())
        self.assertNotIn("Process End", worker.log_text())

    def test_wrong_argument_counts_end_at_once(self):
        for arguments in ([], ["a", "b", "c"]):
            self.assertNotEqual(subprocess.run([WORKER] + arguments, timeout=TIMEOUT).returncode, 0)


if __name__ == "__main__":
    unittest.main()
