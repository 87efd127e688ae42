#!/usr/bin/env python3
"""Builds packages with twpack (native, or twpack.exe under Wine) from a small project made
here, and checks them three ways: with the independent reader of package_reader.py, with
`twpack verify`, and by extracting every entry with `twpack extract`.

    twpack_build_test.py --twpack PATH [--wine-run SCRIPT PREFIX] [--stub PE] [--example FOLDER]
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import package_reader as reader  # noqa: E402
from package_reader import read_bytes  # noqa: E402

ARGS = None
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHUNK = 131072


def crlf(lines):
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def dos_time(t):
    lt = time.localtime(t)
    v = ((lt.tm_year - 1980) << 25) | (lt.tm_mon << 21) | (lt.tm_mday << 16) | (lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec // 2)
    return v - (1 << 32) if v >= 1 << 31 else v


def under_wine():
    return ARGS.wine_run is not None


def host_path(p):
    """The path as twpack sees it: Wine reaches the Linux tree through drive Z:."""
    return "Z:" + p.replace("/", "\\") if under_wine() else p


def default_uninstaller():
    """The uninstaller beside twpack, which a build without --uninstaller carries; None without."""
    beside = os.path.join(os.path.dirname(ARGS.twpack), "unmarlowen.exe")
    return read_bytes(beside) if os.path.exists(beside) else None


def twpack(*args, timeout=300, env=None):
    cmd = ([ARGS.wine_run[0], ARGS.wine_run[1]] if under_wine() else []) + [ARGS.twpack] + list(args)
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, env=env)
    return r.returncode, r.stdout.decode("latin-1").replace("\r\n", "\n"), r.stderr.decode("latin-1").replace("\r\n", "\n")


def tree(folder):
    """{relative path: bytes} of every file below folder."""
    out = {}
    for base, _, files in os.walk(folder):
        for f in files:
            p = os.path.join(base, f)
            out[os.path.relpath(p, folder)] = read_bytes(p)
    return out


def minimal_pe(marker=b""):
    """A PE32 image of one section (a ret), enough for a signing tool; marker in the section."""
    dos = bytearray(64)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 64)
    file_header = struct.pack("<HHIIIHH", 0x14C, 1, 0, 0, 0, 224, 0x0102)
    opt = bytearray(224)
    struct.pack_into("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", opt, 0,
                     0x10B, 1, 0, 512, 0, 0, 0x1000, 0x1000, 0x2000, 0x400000, 0x1000, 512,
                     4, 0, 0, 0, 4, 0, 0, 0x2000, 512, 0, 2, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    section = struct.pack("<8sIIIIIIHHI", b".text", 0x1000, 0x1000, 512, 512, 0, 0, 0, 0, 0x60000020)
    headers = bytes(dos) + b"PE\0\0" + file_header + bytes(opt) + section
    code = b"\xC3" + marker
    return headers + bytes(512 - len(headers)) + code + bytes(512 - len(code))


def digest_record(text):
    """{(archive, name): sha256} of a SHA-256 record, every line checked for its form."""
    lines = text.split(b"\r\n")
    assert lines[-1] == b"", "the record's last line has no CR LF"
    out = {}
    for line in lines[:-1]:
        archive, digest, name = line.decode("latin-1").split("*", 2)
        assert archive in ("setup", "data") and len(digest) == 64 and digest == digest.lower(), line
        out[(archive, name)] = digest
    return out


def expected_record(setup, data):
    """What the record must say for the entries of both archives (the record itself excepted)."""
    out = {("setup", n): hashlib.sha256(v).hexdigest() for n, v in setup.items() if n != "//SHA256"}
    out.update({("data", n): hashlib.sha256(v).hexdigest() for n, v in data.items()})
    return out


def write_package(path, stub, files):
    """A package executable: stub, then the files back to back, then the trailer."""
    body = bytearray(stub)
    records = b""
    for name, content in files:
        raw = name.encode("latin-1")
        records += bytes([len(raw)]) + raw + bytes(255 - len(raw)) + struct.pack("<II", len(body), len(content))
        body += content
    body += records + struct.pack("<I", len(files)) + reader.VERSION_TAG + reader.END_MAGIC
    with open(path, "wb") as f:
        f.write(body)


def osslsigncode_verify(path, ca):
    r = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", path], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    return r.returncode, r.stdout.decode("latin-1")


class Project:
    """A small product: files that cut chunks at their edges, an empty one, a duplicate name in
    another letter case, a folder entry, a comma inside a quoted name, and every reserved setup file."""

    def __init__(self, root, stub):
        self.root = root
        self.dir = os.path.join(root, "proj")
        rnd = random.Random(4)
        self.files = {
            "bin/app.exe": bytes(rnd.getrandbits(8) for _ in range(300000)),
            "bin/empty.dat": b"",
            "bin/exact.dat": bytes(rnd.getrandbits(8) for _ in range(CHUNK)),
            "bin/plus1.dat": bytes(rnd.getrandbits(8) for _ in range(CHUNK + 1)),
            "data/text.txt": b"".join(b"line %d of a text that compresses well\r\n" % i for i in range(12000)),
            "data/quoted.txt": b"a name with a comma\r\n",
            "docs/readme.txt": b"Read me.\r\n",
            "docs/license.txt": b"Licence.\r\n",
            "logo.gif": b"GIF89a logo",
            "bill.gif": b"GIF89a billboard",
            "lang/Other.lng": crlf(["Line %d" % i for i in range(1, 141)]),
            "uninst.exe": b"MZ uninstaller",
        }
        for rel, data in self.files.items():
            path = os.path.join(self.dir, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        os.makedirs(os.path.join(self.dir, "logs"), exist_ok=True)
        self.app_time = time.mktime((2004, 1, 15, 10, 20, 30, 0, 0, -1))
        os.utime(os.path.join(self.dir, "bin/app.exe"), (self.app_time, self.app_time))
        self.stub = stub or os.path.join(root, "stub.exe")
        if not stub:
            with open(self.stub, "wb") as f:
                f.write(b"MZ" + bytes(range(256)) * 4)
        # A source named by its absolute path, outside the script's folder.
        self.absolute = os.path.join(root, "elsewhere", "abs.dat")
        os.makedirs(os.path.dirname(self.absolute))
        with open(self.absolute, "wb") as f:
            f.write(b"from an absolute path\r\n")
        self.script = os.path.join(self.dir, "app.mtw")
        self.write_script()

    # The script as lines; tests change single lines by their key.
    def lines(self, general=(), files=()):
        return [
            "[General]",
            "Appname=Test App",
            "SetupLanguage=lang\\Other.lng",
            "ReadmeSourceFile=docs\\readme.txt",
            "LicenseSourceFile=docs/license.txt",
            *general,
            "[Background]",
            "LogoSourceFile=logo.gif",
            "SourceBill=bill.gif",
            "[Files]",
            "Components=3",
            "C1=Main",
            "C2=Extras",
            "C3=Empty",
            *files,
            "[Main]",
            "Desc=the program",
            "Size=999",
            "defaultdir=%appfolder%",
            '"%componentdir%\\app.exe", "bin\\app.exe"=1000',
            '"%componentdir%\\empty.dat", "bin/empty.dat"=1000',
            '"%componentdir%\\logs", "logs"=1001',
            '"%componentdir%\\abs.dat", "' + host_path(self.absolute) + '"=1000',
            "[Extras]",
            '"%componentdir%\\exact.dat","bin\\exact.dat"=0000',
            ' "%componentdir%\\plus1.dat" , "bin\\plus1.dat" =1100',
            '"%componentdir%\\text.txt", "data\\text.txt"=',
            '"%COMPONENTDIR%\\APP.EXE", "bin\\app.exe"=1000',
            '"%appfolder%\\a, b.txt", "data\\quoted.txt"=1000',
            "",
            "[Empty]",
            "Desc=nothing",
        ]

    def write_script(self, lines=None):
        self.script_lines = lines or self.lines()
        with open(self.script, "wb") as f:
            f.write(crlf(self.script_lines))

    def line_of(self, text):
        return self.script_lines.index(text) + 1

    def expected_data(self):
        f = self.files
        return {
            "%componentdir%\\app.exe": f["bin/app.exe"],
            "%componentdir%\\empty.dat": f["bin/empty.dat"],
            "%componentdir%\\abs.dat": read_bytes(self.absolute),
            "%componentdir%\\exact.dat": f["bin/exact.dat"],
            "%componentdir%\\plus1.dat": f["bin/plus1.dat"],
            "%componentdir%\\text.txt": f["data/text.txt"],
            '%appfolder%\\a, b.txt': f["data/quoted.txt"],
        }

    def sizes(self):
        f = self.files
        main = len(f["bin/app.exe"]) + len(read_bytes(self.absolute))
        extras = sum(len(f[k]) for k in ("bin/exact.dat", "bin/plus1.dat", "data/text.txt", "bin/app.exe", "data/quoted.txt"))
        return main, extras, 0

    def packaged_script(self):
        """The author's lines with the sizes twpack must put in: Main's Size replaced, Extras'
        and Empty's added after their last key line."""
        main, extras, empty = self.sizes()
        out = []
        lines = self.script_lines
        for i, line in enumerate(lines):
            out.append("Size=%d" % main if line == "Size=999" else line)
            if line.startswith('"%appfolder%\\a, b'):
                out.append("Size=%d" % extras)
        out.append("Size=%d" % empty)
        return crlf(out)


