"""The check after a test run: a test program that was built but did not run
is named, one that ran (as the program of a command or as an argument of
one, as the fuzzers run) is not, and one not built is no concern."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import every_test_ran  # noqa: E402


class EveryTestRan(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.build = self.folder.name
        os.makedirs(os.path.join(self.build, "tests"))
        os.makedirs(os.path.join(self.build, "Testing", "Temporary"))

    def tearDown(self):
        self.folder.cleanup()

    def program(self, name, built=True):
        path = os.path.join(self.build, "tests", name)
        if built:
            with open(path, "w") as program:
                program.write("")
        return path

    def run_check(self, programs, commands):
        with open(os.path.join(self.build, "VelmTestPrograms.txt"), "w") as listing:
            listing.write("".join(p + "\n" for p in programs))
        with open(os.path.join(self.build, "Testing", "Temporary", "LastTest.log"), "w") as log:
            for number, command in enumerate(commands, 1):
                log.write("%d/%d Testing: t%d\n%d/%d Test: t%d\n" % (number, len(commands), number,
                                                                     number, len(commands), number))
                log.write("Command: %s\n" % " ".join('"%s"' % part for part in command))
                log.write("Directory: %s\nOutput:\nCommand: \"%s\"\n<end of output>\n" % (
                    self.build, os.path.join(self.build, "tests", "test_mentioned")))
        return every_test_ran.programs_never_run(self.build)

    def test_programs_that_ran_pass_and_the_others_are_named(self):
        unit = self.program("test_unit")
        fuzz = self.program("fuzz_parser")
        forgotten = self.program("test_forgotten")
        mentioned = self.program("test_mentioned")
        not_built = self.program("test_not_built", built=False)
        never_run = self.run_check(
            [unit, fuzz, forgotten, mentioned, not_built],
            [[unit, "--gtest_filter=Suite.Case"],
             ["/usr/bin/cmake", "-E", "env", "ASAN_OPTIONS=detect_leaks=1", fuzz, "-max_total_time=20"]])
        self.assertEqual(never_run, [forgotten, mentioned])

    def test_a_run_of_nothing_names_every_program(self):
        programs = [self.program("test_a"), self.program("test_b")]
        self.assertEqual(self.run_check(programs, []), programs)

    def test_without_a_record_of_the_run_it_fails(self):
        with open(os.path.join(self.build, "VelmTestPrograms.txt"), "w") as listing:
            listing.write(self.program("test_a") + "\n")
        self.assertEqual(every_test_ran.main(["every_test_ran.py", self.build]), 1)


if __name__ == "__main__":
    unittest.main()
