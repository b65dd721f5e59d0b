"""lumo-pack against an independent implementation of the archive format, in both directions:
archives written here extract byte-exact with lumo-pack, and archives lumo-pack writes parse
here under the strict layout checks of lumo_format.read_archive."""
import os
import subprocess
import sys
import tempfile
import unittest

import lumo_format as fmt

PACK = os.environ["LUMO_PACK"]
STUB = b"MZ" + bytes(range(256)) * 4

ENTRIES = [
    (b"C:\\Data\\Docs\\readme.txt", b"Read me first.\r\n" * 100),
    (b"C:\\Data\\empty.dat", b""),
    (b"D:\\exactly4096.bin", bytes(i % 251 for i in range(4096))),
    (b"tool\\ten.bin", os.urandom(10000)),
    (b"caf\xe9.txt", b"code page 1252 name"),  # Linux decodes stored names from Windows-1252
]
EXTRACTED = {"readme.txt": 0, "empty.dat": 1, "exactly4096.bin": 2, "ten.bin": 3, "caf\u00e9.txt": 4}


def slurp(path):
    with open(path, "rb") as f:
        return f.read()


def run(*args, expect=0):
    r = subprocess.run([PACK, *args], capture_output=True)
    if r.returncode != expect:
        raise AssertionError(f"lumo-pack {args}: exit {r.returncode}, wanted {expect}\n"
                             f"{r.stdout.decode(errors='replace')}{r.stderr.decode(errors='replace')}")
    return r


class IndependentArchivesExtract(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def check_extracted(self, out):
        self.assertEqual(sorted(os.listdir(out)), sorted(EXTRACTED))
        for name, index in EXTRACTED.items():
            with open(os.path.join(out, name), "rb") as f:
                self.assertEqual(f.read(), ENTRIES[index][1], name)

    def test_self_contained_extracts_byte_exact(self):
        exe = self.write("demo.exe", fmt.make_archive(STUB, ENTRIES, {"title": b"T"}))
        out = os.path.join(self.tmp, "out")
        os.mkdir(out)
        run("extract", exe, "-o", out)
        self.check_extracted(out)
        run("test", exe)
        listing = run("list", exe).stdout.decode()
        for name in ("readme.txt", "ten.bin", "caf\u00e9.txt"):
            self.assertIn(name, listing)

    def test_side_file_extracts_byte_exact(self):
        self.write("setup.1", fmt.make_body(ENTRIES))
        out = os.path.join(self.tmp, "out")
        os.mkdir(out)
        run("extract", os.path.join(self.tmp, "setup.1"), "-o", out)
        self.check_extracted(out)

    def test_settings_unscramble(self):
        fields = {"title": b"Lumo Archive", "dest": b"TEMP", "description": b"Some words",
                  "about": b"About it", "run": b"readme.txt", "web": b"https://example.org/",
                  "password": b"open sesame"}
        exe = self.write("s.exe", fmt.make_archive(STUB, ENTRIES[:1], fields))
        info = run("info", exe).stdout.decode()
        for value in ("Lumo Archive", "TEMP", "Some words", "About it", "readme.txt",
                      "https://example.org/"):
            self.assertIn(value, info)
        self.assertNotIn("open sesame", info)

    def test_password_gate(self):
        exe = self.write("p.exe", fmt.make_archive(STUB, ENTRIES[:1], {"password": b"open sesame"}))
        cases = [("right", b"open sesame\n", 0), ("case differs", b"Open sesame\n", 1),
                 ("trailing space", b"open sesame \n", 1), ("empty", b"\n", 1)]
        for label, typed, code in cases:
            with self.subTest(label):
                out = os.path.join(self.tmp, "out-" + label.replace(" ", "-"))
                os.mkdir(out)
                run("extract", exe, "-o", out, "--password-file", self.write("pw", typed), expect=code)
                self.assertEqual(os.listdir(out), ["readme.txt"] if code == 0 else [])


class PackWritesTheLayout(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = self.dir.name
        self.stub = os.path.join(self.tmp, "stub.exe")
        with open(self.stub, "wb") as f:
            f.write(STUB)
        self.files = []
        for path, data in ENTRIES[:4]:
            name = os.path.join(self.tmp, path.decode().replace("\\", "_").replace(":", ""))
            with open(name, "wb") as f:
                f.write(data)
            self.files.append((name, data))

    def tearDown(self):
        self.dir.cleanup()

    def test_layout_and_fields(self):
        pw = os.path.join(self.tmp, "pw")
        with open(pw, "wb") as f:
            f.write(b"open sesame\n")
        out = os.path.join(self.tmp, "a.exe")
        run("create", out, "--stub", self.stub, "--title", "Lumo Archive", "--dest", "COURANT",
            "--description", "d", "--about", "", "--run", "x.txt", "--web", "http://w/",
            "--overwrite", "--show-options", "--password-file", pw, "--",
            *[name for name, _ in self.files])
        image = slurp(out)
        self.assertEqual(image[:len(STUB)], STUB)
        # Zeros after the stub make the file a multiple of 8 long, so that signing adds none.
        self.assertEqual(len(image) % 8, 0)
        body_start = int.from_bytes(image[-644 + 16:-644 + 20], "little")
        self.assertIn(body_start - len(STUB), range(8))
        self.assertEqual(image[len(STUB):body_start], bytes(body_start - len(STUB)))
        fields, overwrite, show, entries = fmt.read_archive(image)
        self.assertEqual(fields, {"title": b"Lumo Archive", "dest": b"COURANT", "description": b"d",
                                  "about": b"", "run": b"x.txt", "web": b"http://w/",
                                  "password": b"open sesame"})
        self.assertEqual((overwrite != 0, show != 0), (True, True))
        self.assertEqual([data for _, data, _ in entries], [data for _, data in self.files])
        # Each name under a neutral root: the packager's folders stay out of the archive.
        self.assertEqual([path.decode() for path, _, _ in entries],
                         ["C:\\" + os.path.basename(name) for name, _ in self.files])

    def test_absent_run_and_password_are_the_none_marker(self):
        out = os.path.join(self.tmp, "b.exe")
        run("create", out, "--stub", self.stub, self.files[0][0])
        fields, overwrite, show, _ = fmt.read_archive(slurp(out))
        self.assertIsNone(fields["run"])
        self.assertIsNone(fields["password"])
        self.assertEqual((fields["title"], overwrite, show), (b"", 0, 0))

    def test_side_file(self):
        out = os.path.join(self.tmp, "c.exe")
        run("create", out, "--stub", self.stub, "--side-file", self.files[0][0], self.files[3][0])
        image = slurp(out)
        self.assertEqual(image[:len(STUB)], STUB)
        self.assertEqual(len(image) % 8, 0)
        self.assertIn(len(image) - len(STUB) - 644, range(8))
        self.assertEqual(image[len(STUB):-644], bytes(len(image) - len(STUB) - 644))
        self.assertNotEqual(image[-644:-636], b"\x07ZUBSELF")
        body = slurp(os.path.join(self.tmp, "setup.1"))
        # The side file is a bare body: parse it behind a synthetic self-contained trailer.
        fields, _, _, entries = fmt.read_archive(
            body + fmt.make_trailer(0, len(body) - 1, {"run": None, "password": None}))
        self.assertEqual([d for _, d, _ in entries], [self.files[0][1], self.files[3][1]])

    def test_too_long_field_is_refused(self):
        out = os.path.join(self.tmp, "d.exe")
        r = run("create", out, "--layout", "1", "--stub", self.stub, "--title", "x" * 41,
                self.files[0][0], expect=2)
        self.assertTrue(r.stderr)
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main(verbosity=2)
