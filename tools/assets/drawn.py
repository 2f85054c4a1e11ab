"""Pictures drawn with shapes where no emoji fits: the dragonfly, eggs, bubbles, icons."""

import math

from PIL import Image, ImageDraw, ImageFilter

import common
from common import darker, lighter, rgba

SS = 4


def dragonfly(box):
    """A friendly dragonfly seen from above, in the flat emoji style."""
    W = H = 256
    im = Image.new("RGBA", (W * SS, H * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)

    def E(x0, y0, x1, y1, **kw):
        d.ellipse([x0 * SS, y0 * SS, x1 * SS, y1 * SS], **kw)

    wing = (190, 232, 255, 200)
    edge = (90, 160, 210, 255)
    for sx in (-1, 1):
        for dy, ln, th in ((-28, 108, 34), (4, 96, 30)):
            cx = 128 + sx * (ln / 2 + 6)
            box2 = (cx - ln / 2, 96 + dy - th / 2, cx + ln / 2, 96 + dy + th / 2)
            E(*box2, fill=wing, outline=edge, width=3 * SS)
            d.line([(128 * SS, (96 + dy) * SS), ((cx + sx * ln * 0.42) * SS, (96 + dy) * SS)],
                   fill=(120, 185, 230, 200), width=2 * SS)
    body = (40, 150, 200, 255)
    for i in range(8):
        y = 118 + i * 15
        r = 10 - i * 0.5
        E(128 - r, y - 9, 128 + r, y + 9, fill=body if i % 2 == 0 else darker(body, 0.15) + (255,))
    E(108, 84, 148, 126, fill=(30, 130, 190, 255))
    E(104, 52, 152, 92, fill=(40, 150, 200, 255))
    for sx in (-1, 1):
        E(128 + sx * 14 - 15, 46, 128 + sx * 14 + 15, 76, fill=(80, 200, 90, 255))
        E(128 + sx * 16 - 6, 52, 128 + sx * 16 + 4, 62, fill=(255, 255, 255, 230))
    d.arc([116 * SS, 70 * SS, 140 * SS, 86 * SS], 20, 160, fill=(20, 60, 90, 255), width=3 * SS)
    im = im.resize((W, H), common.LANCZOS)
    im = im.crop(im.getchannel("A").getbbox())
    s = min(box[0] / im.width, box[1] / im.height)
    return im.resize((max(1, round(im.width * s)), max(1, round(im.height * s))), common.LANCZOS)


# ------------------------------------------------------------------ eggs

EGG_COLORS = [
    ((255, 120, 140), (255, 240, 120), "stripes"), ((120, 200, 255), (255, 255, 255), "dots"),
    ((160, 220, 110), (255, 170, 60), "zigzag"), ((255, 200, 80), (230, 90, 120), "stars"),
    ((190, 140, 250), (255, 240, 255), "waves"), ((255, 160, 90), (120, 210, 255), "dots"),
    ((100, 220, 200), (255, 120, 160), "stripes"), ((255, 236, 120), (110, 180, 250), "zigzag"),
    ((250, 130, 200), (255, 255, 255), "stars"), ((130, 170, 255), (255, 220, 90), "waves"),
    ((255, 110, 100), (255, 255, 255), "dots"), ((150, 230, 150), (250, 250, 120), "stars"),
    ((255, 190, 220), (190, 120, 240), "zigzag"), ((90, 200, 240), (255, 160, 80), "stripes"),
    ((240, 170, 255), (120, 230, 180), "dots"), ((255, 215, 150), (240, 100, 100), "waves"),
    ((180, 240, 255), (250, 120, 180), "stars"), ((200, 250, 140), (130, 120, 240), "zigzag"),
]

EGG_W, EGG_H = 176, 224


def egg_mask(w, h, ss=SS):
    pts = []
    for i in range(120):
        t = 2 * math.pi * i / 120
        x = math.cos(t)
        y = math.sin(t)
        # Narrower on top, rounder at the bottom.
        k = 1.0 - 0.16 * (-y if y < 0 else 0) + 0.04 * (y if y > 0 else 0)
        pts.append((w / 2 + x * (w / 2 - 3) * k, h * 0.56 + y * (h * 0.56 - 3 if y < 0 else h * 0.44 - 3)))
    return common.polygon_mask(w, h, pts, ss)


def egg(i):
    base, pat, kind = EGG_COLORS[i % len(EGG_COLORS)]
    w, h = EGG_W, EGG_H
    m = egg_mask(w, h)
    body = common.radial(int(w * 1.6), int(h * 1.6), lighter(base, 0.35), darker(base, 0.15))
    body = body.crop((int(w * 0.15), int(h * 0.12), int(w * 0.15) + w, int(h * 0.12) + h))
    lay = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(lay)
    P = rgba(pat)
    if kind == "stripes":
        for y in (0.35, 0.55, 0.75):
            d.rectangle([0, (y * h - 9) * SS, w * SS, (y * h + 9) * SS], fill=P)
    elif kind == "dots":
        for k in range(14):
            x = (k * 53) % (w - 20) + 10
            y = 30 + (k * 37) % (h - 50)
            r = 9 + (k % 3) * 3
            d.ellipse([(x - r) * SS, (y - r) * SS, (x + r) * SS, (y + r) * SS], fill=P)
    elif kind == "zigzag":
        for y0 in (0.42, 0.68):
            pts = [((x * 22) * SS, (y0 * h + (12 if x % 2 else -12)) * SS) for x in range(0, w // 22 + 2)]
            d.line(pts, fill=P, width=12 * SS, joint="curve")
    elif kind == "stars":
        for k in range(7):
            x = 24 + (k * 61) % (w - 40)
            y = 40 + (k * 47) % (h - 70)
            d.polygon([(px * SS, py * SS) for px, py in common.star_points(x, y, 17, 7)], fill=P)
    elif kind == "waves":
        for y0 in (0.38, 0.58, 0.78):
            pts = [(x * SS, (y0 * h + 9 * math.sin(x / 14.0)) * SS) for x in range(0, w + 1, 4)]
            d.line(pts, fill=P, width=10 * SS)
    lay = lay.resize((w, h), common.LANCZOS)
    body.alpha_composite(lay)
    gloss = common.ellipse_mask(w, h, box=(w * 0.2, h * 0.1, w * 0.48, h * 0.4))
    body.alpha_composite(common.mask_fill(gloss.point(lambda v: v * 110 // 255), (255, 255, 255)))
    out = common.fill_with(m, body)
    ring = common.grow(m, 3)
    edge = common.mask_fill(ring, darker(base, 0.4))
    edge.alpha_composite(out)
    return edge


def bubble(d):
    """A soap bubble: clear middle, rainbow rim, bright highlights."""
    im = Image.new("RGBA", (d, d), (0, 0, 0, 0))
    rim = common.radial(d, d, (190, 230, 255, 30), (150, 200, 255, 200))
    m = common.ellipse_mask(d, d, box=(3, 3, d - 3, d - 3))
    im.alpha_composite(common.fill_with(m, rim))
    lay = Image.new("RGBA", (d * SS, d * SS), (0, 0, 0, 0))
    dr = ImageDraw.Draw(lay)
    for i, c in enumerate([(255, 150, 200), (255, 230, 140), (150, 240, 200), (150, 200, 255)]):
        dr.arc([(6 + i * 2) * SS, (6 + i * 2) * SS, (d - 6 - i * 2) * SS, (d - 6 - i * 2) * SS],
               200 + i * 20, 300 + i * 20, fill=rgba(c, 150), width=4 * SS)
    dr.ellipse([d * 0.2 * SS, d * 0.14 * SS, d * 0.42 * SS, d * 0.3 * SS], fill=(255, 255, 255, 220))
    dr.ellipse([d * 0.66 * SS, d * 0.7 * SS, d * 0.74 * SS, d * 0.78 * SS], fill=(255, 255, 255, 170))
    dr.ellipse([3 * SS, 3 * SS, (d - 3) * SS, (d - 3) * SS], outline=(255, 255, 255, 200), width=3 * SS)
    im.alpha_composite(lay.resize((d, d), common.LANCZOS))
    return im


def glow_dot(d, color, core=0.3):
    im = common.radial(d, d, rgba(color, 255), rgba(color, 0))
    a = im.getchannel("A").point(lambda v: int(255 * (v / 255.0) ** 1.6))
    im.putalpha(a)
    return im


def star_sprite(d, color):
    im = Image.new("RGBA", (d * SS, d * SS), (0, 0, 0, 0))
    dr = ImageDraw.Draw(im)
    c = d * SS / 2
    dr.polygon(common.star_points(c, c, c * 0.95, c * 0.4, 4, -90), fill=rgba(color))
    im = im.resize((d, d), common.LANCZOS)
    g = glow_dot(d, color)
    g.alpha_composite(im)
    return g
