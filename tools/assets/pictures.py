"""Standalone pictures: animals, shadows, habitat panels and backgrounds, menus, popups, icon."""

import functools
import math

from PIL import Image, ImageDraw, ImageFilter

import common
import drawn
import hardcut
import names
import scenes
import ui
from common import BICUBIC, LANCZOS, darker, lighter, rgba

NORMAL_FRAME = 280   # Normal piece / list picture canvas
EASY_FRAME = 480     # Easy piece canvas
# The Normal scene hangs the panels from the top edge at a vertical scale of 1.18, so a panel
# reaches 1.09 of its height down the screen: 720 meets the stretched shelf on a 4:3 screen,
# while on wide screens the shelf covers the lower part. The habitat is painted at 460 and its
# ground carried down below.
PANEL_W, PANEL_H = 444, 720
HABITAT_H = 460
SHADOW_COLOR = (34, 30, 48)


# ------------------------------------------------------------------ animals

def sticker(seq, size, border=7):
    """The animal emoji with a white sticker border, centred on a size x size canvas."""
    inner = size - 2 * (border + 8)
    im = common.emoji(seq, (inner, inner))
    im = common.outline(im, border, (255, 255, 255))
    im = common.outline(im, 2, (200, 200, 215))
    return common.fit_center(im, size, size)


@functools.lru_cache(None)
def normal_piece(subject):
    return sticker(names.EMOJI[names.upper_name(subject)], NORMAL_FRAME, border=6)


@functools.lru_cache(None)
def easy_piece(subject):
    return sticker(names.EMOJI[names.upper_name(subject)], EASY_FRAME, border=9)


def shadow_of(im):
    return common.silhouette(im, SHADOW_COLOR)


def habitat_panel(subject):
    up = names.upper_name(subject)
    painted = scenes.scene(names.HABITAT[up], PANEL_W, HABITAT_H, scenes.seed_of(subject))
    sc = Image.new("RGBA", (PANEL_W, PANEL_H))
    sc.paste(painted, (0, 0))
    ground = painted.crop((0, HABITAT_H - 120, PANEL_W, HABITAT_H))
    sc.paste(ground.resize((PANEL_W, PANEL_H - HABITAT_H + 120), common.LANCZOS), (0, HABITAT_H - 120))
    r = 34
    m = common.rounded_mask(PANEL_W, PANEL_H, r)
    out = Image.new("RGBA", (PANEL_W, PANEL_H), (0, 0, 0, 0))
    out.alpha_composite(common.mask_fill(m, (120, 84, 50)))
    inner = Image.new("L", (PANEL_W, PANEL_H), 0)
    inner.paste(common.rounded_mask(PANEL_W - 8, PANEL_H - 8, r - 4), (4, 4))
    out.alpha_composite(common.mask_fill(inner, (255, 248, 230)))
    pic = Image.new("L", (PANEL_W, PANEL_H), 0)
    pic.paste(common.rounded_mask(PANEL_W - 24, PANEL_H - 24, r - 12), (12, 12))
    out.alpha_composite(common.fill_with(pic, sc))
    # A soft inner vignette keeps the shadow readable on every habitat.
    vig = common.radial(PANEL_W, PANEL_H, (255, 255, 255, 0), (40, 30, 20, 34))
    out.alpha_composite(common.fill_with(pic, vig))
    return out


def normal_set(n):
    """(frame list, texture) of a Normal animal's own sheet of its panel and shadow, which the
    scene draws from in place of the two files (kept for what reads them as they are)."""
    return f"NormalMode/Animal_set/{n}.plist", f"NormalMode/Animal_set/{n}.png"


def build_normal(out, subjects):
    for n in subjects:
        sd, bg = f"NormalMode/Animal_sd/{n}_sd.png", f"NormalMode/Animal_bg/{n}_bg.png"
        pics = {sd: shadow_of(normal_piece(n)), bg: habitat_panel(n)}
        common.save_png(out, sd, pics[sd])
        common.save_png(out, bg, pics[bg])
        common.write_copies_sheet(out, *normal_set(n), pics)


def build_easy(out, subjects):
    for n in subjects:
        piece = easy_piece(n)
        common.save_png(out, f"EasyMode/{n}.png", piece)
        common.save_png(out, f"EasyMode/{n}_sd.png", shadow_of(piece))
        up = names.upper_name(n)
        bg = scenes.scene(names.HABITAT[up], 1334, 750, scenes.seed_of(n))
        common.save_jpg(out, f"Background/Easy/{n}_bg.jpg", bg)


