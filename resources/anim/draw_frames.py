#!/usr/bin/env python3
"""Draws the 16 frames of Lumo's animation (a box whose lid opens and files fly out) as pixel
text into frames.txt, which tools/gen-anim turns into resources/lumo.ani.

Run: python3 draw_frames.py > frames.txt
"""
import math

W = H = 32
LEGEND = ("k black, m maroon, g green, o olive, n navy, p purple, t teal, s silver, "
          "d grey, r red, l lime, y yellow, b blue, f fuchsia, a aqua, w white, . transparent")

# Lid angle in degrees per frame (0 closed, 120 open past upright).
LID = [0, 30, 60, 95, 120, 120, 120, 120, 120, 120, 120, 120, 120, 110, 60, 25]
# Files: (first frame, path function of t in 0..1 giving the sprite's centre).
FILES = [
    (4, lambda t: (16 - 17 * t, 18 - 27 * t + 6 * t * t)),
    (6, lambda t: (17 + 1 * t, 18 - 30 * t)),
    (8, lambda t: (17 + 17 * t, 18 - 27 * t + 6 * t * t)),
]
FLIGHT = 6  # frames per flight

SHEET = [
    "kkkkk..",
    "kwwwkk.",
    "kwwwkwk",
    "kwbbbwk",
    "kwwwwwk",
    "kwbbbwk",
    "kwwwwwk",
    "kkkkkkk",
]


def blank():
    return [["."] * W for _ in range(H)]


def put(img, x, y, c):
    x, y = int(round(x)), int(round(y))
    if 0 <= x < W and 0 <= y < H:
        img[y][x] = c


def inside(poly, px, py):
    """Point in a convex polygon (either winding)."""
    sign = 0
    for i in range(len(poly)):
        ax, ay = poly[i]
        bx, by = poly[(i + 1) % len(poly)]
        cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
        if cross != 0:
            s = 1 if cross > 0 else -1
            if sign == 0:
                sign = s
            elif s != sign:
                return False
    return True


def fill(img, poly, c):
    for y in range(H):
        for x in range(W):
            if inside(poly, x + 0.5, y + 0.5):
                img[y][x] = c


def line(img, a, b, c):
    (x0, y0), (x1, y1) = a, b
    n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
    for i in range(n + 1):
        t = i / n
        put(img, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, c)


def outline(img, poly, c):
    for i in range(len(poly)):
        line(img, poly[i], poly[(i + 1) % len(poly)], c)


# The box: front face, right side face, and the opening on top (perspective offset +3, -4).
FRONT = [(5, 19), (24, 19), (24, 31), (5, 31)]
SIDE = [(24, 19), (28, 14), (28, 26), (24, 31)]
TOP = [(5, 19), (24, 19), (28, 14), (9, 14)]
HINGE_A, HINGE_B = (9, 14), (28, 14)


def lid_quad(angle):
    a = math.radians(angle)
    depth = 12.5
    vx = -0.31 * depth * math.cos(a)
    vy = 0.38 * depth * math.cos(a) - depth * math.sin(a)
    return [HINGE_A, HINGE_B, (HINGE_B[0] + vx, HINGE_B[1] + vy), (HINGE_A[0] + vx, HINGE_A[1] + vy)]


def draw_lid(img, angle):
    q = lid_quad(angle)
    fill(img, q, "y" if angle < 90 else "o")
    outline(img, q, "k")


def draw_box(img):
    fill(img, SIDE, "m")
    outline(img, SIDE, "k")
    fill(img, FRONT, "o")
    for x in range(6, 24):  # a light band under the rim and a dark one at the bottom
        put(img, x, 20, "y")
        put(img, x, 30, "m")
    for y in range(23, 28):  # red tape
        for x in range(13, 16):
            put(img, x, y, "r")
    outline(img, FRONT, "k")


def draw_sheet(img, cx, cy):
    for j, row in enumerate(SHEET):
        for i, c in enumerate(row):
            if c != ".":
                put(img, cx - 3 + i, cy - 4 + j, c)


def frame(n):
    img = blank()
    angle = LID[n]
    if angle >= 70:
        draw_lid(img, angle)
    if angle > 0:
        fill(img, TOP, "k")
    for start, path in FILES:
        k = n - start
        if 0 <= k < FLIGHT:
            x, y = path(k / (FLIGHT - 1))
            draw_sheet(img, x, y)
    draw_box(img)
    if angle == 0:
        fill(img, TOP, "y")
        outline(img, TOP, "k")
    elif angle < 70:
        draw_lid(img, angle)
    return img


def main():
    print("# Lumo's animation: a box whose lid opens and files fly out.")
    print("# 16 frames of 32 x 32 pixels; drawn by draw_frames.py, read by tools/gen-anim.")
    print("# " + LEGEND)
    for n in range(16):
        print(f"frame {n}")
        for row in frame(n):
            print("".join(row))


if __name__ == "__main__":
    main()
