"""Sprite sheets: frame lists (.plist, format 2) with their textures (.png or .pvr.ccz)."""

import os

from PIL import Image, ImageDraw

import common
import drawn
import hardcut
import names
import pictures
import ui
from common import darker, lighter, rgba

SHEETS = {
    # plist: (texture, frame source)
    "NormalMode/Animal/Animal.plist": "NormalMode/Animal/Animal.pvr.ccz",
    "NormalMode/Animal/Animal3.plist": "NormalMode/Animal/Animal3.png",
    "HardMode/animalcut1.plist": "HardMode/animalcut1.pvr.ccz",
    "HardMode/animalcut2.plist": "HardMode/animalcut2.pvr.ccz",
    "HardMode/animalcut3.plist": "HardMode/animalcut3.png",
    "Home/ballDeal.plist": "Home/ballDeal.pvr.ccz",
    "Home/spriteGroup.plist": "Home/spriteGroup.pvr.ccz",
    "res/Spine/BALL_HLW.plist": "res/Spine/BALL_HLW.png",
}


# Loose pictures that are drawn between frames of a sheet (the level cards of the animal list
# between its animals, the Easy bubbles around their animals, the puzzles' home button and
# Normal's leaves right under the celebration): the sheet holds a copy under the file's name,
# and the engine draws sprites of that file from the sheet, one texture for both.
PICTURES_IN = {
    "NormalMode/Animal/Animal.plist": ["Selection/b.png"],
    "Home/ballDeal.plist": ["Loading/bongbong.png"],
}

# Loose pictures a sheet holds a copy of without a frame of that name (the frame cache and what
# the program reports of its sprites stay as they were): the frame list gives each copy's place
# under "copies", and COPIES_INDEX tells the engine which frame list holds a file's copy. The
# puzzles' home button and Normal's leaves are drawn right under the celebration's eggs; each
# Normal animal's panel and shadow share a small sheet of their own, loaded with that animal.
COPIES_IN = {
    "Home/ballDeal.plist": ["Home/menu.png", "NormalMode/leave_left.png",
                            "NormalMode/leave_right.png"],
}
COPIES_INDEX = "copies.plist"

# Sheets of loose pictures alone, drawn one after another in their scene: the home scene's title
# and play button, the more-games panel's card, arrows and buttons (shipped pictures that an
# update may replace: a downloaded file is drawn as it is).
COPY_SETS = {
    "Home/Home/home_set.plist": ("Home/Home/home_set.png", ["Home/Home/font.png",
                                                            "Home/Home/play.png"]),
    "Mivorra/moregame_set.plist": ("Mivorra/moregame_set.png", [
        "Mivorra/ourgame.png", "Mivorra/moregameIcon.png", "Mivorra/ourgame_next.png",
        "Mivorra/ourgame_back.png", "Mivorra/moregamex.png"]),
}


def animal_set_pictures(n):
    return [f"NormalMode/Animal_bg/{n}_bg.png", f"NormalMode/Animal_sd/{n}_sd.png"]


def copies_index():
    held = {rel: plist for plist, rels in COPIES_IN.items() for rel in rels}
    held.update({rel: plist for plist, (_, rels) in COPY_SETS.items() for rel in rels})
    for n in names.NORMAL:
        for rel in animal_set_pictures(n):
            held[rel] = pictures.normal_set(n)[0]
    return held


def build_copies_index(out):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
             '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
             '<plist version="1.0">', "<dict>"]
    for rel, plist in sorted(copies_index().items()):
        lines += [f"\t<key>{common.escape(rel)}</key>", f"\t<string>{common.escape(plist)}</string>"]
    common.write_text(out, COPIES_INDEX, "\n".join(lines + ["</dict>", "</plist>", ""]))


def normal_frames(half):
    subs = names.NORMAL[:18] if half == 0 else names.NORMAL[18:]
    return {f"{n}.png": pictures.normal_piece(n) for n in subs}


def hard_frames(sheet):
    fr = {}
    for k in range(36):
        if hardcut.sheet_of(k) != sheet:
            continue
        for i, (im, _, _) in enumerate(hardcut.cut(k)):
            fr[hardcut.frame_name(k, i)] = im
    return fr


