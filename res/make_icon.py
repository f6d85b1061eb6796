#!/usr/bin/env python3
"""Draws the Kelvaris application icon and writes res/Kelvaris.ico.

The picture: two monitors side by side; a window has left the left one (a
faint outline stays behind) and sits on the right one, and an orange arrow
leads from the old place to the new one.

Every size is drawn from the same shapes, described as signed distance
functions in a unit square, so edges are anti-aliased at every size without
downscaling; the small sizes put edges on pixel boundaries. The file holds nine images in the order Windows shells pick from:
32x32 and 16x16 at 4 bpp, 48/32/16 at 8 bpp, 256x256 at 32 bpp as PNG, and
48/32/16 at 32 bpp. Palettes for the 4- and 8-bit images come from a median
cut of the 32-bit rendering. The output is byte-for-byte deterministic.

Standard library only. Usage: make_icon.py [OUTPUT.ico]
"""

import math
import os
import struct
import sys
import zlib

# ---- Shapes (unit coordinates, y pointing down) ----


def sd_round_box(px, py, x0, y0, x1, y1, r):
    """Signed distance to a rectangle with rounded corners (negative inside)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - r


def sd_polygon(px, py, pts):
    """Signed distance to a simple polygon (negative inside)."""
    d = float("inf")
    inside = False
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        wx, wy = px - ax, py - ay
        t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        d = min(d, math.hypot(wx - ex * t, wy - ey * t))
        if (ay > py) != (by > py) and px < ax + (py - ay) * ex / ey:
            inside = not inside
    return -d if inside else d


# Colours (R, G, B).
BEZEL = (38, 46, 58)
STAND = (74, 84, 98)
SCREEN_OLD_TOP, SCREEN_OLD_BOTTOM = (70, 92, 120), (44, 62, 88)
SCREEN_NEW_TOP, SCREEN_NEW_BOTTOM = (84, 182, 255), (28, 112, 214)
WINDOW = (250, 252, 255)
TITLE_BAR = (255, 150, 40)
ARROW = (255, 140, 26)
ARROW_EDGE = (120, 52, 0)

# Geometry. Left monitor (the window's old place) is a little smaller.
L = (0.03, 0.27, 0.44, 0.63)  # bezel
R = (0.49, 0.17, 0.97, 0.65)
BEZEL_W = 0.035
WIN_OLD = (0.11, 0.36, 0.33, 0.50)
WIN_NEW = (0.60, 0.27, 0.86, 0.45)
ARROW_PTS = [
    (0.17, 0.515),
    (0.60, 0.515),
    (0.60, 0.445),
    (0.77, 0.575),
    (0.60, 0.705),
    (0.60, 0.635),
    (0.17, 0.635),
]
# The same arrow drawn for 16x16, in pixels.
ARROW_PTS_16 = [(2, 7), (8, 7), (8, 4), (12, 8), (8, 12), (8, 9), (2, 9)]


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def scene(size):
    """The painting at one size, back to front: (distance function, colour)
    pairs; a colour may be a function of y for a gradient.

    Up to 48 pixels every edge is put on a pixel boundary and every line is at
    least a pixel wide, so the small images stay crisp instead of blurred.
    """
    small = size <= 48

    def snap(v):
        return round(v * size) / size if small else v

    def width(v):
        return max(1, round(v * size)) / size if small else v

    def box(x0, y0, x1, y1, r):
        x0, y0, x1, y1 = snap(x0), snap(y0), snap(x1), snap(y1)
        r = r if size >= 32 else 0.0  # at 16 pixels a rounded corner is only blur
        return lambda px, py: sd_round_box(px, py, x0, y0, x1, y1, r)

    out = []
    for (x0, y0, x1, y1), top, bottom in (
        (L, SCREEN_OLD_TOP, SCREEN_OLD_BOTTOM),
        (R, SCREEN_NEW_TOP, SCREEN_NEW_BOTTOM),
    ):
        mid = (x0 + x1) / 2
        neck = width(0.07) / 2
        out.append((box(mid - neck, y1 - 0.01, mid + neck, 0.78, 0.0), STAND))
        out.append((box(mid - 0.12, 0.76, mid + 0.12, 0.76 + width(0.05), 0.02), STAND))
        out.append((box(x0, y0, x1, y1, 0.035), BEZEL))
        bw = width(BEZEL_W)
        sx0, sy0, sx1, sy1 = snap(x0) + bw, snap(y0) + bw, snap(x1) - bw, snap(y1) - bw

        def gradient(py, sy0=sy0, sy1=sy1, top=top, bottom=bottom):
            return lerp(top, bottom, min(1.0, max(0.0, (py - sy0) / (sy1 - sy0))))

        out.append((box(sx0, sy0, sx1, sy1, 0.012), gradient))
    # The old place: an outline of the window, half seen (too fine for 16).
    if size > 16:
        ghost = box(*WIN_OLD, 0.015)
        half = width(0.024) / 2
        out.append((lambda px, py: abs(ghost(px, py)) - half, lerp(SCREEN_OLD_TOP, WINDOW, 0.45)))
    # The window on its new monitor, with a title bar; at 16 pixels only the
    # arrow tells the story.
    if size > 16:
        x0, y0, x1, y1 = WIN_NEW
        window = box(x0, y0, x1, y1, 0.015)
        bar_bottom = snap(y0) + width(0.05)
        out.append((window, WINDOW))
        out.append((lambda px, py: max(window(px, py), py - bar_bottom), TITLE_BAR))
    # The arrow, with a dark rim so it reads on both screens.
    # At 16 pixels the arrow sits mid-screen with a larger head and no rim,
    # or it reads as a smudge.
    if size == 16:
        pts = [(x / 16, y / 16) for x, y in ARROW_PTS_16]
    else:
        pts = [(snap(x), snap(y)) for x, y in ARROW_PTS]

    def arrow(px, py):
        return sd_polygon(px, py, pts)

    if size > 16:
        rim = width(0.022)
        out.append((lambda px, py: arrow(px, py) - rim, ARROW_EDGE))
    out.append((arrow, ARROW))
    return out


def render(size):
    """RGBA rows (top first) of the icon at size x size pixels."""
    px_w = 1.0 / size
    shapes = scene(size)
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            x, y = (i + 0.5) * px_w, (j + 0.5) * px_w
            # Composite premultiplied, "over", with coverage from distance.
            r = g = b = a = 0.0
            for dist_fn, col in shapes:
                cov = min(1.0, max(0.0, 0.5 - dist_fn(x, y) / px_w))
                if cov <= 0.0:
                    continue
                if callable(col):
                    col = col(y)
                r = col[0] * cov + r * (1 - cov)
                g = col[1] * cov + g * (1 - cov)
                b = col[2] * cov + b * (1 - cov)
                a = cov + a * (1 - cov)
            if a > 0:
                row.append((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


# ---- Palettes ----


def median_cut(hist, n):
    """Up to n colours that represent hist ({(r,g,b): count}) well."""
    boxes = [sorted(hist.items())]
    while len(boxes) < n:
        best, best_score, best_ch = None, 0, 0
        for k, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for ch in range(3):
                vals = [c[ch] for c, _ in box]
                weight = sum(w for _, w in box)
                score = (max(vals) - min(vals)) * weight
                if score > best_score:
                    best, best_score, best_ch = k, score, ch
        if best is None:
            break
        box = sorted(boxes[best], key=lambda cw: (cw[0][best_ch], cw[0]))
        total = sum(w for _, w in box)
        acc, cut = 0, 1
        for idx, (_, w) in enumerate(box):
            acc += w
            if acc * 2 >= total:
                cut = min(max(idx + 1, 1), len(box) - 1)
                break
        boxes[best : best + 1] = [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        total = sum(w for _, w in box)
        palette.append(tuple(round(sum(c[ch] * w for c, w in box) / total) for ch in range(3)))
    return palette


def nearest(palette, col, cache):
    idx = cache.get(col)
    if idx is None:
        idx = min(
            range(len(palette)),
            key=lambda k: sum((palette[k][ch] - col[ch]) ** 2 for ch in range(3)),
        )
        cache[col] = idx
    return idx


# ---- File formats ----


def and_mask(rows):
    """1-bit mask, bottom-up, rows padded to 32 bits: 1 where transparent."""
    size = len(rows)
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for i, px in enumerate(row):
            if px[3] < 128:
                line[i // 8] |= 0x80 >> (i % 8)
        out += line
    return bytes(out)


def bmp_header(size, bpp, colors, data_len):
    return struct.pack(
        "<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, data_len, 0, 0, colors, 0
    )


def dib_paletted(rows, bpp):
    size = len(rows)
    ncolors = 1 << bpp
    # Index 0 is black: a transparent pixel's colour bits must be zero so that
    # the screen shows through unchanged where the AND mask is set.
    hist = {}
    for row in rows:
        for r, g, b, a in row:
            if a >= 128:
                hist[(r, g, b)] = hist.get((r, g, b), 0) + 1
    palette = [(0, 0, 0)] + median_cut(hist, ncolors - 1)
    palette += [(0, 0, 0)] * (ncolors - len(palette))
    cache = {}
    stride = ((size * bpp + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for i, (r, g, b, a) in enumerate(row):
            idx = nearest(palette[1:], (r, g, b), cache) + 1 if a >= 128 else 0
            if bpp == 8:
                line[i] = idx
            else:
                line[i // 2] |= idx << (4 if i % 2 == 0 else 0)
        pixels += line
    mask = and_mask(rows)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return bmp_header(size, bpp, ncolors, len(pixels) + len(mask)) + pal + bytes(pixels) + mask


def dib_32(rows):
    size = len(rows)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask = and_mask(rows)
    return bmp_header(size, 32, 0, len(pixels) + len(mask)) + bytes(pixels) + mask


def png_rgba(rows):
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for px in row:
            raw += bytes(px)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", ihdr)
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


# (size, bits per pixel), in the order the icon group lists them.
IMAGES = [(32, 4), (16, 4), (48, 8), (32, 8), (16, 8), (256, 32), (48, 32), (32, 32), (16, 32)]


def build_ico():
    renders = {}
    blobs = []
    for size, bpp in IMAGES:
        if size not in renders:
            renders[size] = render(size)
        rows = renders[size]
        if size == 256:
            blobs.append(png_rgba(rows))
        elif bpp == 32:
            blobs.append(dib_32(rows))
        else:
            blobs.append(dib_paletted(rows, bpp))
    out = bytearray(struct.pack("<HHH", 0, 1, len(IMAGES)))
    offset = 6 + 16 * len(IMAGES)
    for (size, bpp), blob in zip(IMAGES, blobs):
        dim = 0 if size == 256 else size  # 0 stands for 256
        colors = 16 if bpp == 4 else 0
        out += struct.pack("<BBBBHHII", dim, dim, colors, 0, 1, bpp, len(blob), offset)
        offset += len(blob)
    for blob in blobs:
        out += blob
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "Kelvaris.ico")
    data = build_ico()
    with open(target, "wb") as f:
        f.write(data)
    print(f"{target}: {len(data)} bytes, {len(IMAGES)} images")


if __name__ == "__main__":
    main()
