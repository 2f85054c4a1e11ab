"""The Hard-mode cut: each animal picture split into 4 to 7 pieces along wavy lines.

The pieces partition the picture exactly (binary masks), so placed together they give back
every pixel of the whole picture. Node files, sheets and silhouettes all use this module.
"""

import functools
import math
import random

from PIL import Image, ImageChops, ImageDraw

import common
import names
import scenes

PW = PH = 440  # picture size in points (the node file's root content size)

# Where the scattered pieces may go, in the root node's space (y up). The root is centred at
# (W/2, H/2 + 20); these bounds keep every piece inside the visible area from 1334x616 to
# 1334x1000 and clear of the home and list buttons.
Y_LOW, Y_HIGH = -88.0, 398.0
LEFT_X, RIGHT_X = 220.0 - (667 - PW / 2), 1114.0 - (667 - PW / 2)


def piece_count(k):
    return 4 + (k * 7 + 3) % 4


@functools.lru_cache(None)
def picture(k):
    up = names.upper_name(names.HARD_DISPLAY[k])
    im = common.emoji(names.EMOJI[up], (PW - 16, PH - 16))
    return common.fit_center(im, PW, PH)


def _wavy(a, b, n, amp, phase, horizontal, length):
    """Points of a wavy line at coordinate a (between bounds) across the picture."""
    pts = []
    for i in range(n + 1):
        t = i / n
        off = amp * math.sin(phase + t * math.pi * 3) * math.sin(t * math.pi) + \
            amp * 0.5 * math.sin(phase * 2 + t * math.pi * 7)
        if horizontal:
            pts.append((t * length, a + off))
        else:
            pts.append((a + off, t * length))
    return pts


def _layouts(n):
    return {4: [[2, 2], [1, 3], [3, 1]], 5: [[2, 3], [3, 2], [1, 2, 2]],
            6: [[3, 3], [2, 2, 2], [2, 4]], 7: [[3, 4], [4, 3], [2, 3, 2]]}[n]


def _quantiles(profile, parts):
    """Cut positions splitting the profile's mass into equal parts."""
    total = sum(profile) or 1.0
    cuts, acc, want = [], 0.0, 1
    for i, v in enumerate(profile):
        acc += v
        while want < parts and acc >= total * want / parts:
            cuts.append(i + 0.5)
            want += 1
    while len(cuts) < parts - 1:
        cuts.append(len(profile) - 1.0)
    return cuts


def _masks(layout, solid, rnd):
    """Binary masks of the pieces: rows by alpha mass, then columns by mass within each row."""
    rows = len(layout)
    row_profile = list(solid.resize((1, PH), Image.Resampling.BOX).getdata())
    hb = _quantiles(row_profile, rows)
    hlines = [None] + [_wavy(y, 0, 24, 10, rnd.uniform(0, 6), True, PW) for y in hb] + [None]
    edges = [0] + [int(y) for y in hb] + [PH]
    masks = []
    for r, cols in enumerate(layout):
        top = [(0, -10), (PW, -10)] if hlines[r] is None else hlines[r]
        bot = [(0, PH + 10), (PW, PH + 10)] if hlines[r + 1] is None else hlines[r + 1]
        row = Image.new("L", (PW, PH), 0)
        ImageDraw.Draw(row).polygon(top + list(reversed(bot)), fill=255)
        band = solid.crop((0, edges[r], PW, max(edges[r] + 1, edges[r + 1])))
        col_profile = list(band.resize((PW, 1), Image.Resampling.BOX).getdata())
        vb = _quantiles(col_profile, cols)
        vlines = [None] + [_wavy(x, 0, 24, 10, rnd.uniform(0, 6), False, PH) for x in vb] + [None]
        for c in range(cols):
            left = [(-10, 0), (-10, PH)] if vlines[c] is None else vlines[c]
            right = [(PW + 10, 0), (PW + 10, PH)] if vlines[c + 1] is None else vlines[c + 1]
            col = Image.new("L", (PW, PH), 0)
            ImageDraw.Draw(col).polygon(left + list(reversed(right)), fill=255)
            masks.append(ImageChops.multiply(row, col))
    # Binary partition: every pixel belongs to exactly one piece (the first that claims it).
    taken = Image.new("L", (PW, PH), 0)
    out = []
    for m in masks:
        m = m.point(lambda v: 255 if v >= 128 else 0)
        m = ImageChops.subtract(m, taken)
        taken = ImageChops.add(taken, m)
        out.append(m)
    out[-1] = ImageChops.add(out[-1], ImageChops.invert(taken))
    return out


