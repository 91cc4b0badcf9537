#!/usr/bin/env python3
"""After a test run of a build tree: did every test program it builds run?

A test program that is built but never registered with CTest, or whose tests
are all left out of the run, passes the suite silently. The build lists its
test programs in VelmTestPrograms.txt (cmake/Velm.cmake); CTest records the
command of every test it ran in Testing/Temporary/LastTest.log. Exits 1,
naming them, when a built program appears in no command there.

    every_test_ran.py BUILD_DIR
"""
import os
import re
import sys

QUOTED = re.compile(r'"([^"]*)"')
TEST_HEADER = re.compile(r"^\d+/\d+ Test: ")


def commands_run(log_path):
    """Every argument of every command CTest ran, as real paths. A command
    line counts only right under its test's header, never in a test's output."""
    ran = set()
    previous = ""
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            if line.startswith("Command: ") and TEST_HEADER.match(previous):
                ran.update(os.path.realpath(argument) for argument in QUOTED.findall(line))
            previous = line
    return ran


def programs_never_run(build):
    with open(os.path.join(build, "VelmTestPrograms.txt"), encoding="utf-8") as listing:
        programs = [line.strip() for line in listing if line.strip()]
    ran = commands_run(os.path.join(build, "Testing", "Temporary", "LastTest.log"))
    return [p for p in programs if os.path.exists(p) and os.path.realpath(p) not in ran]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: every_test_ran.py BUILD_DIR\n")
        return 2
    try:
        missing = programs_never_run(argv[1])
    except OSError as error:
        sys.stderr.write("every_test_ran.py: cannot tell which tests ran: %s\n" % error)
        return 1
    if missing:
        sys.stderr.write("Test programs that were built but never ran (register them with CTest, "
                         "e.g. through velm_unit_test, and run them):\n")
        for program in missing:
            sys.stderr.write("  %s\n" % program)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
