#!/usr/bin/env python3
"""Draws the host components' glyphs as 24-bit BMP images and writes them as form-definition hex text.

  host/sup/glyphs/pesquisa.hex     32x16, NumGlyphs 2: a hand pointing at a list, enabled (left) and
                                   disabled (right) - the glyph of the search buttons (TBtnPesquisa)
  host/sup/glyphs/calendario.hex   16x16: a calendar leaf with the number 12 over a downward arrow - the
                                   button bitmap of the date editor (TDateEditPlus)
  host/frm/glyphs/<name>.hex       16x16 toolbar glyphs of the standard grid screen: confirmar (a check
                                   mark), excluir (an X), verificar (a magnifier), incluir (a plus),
                                   sair (a door with an arrow)

  make_glyphs.py --render TEMPLATE OUTPUT   renders a form definition from its .dfm.in template: every
                                   line @GLYPH_<NAME>@ becomes the hex block of that glyph, indented like
                                   the line it stands on. The build runs it for host/frm/Frmpadrgrid.dfm.in
                                   and efv02600/Cli_efv02600.dfm.in (cmake/Resources.cmake) into the
                                   build tree, so the rendered definitions are never committed.

The background is olive (128, 128, 0): the bottom-left pixel's colour, which the presentation draws
transparent. Run from anywhere: python3 host/sup/glyphs/make_glyphs.py; commit the .hex files with it.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

OLIVE = (128, 128, 0)
COLOURS = {
    "k": (0, 0, 0), "w": (255, 255, 255), "r": (192, 0, 0), "g": (0, 128, 0), "b": (0, 0, 128),
    "c": (160, 224, 255), "y": (255, 255, 0), "s": (128, 128, 128), "l": (192, 192, 192),
    "n": (128, 64, 0),
}


def bmp(pixels):
    """24-bit bottom-up BMP bytes of rows of (r, g, b)."""
    h, w = len(pixels), len(pixels[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for (r, g, b) in pixels[y]:
            line += bytes((b, g, r))
        data += line + b"\0" * (stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    return header + info + bytes(data)


def image(art):
    assert len(art) == 16 and all(len(line) == 16 for line in art), art
    return [[COLOURS.get(ch, OLIVE) for ch in line] for line in art]


def disabled(pixels):
    """The disabled look: dark pixels become gray, every other drawn pixel light gray."""
    out = []
    for row in pixels:
        line = []
        for p in row:
            if p == OLIVE:
                line.append(p)
            elif sum(p) < 300:
                line.append(COLOURS["s"])
            else:
                line.append(COLOURS["l"])
        out.append(line)
    return out


def side_by_side(a, b):
    return [ra + rb for ra, rb in zip(a, b)]


def hex_lines(data, width=64):
    text = data.hex().upper()
    return [text[i:i + width] for i in range(0, len(text), width)]


SEARCH = [
    "................",
    ".......kkkkkkkk.",
    ".......kwwwwwwk.",
    ".......kwbbbbwk.",
    ".......kwwwwwwk.",
    ".......kwbbbbwk.",
    ".......kwwwwwwk.",
    ".......kwbbbbwk.",
    "..kk...kwwwwwwk.",
    "..kyk..kwbbbbwk.",
    "kkkyykkkwwwwwwk.",
    "kyyyyyyykkkkkkk.",
    "kyyyyyyk........",
    "kyyyyyyk........",
    ".kyyyyk.........",
    "..kkkk..........",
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
    "................",
    ".....kkkkkk.....",
    "......kkkk......",
    ".......kk.......",
]
CONFIRMAR = [
    "................",
    "................",
    ".............gg.",
    "............ggg.",
    "...........ggg..",
    "..........ggg...",
    ".g.......ggg....",
    ".gg.....ggg.....",
    ".ggg...ggg......",
    "..ggg.ggg.......",
    "...ggggg........",
    "....ggg.........",
    ".....g..........",
    "................",
    "................",
    "................",
]
EXCLUIR = [
    "................",
    "................",
    "..rr.......rr...",
    "..rrr.....rrr...",
    "...rrr...rrr....",
    "....rrr.rrr.....",
    ".....rrrrr......",
    "......rrr.......",
    ".....rrrrr......",
    "....rrr.rrr.....",
    "...rrr...rrr....",
    "..rrr.....rrr...",
    "..rr.......rr...",
    "................",
    "................",
    "................",
]
VERIFICAR = [
    "................",
    "....kkkkk.......",
    "...kccccck......",
    "..kccwwccck.....",
    ".kccwcccccck....",
    ".kcwccccccck....",
    ".kccccccccck....",
    ".kccccccccck....",
    ".kccccccccck....",
    "..kccccccck.....",
    "...kcccccknn....",
    "....kkkkk.nnn...",
    "...........nnn..",
    "............nnn.",
    ".............nn.",
    "................",
]
INCLUIR = [
    "................",
    "................",
    "......bbbb......",
    "......bbbb......",
    "......bbbb......",
    "......bbbb......",
    "..bbbbbbbbbbbb..",
    "..bbbbbbbbbbbb..",
    "..bbbbbbbbbbbb..",
    "..bbbbbbbbbbbb..",
    "......bbbb......",
    "......bbbb......",
    "......bbbb......",
    "......bbbb......",
    "................",
    "................",
]
SAIR = [
    "................",
    "..kkkkkkkkk.....",
    "..knnnnnnnk.....",
    "..knnnnnnnk.....",
    "..knnnnnnnk..r..",
    "..knnnnnnnk..rr.",
    "..knnnnnyyrrrrrr",
    "..knnnnnyyrrrrrr",
    "..knnnnnnnk..rr.",
    "..knnnnnnnk..r..",
    "..knnnnnnnk.....",
    "..knnnnnnnk.....",
    "..knnnnnnnk.....",
    "..kkkkkkkkk.....",
    "................",
    "................",
]


def fix(art):
    return [line[:16].ljust(16, ".") for line in art]


def write(path, data):
    with open(path, "w") as f:
        f.write("\n".join(hex_lines(data)) + "\n")


def glyphs():
    """The sup glyphs and the frm glyphs by name, as BMP bytes."""
    search = image(SEARCH)
    glyphs_sup = {
        "pesquisa": bmp(side_by_side(search, disabled(search))),
        "calendario": bmp(image(CALENDAR)),
    }
    glyphs_frm = {
        "confirmar": bmp(image(fix(CONFIRMAR))),
        "excluir": bmp(image(fix(EXCLUIR))),
        "verificar": bmp(image(VERIFICAR)),
        "incluir": bmp(image(fix(INCLUIR))),
        "sair": bmp(image(fix(SAIR))),
    }
    return glyphs_sup, glyphs_frm


def render(template, output):
    """Writes the form definition of a template: every line @GLYPH_<NAME>@ becomes the hex block of that
    glyph, indented like the line it stands on."""
    glyphs_sup, glyphs_frm = glyphs()
    everything = dict(glyphs_frm)
    everything.update(glyphs_sup)
    out = []
    for line in open(template, encoding="utf-8").read().splitlines():
        stripped = line.strip()
        if stripped.startswith("@GLYPH_") and stripped.endswith("@"):
            name = stripped[len("@GLYPH_"):-1].lower()
            if name not in everything:
                sys.exit("%s: no glyph named %s" % (template, name))
            indent = line[: len(line) - len(line.lstrip())]
            block = hex_lines(everything[name])
            block[-1] += "}"
            out.extend(indent + b for b in block)
        else:
            out.append(line)
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def main():
    if len(sys.argv) > 1:
        if len(sys.argv) != 4 or sys.argv[1] != "--render":
            sys.exit("usage: make_glyphs.py [--render TEMPLATE OUTPUT]")
        render(sys.argv[2], sys.argv[3])
        return
    sup = os.path.join(ROOT, "host", "sup", "glyphs")
    frm = os.path.join(ROOT, "host", "frm", "glyphs")
    os.makedirs(frm, exist_ok=True)
    glyphs_sup, glyphs_frm = glyphs()
    for name, data in glyphs_sup.items():
        write(os.path.join(sup, name + ".hex"), data)
    for name, data in glyphs_frm.items():
        write(os.path.join(frm, name + ".hex"), data)


if __name__ == "__main__":
    main()