def build_hard(out, indices):
    for k in indices:
        up = names.upper_name(names.HARD_DISPLAY[k])
        bg = scenes.scene(names.HABITAT[up], 1334, 750, scenes.seed_of(names.HARD_ASSET[k] + "big"))
        # Soften the scene so the pieces stand out.
        bg = Image.blend(bg, Image.new("RGBA", bg.size, (255, 255, 255, 255)), 0.18)
        common.save_png(out, f"HardMode/BigBg/{names.HARD_ASSET[k]}_bg.png", bg)
        common.save_png(out, f"Loading/HardShadow/{names.HARD_SHADOW[k]}_sd.png",
                        hardcut.silhouette(k, False))
        common.save_png(out, f"Loading/HardestShadow/{names.HARD_SHADOW[k]}_sd.png",
                        hardcut.silhouette(k, True))


# ------------------------------------------------------------------ home and loading

# The home backdrop is 1334x1000, centred on screens from 1334x616 to 1334x1000, so only its
# middle 616 rows show everywhere. The animals stand inside that band, clear of the title
# (left, over the lower middle rows) and under the our-games board (right).
HOME_BAND = (1000 - 616) / 2, (1000 + 616) / 2
HOME_ANIMALS = (("\U0001F418", 70, 735, 140, False), ("\U0001F981", 770, 740, 130, False),
                ("\U0001F427", 925, 757, 95, False), ("\U0001F430", 1035, 757, 95, True),
                ("\U0001F993", 1145, 755, 100, True), ("\U0001F992", 1262, 752, 105, True))


def home_background():
    w, h = 1334, 1000
    p = scenes.Painter(w, h, 7)
    p.sky((110, 195, 255), (220, 244, 255), 0.62)
    p.sun(w * 0.08, h * 0.28, 60)
    scenes._clouds(p, 4, h * 0.4, (40, 70))
    p.hills(0.6, 30, (150, 215, 110), 1.6, 1.0)
    p.tree(w * 0.04, h * 0.66, 150, (90, 170, 70))
    p.tree(w * 0.97, h * 0.68, 170, (80, 160, 70))
    p.hills(0.72, 18, (120, 200, 85), 2.3, 2.0)
    p.flowers(60, h * 0.74, h * 0.98, [(255, 110, 140), (255, 255, 255), (255, 210, 70), (190, 130, 255)])
    im = p.result()
    for seq, x, y, s, mir in HOME_ANIMALS:
        e = common.emoji(seq, (s, s), mirror=mir)
        e = common.drop_shadow(e, radius=6, offset=(0, 6), opacity=70)
        common.paste_center(im, e, x, y)
    return im


def title_banner():
    w, h = 560, 170
    im = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    colors = [(255, 90, 90), (255, 160, 40), (255, 210, 40), (90, 200, 80), (60, 170, 240),
              (160, 100, 230)]
    x = 0
    letters = []
    for i, ch in enumerate("Animal Puzzle"):
        if ch == " ":
            letters.append(None)
            continue
        c = colors[i % len(colors)]
        t = common.text_image(ch, 96, fill=c, stroke=7, stroke_fill=(255, 255, 255), shadow=False)
        t = common.outline(t, 3, darker(c, 0.5))
        letters.append(t)
    total = sum(l.width - 6 if l else 26 for l in letters)
    s = min(1.0, (w - 20) / total)
    x = (w - total * s) / 2
    # The title has no descenders: every letter stands on one wavy baseline. Centring each letter
    # on its own height would drop the short stem of the "i" below its neighbours, like a "j".
    tallest = max(l.height for l in letters if l) * s
    base = h / 2 + tallest / 2
    for i, l in enumerate(letters):
        if l is None:
            x += 26 * s
            continue
        l2 = l.resize((int(l.width * s), int(l.height * s)), common.LANCZOS)
        dy = math.sin(i * 0.9) * 6
        common.paste(im, l2, x, base - l2.height + dy)
        x += (l.width - 6) * s
    return common.drop_shadow(im, radius=6, offset=(0, 6), opacity=100, pad=8)


# The home scene hangs the more-games panel at (226, 160) of this picture's own space and the
# picture by its centre. Transparent strips on the right and on top move the board and its
# close button left and down, out from under the settings panel's buttons on short screens;
# the heading sits on the board's left end, clear of the settings panel's backdrop.
OUR_GAMES_SHIFT = (80, 60)


