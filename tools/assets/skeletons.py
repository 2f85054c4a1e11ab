"""Skeletal animations in the 3.8 JSON layout with their text atlas and page picture.

res/Spine/egg_cut: animation "broken", skins "egg0".."egg17" (the two shell halves of each
egg, in its colours); nothing is visible before a skin is set.
res/Spine/boom: animation "boom", skin "default".
Mivorra/Spine/<url>: one card per cross-promotion entry with "idle" and "action".
"""

import json
import math

from PIL import Image, ImageChops, ImageDraw

import common
import drawn
import names
import ui
from common import darker, lighter, rgba

SPINE_VERSION = "3.8.99"


def atlas_text(page, W, H, places):
    lines = [page, f"size: {W},{H}", "format: RGBA8888", "filter: Linear,Linear", "repeat: none"]
    for n in sorted(places):
        x, y, w, h = places[n]
        lines += [n, "  rotate: false", f"  xy: {x}, {y}", f"  size: {w}, {h}",
                  f"  orig: {w}, {h}", "  offset: 0, 0", "  index: -1"]
    return "\n".join(lines) + "\n"


def write_skeleton(out, base, skel, regions):
    """base: path without extension; regions: {name: image}."""
    W, H, places = common.pack(regions, max_w=2048)
    page = common.sheet_image(regions, W, H, places)
    common.save_png(out, base + ".png", page)
    common.write_text(out, base + ".atlas", atlas_text(base.rsplit("/", 1)[1] + ".png", W, H, places))
    common.write_text(out, base + ".json", json.dumps(skel, indent=1) + "\n")


def region(name, im, x, y, rotation=0.0):
    return {name: {"x": round(x, 2), "y": round(y, 2), "rotation": rotation,
                   "width": im.width, "height": im.height}}


# ------------------------------------------------------------------ egg_cut

def split_egg(i):
    """The egg picture cut along a zigzag into (top, bottom, crack height from the bottom)."""
    im = drawn.egg(i)
    w, h = im.size
    cy = h * 0.5
    pts = [(0, cy)]
    n = 8
    for k in range(n + 1):
        pts.append((w * k / n, cy + (-14 if k % 2 else 12)))
    pts += [(w, cy), (w, 0), (0, 0)]
    top_m = Image.new("L", (w, h), 0)
    ImageDraw.Draw(top_m).polygon(pts, fill=255)
    bot_m = ImageChops.invert(top_m)
    top = im.copy()
    top.putalpha(ImageChops.multiply(im.getchannel("A"), top_m))
    bot = im.copy()
    bot.putalpha(ImageChops.multiply(im.getchannel("A"), bot_m))
    tb, bb = top.getbbox(), bot.getbbox()
    return top.crop(tb), tb, bot.crop(bb), bb, (w, h)


def egg_cut():
    regions = {}
    slots = []
    skins = [{"name": "default", "attachments": {}}]
    for i in range(18):
        top, tb, bot, bb, (w, h) = split_egg(i)
        tn, bn = f"egg{i}_top", f"egg{i}_bottom"
        regions[tn], regions[bn] = top, bot
        slots.append({"name": f"bottom{i}", "bone": "bottom", "attachment": bn})
        slots.append({"name": f"top{i}", "bone": "top", "attachment": tn})
        # Bone origins: bottom at the egg's foot, top at the crack (y up, egg centred on x).
        crack = h * 0.5
        bx, by = (bb[0] + bb[2]) / 2 - w / 2, h - (bb[1] + bb[3]) / 2
        tx, ty = (tb[0] + tb[2]) / 2 - w / 2, h - (tb[1] + tb[3]) / 2 - crack
        att = {f"bottom{i}": region(bn, bot, bx, by), f"top{i}": region(tn, top, tx, ty)}
        skins.append({"name": f"egg{i}", "attachments": att})
    fade = [{"time": 0.0, "color": "ffffffff"}, {"time": 0.7, "color": "ffffffff"},
            {"time": 1.2, "color": "ffffff00"}]
    slot_anims = {s["name"]: {"color": fade} for s in slots}
    anim = {
        "bones": {
            "top": {
                "translate": [{"time": 0.0, "x": 0, "y": 0}, {"time": 0.15, "x": -10, "y": 40},
                              {"time": 0.6, "x": -90, "y": 150}, {"time": 1.2, "x": -150, "y": 40}],
                "rotate": [{"time": 0.0, "angle": 0}, {"time": 0.15, "angle": 12},
                           {"time": 0.6, "angle": 50}, {"time": 1.2, "angle": 110}],
            },
            "bottom": {
                "translate": [{"time": 0.0, "x": 0, "y": 0}, {"time": 0.15, "x": 8, "y": -6},
                              {"time": 0.6, "x": 60, "y": -40}, {"time": 1.2, "x": 110, "y": -160}],
                "rotate": [{"time": 0.0, "angle": 0}, {"time": 0.6, "angle": -25},
                           {"time": 1.2, "angle": -60}],
            },
        },
        "slots": slot_anims,
    }
    skel = {
        "skeleton": {"spine": SPINE_VERSION, "x": -90, "y": 0, "width": 180, "height": 230,
                     "images": "", "audio": ""},
        "bones": [{"name": "root"}, {"name": "bottom", "parent": "root"},
                  {"name": "top", "parent": "root", "y": 112}],
        "slots": slots,
        "skins": skins,
        "animations": {"broken": anim},
    }
    return skel, regions


