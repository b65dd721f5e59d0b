"""The committed lamp picture and animation read by a reader of their own, written from the
published BMP, ICO and RIFF "ACON" layouts: every fixed header field, size and chunk order."""
import os
import struct
import unittest

RESOURCES = os.path.join(os.path.dirname(__file__), "..", "..", "resources")

# The standard 16-colour palette as Windows stores it (blue, green, red, 0).
VGA = [(0, 0, 0), (0x80, 0, 0), (0, 0x80, 0), (0x80, 0x80, 0), (0, 0, 0x80), (0x80, 0, 0x80),
       (0, 0x80, 0x80), (0xC0, 0xC0, 0xC0), (0x80, 0x80, 0x80), (0xFF, 0, 0), (0, 0xFF, 0),
       (0xFF, 0xFF, 0), (0, 0, 0xFF), (0xFF, 0, 0xFF), (0, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF)]
PALETTE = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA)


def read(name):
    with open(os.path.join(RESOURCES, name), "rb") as f:
        return f.read()


def check_dib(test, dib, width, height, label):
    size, w, h, planes, bits, compression, image = struct.unpack_from("<IiiHHII", dib, 0)
    test.assertEqual((size, w, h, planes, bits, compression), (40, width, height, 1, 4, 0), label)
    test.assertEqual(dib[40:104], PALETTE, label + " palette")
    return image


class LampPicture(unittest.TestCase):
    def test_layout(self):
        data = read("led_pics.bmp")
        self.assertEqual(data[:2], b"BM")
        self.assertEqual(struct.unpack_from("<I", data, 2)[0], len(data))
        self.assertEqual(struct.unpack_from("<I", data, 10)[0], 14 + 40 + 64)
        dib = data[14:]
        self.assertEqual(len(dib), 728, "the resource data: header, palette, pixels")
        check_dib(self, dib, 24, 52, "LED_PICS")  # positive height: bottom-up rows
        self.assertEqual(len(dib) - 104, 52 * 12, "24 pixels of 4 bits, rows already 4-byte aligned")


class Animation(unittest.TestCase):
    def chunks(self, data, at, end):
        while at < end:
            ident, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
            yield ident, data[at + 8:at + 8 + size]
            at += 8 + size + (size & 1)
        self.assertEqual(at, end)

    def test_layout(self):
        data = read("lumo.ani")
        self.assertEqual(len(data), 12676)
        self.assertEqual((data[:4], data[8:12]), (b"RIFF", b"ACON"))
        # Written as the whole file's length, as the animation always carried it; no reader uses it.
        self.assertEqual(struct.unpack_from("<I", data, 4)[0], len(data))
        chunks = list(self.chunks(data, 12, len(data)))
        self.assertEqual([c[0] for c in chunks], [b"LIST", b"anih", b"rate", b"seq ", b"LIST"])

        info = chunks[0][1]
        self.assertEqual(len(info) + 8, 80)
        self.assertEqual(info[:4], b"INFO")
        sub = list(self.chunks(info, 4, len(info)))
        self.assertEqual([c[0] for c in sub], [b"INAM", b"IART"])
        self.assertTrue(all(text.rstrip(b"\0") for _, text in sub), "title and artist texts")

        header = struct.unpack("<9I", chunks[1][1])
        self.assertEqual(header[0:3], (36, 16, 16), "size, frames, steps")
        self.assertEqual(header[3:7], (0, 0, 0, 0), "width, height, bit count, planes")
        self.assertEqual(header[7:9], (10, 3), "default rate, flags")

        rates = struct.unpack("<16I", chunks[2][1])
        self.assertEqual(rates, tuple(15 if i == 8 else 9 if i == 11 else 10 for i in range(16)))
        self.assertEqual(struct.unpack("<16I", chunks[3][1]), tuple(range(16)))

        frames = chunks[4][1]
        self.assertEqual(frames[:4], b"fram")
        icons = list(self.chunks(frames, 4, len(frames)))
        self.assertEqual(len(icons), 16)
        for n, (ident, icon) in enumerate(icons):
            label = f"frame {n}"
            self.assertEqual((ident, len(icon)), (b"icon", 766), label)
            self.assertEqual(struct.unpack_from("<HHH", icon, 0), (0, 1, 1), label)
            w, h, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", icon, 6)
            self.assertEqual((w, h, colours, size, offset), (32, 32, 16, 744, 22), label)
            check_dib(self, icon[22:], 32, 64, label)  # image and mask: twice the height
            self.assertEqual(len(icon) - 22 - 104, 32 * 16 + 32 * 4, label + " image and mask")


if __name__ == "__main__":
    unittest.main(verbosity=2)