class BuildCase(unittest.TestCase):
    """A project and a folder for the output; builds with the codec options of CODEC."""

    CODEC = ()
    # The codec's levels to try, its default and the error for one past its last.
    LEVELS = (0, 1, 6, 9)
    DEFAULT_LEVEL = 9
    LEVEL_ERROR = "--level takes 0 to 9 with --codec lzma2"
    ORDERED_LEVELS = False  # whether each level's package is smaller than the one before

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="twbuild-")
        self.p = Project(self.tmp, ARGS.stub)
        self.out = os.path.join(self.tmp, "out")
        os.makedirs(self.out)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def build(self, output, *extra):
        return twpack("build", host_path(self.p.script), "-o", host_path(output), "--stub", host_path(self.p.stub),
                      *self.CODEC, *extra)

    def assertNothingLeftBeside(self):
        left = [n for n in os.listdir(self.out) if ".twpack-" in n]
        self.assertEqual(left, [], "staging folders left behind")

    def check_contents(self, setup, data, with_uninstaller):
        expected_setup = {
            "setup.mtw": self.p.packaged_script(),
            "setup.lng": self.p.files["lang/Other.lng"],
            "//README": self.p.files["docs/readme.txt"],
            "//LICENSE": self.p.files["docs/license.txt"],
            "//BACKLOGO": self.p.files["logo.gif"],
            "//BILLBOARD": self.p.files["bill.gif"],
        }
        if with_uninstaller:
            expected_setup["unmtw32.ex_"] = self.p.files["uninst.exe"]
        elif default_uninstaller() is not None:
            expected_setup["unmtw32.ex_"] = default_uninstaller()
        self.assertEqual(sorted(setup), sorted(list(expected_setup) + ["//SHA256"]))
        for name, content in expected_setup.items():
            self.assertEqual(setup[name], content, name)
        self.assertEqual(data, self.p.expected_data())
        self.assertEqual(digest_record(setup["//SHA256"]), expected_record(setup, data))

    def check_with_twpack(self, index, expected):
        rc, out, err = twpack("verify", host_path(index))
        self.assertEqual(rc, 0, f"verify {index}: {out}{err}")
        dest = tempfile.mkdtemp(dir=self.tmp)
        rc, out, err = twpack("extract", host_path(index), "-C", host_path(dest))
        self.assertEqual(rc, 0, f"extract {index}: {out}{err}")
        got = tree(dest)
        # Every entry is somewhere below dest; compare by content, whatever the path scheme.
        self.assertEqual(sorted(hashlib.sha256(v).hexdigest() for v in got.values()),
                         sorted(hashlib.sha256(v).hexdigest() for v in expected.values()))
        for name, content in expected.items():
            leaf = name.replace("\\", "/").split("/")[-1]
            self.assertTrue(any(rel.replace("\\", "/").split("/")[-1] == leaf and got[rel] == content for rel in got), name)

    def default_build(self):
        pkg = os.path.join(self.out, "default.exe")
        rc, out, err = self.build(pkg)
        self.assertEqual(rc, 0, err)
        return pkg