# ------------------------------------------------------------------ boom

def boom():
    flash = ui.sunburst(300, (255, 170, 40), 12)
    burst = Image.new("RGBA", (1200, 1200), (0, 0, 0, 0))
    ImageDraw.Draw(burst).polygon(common.star_points(600, 600, 560, 250, 9), fill=(255, 150, 40, 255))
    ImageDraw.Draw(burst).polygon(common.star_points(600, 600, 400, 190, 9, -70), fill=(255, 230, 90, 255))
    flash.alpha_composite(burst.resize((300, 300), common.LANCZOS))
    core = drawn.glow_dot(200, (255, 255, 235))
    flash.alpha_composite(core, (50, 50))
    ring = Image.new("RGBA", (260, 260), (0, 0, 0, 0))
    ImageDraw.Draw(ring).ellipse([10, 10, 250, 250], outline=(255, 170, 60, 255), width=14)
    ring = ring.resize((260, 260), common.LANCZOS)
    puff = common.radial(90, 90, (255, 255, 255, 240), (230, 230, 240, 0))
    star = drawn.star_sprite(70, (255, 230, 80))
    regions = {"boom_flash": flash, "boom_ring": ring, "boom_puff": puff, "boom_star": star}
    bones = [{"name": "root"}, {"name": "flash", "parent": "root"}, {"name": "ring", "parent": "root"}]
    slots = [{"name": "ring", "bone": "ring", "attachment": "boom_ring"},
             {"name": "flash", "bone": "flash", "attachment": "boom_flash"}]
    att = {"ring": region("boom_ring", ring, 0, 0), "flash": region("boom_flash", flash, 0, 0)}
    anim_bones = {
        "flash": {"scale": [{"time": 0, "x": 0.2, "y": 0.2}, {"time": 0.2, "x": 1.3, "y": 1.3},
                            {"time": 0.7, "x": 1.6, "y": 1.6}],
                  "rotate": [{"time": 0, "angle": 0}, {"time": 0.7, "angle": 40}]},
        "ring": {"scale": [{"time": 0, "x": 0.1, "y": 0.1}, {"time": 0.5, "x": 1.8, "y": 1.8}]},
    }
    anim_slots = {"flash": {"color": [{"time": 0, "color": "ffffffff"}, {"time": 0.35, "color": "ffffffff"},
                                      {"time": 0.7, "color": "ffffff00"}]},
                  "ring": {"color": [{"time": 0, "color": "ffffffff"}, {"time": 0.5, "color": "ffffff00"}]}}
    for k in range(8):
        a = math.radians(k * 45 + 20)
        b = f"puff{k}"
        kind = "boom_puff" if k % 2 == 0 else "boom_star"
        bones.append({"name": b, "parent": "root"})
        slots.append({"name": b, "bone": b, "attachment": kind})
        att[b] = region(kind, regions[kind], 0, 0)
        dx, dy = math.cos(a) * 190, math.sin(a) * 190
        anim_bones[b] = {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 0.6, "x": round(dx, 1),
                                                                      "y": round(dy, 1)}],
                         "scale": [{"time": 0, "x": 0.3, "y": 0.3}, {"time": 0.3, "x": 1.2, "y": 1.2},
                                   {"time": 0.7, "x": 0.6, "y": 0.6}]}
        anim_slots[b] = {"color": [{"time": 0, "color": "ffffffff"}, {"time": 0.45, "color": "ffffffff"},
                                   {"time": 0.75, "color": "ffffff00"}]}
    skel = {"skeleton": {"spine": SPINE_VERSION, "x": -250, "y": -250, "width": 500, "height": 500,
                         "images": "", "audio": ""},
            "bones": bones, "slots": slots,
            "skins": [{"name": "default", "attachments": att}],
            "animations": {"boom": {"bones": anim_bones, "slots": anim_slots}}}
    return skel, regions


