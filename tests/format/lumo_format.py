"""An independent writer and reader of Lumo archives, written from the format's pinned layout
and constants alone, to check that lumo-pack speaks exactly that format in both directions."""
import struct
import zlib

TRAILER_SIZE = 644
HEADER_SIZE = 164
MARKER = b"ZUBSELF"
NONE_MARKER = b"\x01\xa7"
MULTIPLIER, ADDEND = 52845, 22719

# name: (offset, field size, key text or None for plain)
FIELDS = {
    "title": (53, 41, b"CAPTION"),
    "dest": (94, 81, b"ROUTE"),
    "description": (175, 201, b"TEXT4"),
    "about": (376, 71, b"PREFACE3"),
    "run": (448, 61, b"LAUNCH"),
    "web": (510, 101, b"SITES8"),
    "password": (611, 33, b"SECRET7"),
}


def crc16_xmodem(data):
    reg = 0
    for byte in data:
        reg ^= byte << 8
        for _ in range(8):
            reg = ((reg << 1) ^ 0x1021) if reg & 0x8000 else (reg << 1)
            reg &= 0xFFFF
    return reg


def scramble(data, key, encode):
    state = crc16_xmodem(key)
    out = bytearray()
    for byte in data:
        o = byte ^ (state >> 8)
        out.append(o)
        feedback = o if encode else byte
        state = ((state + feedback) * MULTIPLIER + ADDEND) & 0xFFFF
    return bytes(out)


def short_string(text, size):
    assert len(text) <= size - 1
    return bytes([len(text)]) + text + b"\0" * (size - 1 - len(text))


def make_trailer(body_start, body_last, fields, overwrite=0, show_options=1, marker=True):
    t = bytearray(TRAILER_SIZE)
    if marker:
        t[0:16] = short_string(MARKER, 16)
    struct.pack_into("<ii", t, 16, body_start, body_last)
    for name, (offset, size, key) in FIELDS.items():
        value = fields.get(name)
        if value is None and name in ("run", "password"):
            t[offset:offset + 2] = NONE_MARKER
            continue
        value = value or b""
        t[offset:offset + size] = short_string(scramble(value, key, True), size)
    t[447] = overwrite
    t[509] = show_options
    return bytes(t)


def make_body(entries, level=9):
    """entries: list of (stored_path bytes, data bytes)."""
    body = bytearray(struct.pack("<i", len(entries)) + b"\0")
    for number, (path, data) in enumerate(entries, 1):
        h = len(body)
        stream = zlib.compress(data, level)
        first, last = h + HEADER_SIZE, h + HEADER_SIZE + len(stream) - 1
        header = bytearray(HEADER_SIZE)
        struct.pack_into("<idii", header, 0, number, 45000.5, 0, last)
        header[20:124] = short_string(path, 104)
        struct.pack_into("<iii", header, 124, last + 1, len(data), first)
        body += header + stream
    return bytes(body)


def make_archive(stub, entries, fields, **kw):
    body = make_body(entries)
    return stub + body + make_trailer(len(stub), len(stub) + len(body) - 1, fields, **kw)


def read_archive(image):
    """Parses a self-contained archive strictly; raises AssertionError on any deviation from the
    layout the builder must write. Returns (fields, overwrite, show_options, entries)."""
    assert len(image) >= TRAILER_SIZE
    t = image[-TRAILER_SIZE:]
    assert t[0] == 7 and t[1:8] == MARKER, "marker"
    assert t[8:16] == b"\0" * 8, "marker filler"
    body_start, body_last = struct.unpack_from("<ii", t, 16)
    assert t[24:53] == b"\0" * 29, "reserved bytes"
    assert body_last == len(image) - TRAILER_SIZE - 1, "trailer follows the body directly"
    fields = {}
    for name, (offset, size, key) in FIELDS.items():
        raw = t[offset:offset + size]
        if raw[:2] == NONE_MARKER and name in ("run", "password"):
            assert raw[2:] == b"\0" * (size - 2)
            fields[name] = None
            continue
        n = raw[0]
        assert n <= size - 1 and raw[1 + n:] == b"\0" * (size - 1 - n), name + " filler"
        fields[name] = scramble(raw[1:1 + n], key, False)
    body = image[body_start:body_last + 1]
    count = struct.unpack_from("<i", body, 0)[0]
    h = 5
    entries = []
    for number in range(1, count + 1):
        header = body[h:h + HEADER_SIZE]
        num, stamp, zero, last = struct.unpack_from("<idii", header, 0)
        assert num == number and zero == 0, "entry number and zero field"
        plen = header[20]
        assert plen <= 103 and header[21 + plen:124] == b"\0" * (103 - plen)
        path = header[21:21 + plen]
        nxt, size, first = struct.unpack_from("<iii", header, 124)
        assert first == h + HEADER_SIZE, "stream follows its header"
        assert nxt == last + 1, "next header follows the stream"
        stream = body[first:last + 1]
        d = zlib.decompressobj()
        data = d.decompress(stream) + d.flush()
        assert d.eof and d.unused_data == b"", "exactly one zlib stream"
        assert len(data) == size, "unpacked size"
        entries.append((path, data, stamp))
        h = nxt
    assert h == len(body), "last stream ends the body"
    return fields, t[447], t[509], entries