class ArchiveCases:
    """The cases that write and read the data archive, run for each codec."""

    def test_single_executable(self):
        author = read_bytes(self.p.script)
        pkg = os.path.join(self.out, "app-setup.exe")
        rc, out, err = self.build(pkg, "--uninstaller", host_path(os.path.join(self.p.dir, "uninst.exe")))
        self.assertEqual(rc, 0, err)
        self.assertEqual(read_bytes(self.p.script), author, "the author's script was changed")
        self.assertIn("app.mtw:%d:" % self.p.line_of("Size=999"), err, "no warning for the differing Size")

        setup, data, records = reader.read_single_exe(pkg)
        self.check_contents(setup, data, with_uninstaller=True)
        stub = read_bytes(self.p.stub)
        self.assertEqual(read_bytes(pkg)[:len(stub)], stub)
        self.assertEqual([r[0] for r in records], ["setup.idx", "setup.iyz", "data.idx", "data.iyz"])
        self.assertEqual(records[0][1], len(stub))
        for a, b in zip(records, records[1:]):
            self.assertEqual(a[1] + a[2], b[1], "appended files are not back to back")
        files, _ = reader.appended_files(pkg)
        times = reader.index_times(files["data.idx"])
        self.assertEqual(times["%componentdir%\\app.exe"], dos_time(self.p.app_time))

        unpacked = os.path.join(self.tmp, "unpacked")
        rc, out, err = twpack("unpack", host_path(pkg), "-C", host_path(unpacked))
        self.assertEqual(rc, 0, err)
        self.check_with_twpack(os.path.join(unpacked, "data.idx"), self.p.expected_data())
        rc, out, err = twpack("verify", host_path(os.path.join(unpacked, "setup.idx")))
        self.assertEqual(rc, 0, err)
        self.assertNothingLeftBeside()

    def test_loose_folder(self):
        self.p.write_script(self.p.lines(general=["SingleEXE=0"]))
        folder = os.path.join(self.out, "loose")
        rc, out, err = self.build(folder)
        self.assertEqual(rc, 0, err)
        if default_uninstaller() is None:
            self.assertIn("uninstaller", err)  # the warning for a package without one
        else:
            self.assertNotIn("no uninstaller", err)  # the one beside twpack is carried
        self.assertEqual(sorted(os.listdir(folder)), ["Data.idx", "Data.iyz", "Setup.idx", "Setup.iyz", "setup.exe"])
        self.assertEqual(read_bytes(os.path.join(folder, "setup.exe")), read_bytes(self.p.stub))
        setup, data = reader.read_loose(folder)
        self.check_contents(setup, data, with_uninstaller=False)
        self.check_with_twpack(os.path.join(folder, "Data.idx"), self.p.expected_data())
        # A second build replaces the folder of the first.
        rc, out, err = self.build(folder)
        self.assertEqual(rc, 0, err)
        self.assertNothingLeftBeside()

    def test_disk_folders(self):
        disk = 150 * 1024
        self.p.write_script(self.p.lines(files=["Multidisk=1", "Disksize=150K"]))
        folder = os.path.join(self.out, "disks")
        # A small uninstaller, so the first disk keeps room for data whatever the real one weighs.
        rc, out, err = self.build(folder, "--uninstaller", host_path(os.path.join(self.p.dir, "uninst.exe")))
        self.assertEqual(rc, 0, err)
        disks = sorted(os.listdir(folder), key=lambda n: int(n[4:]))
        self.assertGreaterEqual(len(disks), 4)
        self.assertEqual(disks, ["Disk%d" % k for k in range(1, len(disks) + 1)])
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "Disk1"))),
                         ["Data.idx", "Data.iyz", "Setup.idx", "Setup.iyz", "setup.exe"])
        for k, d in enumerate(disks[1:], start=1):
            self.assertEqual(os.listdir(os.path.join(folder, d)), ["Data.i%02d" % k])
        for d in disks:
            used = sum(len(v) for v in tree(os.path.join(folder, d)).values())
            self.assertLessEqual(used, disk, d)
        setup, data = reader.read_disks(folder)
        self.check_contents(setup, data, with_uninstaller=True)
        self.check_with_twpack(os.path.join(folder, "Disk1", "Data.idx"), self.p.expected_data())

    def test_same_inputs_same_bytes(self):
        a, b = os.path.join(self.out, "a.exe"), os.path.join(self.out, "b.exe")
        self.assertEqual(self.build(a, "--jobs", "1")[0], 0)
        self.assertEqual(self.build(b, "--jobs", "7")[0], 0)
        self.assertEqual(read_bytes(a), read_bytes(b))
        if under_wine():
            return
        self.p.write_script(self.p.lines(general=["SingleEXE=0"]))
        c, d = os.path.join(self.out, "c"), os.path.join(self.out, "d")
        self.assertEqual(self.build(c, "--jobs", "2")[0], 0)
        self.assertEqual(self.build(d, "--jobs", "5")[0], 0)
        self.assertEqual(tree(c), tree(d))

    def test_same_bytes_are_stored_once(self):
        copy = os.path.join(self.p.dir, "bin", "copy.exe")
        shutil.copyfile(os.path.join(self.p.dir, "bin", "app.exe"), copy)
        lines = self.p.lines()
        lines.insert(lines.index("[Extras]") + 1, '"%componentdir%\\copy.exe", "bin\\copy.exe"=1000')
        self.p.write_script(lines)
        pkg = os.path.join(self.out, "copies.exe")
        rc, out, err = self.build(pkg)
        self.assertEqual(rc, 0, err)
        files, _ = reader.appended_files(pkg)
        places = {e[0]: (e[1], e[2], e[3], e[6]) for e in reader.parse_index(files["data.idx"])}
        self.assertEqual(places["%componentdir%\\copy.exe"], places["%componentdir%\\app.exe"])
        self.assertGreater(places["%componentdir%\\app.exe"][2], 0)
        _, data, _ = reader.read_single_exe(pkg)
        self.assertEqual(data["%componentdir%\\copy.exe"], self.p.files["bin/app.exe"])
        # Only the second index line costs anything.
        without = os.path.join(self.out, "without.exe")
        os.remove(copy)
        self.p.write_script(self.p.lines())
        self.assertEqual(self.build(without)[0], 0)
        self.assertLess(len(read_bytes(pkg)) - len(read_bytes(without)), 200)

    def test_every_level(self):
        # Each level writes what the independent reader reads, smaller with the level.
        sizes = {}
        top = self.LEVELS[-1]
        for level in self.LEVELS:
            with self.subTest(level=level):
                pkg = os.path.join(self.out, "level%d.exe" % level)
                rc, out, err = self.build(pkg, "--level", str(level))
                self.assertEqual(rc, 0, err)
                setup, data, _ = reader.read_single_exe(pkg)
                self.check_contents(setup, data, with_uninstaller=False)
                sizes[level] = len(read_bytes(pkg))
        self.assertEqual(read_bytes(os.path.join(self.out, "level%d.exe" % self.DEFAULT_LEVEL)),
                         read_bytes(self.default_build()))
        if self.ORDERED_LEVELS:
            self.assertLess(sizes[top], sizes[1])
            self.assertLess(sizes[1], sizes[0])
        else:
            # On this mostly random project xz's presets win or lose a few bytes either way;
            # the level still reaches the encoder.
            self.assertGreater(len(set(sizes.values())), 1)
        rc, out, err = self.build(os.path.join(self.out, "past.exe"), "--level", str(top + 1))
        self.assertNotEqual(rc, 0)
        self.assertIn(self.LEVEL_ERROR, err)

    def test_full_disk_leaves_nothing(self):
        if under_wine():
            self.skipTest("the native run covers the full disk; the writer's own tests do under Wine")
        small = os.path.join(self.tmp, "small")
        os.makedirs(small)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", small], stderr=subprocess.PIPE)
        if r.returncode != 0:
            self.skipTest("cannot mount a small tmpfs here: " + r.stderr.decode().strip())
        try:
            pkg = os.path.join(small, "pkg.exe")
            rc, out, err = self.build(pkg)
            self.assertEqual(rc, 1, err)
            self.assertIn("the disk is full", err)
            self.assertEqual(os.listdir(small), [])
        finally:
            subprocess.run(["umount", small])

    @unittest.skipIf(sys.platform == "win32", "POSIX signals")
    def test_interrupt_leaves_nothing(self):
        if under_wine():
            self.skipTest("Ctrl-C is a console event under Wine, not a signal this test can send")
        big = os.path.join(self.p.dir, "big.bin")
        with open(big, "wb") as f:
            for _ in range(6):
                f.write(os.urandom(16 << 20))
        lines = self.p.lines()
        lines.insert(21, '"%componentdir%\\big.bin", "big.bin"=1000')
        self.p.write_script(lines)
        pkg = os.path.join(self.out, "big.exe")
        proc = subprocess.Popen([ARGS.twpack, "build", self.p.script, "-o", pkg, "--stub", self.p.stub, "--jobs", "1",
                                 *self.CODEC],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.time() + 60
        # Wait until the build is writing beside OUTPUT, then press Ctrl-C.
        while time.time() < deadline and proc.poll() is None:
            staged = [os.path.join(self.out, n) for n in os.listdir(self.out) if ".twpack-" in n]
            if any(os.path.getsize(os.path.join(s, "data.iyz")) > (1 << 20) for s in staged if os.path.exists(os.path.join(s, "data.iyz"))):
                break
            time.sleep(0.02)
        self.assertIsNone(proc.poll(), "the build ended before it could be interrupted")
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 130, err)
        self.assertIn(b"interrupted", err)
        self.assertFalse(os.path.exists(pkg))
        self.assertNothingLeftBeside()