# ------------------------------------------------------------------ cross-promotion cards

def _title(name):
    out = ""
    for ch in name:
        if ch.isupper() and out:
            out += " "
        out += ch
    return out


def promo(entry):
    name, url, weigh, android, ios, seq, color = entry
    card = ui.panel(540, 270, color, radius=50, inner=lighter(color, 0.75), shadow=False)
    # The name has the card right of the icon to itself (about x = 225 to 505).
    size = 52
    while True:
        t = common.text_image(_title(name), size, fill=(255, 255, 255), stroke=6,
                              stroke_fill=darker(color, 0.45))
        if t.width <= 270 or size <= 30:
            break
        size -= 2
    common.paste_center(card, t, 365, 135)
    icon = common.outline(common.emoji(seq, (170, 170)), 6, (255, 255, 255))
    icon = common.drop_shadow(icon, 5, (0, 6), opacity=90)
    star = common.emoji("\u2B50", (60, 60))
    regions = {f"{url}_card": card, f"{url}_icon": icon, f"{url}_star": star}
    skel = {
        "skeleton": {"spine": SPINE_VERSION, "x": -280, "y": -145, "width": 560, "height": 290,
                     "images": "", "audio": ""},
        "bones": [{"name": "root"}, {"name": "card", "parent": "root"},
                  {"name": "icon", "parent": "root", "x": -150, "y": 0},
                  {"name": "star", "parent": "root", "x": 220, "y": 95}],
        "slots": [{"name": "card", "bone": "card", "attachment": f"{url}_card"},
                  {"name": "icon", "bone": "icon", "attachment": f"{url}_icon"},
                  {"name": "star", "bone": "star", "attachment": f"{url}_star"}],
        "skins": [{"name": "default", "attachments": {
            "card": region(f"{url}_card", card, 0, 0), "icon": region(f"{url}_icon", icon, 0, 0),
            "star": region(f"{url}_star", star, 0, 0)}}],
        "animations": {
            "idle": {"bones": {
                "icon": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1.0, "x": 0, "y": 10},
                                       {"time": 2.0, "x": 0, "y": 0}],
                         "rotate": [{"time": 0, "angle": -3}, {"time": 1.0, "angle": 3},
                                    {"time": 2.0, "angle": -3}]},
                "star": {"rotate": [{"time": 0, "angle": 0}, {"time": 2.0, "angle": -180}]}}},
            "action": {"bones": {
                "icon": {"scale": [{"time": 0, "x": 1, "y": 1}, {"time": 0.25, "x": 1.2, "y": 0.9},
                                   {"time": 0.5, "x": 0.95, "y": 1.15}, {"time": 0.8, "x": 1, "y": 1}],
                         "rotate": [{"time": 0, "angle": 0}, {"time": 0.2, "angle": 10},
                                    {"time": 0.4, "angle": -10}, {"time": 0.8, "angle": 0}]},
                "star": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.8, "angle": -360}],
                         "scale": [{"time": 0, "x": 1, "y": 1}, {"time": 0.4, "x": 1.4, "y": 1.4},
                                   {"time": 0.8, "x": 1, "y": 1}]},
                "card": {"scale": [{"time": 0, "x": 1, "y": 1}, {"time": 0.4, "x": 1.03, "y": 1.03},
                                   {"time": 0.8, "x": 1, "y": 1}]}}},
        },
    }
    return skel, regions


def build_egg_cut(out):
    write_skeleton(out, "res/Spine/egg_cut", *egg_cut())


def build_boom(out):
    write_skeleton(out, "res/Spine/boom", *boom())


def build_promos(out):
    for e in names.MORE_GAMES:
        write_skeleton(out, f"Mivorra/Spine/{e[1]}", *promo(e))


def _files(base):
    return [base + ".json", base + ".atlas", base + ".png"]


def plan():
    T = common.Task
    promos = []
    for e in names.MORE_GAMES:
        promos += _files(f"Mivorra/Spine/{e[1]}")
    return [T("skeletons", "skeletons", "build_egg_cut", (), _files("res/Spine/egg_cut")),
            T("skeletons", "skeletons", "build_boom", (), _files("res/Spine/boom")),
            T("mivorra", "skeletons", "build_promos", (), promos)]
