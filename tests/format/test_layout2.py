"""Layout 2 (docs/layout2.md) implemented here from that page alone, against lumo-pack in both
directions: bodies written here extract with lumo-pack, and what lumo-pack writes parses here
under every rule the page gives a reader."""
import hashlib
import os
import struct
import subprocess
import tempfile
import unittest
import zlib

import lumo_format as fmt
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

PACK = os.environ["LUMO_PACK"]
STUB = b"MZ" + bytes(range(256)) * 4
MAGIC = b"LUM2"
TEXTS = ("title", "dest", "description", "about", "run", "web")


def run(*args, expect=0):
    r = subprocess.run([PACK, *args], capture_output=True)
    if r.returncode != expect:
        raise AssertionError(f"lumo-pack {args}: exit {r.returncode}, wanted {expect}\n"
                             f"{r.stdout.decode(errors='replace')}{r.stderr.decode(errors='replace')}")
    return r


def nonce(kind, position):
    return bytes([kind]) + struct.pack("<Q", position) + bytes(3)


def write_body(entries, texts=None, piece=4096, has_run=False, password=None, rounds=1000):
    """entries: (path str, None for a folder or data bytes, FILETIME). With a password, encrypted
    as the page's Encryption section says."""
    texts = dict(texts or {})
    sealed_run = texts.pop("run", "") if password else None
    text_block = b"".join(struct.pack("<H", len(t)) + t
                          for t in (texts.get(name, "").encode() for name in TEXTS))
    record = b""
    if password:
        salt = os.urandom(32)
        key = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, rounds)
        gcm = AESGCM(key)
        record = struct.pack("<BxxxI", 1, rounds) + salt
        record += struct.pack("<H", 16 + len(sealed_run.encode()))
    sealed_size = 16 + len(sealed_run.encode()) if password else 0
    head_size = 64 + len(text_block) + len(record) + sealed_size + 4
    data = bytearray()
    directory = bytearray()
    for path, content, when in entries:
        p = path.encode()
        if content is None:
            directory += struct.pack("<BBH", 1, 0, len(p)) + p + struct.pack("<Q", when)
            continue
        directory += struct.pack("<BBH", 0, 0, len(p)) + p
        directory += struct.pack("<QQQ", when, len(content), head_size + len(data))
        for at in range(0, len(content), piece):
            stream = zlib.compress(content[at:at + piece], 6)
            if password:
                stream = gcm.encrypt(nonce(1, head_size + len(data)), stream, None)
            directory += struct.pack("<I", len(stream))
            data += stream
    packed = zlib.compress(bytes(directory))
    if password:
        packed = gcm.encrypt(nonce(2, head_size + len(data)), packed, None)
    head = bytearray(MAGIC + struct.pack("<HHII", 1, 1 if password else 0, head_size, piece))
    head += struct.pack("<QQQQ", len(entries), head_size + len(data), len(packed), len(directory))
    head += struct.pack("<I", 1 if has_run else 0) + bytes(12) + text_block
    if password:
        head += record + gcm.encrypt(nonce(3, 0), sealed_run.encode(), bytes(head[:64]) + record)
    head += struct.pack("<I", zlib.adler32(bytes(head)))
    assert len(head) == head_size
    return bytes(head + data + packed)