class BuildTest(ArchiveCases, BuildCase):
    """The default codec, and everything that does not depend on the codec."""

    def test_shipped_english(self):
        lines = [l for l in self.p.lines() if not l.startswith("SetupLanguage=")]
        for language in (None, "English", "english.lng"):
            with self.subTest(language=language):
                self.p.write_script(lines if language is None else lines[:2] + ["SetupLanguage=" + language] + lines[2:])
                pkg = os.path.join(self.out, "en.exe")
                rc, out, err = self.build(pkg)
                self.assertEqual(rc, 0, err)
                setup, _, _ = reader.read_single_exe(pkg)
                english = read_bytes(os.path.join(REPO, "data", "languages", "English.lng"))
                self.assertEqual(setup["setup.lng"], english)

    def test_several_languages(self):
        # The first table is setup.lng, which any runtime reads; the others carry their code.
        shipped = lambda name: read_bytes(os.path.join(REPO, "data", "languages", name + ".lng"))
        lines = [l for l in self.p.lines() if not l.startswith("SetupLanguage=")]
        cases = [
            ("en, DE ,fr", {"setup.lng": shipped("English"), "setup.de.lng": shipped("German"),
                            "setup.fr.lng": shipped("French")}),
            ("pt-br,en=lang\\Other.lng", {"setup.lng": shipped("BrazilianPortuguese"),
                                          "setup.en.lng": self.p.files["lang/Other.lng"]}),
        ]
        for value, tables in cases:
            with self.subTest(value):
                self.p.write_script(lines[:2] + ["SetupLanguages=" + value] + lines[2:])
                pkg = os.path.join(self.out, "langs.exe")
                rc, out, err = self.build(pkg)
                self.assertEqual(rc, 0, err)
                setup, _, _ = reader.read_single_exe(pkg)
                self.assertEqual({n: b for n, b in setup.items() if n.endswith(".lng")}, tables)
                self.assertIn(b"SetupLanguages=" + value.encode(), setup["setup.mtw"])

    def test_incomplete_language_is_refused_by_its_line(self):
        # Line 101 on is missing: setup would show "undefinied string" there.
        short = crlf(["Line %d" % i for i in range(1, 101)])
        with open(os.path.join(self.p.dir, "lang", "Short.lng"), "wb") as f:
            f.write(short)
        for setting in ("SetupLanguage=lang\\Short.lng", "SetupLanguages=en,de=lang\\Short.lng"):
            with self.subTest(setting):
                lines = [l for l in self.p.lines() if not l.startswith("SetupLanguage=")]
                self.p.write_script(lines[:2] + [setting] + lines[2:])
                pkg = os.path.join(self.out, "short.exe")
                rc, out, err = self.build(pkg)
                self.assertNotEqual(rc, 0)
                self.assertIn("Short.lng:101: language line 101", err)
                self.assertIn("undefinied string", err)
                self.assertFalse(os.path.exists(pkg))
                self.assertNothingLeftBeside()

    def test_bad_language_lists_name_the_line(self):
        lines = [l for l in self.p.lines() if not l.startswith("SetupLanguage=")]
        cases = [("en,xx", "\"xx\" is not a language code"), ("en,de,EN", "en is named twice"),
                 ("en,pl", "ships no table for pl"), ("en,de=lang\\none.lng", "none.lng")]
        if under_wine():
            cases = cases[:1]
        for value, word in cases:
            with self.subTest(value):
                self.p.write_script(lines[:2] + ["SetupLanguages=" + value] + lines[2:])
                rc, out, err = self.build(os.path.join(self.out, "bad.exe"))
                self.assertNotEqual(rc, 0)
                self.assertIn("app.mtw:3:", err)
                self.assertIn(word, err)

    def test_errors_name_the_line_or_file(self):
        p = self.p
        base = p.lines()
        gone = '"%componentdir%\\gone.txt", "bin\\gone.txt"=1000'
        nocomma = '"%componentdir%\\x.txt" "bin\\x.txt"=1000'
        unquoted = '%componentdir%\\x.txt, bin\\x.txt=1000'
        clash = '"%componentdir%\\text.txt", "bin\\exact.dat"=1000'
        cases = [
            ("missing source", base[:21] + [gone] + base[21:], gone, "gone.txt"),
            ("key without comma", base[:21] + [nocomma] + base[21:], nocomma, "two quoted fields"),
            ("unquoted key", base[:21] + [unquoted] + base[21:], unquoted, "two quoted fields"),
            ("one name, two files", base[:26] + [clash] + base[26:], clash, "text.txt"),
            ("unknown language", [l if not l.startswith("SetupLanguage") else "SetupLanguage=Klingon" for l in base],
             "SetupLanguage=Klingon", "Klingon"),
            ("language is a folder", [l if not l.startswith("SetupLanguage") else "SetupLanguage=lang" for l in base],
             "SetupLanguage=lang", "lang"),
            ("missing section", [l if l != "C2=Extras" else "C2=Nope" for l in base], "C2=Nope", "Nope"),
            ("missing Cn", [l if l != "Components=3" else "Components=4" for l in base], "Components=4", "C4"),
            ("missing readme", [l if not l.startswith("ReadmeSourceFile") else "ReadmeSourceFile=docs\\no.txt" for l in base],
             "ReadmeSourceFile=docs\\no.txt", "no.txt"),
            ("bad disk size", base[:13] + ["Multidisk=1", "Disksize=lots"] + base[13:], "Disksize=lots", "Disksize"),
            ("disk too small", base[:13] + ["Multidisk=1", "Disksize=2K"] + base[13:], "Disksize=2K", "too small"),
        ]
        if under_wine():
            cases = cases[::4]  # every Wine start costs seconds; the native run has them all
        for name, lines, bad_line, word in cases:
            with self.subTest(name):
                p.write_script(lines)
                pkg = os.path.join(self.out, "pkg.exe")
                with open(pkg, "wb") as f:
                    f.write(b"the previous package")
                rc, out, err = self.build(pkg)
                self.assertNotEqual(rc, 0)
                self.assertIn("app.mtw:%d:" % p.line_of(bad_line), err)
                self.assertIn(word, err)
                self.assertEqual(read_bytes(pkg), b"the previous package", "OUTPUT was touched")
                self.assertNothingLeftBeside()

    def test_warnings_name_the_line(self):
        lines = self.p.lines()
        quoted = '"%componentdir%\\say ""hi"".txt", "data\\quoted.txt"=1000'
        stray = '"%componentdir%\\text.txt", "data\\text.txt"'
        lines[21:21] = [quoted, stray]
        self.p.write_script(lines)
        rc, out, err = self.build(os.path.join(self.out, "w.exe"))
        self.assertEqual(rc, 0, err)
        self.assertIn("app.mtw:%d: the target %%componentdir%%\\say \"hi\".txt holds a character" % self.p.line_of(quoted), err)
        self.assertIn("app.mtw:%d: the line has no \"=\"" % self.p.line_of(stray), err)

    def test_default_names(self):
        # Without -o the package is named after Appname, in the current folder.
        cmd = ([ARGS.wine_run[0], ARGS.wine_run[1]] if under_wine() else []) + [ARGS.twpack]
        r = subprocess.run(cmd + ["build", host_path(self.p.script), "--stub", host_path(self.p.stub)], cwd=self.out,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.listdir(self.out), ["Test App-setup.exe"])
        # Without --stub it is setup.exe beside twpack; when that is absent the error says so.
        if os.path.exists(os.path.join(os.path.dirname(ARGS.twpack), "setup.exe")):
            return
        rc, out, err = twpack("build", host_path(self.p.script), "-o", host_path(os.path.join(self.out, "x.exe")))
        self.assertNotEqual(rc, 0)
        self.assertIn("setup.exe", err)
        self.assertIn("--stub", err)
        self.assertFalse(os.path.exists(os.path.join(self.out, "x.exe")))

    def test_output_never_overwrites_an_input(self):
        before = read_bytes(self.p.script)
        for target in (self.p.script, os.path.join(self.p.dir, "bin", "app.exe")):
            rc, out, err = self.build(target)
            self.assertNotEqual(rc, 0)
            self.assertIn("choose another -o", err)
        self.assertEqual(read_bytes(self.p.script), before)
        self.assertEqual(read_bytes(os.path.join(self.p.dir, "bin", "app.exe")), self.p.files["bin/app.exe"])

    def test_missing_stub_is_named(self):
        pkg = os.path.join(self.out, "pkg.exe")
        rc, out, err = twpack("build", host_path(self.p.script), "-o", host_path(pkg), "--stub", host_path(os.path.join(self.tmp, "nostub.exe")))
        self.assertNotEqual(rc, 0)
        self.assertIn("nostub.exe", err)
        self.assertFalse(os.path.exists(pkg))

    @unittest.skipIf(sys.platform == "win32", "pseudo-terminals")
    def test_progress_only_on_a_terminal(self):
        if under_wine():
            self.skipTest("Wine's console is not the test's terminal")
        import pty
        pkg = os.path.join(self.out, "p.exe")
        rc, out, err = self.build(pkg)
        self.assertEqual(rc, 0)
        self.assertNotIn("MiB/s", err)
        master, slave = pty.openpty()
        proc = subprocess.Popen([ARGS.twpack, "build", self.p.script, "-o", pkg, "--stub", self.p.stub],
                                stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        seen = b""
        while True:
            try:
                piece = os.read(master, 4096)
            except OSError:
                break
            if not piece:
                break
            seen += piece
        proc.wait(timeout=60)
        os.close(master)
        self.assertEqual(proc.returncode, 0)
        self.assertIn(b"%d/%d files" % (len(self.p.expected_data()), len(self.p.expected_data())), seen)
        self.assertIn(b"MiB/s", seen)



class DeflateArchiveTest(ArchiveCases, BuildCase):
    CODEC = ("--codec", "deflate")
    LEVELS = (0, 1, 6, 9, 10, 12)
    DEFAULT_LEVEL = 12
    LEVEL_ERROR = "--level takes 0 to 12"
    ORDERED_LEVELS = True


class DeflateBytesTest(unittest.TestCase):
    """--codec deflate writes the data archive that twpack wrote before solid archives, byte for
    byte: deflate_fixture holds Data.idx and Data.iyz as that twpack built them from this project."""

    FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "deflate_fixture")

    @staticmethod
    def make_project(folder):
        rnd = random.Random(7)
        files = {
            "text.txt": b"".join(b"fixture line %d of a text\r\n" % i for i in range(6000)),
            "noise.bin": bytes(rnd.getrandbits(8) for _ in range(700)),
            "empty.dat": b"",
            "half.dat": bytes(range(256)) * 300,
        }
        stamp = time.mktime((2004, 1, 15, 10, 20, 30, 0, 0, -1))
        for name, data in files.items():
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (stamp, stamp))
        script = os.path.join(folder, "fixture.mtw")
        with open(script, "wb") as f:
            f.write(crlf(["[General]", "Appname=Fixture", "SingleEXE=0", "[Files]", "Components=2", "C1=One", "C2=Two",
                          "[One]", "defaultdir=%appfolder%",
                          '"%componentdir%\\text.txt", "text.txt"=1000',
                          '"%componentdir%\\noise.bin", "noise.bin"=1000',
                          "[Two]", "defaultdir=%appfolder%",
                          '"%componentdir%\\empty.dat", "empty.dat"=1000',
                          '"%componentdir%\\half.dat", "half.dat"=1000']))
        return script

    def test_same_bytes_as_before(self):
        tmp = tempfile.mkdtemp(prefix="twfixture-")
        try:
            script = self.make_project(tmp)
            stub = os.path.join(tmp, "stub.exe")
            with open(stub, "wb") as f:
                f.write(b"MZ stub")
            out = os.path.join(tmp, "out")
            rc, _, err = twpack("build", host_path(script), "-o", host_path(out), "--stub", host_path(stub),
                                "--codec", "deflate")
            self.assertEqual(rc, 0, err)
            for name in ("Data.idx", "Data.iyz"):
                self.assertEqual(read_bytes(os.path.join(out, name)), read_bytes(os.path.join(self.FIXTURE, name)), name)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