def air_animal(i):
    """An animal face floating under a balloon."""
    w, h = 190, 250
    im = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    colors = [ui.RED, ui.YELLOW, ui.BLUE, ui.PINK, ui.GREEN, ui.PURPLE, ui.ORANGE]
    c = colors[i % len(colors)]
    d = ImageDraw.Draw(im)
    d.line([(w / 2, 110), (w / 2 + 6, 150)], fill=(120, 120, 130, 255), width=3)
    bal = common.ellipse_mask(120, 140)
    b = common.fill_with(bal, common.radial(120, 140, lighter(c, 0.5), darker(c, 0.1)))
    gl = common.ellipse_mask(120, 140, box=(24, 18, 52, 56))
    b.alpha_composite(common.mask_fill(gl.point(lambda v: v * 150 // 255), (255, 255, 255)))
    common.paste(im, b, w / 2 - 60, 0)
    d.polygon([(w / 2 - 8, 142), (w / 2 + 8, 142), (w / 2, 132)], fill=rgba(darker(c, 0.1)))
    face = common.emoji(names.CELEBRATION_FACES[i], (130, 130))
    common.paste_center(im, common.outline(face, 4, (255, 255, 255)), w / 2, 185)
    return im


def ball_frames():
    fr = {}
    for i in range(13):
        fr[f"Animal_Air{i + 1}.png"] = air_animal(i)
        body = common.emoji(names.CELEBRATION_BODIES[i], (170, 170))
        fr[f"Animal{i + 1}.png"] = common.outline(body, 5, (255, 255, 255))
    for i in range(18):
        fr[f"egg{i}.png"] = drawn.egg(i)
    return fr


def decoration(seq, size, mirror=False):
    e = common.emoji(seq, (size, size), mirror=mirror)
    e = common.outline(e, 5, (255, 255, 255))
    return common.drop_shadow(e, radius=5, offset=(0, 6), opacity=80)


def tree_frame(i):
    w, h = 300, 380
    import scenes
    p = scenes.Painter(w, h, 40 + i)
    p.im = Image.new("RGBA", (p.W, p.H), (0, 0, 0, 0))
    cols = [(80, 170, 70), (100, 185, 75), (70, 155, 80), (110, 190, 70)]
    p.tree(w * 0.5, h * 0.98, h * 0.58, cols[i], "round" if i % 2 == 0 else "pine")
    if i >= 2:
        p.bush(w * 0.3, h * 0.95, 50, lighter(cols[i], 0.1))
    im = p.result()
    if i in (1, 3):
        im = im.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    return common.drop_shadow(im, 5, (0, 6), opacity=70, pad=0)


def level_board():
    w, h = 433, 265
    im = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    b = ui.panel(w - 40, h - 50, (255, 170, 60), radius=50, inner=(255, 245, 215), shadow=False)
    b = common.drop_shadow(b, 8, (0, 8), opacity=100, pad=0)
    common.paste_center(im, b, w / 2, h / 2)
    for x, y in ((44, 40), (w - 44, 40), (44, h - 40), (w - 44, h - 40)):
        s = common.emoji("\u2B50", (42, 42))
        common.paste_center(im, s, x, y)
    return im


def setting_panel():
    # Round the unfolded buttons and toggles with a margin: the music toggle reaches 343 points
    # left of the corner and the information button 258 points down and 24 from the right edge,
    # so the panel runs to the right edge of its picture (no shadow margin there).
    w, h = 390, 300
    p = ui.panel(w - 18, h - 30, (255, 255, 255), radius=50, border=(120, 190, 250), shadow=False)
    p.putalpha(p.getchannel("A").point(lambda v: v * 235 // 255))
    return common.drop_shadow(p, 8, (0, 6), opacity=90, pad=15).crop((0, 0, w, h))


def about_header():
    return common.text_image("About", 64, fill=(255, 255, 255), stroke=6, stroke_fill=(200, 90, 40))


def ui_frames():
    fr = {}
    fr["cham.png"] = pictures.cham()
    know = common.mask_fill(common.ellipse_mask(60, 60, box=(8, 8, 52, 52)), (255, 255, 255, 40))
    fr["know.png"] = know
    fr["shadow_bg.png"] = Image.new("RGBA", (32, 32), (10, 10, 30, 165))
    fr["next_bt.png"] = ui.round_button(220, ui.GREEN, sym="next")
    fr["replay_bt.png"] = ui.round_button(220, ui.ORANGE, sym="replay")
    fr["setting_bt.png"] = ui.emoji_button(110, ui.ORANGE, "\u2699\uFE0F", scale=0.66)
    fr["setting_bg.png"] = setting_panel()
    # The settings panel puts these 85 to 100 points apart around the gear: they stay under 80.
    fr["language_bt.png"] = ui.emoji_button(66, ui.GREEN, "\U0001F310")
    fr["info_bt.png"] = ui.emoji_button(66, ui.PURPLE, "\u2139\uFE0F")
    fr["volum_bt.png"] = ui.emoji_button(66, ui.YELLOW, "\U0001F50A")
    fr["share_bt.png"] = ui.round_button(66, ui.TEAL, sym="share")
    fr["volume_bt_bg.png"] = common.mask_fill(common.ellipse_mask(80, 80), (255, 255, 255, 200))
    fr["about.png"] = about_header()
    for i in range(4):
        fr[f"tree{i}.png"] = tree_frame(i)
    fr["lion4.png"] = decoration("\U0001F981", 200)
    fr["giraffe5.png"] = decoration("\U0001F992", 240, mirror=True)
    fr["pig6.png"] = decoration("\U0001F416", 190)
    fr["cow7.png"] = decoration("\U0001F404", 210, mirror=True)
    fr["parrot8.png"] = decoration("\U0001F99C", 170)
    fr["level_bt.png"] = level_board()
    fr["light_effect.png"] = ui.sunburst(460, (255, 230, 120))
    # The toggles and sound-button pictures are also asked for from the frame cache.
    P = pictures.ui_pictures()
    for rel in ("Home/musicOn.png", "Home/musicOFF.png", "Home/speakerOn.png", "Home/speakerOFF.png",
                "Home/volume_bt.png", "Home/volume_bt_click.png"):
        im = P[rel]
        fr[rel] = im.resize((round(im.width * 0.68), round(im.height * 0.68)), Image.LANCZOS)
    return fr


def halloween_frames():
    fr = {}
    seqs = ["\U0001F383", "\U0001F47B", "\U0001F36C", "\U0001F36D", "\U0001F987", "\U0001F578\uFE0F"]
    for i, s in enumerate(seqs):
        fr[f"ball_hlw_{i + 1}.png"] = common.outline(common.emoji(s, (140, 140)), 4, (255, 255, 255))
    return fr


def frames_of(plist):
    if plist == "NormalMode/Animal/Animal.plist":
        return normal_frames(0)
    if plist == "NormalMode/Animal/Animal3.plist":
        return normal_frames(1)
    if plist.startswith("HardMode/animalcut"):
        return hard_frames(int(plist[len("HardMode/animalcut")]))
    if plist == "Home/ballDeal.plist":
        return ball_frames()
    if plist == "Home/spriteGroup.plist":
        return ui_frames()
    if plist == "res/Spine/BALL_HLW.plist":
        return halloween_frames()
    raise KeyError(plist)


# Hard's shade sprites are built from a piece's texture rect alone, which carries no trim
# offset: those sheets keep their frames whole.
UNTRIMMED = ("HardMode/animalcut",)


def trimmed_frames(plist, frames):
    """(frames cut to their visible texels, {name: (left, top, w, h)} of each cut in its
    picture) so the sheet's quads cover less transparent area while drawing the same."""
    if plist.startswith(UNTRIMMED):
        return frames, {}
    cut, sources = {}, {}
    for n, im in frames.items():
        cut[n], (left, top) = common.trimmed(im)
        sources[n] = (left, top, im.width, im.height)
    return cut, sources


def write_sheet_with_pictures(out, plist, texture, frames, loose, copies, sources):
    """common.write_sheet, with the loose pictures (framed, listed in the metadata) and the
    copies (placed under "copies") packed extruded."""
    packed = dict(frames)
    for rel, im in list(loose.items()) + list(copies.items()):
        packed[rel] = common.extruded(im)
    W, H, places = common.pack(packed)
    im = common.sheet_image(packed, W, H, places)
    framed = {n: p for n, p in places.items() if n not in copies}
    for rel in loose:
        x, y, w, h = framed[rel]
        framed[rel] = (x + 1, y + 1, w - 2, h - 2)
    common.save_texture(out, texture, im)
    tex_name = os.path.relpath(texture, os.path.dirname(plist)).replace(os.sep, "/")
    text = common.frames_plist(framed, tex_name, W, H, sources)
    meta = "\t<key>metadata</key>\n\t<dict>\n"
    assert meta in text
    if copies:
        text = text.replace(meta, common.copies_entries(copies, places) + meta)
    if loose:
        listed = "".join(f"\t\t\t<string>{common.escape(rel)}</string>\n" for rel in sorted(loose))
        text = text.replace(meta, meta + f"\t\t<key>pictures</key>\n\t\t<array>\n{listed}\t\t</array>\n")
    common.write_text(out, plist, text)


def build_sheet(out, plist):
    frames, sources = trimmed_frames(plist, frames_of(plist))
    rels, held = PICTURES_IN.get(plist, []), COPIES_IN.get(plist, [])
    if not rels and not held:
        common.write_sheet(out, plist, SHEETS[plist], frames, sources)
        return
    P = pictures.ui_pictures()
    write_sheet_with_pictures(out, plist, SHEETS[plist], frames, {r: P[r] for r in rels},
                              {r: P[r] for r in held}, sources)


def build_copy_set(out, plist):
    texture, rels = COPY_SETS[plist]
    P = pictures.ui_pictures()
    common.write_copies_sheet(out, plist, texture, {r: P[r] for r in rels})


def plan():
    return [common.Task("sheets", "sheets", "build_sheet", (p,), [p, t])
            for p, t in sorted(SHEETS.items())] + [
        common.Task("sheets", "sheets", "build_copy_set", (p,), [p, t])
        for p, (t, _) in sorted(COPY_SETS.items())] + [
        common.Task("sheets", "sheets", "build_copies_index", (), [COPIES_INDEX])]
