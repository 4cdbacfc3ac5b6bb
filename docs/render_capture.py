#!/usr/bin/env python3
"""render_capture: turns a `tmux capture-pane -p -e -N` of an 80 x 25 pane into cells, and the
cells into a PNG (with Pillow and DejaVu Sans Mono), as the README's pictures are made.

  render_capture.py png CAPTURE OUT.png     render the capture to a picture
  render_capture.py same CAPTURE_A CAPTURE_B
                                            exit 0 when both show the same picture: the same
                                            glyph and background in every cell, and the same
                                            foreground wherever the glyph is not a blank
"""
import re
import sys

COLS, ROWS = 80, 25

# The PC text palette, in the order of the terminal's colour numbers (SGR 30-37 / 90-97 and
# 40-47 / 100-107: 1 is red, 4 is blue).
PALETTE = [
    (0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0),
    (0, 0, 170), (170, 0, 170), (0, 170, 170), (170, 170, 170),
    (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85),
    (85, 85, 255), (255, 85, 255), (85, 255, 255), (255, 255, 255),
]
DEFAULT_FG, DEFAULT_BG = 7, 0

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse(text):
    """The capture as ROWS rows of COLS cells, each (glyph, fg, bg); fg and bg are colour
    numbers, with bold making a base foreground bright."""
    rows = []
    fg, bg, bold = DEFAULT_FG, DEFAULT_BG, False
    for line in text.split("\n")[:ROWS]:
        cells = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))] or [0]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg, bg, bold = DEFAULT_FG, DEFAULT_BG, False
                    elif p == 1:
                        bold = True
                    elif p == 22:
                        bold = False
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif 90 <= p <= 97:
                        fg = p - 90 + 8
                    elif p == 39:
                        fg = DEFAULT_FG
                    elif 40 <= p <= 47:
                        bg = p - 40
                    elif 100 <= p <= 107:
                        bg = p - 100 + 8
                    elif p == 49:
                        bg = DEFAULT_BG
                    elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                        if p == 38:
                            fg = params[i + 2] % 16
                        else:
                            bg = params[i + 2] % 16
                        i += 2
                    i += 1
                pos = m.end()
                continue
            if line[pos] == "\x1b":  # any other sequence: skip it
                end = pos + 1
                while end < len(line) and not line[end].isalpha():
                    end += 1
                pos = end + 1
                continue
            shown_fg = fg + 8 if bold and fg < 8 else fg
            cells.append((line[pos], shown_fg, bg))
            pos += 1
        while len(cells) < COLS:
            cells.append((" ", fg, bg))
        rows.append(cells[:COLS])
    while len(rows) < ROWS:
        rows.append([(" ", DEFAULT_FG, DEFAULT_BG)] * COLS)
    return rows


def same(a, b):
    diffs = 0
    for r, (ra, rb) in enumerate(zip(a, b), 1):
        for c, (ca, cb) in enumerate(zip(ra, rb), 1):
            blank = ca[0] == " " and cb[0] == " "
            if ca[0] != cb[0] or ca[2] != cb[2] or (not blank and ca[1] != cb[1]):
                print(f"row {r} column {c}: {ca} against {cb}")
                diffs += 1
    return diffs == 0


def render(rows, out):
    from PIL import Image, ImageDraw, ImageFont

    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 16)
    cw, ch = 10, 20  # the cell of a PC text screen at twice its size, near enough
    image = Image.new("RGB", (COLS * cw, ROWS * ch), PALETTE[DEFAULT_BG])
    draw = ImageDraw.Draw(image)
    for r, row in enumerate(rows):
        for c, (glyph, fg, bg) in enumerate(row):
            x, y = c * cw, r * ch
            draw.rectangle([x, y, x + cw - 1, y + ch - 1], fill=PALETTE[bg])
            colour = PALETTE[fg]
            # Block glyphs are drawn as blocks, so they meet without the font's gaps.
            if glyph == "\u2584":
                draw.rectangle([x, y + ch // 2, x + cw - 1, y + ch - 1], fill=colour)
            elif glyph == "\u2580":
                draw.rectangle([x, y, x + cw - 1, y + ch // 2 - 1], fill=colour)
            elif glyph == "\u2588":
                draw.rectangle([x, y, x + cw - 1, y + ch - 1], fill=colour)
            elif glyph == "\u2550":
                draw.rectangle([x, y + 7, x + cw - 1, y + 8], fill=colour)
                draw.rectangle([x, y + 11, x + cw - 1, y + 12], fill=colour)
            elif glyph != " ":
                draw.text((x, y + 1), glyph, font=font, fill=colour)
    image.save(out)


def main(argv):
    if len(argv) == 4 and argv[1] == "png":
        with open(argv[2], encoding="utf-8") as f:
            render(parse(f.read()), argv[3])
        return 0
    if len(argv) == 4 and argv[1] == "same":
        with open(argv[2], encoding="utf-8") as f, open(argv[3], encoding="utf-8") as g:
            return 0 if same(parse(f.read()), parse(g.read())) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
