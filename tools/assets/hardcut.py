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
# (W/2, H/2 + 20), so the band every shape from 1334x616 to 1334x1000 shows is the 616 one;
# the home and list buttons take its top corners (their 616 boxes, the lowest they sit).
ROOT_X0 = 667 - PW / 2
ROOT_Y0_616 = 616 / 2 + 20 - PH / 2
# Margins: 12 at the sides, 18 below (the drop shade sits 10 lower), 8 at the top.
SCREEN_616 = (-ROOT_X0 + 12, -ROOT_Y0_616 + 18, 1334 - ROOT_X0 - 12, 616 - ROOT_Y0_616 - 8)
BUTTON_BOXES = ((742 - 8, 363 - 8, 10_000, 10_000), (-10_000, 370 - 8, -311 + 8, 10_000))
PICTURE_BOX = (-8, -8, PW + 8, PH + 8)
SCATTER_STEP = 10
MAX_SCATTER_OVERLAP = 0.05  # of the smaller box; the generator's checks hold the files to it


def _overlap(a, b):
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    return w * h if w > 0 and h > 0 else 0.0


def scatter_boxes(k, places=None):
    """Boxes (x0, y0, x1, y1) of the pieces at their scatter places, root space."""
    places = places or scatter_positions(k)
    return [(x - im.width / 2, y - im.height / 2, x + im.width / 2, y + im.height / 2)
            for (im, _, _), (x, y) in zip(cut(k), places)]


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


@functools.lru_cache(None)
def scatter_positions(k):
    """Scattered centres of the pieces: largest first, each where it covers the least of the
    pieces already placed and of the picture, then as far from them as the screen allows."""
    ps = cut(k)
    x0, y0, x1, y1 = SCREEN_616
    order = sorted(range(len(ps)), key=lambda i: (-ps[i][0].width * ps[i][0].height, i))
    placed = {}
    for i in order:
        w, h = ps[i][0].width, ps[i][0].height
        best = None
        cy = y0 + h / 2
        while cy <= y1 - h / 2:
            cx = x0 + w / 2
            while cx <= x1 - w / 2:
                box = (cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2)
                if not any(_overlap(box, b) for b in BUTTON_BOXES):
                    cover = max([_overlap(box, scatter_box) / min(w * h, a)
                                 for scatter_box, a in placed.values()] + [0.0])
                    on_picture = _overlap(box, PICTURE_BOX) / (w * h)
                    gap = min([max(max(b[0] - box[2], box[0] - b[2]), max(b[1] - box[3], box[1] - b[3]))
                               for b, _ in placed.values()] + [10_000.0])
                    gap = min(gap, 60.0)  # beyond a finger's width, spacing matters no more
                    score = (round(cover, 3), round(on_picture, 2), -gap, abs(cy - PH / 2), cx)
                    if best is None or score < best[0]:
                        best = (score, cx, cy, box)
                cx += SCATTER_STEP
            cy += SCATTER_STEP
        if best is None:
            raise RuntimeError(f"hard cut of {names.HARD_ASSET[k]}: no room for piece {i + 1}")
        placed[i] = (best[3], w * h)
    return [(round((placed[i][0][0] + placed[i][0][2]) / 2, 1),
             round((placed[i][0][1] + placed[i][0][3]) / 2, 1)) for i in range(len(ps))]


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
