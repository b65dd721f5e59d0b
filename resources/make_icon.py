#!/usr/bin/env python3
"""Writes lumo.ico, the window icon: 32x32 pixels, 16 colours, from the picture below.

Run from this folder: python3 make_icon.py  (the .ico is committed; rerun only after editing)."""
import struct

# The standard 16-colour palette, in its usual order.
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
# One letter per palette entry; '.' is transparent.
LETTERS = "kmgonptsGrlybfaw"

# A parcel with a lit lamp and an arrow pointing out of it.
PICTURE = """
................................
..............kkkk..............
............kkyyyykk............
...........kyywwyyyok...........
...........kywyyyyyok...........
..........kyyyyyyyyyok..........
..........kyyyyyyyyyok..........
...........kyyyyyyyok...........
...........kooyyyyook...........
............kkooookk............
..............kkkk..............
................................
.....kkkkkkkkkkkkkkkkkkkkkk.....
....kyyyyyyyyyyyyyyyyyyyyyyk....
...kyyyyyyyyyyyyyyyyyyyyyyyyk...
..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..
..kooooooooooooooooooooooooook..
..koooooooooookllkoooooooooook..
..koooooooooookllkoooooooooook..
..koooooooooookllkoooooooooook..
..kooooooookkkkllkkkkooooooook..
..koooooooookllllllkoooooooook..
..kooooooooookllllkooooooooook..
..koooooooooookllkoooooooooook..
..kooooooooooookkooooooooooook..
..kooooooooooooooooooooooooook..
..kommmmmmmmmmmmmmmmmmmmmmmmok..
..koooooooooooooooooooooooooGk..
..kGGGGGGGGGGGGGGGGGGGGGGGGGGk..
..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..
................................
................................
"""


def main():
    rows = [r for r in PICTURE.strip("\n").split("\n")]
    assert len(rows) == 32 and all(len(r) == 32 for r in rows), "picture must be 32x32"
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        bits = 0
        for x in range(0, 32, 2):
            hi = 0 if row[x] == "." else LETTERS.index(row[x])
            lo = 0 if row[x + 1] == "." else LETTERS.index(row[x + 1])
            xor.append(hi << 4 | lo)
        for x, ch in enumerate(row):
            if ch == ".":
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    image = header + palette + xor + mask
    with open("lumo.ico", "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 22))
        f.write(image)


if __name__ == "__main__":
    main()
