#!/usr/bin/env python3
"""Draws the screen's two glyphs as 24-bit BMP files and prints them as form-definition hex blocks.

search.bmp   32x16: a hand pointing at a list, enabled (left) and disabled (right) side by side.
calendar.bmp 16x16: a calendar leaf with the number 12 over a downward arrow.
"""
import struct, sys

def bmp(pixels):
    h = len(pixels); w = len(pixels[0])
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for (r, g, b) in pixels[y]:
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    return header + info + bytes(data)

OLIVE = (128, 128, 0)  # the transparent colour: the bottom-left pixel, as the class library takes it
def canvas(w, h): return [[OLIVE] * w for _ in range(h)]

def draw(c, art, colours, dx=0, dy=0):
    for y, line in enumerate(art):
        for x, ch in enumerate(line):
            if ch in colours: c[y + dy][x + dx] = colours[ch]

LIST = [
    "................",
    ".........kkkkkk.",
    ".........kwwwwk.",
    ".........kbbbwk.",
    ".........kwwwwk.",
    ".........kbbbwk.",
    ".........kwwwwk.",
    "...kk....kbbbwk.",
    "...kyk...kwwwwk.",
    "kkkkyykkkkkkkkk.",
    "kyyyyyyyyyk.....",
    "kyyyyyyyk.......",
    "kyyyyyyyk.......",
    ".kyyyyyk........",
    "..kkkkk.........",
    "................",
]
CALENDAR = [
    "................",
    ".kkkkkkkkkkkkkk.",
    ".krrrrrrrrrrrrk.",
    ".kkkkkkkkkkkkkk.",
    ".kwwwwwwwwwwwwk.",
    ".kwwkwwwkkkwwwk.",
    ".kwkkwwwwwkwwwk.",
    ".kwwkwwwkkkwwwk.",
    ".kwwkwwwkwwwwwk.",
    ".kwkkkwwkkkwwwk.",
    ".kwwwwwwwwwwwwk.",
    ".kkkkkkkkkkkkkk.",
    "....kkkkkkkk....",
    ".....kkkkkk.....",
    "......kkkk......",
    ".......kk.......",
]

def search():
    c = canvas(32, 16)
    draw(c, LIST, {"k": (0, 0, 0), "w": (255, 255, 255), "b": (0, 0, 128), "y": (255, 224, 160)})
    draw(c, LIST, {"k": (128, 128, 128), "w": (192, 192, 192), "b": (128, 128, 128), "y": (192, 192, 192)}, dx=16)
    return bmp(c)

def calendar():
    c = canvas(16, 16)
    draw(c, CALENDAR, {"k": (0, 0, 0), "w": (255, 255, 255), "r": (192, 0, 0)})
    return bmp(c)

def hexblock(data, indent):
    h = data.hex().upper()
    return "\n".join(indent + h[i:i + 64] for i in range(0, len(h), 64))

if __name__ == "__main__":
    which = sys.argv[1]
    indent = " " * int(sys.argv[2]) if len(sys.argv) > 2 else "      "
    print(hexblock(search() if which == "search" else calendar(), indent))