@functools.lru_cache(None)
def cut(k):
    """[(piece image cropped, (left, top) in the picture, mask)] for subject k."""
    pic = picture(k)
    alpha = pic.getchannel("A")
    solid = alpha.point(lambda v: 255 if v > 40 else 0)
    n = piece_count(k)
    rnd = random.Random(scenes.seed_of(names.HARD_ASSET[k]))
    best = None
    for layout in _layouts(n):
        masks = _masks(layout, solid, rnd)
        areas = [sum(ImageChops.multiply(alpha, m).point(lambda v: 1 if v > 40 else 0).histogram()[1:])
                 for m in masks]
        score = min(areas)
        if best is None or score > best[0]:
            best = (score, masks)
    pieces = []
    for m in best[1]:
        a = ImageChops.multiply(alpha, m)
        im = pic.copy()
        im.putalpha(a)
        bb = a.getbbox()
        if bb is None:
            raise RuntimeError(f"hard cut of {names.HARD_ASSET[k]}: an empty piece")
        pieces.append((im.crop(bb), (bb[0], bb[1]), m))
    return pieces


def frame_name(k, i):
    return f"hard_{names.HARD_ASSET[k]}_{i + 1}.png"


def sheet_of(k):
    """Which of the three Hard sheets holds subject k's pieces."""
    return 1 + k % 3


def home_position(k, i):
    """Centre of piece i at its place, in the root's space (y up)."""
    im, (l, t), _ = cut(k)[i]
    return (l + im.width / 2.0, PH - (t + im.height / 2.0))


def scatter_positions(k):
    """Scattered centres of the pieces: left and right of the picture, staggered."""
    ps = cut(k)
    n = len(ps)
    rnd = random.Random(scenes.seed_of("scatter" + names.HARD_ASSET[k]))
    order = list(range(n))
    rnd.shuffle(order)
    left, right = order[: (n + 1) // 2], order[(n + 1) // 2:]
    pos = {}
    for column, x in ((left, LEFT_X), (right, RIGHT_X)):
        m = len(column)
        for j, i in enumerate(column):
            im = ps[i][0]
            hh = im.height / 2.0
            hw = im.width / 2.0
            lo, hi = Y_LOW + hh, Y_HIGH - hh
            y = hi if m == 1 else hi - (hi - lo) * j / (m - 1)
            if m == 1:
                y = (lo + hi) / 2
            dx = (40 if j % 2 else -40) * (1 if x < 0 else -1)
            # Keep the piece off the picture and on the screen.
            xx = x + dx
            if x < 0:
                xx = max(-(667 - PW / 2) + hw + 12, min(xx, -hw - 8))
            else:
                xx = min(PW + (667 - PW / 2) - hw - 12, max(xx, PW + hw + 8))
            pos[i] = (round(xx, 1), round(y, 1))
    return [pos[i] for i in range(n)]


def silhouette(k, hardest):
    """Hard: dark shape with the cut lines; Hardest: the outline only."""
    pic = picture(k)
    alpha = pic.getchannel("A").point(lambda v: 255 if v > 60 else 0)
    if hardest:
        ring = common.grow(alpha, 5)
        inner = ImageChops.subtract(alpha, ImageChops.subtract(ring, alpha)).point(
            lambda v: 255 if v > 128 else 0)
        shrunk = ImageChops.invert(common.grow(ImageChops.invert(alpha), 5))
        edge = ImageChops.subtract(ring, shrunk)
        out = common.mask_fill(alpha.point(lambda v: v * 60 // 255), (40, 34, 60))
        out.alpha_composite(common.mask_fill(common.grow(edge, 2), (255, 255, 255, 170)))
        out.alpha_composite(common.mask_fill(edge, (44, 38, 70)))
        return out
    out = common.mask_fill(alpha.point(lambda v: v * 215 // 255), (36, 32, 52))
    lines = Image.new("L", (PW, PH), 0)
    for _, _, m in cut(k):
        e = common.grow(m, 2)
        lines = ImageChops.add(lines, ImageChops.subtract(e, m))
    lines = ImageChops.multiply(lines, alpha)
    out.alpha_composite(common.mask_fill(lines, (250, 245, 255, 230)))
    return out