class IntegrityTest(unittest.TestCase):
    """twpack verify checks every entry against the SHA-256 record and names the one that fails,
    also where every chunk is sound."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="twsha-")
        self.p = Project(self.tmp, ARGS.stub)
        self.out = os.path.join(self.tmp, "out")
        os.makedirs(self.out)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def build(self, output):
        rc, out, err = twpack("build", host_path(self.p.script), "-o", host_path(output), "--stub",
                              host_path(self.p.stub), "-q")
        self.assertEqual(rc, 0, out + err)
        files, records = reader.appended_files(output)
        return [(r[0], files[r[0]]) for r in records]

    def test_a_sound_package_verifies(self):
        pkg = os.path.join(self.out, "a.exe")
        self.build(pkg)
        rc, out, err = twpack("verify", host_path(pkg))
        self.assertEqual(rc, 0, out + err)
        count = len(self.p.expected_data()) + len(reader.read_single_exe(pkg)[0]) - 1
        self.assertIn("SHA-256 of %d entries checked against the record of %d, 0 failing" % (count, count), out)

    def test_an_entry_other_than_recorded_is_named(self):
        first = self.build(os.path.join(self.out, "a.exe"))
        with open(os.path.join(self.p.dir, "data/quoted.txt"), "wb") as f:
            f.write(b"other bytes\r\n")
        second = self.build(os.path.join(self.out, "b.exe"))
        # The first's setup archive (and record) with the second's data archive: every chunk sound.
        mixed = os.path.join(self.out, "mixed.exe")
        write_package(mixed, read_bytes(self.p.stub), first[:2] + second[2:])
        rc, out, err = twpack("verify", host_path(mixed))
        self.assertEqual(rc, 1, out + err)
        self.assertIn('mixed.exe:data.idx: entry "%appfolder%\\a, b.txt": the extracted bytes are not those', err)
        self.assertEqual(err.count("the extracted bytes are not those"), 1, err)

    def test_verify_makes_no_file(self):
        """verify reads the archives where they lie in the package: no scratch copy, not even one
        gone again by the end, whether the package is sound or not."""
        first = self.build(os.path.join(self.out, "a.exe"))
        own = os.path.join(self.tmp, "temp")
        os.mkdir(own)
        data = dict(first)
        damaged = os.path.join(self.tmp, "damaged.exe")
        iyz = data["data.iyz"]
        write_package(damaged, read_bytes(self.p.stub),
                      [(n, iyz[:20] + bytes(64) + iyz[84:] if n == "data.iyz" else c) for n, c in first])
        # Under Wine only the packages' folders: Wine takes the temporary folder from the prefix.
        watched = [self.tmp, self.out] if under_wine() else [own, self.tmp, self.out]
        env = dict(os.environ, TMPDIR=own)
        with CreationWatch(watched) as made:
            rc, out, err = twpack("verify", host_path(os.path.join(self.out, "a.exe")), env=env)
            self.assertEqual(rc, 0, out + err)
            rc, out, err = twpack("verify", host_path(damaged), env=env)
            self.assertEqual(rc, 1, out + err)
            self.assertIn("damaged.exe:data.idx: entry", err)
        self.assertEqual(made, [])

    def test_a_package_without_a_record_reads_as_before(self):
        entries = self.build(os.path.join(self.out, "a.exe"))
        classic = os.path.join(self.out, "classic.exe")
        plain = tempfile.mkdtemp(dir=self.tmp)
        rc, out, err = twpack("unpack", host_path(os.path.join(self.out, "a.exe")), "-C", host_path(plain))
        self.assertEqual(rc, 0, err)
        index = read_bytes(os.path.join(plain, "setup.idx"))
        without = b"".join(line + b"\r\n" for line in index.split(b"\r\n")[:-1] if not line.startswith(b"//SHA256*"))
        write_package(classic, read_bytes(self.p.stub), [("setup.idx", without)] + entries[1:])
        rc, out, err = twpack("verify", host_path(classic))
        self.assertEqual(rc, 0, out + err)
        self.assertIn("no SHA-256 record (a package of the classic format)", out)


def read_script(data):
    """{lower-case section: [(key, value)]} of a setup script, as the setup reads it: a line
    "[name]" starts a section, every other line is key=value split at the first "="."""
    sections, current = {}, None
    for line in data.decode("latin-1").split("\r\n"):
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1].lower(), [])
        elif current is not None and "=" in line:
            current.append(tuple(line.split("=", 1)))
    return sections


def value(sections, section, key, default=""):
    for k, v in sections.get(section.lower(), []):
        if k.lower() == key.lower():
            return v
    return default


def audit(pkg, *extra):
    rc, out, err = twpack("audit", host_path(pkg), "--json", *extra)
    assert rc == 0, out + err
    return json.loads(out)


def check_audit_against_script(test, report, script, data):
    """Every component, file, registry, INI, environment and shortcut entry of the script, in
    the script's order, with what the report says of it."""
    sections = read_script(script)
    count = int(value(sections, "Files", "Components", "0"))
    test.assertEqual(len(report["components"]), count)
    for n, c in enumerate(report["components"], 1):
        section = value(sections, "Files", "C%d" % n)
        test.assertEqual((c["number"], c["name"]), (n, section))
        test.assertEqual(c["description"], value(sections, section, "Desc"))
        groups = value(sections, section, "Groups", "111")
        test.assertEqual([c["typical"], c["minimal"], c["custom"]], [groups[i:i + 1] == "1" for i in range(3)])
        test.assertEqual(c["required"], value(sections, section, "Required", "0") == "1")
        test.assertEqual(c["folder"], value(sections, section, "defaultdir"))
        keys = [(k, v) for k, v in sections[section.lower()] if k.strip().startswith('"')]
        test.assertEqual(len(c["files"]), len(keys))
        for f, (k, v) in zip(c["files"], keys):
            target = k.split('"')[1]
            test.assertEqual(f["target"], target)
            digits = v if v.isdigit() else "1000"
            test.assertEqual([f["logged"], f["backup"], f["folder"]],
                             [digits[0:1] != "0", digits[1:2] == "1", digits[3:4] == "1"])
            if f["folder"]:
                test.assertIsNone(f["sha256"])
            else:
                content = data[next(n for n in data if n.lower() == target.lower())]
                test.assertEqual((f["size"], f["sha256"]), (len(content), hashlib.sha256(content).hexdigest()))
    for name, count_key, prefix, fields in (
            ("registry", ("Registry", "Regs"), "Reg", {"root": "Root", "key": "path"}),
            ("ini", ("ini", "inis"), "ini", {"file": "file", "section": "section", "name": "name", "value": "value"}),
            ("environment", ("env", "envs"), "env", {"name": "name", "value": "value"}),
            ("shortcuts", ("Startmenu", "sms"), "sm", {"name": "name", "folder": "path", "target": "to",
                                                        "arguments": "parameter", "workingFolder": "workdir"})):
        entries = report[name]
        test.assertEqual(len(entries), int(value(sections, *count_key, "0")), name)
        for n, e in enumerate(entries, 1):
            test.assertEqual(e["number"], n)
            for field, key in fields.items():
                test.assertEqual(e[field], value(sections, prefix + str(n), key), (name, n, field))
    for n, r in enumerate(report["registry"], 1):
        if value(sections, "Reg%d" % n, "Method").upper() == "ADDKEY":
            name = value(sections, "Reg%d" % n, "NAME")
            test.assertEqual(r["name"], "" if name.lower() == "(default)" else name)
            test.assertEqual(r["type"], value(sections, "Reg%d" % n, "TYPE", "reg_sz").lower())
    test.assertEqual(report["uninstall"]["runBefore"], value(sections, "General", "RunBeforeUninstall"))


