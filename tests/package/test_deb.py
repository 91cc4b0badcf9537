"""The Debian package (make deb) installed into a throwaway root with
`dpkg --root`: the deliverables in their layout, the user unit enabled for
graphical sessions, the settings under /etc; the installed service started
there answers its version over WebSocket; installed twice, removed while its
service runs, and purged.

The root's package database holds the host's records of the packages the
package depends on, so dpkg checks the Depends against real Debian packages;
separately, every library the installed programs load must come from a
package the Depends name. Maintainer scripts run outside the root with
DPKG_ROOT set (--force-script-chrootless), as they do for image builders.
"""
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import TIMEOUT, Service, connect, run  # noqa: E402
from page import Page  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DEB = os.environ.get("VELM_DEB") or (sorted(glob.glob(os.path.join(HERE, "../../build/packages/velmplugin_*.deb")))
                                     or [""])[-1]
VERSION = "1.0.21.602"
HOST_DPKG = "/var/lib/dpkg"


def control_field(name):
    return subprocess.run(["dpkg-deb", "-f", DEB, name], check=True, capture_output=True, text=True).stdout.strip()


def depends():
    """The package names of the Depends field (first of each alternative)."""
    names = []
    for clause in control_field("Depends").split(","):
        first = clause.split("|")[0].strip()
        names.append(re.match(r"[a-z0-9.+-]+", first).group(0))
    return names


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