def read_body(body, password=None):
    """The page's reader: every rule it gives, then the texts and the entries."""
    assert body[:4] == MAGIC
    version, flags, head_size, piece = struct.unpack_from("<HHII", body, 4)
    count, dir_at, dir_stored, dir_size = struct.unpack_from("<QQQQ", body, 16)
    (text_flags,) = struct.unpack_from("<I", body, 48)
    assert version == 1 and flags in (0, 1)
    assert 80 <= head_size <= 65536 and 4096 <= piece <= 16 << 20
    assert 1 <= count and head_size <= dir_at
    (check,) = struct.unpack_from("<I", body, head_size - 4)
    assert check == zlib.adler32(body[:head_size - 4])
    texts, at = {}, 64
    for name in TEXTS:
        (n,) = struct.unpack_from("<H", body, at)
        texts[name] = body[at + 2:at + 2 + n].decode("utf-8")
        at += 2 + n
    assert at <= head_size - 4
    def unseal(kind, position, sealed):
        return sealed
    if flags & 1:
        method, rounds = struct.unpack_from("<BxxxI", body, at)
        salt = body[at + 8:at + 40]
        (size,) = struct.unpack_from("<H", body, at + 40)
        assert method == 1 and 1000 <= rounds <= 10000000 and 16 <= size <= 16 + 1023
        assert at + 42 + size <= head_size - 4
        gcm = AESGCM(hashlib.pbkdf2_hmac("sha256", password.encode(), salt, rounds))
        texts["run"] = gcm.decrypt(nonce(3, 0), body[at + 42:at + 42 + size],
                                   body[:64] + body[at:at + 42]).decode("utf-8")
        def unseal(kind, position, sealed):
            return gcm.decrypt(nonce(kind, position), sealed, None)
    d = zlib.decompressobj()
    directory = d.decompress(unseal(2, dir_at, body[dir_at:dir_at + dir_stored]))
    assert d.eof and not d.unused_data and len(directory) == dir_size
    entries, at = [], 0
    for _ in range(count):
        kind, _, n = struct.unpack_from("<BBH", directory, at)
        path = directory[at + 4:at + 4 + n].decode("utf-8")
        at += 4 + n
        (when,) = struct.unpack_from("<Q", directory, at)
        at += 8
        assert kind in (0, 1)
        if kind == 1:
            entries.append((path, None, when))
            continue
        size, offset = struct.unpack_from("<QQ", directory, at)
        at += 16
        content = b""
        for k in range((size + piece - 1) // piece):
            (stored,) = struct.unpack_from("<I", directory, at)
            at += 4
            d = zlib.decompressobj()
            chunk = d.decompress(unseal(1, offset, body[offset:offset + stored]))
            assert d.eof and not d.unused_data, path
            assert len(chunk) == (piece if k + 1 < (size + piece - 1) // piece else size - k * piece)
            content += chunk
            offset += stored
        assert offset <= dir_at
        entries.append((path, content, when))
    assert at == dir_size
    return texts, bool(text_flags & 1), entries


def program(body, password=None):
    start = len(STUB) + (8 - (len(STUB) + len(body) + fmt.TRAILER_SIZE) % 8) % 8
    trailer = fmt.make_trailer(start, (start + len(body) - 1) & 0x7FFFFFFF,
                               {"run": None, "password": password})
    return STUB + bytes(start - len(STUB)) + body + trailer


class Layout2BothWays(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def test_written_here_extracts_with_lumo_pack(self):
        when = 132000000000000000
        entries = [("pkg", None, 0), ("pkg/sub", None, 0), ("pkg/empty", None, 0),
                   ("pkg/sub/Ωμέγα.bin", os.urandom(9000), when), ("pkg/zero", b"", when),
                   ("pkg/日本.txt", "テキスト".encode() * 3000, when)]
        exe = os.path.join(self.tmp, "a.exe")
        with open(exe, "wb") as f:
            f.write(program(write_body(entries, {"title": "Título"})))
        out = os.path.join(self.tmp, "out")
        run("extract", exe, "-o", out)
        for path, content, _ in entries:
            full = os.path.join(out, path)
            if content is None:
                self.assertTrue(os.path.isdir(full), path)
            else:
                with open(full, "rb") as f:
                    self.assertEqual(f.read(), content, path)
        self.assertIn("Título", run("info", exe).stdout.decode())

    def test_lumo_pack_output_parses_here(self):
        tree = os.path.join(self.tmp, "pkg")
        os.makedirs(os.path.join(tree, "データ", "empty"))
        files = {"a.txt": b"alpha", "データ/big.bin": os.urandom(3 * 1048576 + 5),
                 "Привет 🎉.txt": b"hi"}
        for name, content in files.items():
            with open(os.path.join(tree, name), "wb") as f:
                f.write(content)
        os.utime(os.path.join(tree, "a.txt"), (1600000000, 1600000000))
        exe = os.path.join(self.tmp, "b.exe")
        stub = os.path.join(self.tmp, "stub.exe")
        with open(stub, "wb") as f:
            f.write(STUB)
        run("create", exe, "--stub", stub, "--title", "Заголовок", "--run", "データ/big.bin", "--", tree)
        image = open(exe, "rb").read()
        trailer = image[-fmt.TRAILER_SIZE:]
        start, _ = struct.unpack_from("<ii", trailer, 16)
        texts, has_run, entries = read_body(image[start:-fmt.TRAILER_SIZE])
        self.assertEqual(texts["title"], "Заголовок")
        self.assertTrue(has_run)
        self.assertEqual(texts["run"], "データ/big.bin")
        got = {p: c for p, c, _ in entries}
        self.assertEqual({p for p, c in got.items() if c is None},
                         {"pkg", "pkg/データ", "pkg/データ/empty"})
        for name, content in files.items():
            self.assertEqual(got["pkg/" + name], content, name)
        when = {p: w for p, _, w in entries}["pkg/a.txt"]
        self.assertEqual(when, 116444736000000000 + 1600000000 * 10000000)

    def test_encrypted_both_ways(self):
        stub = os.path.join(self.tmp, "stub.exe")
        with open(stub, "wb") as f:
            f.write(STUB)
        pw = os.path.join(self.tmp, "pw")
        with open(pw, "w", encoding="utf-8") as f:
            f.write("pässwörd 🔑\n")
        # Written here, opened by lumo-pack.
        entries = [("pkg", None, 0), ("pkg/a.bin", os.urandom(9000), 0), ("pkg/b.txt", b"bee", 0)]
        exe = os.path.join(self.tmp, "c.exe")
        with open(exe, "wb") as f:
            f.write(program(write_body(entries, {"title": "T", "run": "pkg/b.txt"}, has_run=True,
                                       password="pässwörd 🔑")))
        out = os.path.join(self.tmp, "out")
        run("extract", exe, "-o", out, "--password-file", pw)
        for path, content, _ in entries:
            if content is not None:
                with open(os.path.join(out, path), "rb") as f:
                    self.assertEqual(f.read(), content, path)
        # Written by lumo-pack, opened here.
        tree = os.path.join(self.tmp, "tree")
        os.makedirs(tree)
        with open(os.path.join(tree, "x.bin"), "wb") as f:
            f.write(os.urandom(2 * 1048576 + 3))
        exe = os.path.join(self.tmp, "d.exe")
        run("create", exe, "--stub", stub, "--encrypt", "--password-file", pw, "--run",
            "tree/x.bin", "--", tree)
        image = open(exe, "rb").read()
        start, _ = struct.unpack_from("<ii", image[-fmt.TRAILER_SIZE:], 16)
        texts, has_run, got = read_body(image[start:-fmt.TRAILER_SIZE], "pässwörd 🔑")
        self.assertEqual(texts["run"], "tree/x.bin")
        with open(os.path.join(tree, "x.bin"), "rb") as f:
            self.assertEqual({p: c for p, c, _ in got}["tree/x.bin"], f.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
