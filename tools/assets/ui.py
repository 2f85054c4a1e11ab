"""UI pieces in one style: glossy round buttons, rounded panels, ribbons, symbols."""

import math

from PIL import Image, ImageDraw

import common
from common import darker, lighter, rgba

SS = 4

GREEN = (88, 200, 80)
ORANGE = (255, 150, 40)
BLUE = (70, 160, 240)
RED = (240, 80, 80)
PURPLE = (160, 100, 230)
YELLOW = (255, 205, 60)
PINK = (255, 110, 170)
TEAL = (40, 190, 190)


def symbol(kind, d, color=(255, 255, 255)):
    """A white symbol (play, next, back, replay, close, list, share, plus) on d x d."""
    im = Image.new("RGBA", (d * SS, d * SS), (0, 0, 0, 0))
    dr = ImageDraw.Draw(im)
    S = d * SS
    c = rgba(color)
    if kind == "play":
        dr.polygon([(S * 0.34, S * 0.22), (S * 0.34, S * 0.78), (S * 0.8, S * 0.5)], fill=c)
    elif kind in ("next", "back"):
        pts = [(S * 0.18, S * 0.38), (S * 0.5, S * 0.38), (S * 0.5, S * 0.18), (S * 0.85, S * 0.5),
               (S * 0.5, S * 0.82), (S * 0.5, S * 0.62), (S * 0.18, S * 0.62)]
        if kind == "back":
            pts = [(S - x, y) for x, y in pts]
        dr.polygon(pts, fill=c)
    elif kind == "replay":
        w = S * 0.13
        dr.arc([S * 0.2, S * 0.2, S * 0.8, S * 0.8], 40, 320, fill=c, width=int(w))
        a = math.radians(320)
        cx, cy = S * 0.5 + math.cos(a) * S * 0.3, S * 0.5 + math.sin(a) * S * 0.3
        dr.polygon([(cx - S * 0.16, cy - S * 0.02), (cx + S * 0.12, cy - S * 0.12),
                    (cx + S * 0.06, cy + S * 0.18)], fill=c)
    elif kind == "close":
        w = int(S * 0.16)
        dr.line([(S * 0.27, S * 0.27), (S * 0.73, S * 0.73)], fill=c, width=w)
        dr.line([(S * 0.73, S * 0.27), (S * 0.27, S * 0.73)], fill=c, width=w)
        for x, y in ((0.27, 0.27), (0.73, 0.73), (0.73, 0.27), (0.27, 0.73)):
            dr.ellipse([S * x - w / 2, S * y - w / 2, S * x + w / 2, S * y + w / 2], fill=c)
    elif kind == "list":
        for i in range(3):
            for j in range(3):
                x, y = S * (0.22 + i * 0.2), S * (0.22 + j * 0.2)
                dr.rounded_rectangle([x, y, x + S * 0.16, y + S * 0.16], radius=S * 0.03, fill=c)
    elif kind == "share":
        pts = [(0.3, 0.5), (0.7, 0.28), (0.7, 0.72)]
        dr.line([(S * 0.3, S * 0.5), (S * 0.7, S * 0.28)], fill=c, width=int(S * 0.07))
        dr.line([(S * 0.3, S * 0.5), (S * 0.7, S * 0.72)], fill=c, width=int(S * 0.07))
        for x, y in pts:
            dr.ellipse([S * (x - 0.11), S * (y - 0.11), S * (x + 0.11), S * (y + 0.11)], fill=c)
    elif kind == "home":
        dr.polygon([(S * 0.5, S * 0.18), (S * 0.84, S * 0.5), (S * 0.16, S * 0.5)], fill=c)
        dr.rectangle([S * 0.27, S * 0.48, S * 0.73, S * 0.8], fill=c)
        dr.rectangle([S * 0.44, S * 0.6, S * 0.56, S * 0.8], fill=(0, 0, 0, 0))
    elif kind == "slash":
        dr.line([(S * 0.18, S * 0.18), (S * 0.82, S * 0.82)], fill=(230, 40, 40, 255), width=int(S * 0.11))
    return im.resize((d, d), common.LANCZOS)


