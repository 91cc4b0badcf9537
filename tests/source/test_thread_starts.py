"""Every thread of the system starts through velm::platform::Thread.

A thread started any other way has no alternate signal stack, so a stack
overflow on it ends the process without a crash report. The service, the
libraries, the drivers and the sign-pad host are read; the platform layer
(which holds the one pthread_create), tests, fuzzers and simulators are not.
"""
import os
import re
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
FOLDERS = ["LibSDK", "VelmPlugin", "Tandrix", "VelmInkpad", "outside"]
SKIPPED_PARTS = {"tests", "fuzz"}
SKIPPED_FOLDERS = {os.path.join("LibSDK", "platform")}
SOURCES = (".c", ".cc", ".cpp", ".h", ".hpp")

THREAD_START = re.compile(
    r"\bstd\s*::\s*(?:jthread|thread|async)\b(?!\s*::)"
    r"|\b(?:pthread_create|thrd_create|g_thread_new|g_thread_try_new)\s*\(")
CODE_PARTS = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
    re.S)


def code_only(text):
    """The text with comments and string and character literals blanked
    (line breaks kept, so line numbers stay)."""
    return CODE_PARTS.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def thread_starts(text):
    """Line numbers of the thread starts in a source text."""
    code = code_only(text)
    return [code.count("\n", 0, m.start()) + 1 for m in THREAD_START.finditer(code)]


def system_sources():
    for folder in FOLDERS:
        for directory, subfolders, files in os.walk(os.path.join(ROOT, folder)):
            relative = os.path.relpath(directory, ROOT)
            subfolders[:] = [s for s in subfolders if s not in SKIPPED_PARTS
                             and os.path.join(relative, s) not in SKIPPED_FOLDERS]
            for name in files:
                if name.endswith(SOURCES):
                    yield os.path.join(directory, name)


class ThreadStarts(unittest.TestCase):
    def test_what_counts_as_a_thread_start(self):
        cases = [
            ("worker_ = std::thread([this] { Run(); });", [1]),
            ("std::thread worker_;", [1]),
            ("auto done = std::async(std::launch::async, Work);", [1]),
            ("int rc = pthread_create(&id, nullptr, Body, arg);", [1]),
            ("\n\n  std::jthread t{Body};", [3]),
            ("if (std::this_thread::get_id() == owner_) {}", []),
            ("std::thread::id owner_;", []),
            ("unsigned n = std::thread::hardware_concurrency();", []),
            ('Log(u"DVX::%hs::pthread_create() error: %d", name, rc);', []),
            ("// replaces the std::thread of the old design", []),
            ("/* pthread_create(...) is in the platform layer */", []),
            ('const char* text = R"(std::thread t;)";', []),
            ("platform::Thread worker_; worker_.Start(Body);", []),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(thread_starts(text), expected)

    def test_every_thread_starts_through_the_platform_thread(self):
        found = []
        checked = 0
        for path in system_sources():
            checked += 1
            with open(path, encoding="utf-8", errors="replace") as source:
                for line in thread_starts(source.read()):
                    found.append("%s:%d" % (os.path.relpath(path, ROOT), line))
        self.assertGreater(checked, 100, "the source folders were not found under " + ROOT)
        self.assertEqual(found, [], "start these threads through velm::platform::Thread "
                         "(LibSDK/platform/Thread.h), which gives each its own alternate "
                         "signal stack for the crash report")


if __name__ == "__main__":
    unittest.main()