def our_games_board():
    w, h = 452, 320
    dx, dy = OUR_GAMES_SHIFT
    im = Image.new("RGBA", (w + 2 * dx, h + 2 * dy), (0, 0, 0, 0))
    # The board hugs the page view (page rows 58..262 of the picture's lower 320).
    board = ui.panel(w - 20, 226, (255, 190, 70), radius=36, inner=(255, 246, 220), shadow=False)
    common.paste(im, board, 10, 2 * dy + h - 48 - 226)
    rib = ui.ribbon(190, 66, ui.PINK, "OUR GAMES", 26)
    common.paste_center(im, rib, 100, 2 * dy + h - 48 - 226 - 8)
    return im


def loading_ring():
    d = 400
    im = Image.new("RGBA", (d * 4, d * 4), (0, 0, 0, 0))
    dr = ImageDraw.Draw(im)
    cols = [(255, 90, 90), (255, 160, 40), (255, 215, 50), (100, 205, 90), (60, 170, 240),
            (160, 110, 235)]
    n = 36
    for i in range(n):
        c = cols[i * len(cols) // n]
        dr.pieslice([8, 8, d * 4 - 8, d * 4 - 8], i * 360 / n - 90, (i + 1) * 360 / n - 90 + 0.6,
                    fill=rgba(c))
    dr.ellipse([d * 4 * 0.14, d * 4 * 0.14, d * 4 * 0.86, d * 4 * 0.86], fill=(0, 0, 0, 0))
    im = im.resize((d, d), common.LANCZOS)
    ring = common.outline(im, 4, (255, 255, 255))
    return common.fit_center(ring, d, d)


def loading_picture(size, seq="\U0001F43C"):
    im = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    c = common.mask_fill(common.ellipse_mask(size, size, box=(6, 6, size - 6, size - 6)), (255, 255, 255))
    im.alpha_composite(c)
    e = common.emoji(seq, (int(size * 0.62), int(size * 0.62)))
    common.paste_center(im, e, size / 2, size / 2)
    return im


def toggle_icon(seq, off, color):
    d = 100
    ic = common.emoji(seq, (58, 58))
    b = ui.round_button(d, (150, 150, 160) if off else color, icon=ic, shadow=False)
    if off:
        common.paste_center(b, ui.symbol("slash", 80), d / 2, d / 2)
    return b


def ui_pictures():
    """{relative path: image} of the menu and popup pictures (also used by the sheets)."""
    P = {}
    P["Home/white.png"] = Image.new("RGBA", (64, 64), (255, 255, 255, 255))
    P["Home/white2.png"] = Image.new("RGBA", (220, 220), (255, 255, 255, 0))
    P["Home/loading.png"] = loading_picture(300)
    P["Home/loadingImg.png"] = loading_ring()
    P["Home/Home/play.png"] = ui.round_button(230, ui.GREEN, sym="play", icon_scale=0.7)
    P["Home/Home/font.png"] = title_banner()
    P["Home/Home/OUR_GAMES.png"] = our_games_board()
    # The puzzles' home button keeps its 136-point picture (its touch area there must not grow
    # over the scattered pieces); the animal list places it by the top-left corner too.
    P["Home/menu.png"] = corner_button(ui.ORANGE, 104, 136)
    P["Home/home_bt.png"] = corner_button(ui.BLUE, 120, 168)
    P["Home/guide.png"] = common.drop_shadow(common.emoji("\U0001F446", (170, 170)), 5, (0, 5), opacity=80)
    P["Home/tabExit.png"] = exit_hint()
    P["Home/shareInfo_bt.png"] = ui.round_button(84, ui.TEAL, sym="share")
    P["Home/musicOn.png"] = toggle_icon("\U0001F3B5", False, ui.PURPLE)
    P["Home/musicOFF.png"] = toggle_icon("\U0001F3B5", True, ui.PURPLE)
    P["Home/speakerOn.png"] = toggle_icon("\U0001F50A", False, ui.TEAL)
    P["Home/speakerOFF.png"] = toggle_icon("\U0001F507", True, ui.TEAL)
    P["Home/volume_bt.png"] = ui.emoji_button(100, ui.YELLOW, "\U0001F50A")
    P["Home/volume_bt_click.png"] = ui.emoji_button(100, darker(ui.YELLOW, 0.2), "\U0001F3B6")
    P["Loading/bongbong.png"] = drawn.bubble(280)
    P["Loading/loading_bg.png"] = common.vgradient(64, 64, (200, 235, 255), (255, 250, 230))
    P["Loading/loading_ap.png"] = loading_picture(500, "\U0001F423")
    P["HardMode/cham.png"] = cham()
    P["EasyMode/choose_bg.png"] = slot_frame()
    P["NormalMode/Vehicle_choose.png"] = shelf()
    P["NormalMode/leave_left.png"] = leaves(False)
    P["NormalMode/leave_right.png"] = leaves(True)
    P["Selection/bg.png"] = list_background()
    P["Selection/bg2.png"] = list_band()
    P["Selection/b.png"] = card()
    P["Selection/hat_de.png"] = list_dot()
    P["Selection/listAnimal.png"] = ui.round_button(120, ui.PURPLE, sym="list")
    P["Selection/next.png"] = arrow_button()
    P["Selection/Comming_soon.png"] = coming_soon()
    P.update(gate_pictures())
    P["home.png"] = selection_background()
    P["icon/Icon.png"] = app_icon()
    P["Mivorra/ourgame.png"] = ui.panel(500, 250, ui.BLUE, radius=30, shadow=False)
    P["Mivorra/ourgame_next.png"] = ui.round_button(70, ui.ORANGE, sym="next")
    P["Mivorra/ourgame_back.png"] = ui.round_button(70, ui.ORANGE, sym="back")
    P["Mivorra/moregamex.png"] = ui.round_button(56, ui.RED, sym="close")
    P["Mivorra/moregameIcon.png"] = ui.emoji_button(130, ui.PINK, "\U0001F3AE")
    return P


def cham():
    d = 40
    im = common.mask_fill(common.ellipse_mask(d, d, box=(4, 4, d - 4, d - 4)), (255, 255, 255, 120))
    return im


def slot_frame():
    # Three slots stack within a 616-point screen, and the decoys are drawn under the frames,
    # so the middle stays see-through.
    s = 200
    im = common.glossy_rect(s, s, 32, (255, 214, 90), border=(255, 255, 255), border_w=8, dark_w=5,
                            gloss=False)
    m = Image.new("L", (s, s), 0)
    m.paste(common.rounded_mask(s - 30, s - 30, 22), (15, 15))
    im.paste((0, 0, 0, 0), (0, 0, s, s), m)
    im.alpha_composite(common.mask_fill(m, (255, 250, 235, 60)))
    return im


def shelf():
    w, h = 1334, 230
    im = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    top = 70
    im.alpha_composite(common.vgradient(w, h - top, (196, 132, 78), (150, 96, 56)), (0, top))
    d = ImageDraw.Draw(im)
    for y in range(top + 30, h, 38):
        d.line([(0, y), (w, y)], fill=(130, 84, 48, 255), width=3)
    for x in range(0, w, 260):
        d.line([(x + 40, top + 10), (x + 40, h)], fill=(140, 90, 52, 180), width=2)
    d.rectangle([0, top - 16, w, top + 8], fill=(222, 160, 100, 255))
    d.rectangle([0, top + 8, w, top + 14], fill=(120, 78, 44, 255))
    d.rectangle([0, top - 18, w, top - 14], fill=(245, 200, 140, 255))
    grass = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    g = ImageDraw.Draw(grass)
    for x in range(0, w, 9):
        hh = 10 + (x * 37 % 17)
        g.polygon([(x, top - 14), (x + 4, top - 14 - hh), (x + 8, top - 14)], fill=(110, 190, 80, 255))
    im.alpha_composite(grass)
    return im


def leaves(right):
    w, h = 280, 240
    im = Image.new("RGBA", (w * 2, h * 2), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    cols = [(60, 160, 70), (90, 190, 80), (40, 130, 60), (120, 205, 90)]
    k = 0
    for ang in range(-10, 100, 12):
        a = math.radians(ang)
        ln = 330 - abs(ang - 45) * 2.2
        cx, cy = math.cos(a) * ln * 0.55, math.sin(a) * ln * 0.55
        leaf = Image.new("RGBA", (int(ln), 110), (0, 0, 0, 0))
        ld = ImageDraw.Draw(leaf)
        c = cols[k % len(cols)]
        ld.ellipse([0, 10, ln, 100], fill=rgba(c))
        ld.line([(6, 55), (ln - 6, 55)], fill=rgba(darker(c, 0.3)), width=4)
        leaf = leaf.rotate(-ang, expand=True, resample=Image.Resampling.BICUBIC)
        common.paste_center(im, leaf, cx, cy)
        k += 1
    for x, y, c in ((60, 40, (255, 110, 140)), (170, 70, (255, 210, 70)), (40, 160, (255, 255, 255))):
        d.ellipse([x - 18, y - 18, x + 18, y + 18], fill=rgba(c))
        d.ellipse([x - 7, y - 7, x + 7, y + 7], fill=(255, 200, 60, 255))
    im = im.resize((w, h), common.LANCZOS)
    im = common.drop_shadow(im, radius=5, offset=(2, 5), opacity=70, pad=0)
    if right:
        im = im.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    return im


LIST_DOTS_STRIP = (250, 58)


def list_dot():
    """Page dot: dark on the light strip; the scene tints the others grey at opacity 80."""
    im = common.mask_fill(common.ellipse_mask(30, 30), (255, 255, 255))
    im.alpha_composite(common.mask_fill(common.ellipse_mask(26, 26), (120, 70, 40)), (2, 2))
    return im


def list_background():
    w, h = 1334, 750
    im = common.vgradient(w, h, (255, 236, 170), (255, 210, 140))
    d = ImageDraw.Draw(im)
    for y in range(0, h + 80, 80):
        for x in range(0, w + 80, 80):
            xx = x + (40 if (y // 80) % 2 else 0)
            d.ellipse([xx - 9, y - 9, xx + 9, y + 9], fill=(255, 255, 255, 70))
            for dx, dy in ((-12, -14), (0, -19), (12, -14)):
                d.ellipse([xx + dx - 5, y + dy - 5, xx + dx + 5, y + dy + 5], fill=(255, 255, 255, 70))
    # A calm light strip under the page dots (30 points up, the picture stretched to the
    # screen), so the faint grey dots and the dark current one read on every shape.
    pw, ph = LIST_DOTS_STRIP
    pill = common.mask_fill(common.rounded_mask(pw, ph, ph // 2), (214, 170, 100))
    pill.alpha_composite(common.mask_fill(common.rounded_mask(pw - 8, ph - 8, ph // 2 - 4),
                                          (255, 250, 236)), (4, 4))
    common.paste_center(im, pill, w / 2, h - 30)
    return im


def list_band():
    w, h = 1334, 150
    im = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    band = common.vgradient(w, h, (110, 200, 90), (80, 170, 70))
    pts = [(0, 0), (w, 0)] + [(w - x, h - 30 + 14 * math.sin(x / 50.0)) for x in range(0, w + 1, 10)]
    m = common.polygon_mask(w, h, pts, 2)
    im.alpha_composite(common.fill_with(m, band))
    d = ImageDraw.Draw(im)
    for i in range(0, w, 90):
        d.polygon([(px, py) for px, py in common.star_points(i + 45, 40 + (i % 180) / 6, 12, 5)],
                  fill=(255, 255, 255, 90))
    return common.drop_shadow(im, radius=5, offset=(0, 5), opacity=80, pad=0)


def card():
    s = 236
    c = ui.panel(s - 20, s - 20, (255, 255, 255), radius=36, border=(255, 200, 90), shadow=False)
    return common.drop_shadow(c, radius=6, offset=(0, 6), opacity=90, pad=10)


def arrow_button():
    return ui.round_button(100, ui.ORANGE, sym="next")


def coming_soon():
    # The words go on top as a label in the child's language; the picture is the gift only.
    s = 200
    im = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    q = common.emoji("\U0001F381", (110, 110))
    common.paste_center(im, q, s / 2, s * 0.4)
    return im


# The grown-ups' gate: a calm cream card with a padlock, candy keys that sink when pressed.
GATE_PICTURES = ("Language/gate_panel.png", "Language/gate_key.png", "Language/gate_key_down.png",
                 "Language/gate_lock.png", "Language/turn_device.png")


def _phone(w, h):
    """A device seen from the front, upright: a dark rounded body, a bright screen, a button."""
    ss = 4
    big = Image.new("RGBA", (w * ss, h * ss), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    d.rounded_rectangle((0, 0, w * ss - 1, h * ss - 1), 26 * ss, fill=(52, 64, 96, 255))
    m = 12 * ss
    d.rounded_rectangle((m, 34 * ss, w * ss - m, h * ss - 44 * ss), 8 * ss,
                        fill=(150, 225, 255, 255))
    cx = w * ss // 2
    d.ellipse((cx - 11 * ss, h * ss - 35 * ss, cx + 11 * ss, h * ss - 13 * ss),
              fill=(210, 220, 235, 255))
    d.rounded_rectangle((cx - 26 * ss, 15 * ss, cx + 26 * ss, 22 * ss), 3 * ss,
                        fill=(120, 134, 170, 255))
    return big.resize((w, h), LANCZOS)


def turn_device():
    """The device upright (faint), a round arrow, and the device on its side: turn it over."""
    W, H = 520, 440
    im = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    phone = _phone(150, 260)
    ghost = phone.copy()
    ghost.putalpha(ghost.getchannel("A").point(lambda v: v * 90 // 255))
    common.paste_center(im, ghost, 150, 230)
    # A thick arc from above the upright device round to the one on its side, with its head.
    ss = 4
    arc = Image.new("L", (W * ss, H * ss), 0)
    d = ImageDraw.Draw(arc)
    box = (120 * ss, 40 * ss, 440 * ss, 360 * ss)
    d.arc(box, 200, 318, fill=255, width=30 * ss)
    cx, cy, r = 280 * ss, 200 * ss, 160 * ss - 15 * ss
    a = math.radians(318)
    tip = (cx + r * math.cos(a + 0.33), cy + r * math.sin(a + 0.33))
    n = (math.cos(a), math.sin(a))
    base = (cx + r * math.cos(a), cy + r * math.sin(a))
    d.polygon([(base[0] + n[0] * 40 * ss, base[1] + n[1] * 40 * ss),
               (base[0] - n[0] * 40 * ss, base[1] - n[1] * 40 * ss), tip], fill=255)
    arc = arc.resize((W, H), LANCZOS)
    arrow = common.mask_fill(arc, (255, 150, 40))
    outline = common.mask_fill(common.grow(arc, 5), (255, 255, 255))
    im.alpha_composite(outline)
    im.alpha_composite(arrow)
    side = phone.rotate(-90, expand=True, resample=BICUBIC)
    common.paste_center(im, common.drop_shadow(side, radius=6, offset=(0, 6), opacity=90, pad=12),
                        340, 330)
    return im


def gate_pictures():
    key_color = (86, 156, 228)
    key = common.glossy_rect(96, 84, 24, key_color, border=(255, 255, 255), border_w=4, dark_w=4)
    key = common.drop_shadow(key, radius=3, offset=(0, 4), opacity=90, pad=6)
    down = common.glossy_rect(96, 84, 24, darker(key_color, 0.25), border=(226, 236, 250),
                              border_w=4, dark_w=4, gloss=False)
    down_pad = Image.new("RGBA", key.size, (0, 0, 0, 0))
    common.paste(down_pad, down, 6, 9)
    panel = ui.panel(600, 500, (245, 150, 55), radius=44, inner=(255, 248, 228), shadow=False)
    lock = common.drop_shadow(common.emoji("\U0001F512", (64, 64)), radius=3, offset=(0, 3),
                              opacity=80, pad=6)
    return {"Language/gate_panel.png": panel, "Language/gate_key.png": key,
            "Language/gate_key_down.png": down_pad, "Language/gate_lock.png": lock,
            "Language/turn_device.png": turn_device()}


def selection_background():
    w, h = 1334, 750
    p = scenes.Painter(w, h, 11)
    p.sky((255, 200, 230), (255, 246, 220), 0.7)
    scenes._clouds(p, 4, h * 0.35, (40, 60))
    p.hills(0.7, 24, (170, 220, 120), 1.4, 0.5)
    p.hills(0.82, 14, (140, 205, 100), 2.0, 2.0)
    p.flowers(40, h * 0.84, h * 0.98, [(255, 110, 140), (255, 255, 255), (255, 210, 70)])
    return p.result()


def app_icon():
    s = 512
    bg = common.vgradient(s, s, (120, 210, 255), (80, 200, 120))
    m = common.rounded_mask(s, s, 110)
    im = common.fill_with(m, bg)
    burst = ui.sunburst(s, (255, 240, 150), 18)
    im.alpha_composite(common.fill_with(m, burst))
    e = common.emoji("\U0001F981", (360, 360))
    e = common.drop_shadow(common.outline(e, 8, (255, 255, 255)), 8, (0, 8), opacity=90)
    common.paste_center(im, e, s / 2, s / 2 + 10)
    pz = common.emoji("\U0001F9E9", (150, 150))
    common.paste_center(im, common.outline(pz, 5, (255, 255, 255)), s * 0.8, s * 0.8)
    return im


def build_ui(out):
    for rel, im in sorted(ui_pictures().items()):
        common.save_png(out, rel, im)
    common.save_jpg(out, "Home/Home/bg.jpg", home_background())


UI_FILES = None


def ui_outputs():
    rels = sorted(ui_pictures_names())
    return rels + ["Home/Home/bg.jpg"]


def ui_pictures_names():
    return ["Home/white.png", "Home/white2.png", "Home/loading.png", "Home/loadingImg.png",
            "Home/Home/play.png", "Home/Home/font.png", "Home/Home/OUR_GAMES.png", "Home/menu.png",
            "Home/home_bt.png", "Home/guide.png", "Home/tabExit.png", "Home/shareInfo_bt.png",
            "Home/musicOn.png", "Home/musicOFF.png", "Home/speakerOn.png", "Home/speakerOFF.png",
            "Home/volume_bt.png", "Home/volume_bt_click.png", "Loading/bongbong.png",
            "Loading/loading_bg.png", "Loading/loading_ap.png", "HardMode/cham.png",
            "EasyMode/choose_bg.png", "NormalMode/Vehicle_choose.png", "NormalMode/leave_left.png",
            "NormalMode/leave_right.png", "Selection/bg.png", "Selection/bg2.png", "Selection/b.png",
            "Selection/hat_de.png", "Selection/listAnimal.png", "Selection/next.png",
            "Selection/Comming_soon.png", "home.png", "icon/Icon.png", "Mivorra/ourgame.png",
            "Mivorra/ourgame_next.png", "Mivorra/ourgame_back.png", "Mivorra/moregamex.png",
            "Mivorra/moregameIcon.png"] + sorted(GATE_PICTURES)


# ------------------------------------------------------------------ language chooser

BUTTON_COLORS = [(70, 160, 240), (255, 120, 90), (255, 180, 40), (90, 190, 90), (240, 90, 150),
                 (150, 110, 230), (40, 180, 190)]


def country_button(label, flag, i):
    w, h = 600, 103
    im = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    c = BUTTON_COLORS[i % len(BUTTON_COLORS)]
    body = common.glossy_rect(w - 12, h - 12, (h - 12) // 2, c, border=(255, 255, 255),
                              border_w=5, dark_w=3)
    common.paste(im, common.drop_shadow(body, 3, (0, 3), opacity=80, pad=0), 6, 4)
    badge = common.mask_fill(common.ellipse_mask(86, 86), (255, 255, 255))
    f = common.emoji(flag, (62, 62))
    common.paste_center(badge, f, 43, 43)
    common.paste_center(im, badge, 62, h / 2 - 2)
    t = common.text_image(label, 46, fill=(255, 255, 255), stroke=5, stroke_fill=darker(c, 0.45),
                          max_width=420)
    common.paste_center(im, t, 340, h / 2 - 2)
    return im


def exit_hint():
    """Back-key hint in pictures, as one picture serves all fourteen languages: the back
    arrow, "x2" and a door."""
    w, h = 420, 110
    color = (90, 90, 120)
    p = common.glossy_rect(w, h, h // 2, color)
    common.paste_center(p, ui.symbol("back", 84), 100, h / 2)
    t = common.text_image("\u00d72", 52, fill=(255, 255, 255), stroke=4, stroke_fill=darker(color, 0.5))
    common.paste_center(p, t, 200, h / 2)
    common.paste_center(p, common.emoji("\U0001F6AA", (80, 80)), 310, h / 2)
    return common.drop_shadow(p, radius=6, offset=(0, 5), opacity=90, pad=10)


def corner_button(color, disc, side):
    """Home button for a top corner: the scenes place it at (side / 2.2 - 8) from the corner
    and wobble it by up to 7 points, so the disc keeps a clear margin inside its picture."""
    im = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    common.paste_center(im, ui.round_button(disc, color, sym="home"), side / 2, side / 2)
    return im


def country_logo(flag):
    # It stands out over the title bar, so it is kept small enough to stay on a 16:9 screen.
    d = 112
    b = common.glossy_circle(d, (255, 255, 255), border=(255, 210, 80), border_w=8, dark_w=4)
    f = common.emoji(flag, (84, 84))
    common.paste_center(b, f, d / 2, d / 2)
    return common.drop_shadow(b, 4, (0, 4), opacity=90, pad=8)


def language_pictures():
    P = {}
    for i, (stem, code, label, flag) in enumerate(names.CHOOSER):
        P[f"Language/Country/{stem}.png"] = country_button(label, flag, i)
        P[f"Language/LogoCountry/{code}.png"] = country_logo(flag)
    # The language list sits at x = 466 of the panel (its width 606 / 1.3): a panel 940 wide
    # centres it. 664 high, the title bar, its logo and the close button that stand out over
    # the top edge stay on a 1334 x 750 screen, and the bar still clears the list's top.
    pw, ph = 940, 664
    popup = ui.panel(pw - 36, ph - 36, (120, 200, 255), radius=60, inner=(255, 252, 240), shadow=False)
    im = Image.new("RGBA", (pw, ph), (0, 0, 0, 0))
    common.paste(im, common.drop_shadow(popup, 10, (0, 8), opacity=100, pad=18), 0, 0)
    globe = common.emoji("\U0001F30D", (250, 250))
    g2 = Image.new("RGBA", (pw, ph), (0, 0, 0, 0))
    common.paste_center(g2, globe, 240, 350)
    g2.putalpha(g2.getchannel("A").point(lambda v: v * 70 // 255))
    im.alpha_composite(g2)
    P["Language/popup_bg.png"] = im
    P["Language/title_bg.png"] = ui.ribbon(660, 150, ui.ORANGE)
    P["Language/close_bt.png"] = ui.round_button(110, ui.RED, sym="close")
    hl = Image.new("RGBA", (624, 118), (0, 0, 0, 0))
    ring = common.rounded_mask(624, 118, 58)
    hole = Image.new("L", (624, 118), 0)
    hole.paste(common.rounded_mask(600, 94, 47), (12, 12))
    edge = common.ImageChops.subtract(ring, hole)
    hl.alpha_composite(common.mask_fill(common.grow(edge, 3), (255, 230, 90, 120)))
    hl.alpha_composite(common.mask_fill(edge, (255, 180, 40)))
    star = common.emoji("\u2B50", (50, 50))
    common.paste_center(hl, star, 585, 59)
    P["Language/choose_bg.png"] = hl
    P["Language/bee.png"] = common.drop_shadow(common.emoji("\U0001F41D", (150, 150)), 5, (0, 6), opacity=80)
    P["Language/owl.png"] = common.drop_shadow(common.emoji("\U0001F989", (190, 190)), 5, (0, 6), opacity=80)
    return P


def language_outputs():
    out = []
    for stem, code, _, _ in names.CHOOSER:
        out += [f"Language/Country/{stem}.png", f"Language/LogoCountry/{code}.png"]
    return out + ["Language/popup_bg.png", "Language/title_bg.png", "Language/close_bt.png",
                  "Language/choose_bg.png", "Language/bee.png", "Language/owl.png"]


def build_language(out):
    for rel, im in sorted(language_pictures().items()):
        common.save_png(out, rel, im)


# ------------------------------------------------------------------ plan

def _chunks(seq, n):
    return [seq[i::n] for i in range(n)]


def plan():
    T = common.Task
    tasks = []
    for part in _chunks(names.NORMAL, 4):
        outs = []
        for n in part:
            outs += [f"NormalMode/Animal_sd/{n}_sd.png", f"NormalMode/Animal_bg/{n}_bg.png",
                     *normal_set(n)]
        tasks.append(T("normal", "pictures", "build_normal", (tuple(part),), outs))
    for part in _chunks(names.EASY, 6):
        outs = []
        for n in part:
            outs += [f"EasyMode/{n}.png", f"EasyMode/{n}_sd.png", f"Background/Easy/{n}_bg.jpg"]
        tasks.append(T("easy", "pictures", "build_easy", (tuple(part),), outs))
    for part in _chunks(list(range(36)), 6):
        outs = []
        for k in part:
            outs += [f"HardMode/BigBg/{names.HARD_ASSET[k]}_bg.png",
                     f"Loading/HardShadow/{names.HARD_SHADOW[k]}_sd.png",
                     f"Loading/HardestShadow/{names.HARD_SHADOW[k]}_sd.png"]
        tasks.append(T("hard", "pictures", "build_hard", (tuple(part),), outs))
    tasks.append(T("ui", "pictures", "build_ui", (), ui_outputs()))
    tasks.append(T("language", "pictures", "build_language", (), language_outputs()))
    return tasks