class CreationWatch:
    """Every name made in the folders (files, folders, renames into them) while the block
    runs, through the kernel's inotify: a file made and removed again is seen as well."""

    IN_MOVED_TO, IN_CREATE, IN_NONBLOCK = 0x80, 0x100, 0o4000

    def __init__(self, folders):
        import ctypes
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.folders = folders
        self.made = []

    def __enter__(self):
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        assert self.fd >= 0
        self.watches = {}
        for folder in self.folders:
            wd = self.libc.inotify_add_watch(self.fd, folder.encode(), self.IN_CREATE | self.IN_MOVED_TO)
            assert wd >= 0, folder
            self.watches[wd] = folder
        return self.made

    def __exit__(self, *exc):
        try:
            while True:
                try:
                    chunk = os.read(self.fd, 65536)
                except BlockingIOError:
                    break
                at = 0
                while at < len(chunk):
                    wd, _, _, size = struct.unpack_from("iIII", chunk, at)
                    name = chunk[at + 16:at + 16 + size].rstrip(b"\0").decode("latin-1")
                    self.made.append(os.path.join(self.watches.get(wd, "?"), name))
                    at += 16 + size
        finally:
            os.close(self.fd)
        return False


class AuditTest(unittest.TestCase):
    """twpack audit reads a package alone and tells what it would do; bad input is an error."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="twaudit-")
        self.p = Project(self.tmp, ARGS.stub)
        self.pkg = os.path.join(self.tmp, "app-setup.exe")
        rc, out, err = twpack("build", host_path(self.p.script), "-o", host_path(self.pkg), "--stub",
                              host_path(self.p.stub), "-q")
        self.assertEqual(rc, 0, out + err)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_the_fixture_package(self):
        setup, data, _ = reader.read_single_exe(self.pkg)
        report = audit(self.pkg)
        check_audit_against_script(self, report, setup["setup.mtw"], data)
        self.assertEqual(report["signature"], {"signed": False, "subject": None, "signedBytesMatch": None})
        self.assertTrue(report["sha256Record"])
        self.assertFalse(report["variables"]["expanded"])
        self.assertEqual(report["application"]["name"], "Test App")

    def test_variables_are_expanded_for_a_machine_or_as_given(self):
        self.p.write_script(self.p.lines(files=["DefaultFolder=%programfiles%\\Test"]))
        rc, out, err = twpack("build", host_path(self.p.script), "-o", host_path(self.pkg), "--stub",
                              host_path(self.p.stub), "-q")
        self.assertEqual(rc, 0, out + err)
        # A 32-bit setup on 64-bit Windows reads the 32-bit programs' folder; --set wins over --as.
        for extra, folder in ((["--as", "nt"], "C:\\Program Files (x86)\\Test\\"),
                              (["--as", "98"], "C:\\Program Files\\Test\\"),
                              (["--set", "appfolder=D:\\Apps\\Test"], "D:\\Apps\\Test"),
                              (["--as", "98", "--set", "programfiles=E:\\PF"], "E:\\PF\\Test\\")):
            with self.subTest(extra):
                report = audit(self.pkg, *extra)
                self.assertTrue(report["variables"]["expanded"])
                app = report["components"][0]["files"][0]
                self.assertEqual(app["target"], "%componentdir%\\app.exe")
                self.assertTrue(app["expanded"].startswith(folder), app["expanded"])
                self.assertTrue(app["expanded"].endswith("\\app.exe"), app["expanded"])
                self.assertNotIn("%", app["expanded"])

    def test_audit_makes_no_file(self):
        """Not even a scratch copy that is gone again by the end: every file made in the
        temporary folder or beside the package while audit runs is seen."""
        own = os.path.join(self.tmp, "temp")
        os.mkdir(own)
        # Under Wine only the package's folder: Wine takes the temporary folder from the prefix,
        # which the other tests running beside this one share, and puts files of its own in TMPDIR.
        watched = [self.tmp] if under_wine() else [own, self.tmp]
        bad = os.path.join(self.tmp, "damaged.exe")
        data = read_bytes(self.pkg)
        _, records = reader.appended_files(self.pkg)
        iyz = [r for r in records if r[0] == "setup.iyz"][0]
        with open(bad, "wb") as f:
            f.write(data[:iyz[1] + 20] + bytes(64) + data[iyz[1] + 84:])
        env = dict(os.environ, TMPDIR=own)
        with CreationWatch(watched) as made:
            for extra in ([], ["--json"], ["--json", "--as", "nt"], ["--as", "98", "--set", "appfolder=D:\\X"]):
                rc, out, err = twpack("audit", host_path(self.pkg), *extra, env=env)
                self.assertEqual(rc, 0, out + err)
            rc, out, err = twpack("audit", host_path(bad), "--json", env=env)
            self.assertEqual(rc, 1, out + err)
        self.assertEqual(made, [])

    def test_the_text_report_names_every_component_and_file(self):
        rc, out, err = twpack("audit", host_path(self.pkg))
        self.assertEqual(rc, 0, err)
        for word in ("Main", "Extras", "Empty", "target: %componentdir%\\plus1.dat", "sha256:", "silentAnswers:"):
            self.assertIn(word, out)

    def test_bad_input_is_a_clear_error(self):
        # A temporary folder of this case's own: the system's is shared with every other test.
        scratch = os.path.join(self.tmp, "scratch")
        os.makedirs(scratch)
        env = dict(os.environ, TMPDIR=scratch)
        text = os.path.join(self.tmp, "notes.txt")
        with open(text, "wb") as f:
            f.write(b"just text\r\n")
        data = read_bytes(self.pkg)
        cut = os.path.join(self.tmp, "cut.exe")
        with open(cut, "wb") as f:
            f.write(data[:len(data) // 2])
        count = os.path.join(self.tmp, "count.exe")
        with open(count, "wb") as f:
            f.write(data[:-42] + b"\xff\xff\xff\x7f" + data[-38:])
        _, records = reader.appended_files(self.pkg)
        iyz = [r for r in records if r[0] == "setup.iyz"][0]
        damaged = os.path.join(self.tmp, "damaged.exe")
        with open(damaged, "wb") as f:
            f.write(data[:iyz[1] + 20] + bytes(64) + data[iyz[1] + 84:])
        for path, message in ((text, "not a package"), (cut, "not a package"), (count, "trailer is corrupt"),
                              (damaged, "cannot be read"), (os.path.join(self.tmp, "none.exe"), "no such file")):
            with self.subTest(os.path.basename(path)):
                rc, out, err = twpack("audit", host_path(path), "--json", env=env)
                self.assertEqual(rc, 1, out + err)
                self.assertIn(message, err)
                self.assertEqual(out, "")
        rc, out, err = twpack("audit", host_path(self.pkg), "--as", "95", env=env)
        self.assertEqual(rc, 2, err)
        rc, out, err = twpack("audit", host_path(self.pkg), "--set", "nothing=1", env=env)
        self.assertEqual(rc, 2, err)
        if not under_wine():  # Wine takes its temporary folder from the prefix, not TMPDIR
            self.assertEqual(os.listdir(scratch), [])


class SigningTest(unittest.TestCase):
    """Packages signed with a certificate made here by openssl: the signature holds for
    osslsigncode and for twpack verify, every reader still finds the trailer, and a changed
    byte is reported."""

    SUBJECT = "/CN=Tidewright Test Signer/O=Example Makers"

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="twsign-")
        cls.cert = os.path.join(cls.tmp, "cert.pem")
        cls.key = os.path.join(cls.tmp, "key.pem")
        cls.pfx = os.path.join(cls.tmp, "signer.pfx")
        env = dict(os.environ, TW_TEST_PASS="pass word")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-keyout", cls.key, "-out", cls.cert,
                        "-days", "2", "-subj", cls.SUBJECT, "-passout", "env:TW_TEST_PASS"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        subprocess.run(["openssl", "pkcs12", "-export", "-in", cls.cert, "-inkey", cls.key, "-out", cls.pfx,
                        "-passin", "env:TW_TEST_PASS", "-passout", "env:TW_TEST_PASS"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        os.environ["TW_TEST_PASS"] = "pass word"
        self.work = tempfile.mkdtemp(dir=self.tmp)
        stub = ARGS.stub
        if not stub:
            stub = os.path.join(self.work, "stub.exe")
            with open(stub, "wb") as f:
                f.write(minimal_pe(b"stub"))
        self.p = Project(self.work, stub)
        with open(os.path.join(self.p.dir, "uninst.exe"), "wb") as f:
            f.write(minimal_pe(b"uninstaller"))
        self.out = os.path.join(self.work, "out")
        os.makedirs(self.out)

    def build(self, output, *signing):
        return twpack("build", host_path(self.p.script), "-o", host_path(output), "--stub", host_path(self.p.stub),
                      "--uninstaller", host_path(os.path.join(self.p.dir, "uninst.exe")), "-q", *signing)

    def pem(self):
        return ["--sign-cert", host_path(self.cert), "--sign-key", host_path(self.key), "--sign-pass-env", "TW_TEST_PASS"]

    def test_signed_package_stays_a_package(self):
        for name, signing in (("pem", self.pem()),
                              ("pkcs12", ["--sign-pkcs12", host_path(self.pfx), "--sign-pass-env", "TW_TEST_PASS"])):
            with self.subTest(name):
                pkg = os.path.join(self.out, name + "-setup.exe")
                rc, out, err = self.build(pkg, *signing)
                self.assertEqual(rc, 0, out + err)
                rc, said = osslsigncode_verify(pkg, self.cert)
                self.assertEqual(rc, 0, said)
                # The independent reader, list and verify find the trailer before the signature.
                setup, data, _ = reader.read_single_exe(pkg)
                self.assertEqual(data, self.p.expected_data())
                rc, out, err = twpack("list", host_path(pkg))
                self.assertEqual(rc, 0, err)
                self.assertIn("package with 4 appended file(s)", out)
                rc, out, err = twpack("verify", host_path(pkg))
                self.assertEqual(rc, 0, out + err)
                self.assertIn("signature: signed by %s; the signed bytes match" % self.SUBJECT, out)
                # The uninstaller it carries was signed before it was packed.
                carried = os.path.join(self.work, name + "-unmarlowen.exe")
                with open(carried, "wb") as f:
                    f.write(setup["unmtw32.ex_"])
                rc, said = osslsigncode_verify(carried, self.cert)
                self.assertEqual(rc, 0, said)
                self.assertEqual(read_bytes(os.path.join(self.p.dir, "uninst.exe")), minimal_pe(b"uninstaller"),
                                 "the author's uninstaller was changed")
                self.assertEqual([n for n in os.listdir(self.out) if ".twpack-" in n], [])

    def test_one_changed_byte_is_a_mismatch(self):
        pkg = os.path.join(self.out, "app-setup.exe")
        rc, out, err = self.build(pkg, *self.pem())
        self.assertEqual(rc, 0, out + err)
        original = read_bytes(pkg)
        _, records = reader.appended_files(pkg)
        data_index = [r for r in records if r[0] == "data.idx"][0]
        # In the stub, in the data archive's index, in the trailer's file count.
        for where in (0x200, data_index[1] + 2, records[-1][1] + records[-1][2] + len(records) * 264):
            with self.subTest(where=where):
                changed = bytearray(original)
                changed[where] ^= 0x01
                bad = os.path.join(self.out, "changed.exe")
                with open(bad, "wb") as f:
                    f.write(changed)
                rc, out, err = twpack("verify", host_path(bad))
                self.assertEqual(rc, 1, out + err)
                self.assertTrue("the signed bytes do not match" in err or "corrupt" in err, out + err)
                rc, said = osslsigncode_verify(bad, self.cert)
                self.assertNotEqual(rc, 0, said)

    def test_unsigned_package_says_none(self):
        pkg = os.path.join(self.out, "app-setup.exe")
        rc, out, err = self.build(pkg)
        self.assertEqual(rc, 0, out + err)
        rc, out, err = twpack("verify", host_path(pkg))
        self.assertEqual(rc, 0, out + err)
        self.assertIn("signature: none", out)

    def test_bad_signing_leaves_nothing(self):
        pkg = os.path.join(self.out, "app-setup.exe")
        key = ["--sign-key", host_path(self.key)]
        cert = ["--sign-cert", host_path(self.cert)]
        cases = [
            ("password on the command line", cert + key + ["--sign-pass", "secret"], 2, "never taken on the command line"),
            ("certificate without key", cert, 2, "--sign-cert and --sign-key go together"),
            ("both forms", cert + key + ["--sign-pkcs12", host_path(self.pfx)], 2, "give it alone"),
            ("variable not set", cert + key + ["--sign-pass-env", "TW_TEST_NO_SUCH_VARIABLE"], 2, "which is not set"),
            ("timestamp without signing", ["--timestamp", "http://127.0.0.1:9/"], 2, "need --sign-cert"),
            ("wrong password", cert + key, 1, "signing failed"),
            ("time-stamp server unreachable", self.pem() + ["--timestamp", "http://127.0.0.1:9/"], 1, "signing failed"),
        ]
        for name, signing, code, message in cases:
            with self.subTest(name):
                rc, out, err = self.build(pkg, *signing)
                self.assertEqual(rc, code, out + err)
                self.assertIn(message, err)
                self.assertFalse(os.path.exists(pkg))
                self.assertEqual([n for n in os.listdir(self.out) if ".twpack-" in n], [])
        self.assertNotIn("secret", " ".join(os.listdir(self.out)))


class ExampleTest(unittest.TestCase):
    """The example product's own setup script builds, and every entry reads back."""

    def test_hello_example(self):
        if not ARGS.example:
            self.skipTest("no example folder given")
        tmp = tempfile.mkdtemp(prefix="twhello-")
        try:
            pkg = os.path.join(tmp, "Hello-setup.exe")
            script = os.path.join(ARGS.example, "hello.mtw")
            rc, out, err = twpack("build", host_path(script), "-o", host_path(pkg), "--stub", host_path(ARGS.stub))
            self.assertEqual(rc, 0, err)
            setup, data, _ = reader.read_single_exe(pkg)
            carried = ["unmtw32.ex_"] if default_uninstaller() is not None else []
            self.assertEqual(sorted(setup),
                             sorted(["//BACKLOGO", "//BILLBOARD", "//LICENSE", "//README", "//SHA256", "setup.lng",
                                     "setup.mtw"] + carried))
            self.assertEqual(digest_record(setup["//SHA256"]), expected_record(setup, data))
            if carried:
                self.assertEqual(setup["unmtw32.ex_"], default_uninstaller())
            self.assertEqual(data["%componentdir%\\hello.exe"], read_bytes(os.path.join(ARGS.example, "hello.exe")))
            self.assertIn(b"\r\nSize=%d\r\n" % os.path.getsize(os.path.join(ARGS.example, "hello.exe")), setup["setup.mtw"])
            rc, out, err = twpack("list", host_path(pkg))
            self.assertEqual(rc, 0, err)
            self.assertIn("data.iyz", out)
            # Its audit, entry by entry against the script it was built from.
            report = audit(pkg)
            check_audit_against_script(self, report, setup["setup.mtw"], data)
            self.assertEqual(report["application"]["name"], "Hello")
            self.assertEqual(len(report["registry"]), 9)
            self.assertEqual(report["registry"][5]["data"], "ff 80 00 00")
            self.assertEqual(report["registry"][5]["storedAs"], "REG_BINARY")
            self.assertEqual(report["environment"][0]["mode"], "set")
            self.assertEqual(report["selfRegistration"], [])
            names = [v["name"] for v in report["uninstall"]["entry"]["values"]]
            self.assertEqual(names[:2], ["DisplayName", "UninstallString"])
            self.assertIn("QuietUninstallString", names)
            self.assertEqual(report["finish"]["silentRun"], "no finish action runs")
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--twpack", required=True)
    parser.add_argument("--wine-run", nargs=2, metavar=("SCRIPT", "PREFIX"))
    parser.add_argument("--stub")
    parser.add_argument("--example")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v"] + rest)