def round_button(d, color, icon=None, sym=None, shadow=True, icon_scale=0.62):
    """Glossy round button of diameter d with an emoji or symbol in the middle."""
    b = common.glossy_circle(d, color)
    if sym:
        s = symbol(sym, int(d * icon_scale))
        s = common.outline(s, max(2, d // 40), darker(color, 0.45))
        common.paste_center(b, s, d / 2, d / 2 + d * 0.01)
    if icon is not None:
        ic = icon
        common.paste_center(b, ic, d / 2, d / 2)
    if shadow:
        b = common.drop_shadow(b, radius=max(3, d // 30), offset=(0, max(3, d // 28)), opacity=90,
                               pad=max(6, d // 14))
    return b


def emoji_button(d, color, seq, scale=0.6, sym=None):
    ic = common.emoji(seq, (int(d * scale), int(d * scale)))
    b = round_button(d, color, icon=ic, shadow=False)
    if sym:
        common.paste_center(b, symbol(sym, int(d * 0.7)), d / 2, d / 2)
    return common.drop_shadow(b, radius=max(3, d // 30), offset=(0, max(3, d // 28)), opacity=90,
                              pad=max(6, d // 14))


def panel(w, h, color, radius=40, border=(255, 255, 255), shadow=True, inner=None):
    p = common.glossy_rect(w, h, radius, color, border, border_w=max(6, w // 90), dark_w=5,
                           gloss=False)
    if inner is not None:
        m = Image.new("L", (w, h), 0)
        ins = max(6, w // 90) + 5 + 14
        m.paste(common.rounded_mask(w - 2 * ins, h - 2 * ins, max(4, radius - ins)), (ins, ins))
        p.alpha_composite(common.mask_fill(m, inner))
    if shadow:
        p = common.drop_shadow(p, radius=10, offset=(0, 8), opacity=100, pad=18)
    return p


def ribbon(w, h, color, text=None, text_size=None):
    """A banner with folded ends, optionally with white outlined text."""
    im = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    S = SS
    tail = w * 0.12
    dark = rgba(darker(color, 0.3))
    d.polygon([(0, h * 0.3 * S), (tail * S, h * 0.3 * S), (tail * S, h * 0.95 * S), (0, h * 0.95 * S),
               (tail * 0.45 * S, h * 0.62 * S)], fill=dark)
    d.polygon([(w * S, h * 0.3 * S), ((w - tail) * S, h * 0.3 * S), ((w - tail) * S, h * 0.95 * S),
               (w * S, h * 0.95 * S), ((w - tail * 0.45) * S, h * 0.62 * S)], fill=dark)
    im = im.resize((w, h), common.LANCZOS)
    body = common.glossy_rect(int(w - tail * 1.4), int(h * 0.78), int(h * 0.2), color)
    common.paste(im, body, tail * 0.7, 0)
    if text:
        t = common.text_image(text, text_size or int(h * 0.42), fill=(255, 255, 255), stroke=4,
                              stroke_fill=darker(color, 0.45), max_width=int(w - tail * 2.2))
        common.paste_center(im, t, w / 2, h * 0.39)
    return common.drop_shadow(im, radius=6, offset=(0, 5), opacity=90, pad=10)


def pill(w, h, color, text, size=None, text_color=(255, 255, 255)):
    p = common.glossy_rect(w, h, h // 2, color)
    t = common.text_image(text, size or int(h * 0.42), fill=text_color, stroke=4,
                          stroke_fill=darker(color, 0.5), max_width=w - h)
    common.paste_center(p, t, w / 2, h / 2)
    return common.drop_shadow(p, radius=6, offset=(0, 5), opacity=90, pad=10)


def sunburst(d, color, rays=16):
    im = Image.new("RGBA", (d * 2, d * 2), (0, 0, 0, 0))
    dr = ImageDraw.Draw(im)
    c = d
    for i in range(rays):
        a0 = math.radians(i * 360 / rays)
        a1 = math.radians((i + 0.5) * 360 / rays)
        dr.polygon([(c, c), (c + math.cos(a0) * d, c + math.sin(a0) * d),
                    (c + math.cos(a1) * d, c + math.sin(a1) * d)], fill=rgba(color, 170))
    im = im.resize((d, d), common.LANCZOS)
    fade = common.radial(d, d, (255, 255, 255, 255), (255, 255, 255, 0)).getchannel("A")
    a = common.ImageChops.multiply(im.getchannel("A"), fade)
    im.putalpha(a)
    g = common.radial(d, d, rgba(lighter(color, 0.5), 200), rgba(color, 0))
    g.alpha_composite(im)
    return g