class Root:
    """An empty root whose package database knows the dependencies as the host has them."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="velm-deb-root-")
        self.path = self.dir.name
        admin = os.path.join(self.path, "var/lib/dpkg")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, sub))
        wanted = set(depends())
        records = []
        with open(os.path.join(HOST_DPKG, "status"), encoding="utf-8") as f:
            for record in f.read().split("\n\n"):
                match = re.search(r"^Package: (\S+)$", record, re.M)
                if match and match.group(1) in wanted and "Status: install ok installed" in record:
                    records.append(record.strip("\n"))
                    name = match.group(1)
                    for listing in (glob.glob(os.path.join(HOST_DPKG, "info", name + ".list")) +
                                    glob.glob(os.path.join(HOST_DPKG, "info", name + ":*.list"))):
                        shutil.copy(listing, os.path.join(admin, "info"))
        with open(os.path.join(admin, "status"), "w", encoding="utf-8") as f:
            f.write("\n\n".join(records) + "\n")

    def dpkg(self, *arguments, check=True):
        command = ["dpkg", "--root=" + self.path, "--force-script-chrootless", "--force-unsafe-io"]
        if os.geteuid() != 0:
            command.append("--force-not-root")
        result = subprocess.run(command + list(arguments), capture_output=True, text=True, timeout=TIMEOUT * 6,
                                env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        if check and result.returncode != 0:
            raise AssertionError("dpkg %s failed:\n%s%s" % (" ".join(arguments), result.stdout, result.stderr))
        return result

    def file(self, path):
        return os.path.join(self.path, path.lstrip("/"))

    def files(self):
        """Every file and link outside the package database, as absolute paths in the root."""
        found = set()
        for folder, _, names in os.walk(self.path):
            relative = "/" + os.path.relpath(folder, self.path)
            if relative.startswith("/var/lib/dpkg"):
                continue
            for name in names:
                found.add(os.path.normpath(os.path.join(relative, name)))
        return found

    def close(self):
        self.dir.cleanup()


def version_of(service):
    async def go():
        async with connect(service.url()) as ws:
            page = Page(ws)
            initialised = (await page.ask(1))["error"]
            return initialised, await page.ask(129)

    return run(go())


@unittest.skipUnless(DEB and os.path.exists(DEB), "no package: make deb builds it")
class DebianPackage(unittest.TestCase):
    def setUp(self):
        self.root = Root()
        self.program = self.root.file("/usr/lib/velmplugin/VelmPlugin")

    def tearDown(self):
        self.root.close()

    def installed_service(self, extra=""):
        """The installed program with the installed settings, on free ports and the virtual camera."""
        with open(self.root.file("/etc/velmplugin/VelmPlugin.conf"), encoding="utf-8") as f:
            settings = f.read()
        return Service(settings=settings + "\ncamera = virtual\n" + extra, program=self.program)

    def test_installs_its_layout_and_the_service_there_answers_its_version(self):
        self.root.dpkg("-i", DEB)
        files = self.root.files()
        for path in ("/usr/lib/velmplugin/VelmPlugin", "/usr/lib/velmplugin/VelmInkpad",
                     "/usr/lib/velmplugin/libLibKAD.so", "/usr/lib/velmplugin/DIDUD/hs/libTandrix.so",
                     "/usr/lib/velmplugin/DIDUD/hs/libWltRS.so", "/usr/lib/velmplugin/VelmModels.json",
                     "/usr/lib/velmplugin/FCXAPI/libTHFaceImage.so", "/usr/lib/velmplugin/FCXAPI/feadb.db",
                     "/usr/lib/velmplugin/FCXAPI/haarcascade_frontalface_alt2.xml",
                     "/usr/lib/velmplugin/web/index.html", "/usr/lib/velmplugin/web/velm.js",
                     "/usr/lib/velmplugin/web/velm-tables.js",
                     "/etc/velmplugin/VelmPlugin.conf", "/usr/lib/systemd/user/velmplugin.service",
                     "/usr/lib/udev/rules.d/70-velmplugin.rules", "/usr/share/doc/velmplugin/README.md"):
            self.assertIn(path, files)
        self.assertTrue(glob.glob(self.root.file("/usr/lib/velmplugin/controls/*.so")))
        # The settings live under /etc only, and say how to admit a web application.
        self.assertNotIn("/usr/lib/velmplugin/VelmPlugin.conf", files)
        with open(self.root.file("/etc/velmplugin/VelmPlugin.conf"), encoding="utf-8") as f:
            self.assertIn("# allow_origin = https://", f.read())
        with open(self.root.file("/var/lib/dpkg/info/velmplugin.conffiles")) as f:
            self.assertEqual(f.read().split(), ["/etc/velmplugin/VelmPlugin.conf"])
        # The user unit serves graphical sessions and is enabled for every user.
        with open(self.root.file("/usr/lib/systemd/user/velmplugin.service")) as f:
            unit = f.read()
        self.assertIn("ExecStart=/usr/lib/velmplugin/VelmPlugin --foreground", unit)
        self.assertIn("WantedBy=graphical-session.target", unit)
        wants = self.root.file("/etc/systemd/user/graphical-session.target.wants/velmplugin.service")
        self.assertEqual(os.readlink(wants), "/usr/lib/systemd/user/velmplugin.service")
        # No debugging information: the package ships stripped programs.
        sections = subprocess.run(["objdump", "-h", self.program], capture_output=True, text=True).stdout
        self.assertNotIn(".debug_info", sections)

        with self.installed_service() as service:
            initialised, reply = version_of(service)
            self.assertEqual(initialised, 0)
            self.assertEqual(reply, {"id": 130, "error": 0, "version": VERSION})

    def test_every_library_the_programs_load_comes_from_a_dependency(self):
        self.root.dpkg("-i", DEB)
        named = set(depends())
        owners = {}
        for folder, _, names in os.walk(self.root.file("/usr/lib/velmplugin")):
            for name in names:
                path = os.path.join(folder, name)
                if os.path.islink(path) or not is_elf(path):
                    continue
                output = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
                self.assertNotIn("not found", output, path)
                resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", output, re.M))
                # What the program itself names; what those load in turn is their packages' business.
                header = subprocess.run(["objdump", "-p", path], capture_output=True, text=True).stdout
                for needed in re.findall(r"^\s*NEEDED\s+(\S+)$", header, re.M):
                    library = resolved.get(needed, "")
                    if library.startswith(self.root.path) or needed.startswith("ld-linux"):
                        continue
                    self.assertTrue(library, "%s: %s not resolved" % (path, needed))
                    owners.setdefault(library, []).append(os.path.relpath(path, self.root.path))
        for library, users in sorted(owners.items()):
            candidates = {library, os.path.realpath(library)}
            candidates |= {p[len("/usr"):] for p in list(candidates) if p.startswith("/usr/")}
            candidates |= {"/usr" + p for p in list(candidates) if not p.startswith("/usr/")}
            result = subprocess.run(["dpkg", "-S"] + sorted(candidates), capture_output=True, text=True)
            packages = {line.split(":")[0] for line in result.stdout.splitlines() if ": " in line}
            self.assertTrue(packages & named, "%s (loaded by %s) belongs to %s, which the Depends do not name"
                            % (library, users[0], packages or "no package"))

    def test_the_card_reader_rules_are_well_formed(self):
        """No udev runs here: each rule is checked for the form udev reads, and
        the link and access reach only devices a rule marked as readers, or
        a PIN pad that names itself one."""
        self.root.dpkg("-i", DEB)
        pair = re.compile(r'\s*([A-Z_]+(?:\{[^}]+\})?)\s*(==|!=|\+=|-=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*(?:,|$)')
        labels, gotos, rules = set(), set(), []
        with open(self.root.file("/usr/lib/udev/rules.d/70-velmplugin.rules"), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                pairs, at = [], 0
                while at < len(line):
                    match = pair.match(line, at)
                    self.assertIsNotNone(match, "line %d: %s" % (number, line[at:]))
                    pairs.append(match.groups())
                    at = match.end()
                rules.append(pairs)
                labels |= {value for key, _, value in pairs if key == "LABEL"}
                gotos |= {value for key, _, value in pairs if key == "GOTO"}
        self.assertEqual(gotos, labels)
        marking = [rule for rule in rules if ("ENV{VELM_CARD_READER}", "=", "1") in rule]
        self.assertTrue(marking)
        for rule in rules:
            keys = {key for key, _, _ in rule}
            if keys & {"TAG", "SYMLINK"}:
                self.assertLess(rules.index(marking[-1]), rules.index(rule))
            for key, operator, value in rule:
                if key == "SYMLINK" and value == "velm/PINPAD":
                    # The PIN pad's own link, only for a device that calls itself one.
                    self.assertEqual(operator, "+=")
                    products = [v for k, o, v in rule if k == "ATTRS{product}" and o == "=="]
                    self.assertTrue(products and all("PIN" in p or "Pin" in p for p in products[0].split("|")))
                elif key == "SYMLINK":
                    self.assertEqual((operator, value), ("+=", "velm/COM%c"))
        # The port numbers the links get: ttyUSB3 is COM4, ttyACM3 COM12.
        numbers = {}
        for rule in rules:
            kernel = [value for key, _, value in rule if key == "KERNEL"]
            program = [value for key, _, value in rule if key == "PROGRAM"]
            if program:
                command = shlex.split(program[0].replace("$$", "$").replace("%n", "3"))
                numbers[kernel[0]] = subprocess.run(command, capture_output=True, text=True).stdout.strip()
        self.assertEqual(numbers, {"ttyUSB*": "4", "ttyACM*": "12"})

    def test_installed_twice_keeps_the_administrators_settings(self):
        self.root.dpkg("-i", DEB)
        conf = self.root.file("/etc/velmplugin/VelmPlugin.conf")
        with open(conf, "a", encoding="utf-8") as f:
            f.write("allow_origin = https://counter.example.com\n")
        again = self.root.dpkg("-i", DEB)
        self.assertIn("Setting up velmplugin (%s)" % VERSION, again.stdout)
        with open(conf, encoding="utf-8") as f:
            self.assertTrue(f.read().endswith("allow_origin = https://counter.example.com\n"))
        status = self.root.dpkg("-s", "velmplugin").stdout
        self.assertIn("Status: install ok installed", status)
        with self.installed_service() as service:
            self.assertEqual(version_of(service)[1]["version"], VERSION)

    def test_removed_while_running_then_purged_leaves_nothing(self):
        self.root.dpkg("-i", DEB)
        service = self.installed_service()
        try:
            self.root.dpkg("-r", "velmplugin")
            # The running service still serves from the files it holds, and
            # stops cleanly (Service.close fails on any other end).
            self.assertEqual(version_of(service)[1]["version"], VERSION)
        finally:
            service.close()
        left = self.root.files()
        self.assertFalse([path for path in left if path.startswith("/usr/")], left)
        # A removal keeps the settings and masks the unit until it comes back.
        self.assertIn("/etc/velmplugin/VelmPlugin.conf", left)
        self.assertEqual(os.readlink(self.root.file("/etc/systemd/user/velmplugin.service")), "/dev/null")

        self.root.dpkg("--purge", "velmplugin")
        self.assertEqual(self.root.files(), set())
        self.assertFalse(os.path.exists(self.root.file("/etc/velmplugin")))
        self.assertNotIn("velmplugin", self.root.dpkg("-l", check=False).stdout)


if __name__ == "__main__":
    unittest.main()
