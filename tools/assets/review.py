"""Contact sheets for review: one PNG per asset family in DIR/_review/."""

import json
import multiprocessing
import os

from PIL import Image, ImageDraw

import common

THUMB = 150
LABEL = 16


def _label_font():
    return common.font(common.CJK_REGULAR, 12, common.CJK_INDEX["jp"])


def _load(out, rel):
    p = os.path.join(out, rel)
    if rel.endswith(".pvr.ccz"):
        with open(p, "rb") as f:
            return common.read_aptx(f.read(), common.texture_key())
    return Image.open(p).convert("RGBA")


def checker(w, h, s=10):
    im = Image.new("RGBA", (w, h), (236, 236, 240, 255))
    d = ImageDraw.Draw(im)
    for y in range(0, h, s):
        for x in range((y // s % 2) * s, w, 2 * s):
            d.rectangle([x, y, x + s - 1, y + s - 1], fill=(214, 214, 222, 255))
    return im


def grid(out, rels, title, thumb=THUMB):
    rels = [r for r in rels if r.endswith((".png", ".jpg", ".pvr.ccz"))]
    if not rels:
        return None
    cols = max(1, min(12, int(len(rels) ** 0.5 * 1.6) + 1))
    rows = (len(rels) + cols - 1) // cols
    sheet = Image.new("RGBA", (cols * (thumb + 8) + 8, rows * (thumb + LABEL + 8) + 40),
                      (255, 255, 255, 255))
    d = ImageDraw.Draw(sheet)
    d.text((8, 8), f"{title}: {len(rels)} pictures", fill=(0, 0, 0, 255), font=_label_font())
    for i, r in enumerate(sorted(rels)):
        im = _load(out, r)
        s = min(thumb / im.width, thumb / im.height)
        t = im.resize((max(1, int(im.width * s)), max(1, int(im.height * s))), common.LANCZOS)
        x = 8 + (i % cols) * (thumb + 8)
        y = 40 + (i // cols) * (thumb + LABEL + 8)
        bg = checker(thumb, thumb)
        common.paste_center(bg, t, thumb / 2, thumb / 2)
        sheet.paste(bg, (x, y))
        d.text((x, y + thumb + 1), r.rsplit("/", 1)[-1][:26], fill=(40, 40, 60, 255), font=_label_font())
    return sheet


def parse_fnt(path):
    chars, page = {}, None
    common_ = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            kv = {}
            for p in parts[1:]:
                if "=" in p:
                    k, v = p.split("=", 1)
                    kv[k] = v.strip('"')
            if parts[0] == "char":
                chars[int(kv["id"])] = {k: int(v) for k, v in kv.items() if k != "id"}
            elif parts[0] == "page":
                page = kv["file"]
            elif parts[0] == "common":
                common_ = {k: int(v) for k, v in kv.items()}
    return chars, page, common_


def render_bmfont(out, fnt, text, tint=None):
    chars, page, com = parse_fnt(os.path.join(out, fnt))
    pg = Image.open(os.path.join(out, os.path.dirname(fnt), page)).convert("RGBA")
    w = sum(chars.get(ord(c), {"xadvance": 0})["xadvance"] for c in text) + 60
    im = Image.new("RGBA", (max(10, w), com["lineHeight"] + 20), (0, 0, 0, 0))
    x = 20
    for i, c in enumerate(text):
        g = chars.get(ord(c))
        if g is None:
            continue
        if g["width"]:
            glyph = pg.crop((g["x"], g["y"], g["x"] + g["width"], g["y"] + g["height"]))
            if tint:
                col = tint[i % len(tint)]
                r, gg, b, a = glyph.split()
                glyph = Image.merge("RGBA", (r.point(lambda v, c=col[0]: v * c // 255),
                                             gg.point(lambda v, c=col[1]: v * c // 255),
                                             b.point(lambda v, c=col[2]: v * c // 255), a))
            common.paste(im, glyph, x + g["xoffset"], 10 + g["yoffset"])
        x += g["xadvance"]
    return im


def font_sheet(out, rels):
    import names
    import strings
    fnts = sorted(r for r in rels if r.endswith(".fnt"))
    rows = []
    tint = [(129, 239, 75), (251, 61, 126), (255, 121, 193), (202, 72, 228), (254, 194, 2),
            (100, 236, 252)]
    for fnt in fnts:
        stem = os.path.basename(fnt)[:-4]
        script = "latin"
        for s in names.SCRIPTS:
            if stem.startswith(s + "_") or stem.startswith("font_" + s + "_"):
                script = s
        if "NewFontInfo" in fnt:
            txt = strings.info_table()["MUSIC_CONTENT"]
        else:
            langs = [l for l in names.LANGUAGES if l[4] == script]
            t = [strings.table(l[1]) for l in langs]
            keys = ["SEATURTLE", "ELEPHANT", "HARDEST"]
            txt = "  ".join(tb[k] for tb in t[:3] for k in keys[:2]) + "  " + t[-1]["HARDEST"]
        im = render_bmfont(out, fnt, txt, tint if "Color" in fnt else None)
        rows.append((fnt, im.resize((max(1, im.width // 2), max(1, im.height // 2)), common.LANCZOS)))
    W = max(r[1].width for r in rows) + 20
    H = sum(r[1].height + 18 for r in rows) + 20
    sheet = Image.new("RGBA", (min(W, 2400), H), (250, 246, 232, 255))
    d = ImageDraw.Draw(sheet)
    y = 10
    for fnt, im in rows:
        d.text((10, y), fnt, fill=(0, 0, 0, 255), font=_label_font())
        sheet.alpha_composite(im.crop((0, 0, min(im.width, 2380), im.height)), (10, y + 14))
        y += im.height + 18
    return sheet


def node_sheet(out, rels):
    """Each Hard node file drawn twice: assembled, and with the pieces at their scatter places
    on a 1334x616 screen (the shortest aspect)."""
    import names
    frames = {}
    for p in ("HardMode/animalcut1.plist", "HardMode/animalcut2.plist", "HardMode/animalcut3.plist"):
        tex = _load(out, p.replace(".plist", ".pvr.ccz") if "3" not in p else p.replace(".plist", ".png"))
        import re
        txt = open(os.path.join(out, p), encoding="utf-8").read()
        for name, x, y, w, h in re.findall(r"<key>([^<]+\.png)</key>\s*<dict>\s*<key>frame</key>\s*"
                                           r"<string>\{\{(\d+),(\d+)\},\{(\d+),(\d+)\}\}</string>", txt):
            frames[name] = tex.crop((int(x), int(y), int(x) + int(w), int(y) + int(h)))
    cells = []
    for rel in sorted(r for r in rels if r.startswith("res/Vehicle/")):
        doc = json.load(open(os.path.join(out, rel), encoding="utf-8"))
        root = doc["root"]
        W, H = 1334, 616
        scr = checker(W, H, 40)
        ox = W / 2 - root["width"] / 2
        oy = H / 2 + 20 - root["height"] / 2
        kids = {c["tag"]: c for c in root["children"]}
        sil = kids[0]
        s_im = _load(out, sil["file"])
        common.paste_center(scr, s_im, ox + sil["x"], H - (oy + sil["y"]))
        for c in root["children"]:
            if c["type"] == "Sprite" and c.get("frame"):
                t = 3 if c["tag"] == 5363 else c["tag"]
                m = kids.get(10 + t) or kids.get(10 + c["tag"])
                im = frames[c["frame"]]
                common.paste_center(scr, im, ox + m["x"], H - (oy + m["y"]))
                common.paste_center(scr, im, ox + c["x"] + 0, H - (oy + c["y"]) + 0) if False else None
        asm = checker(int(root["width"]), int(root["height"]), 20)
        for c in root["children"]:
            if c["type"] == "Sprite" and c.get("frame"):
                common.paste_center(asm, frames[c["frame"]], c["x"], root["height"] - c["y"])
        cell = Image.new("RGBA", (W + asm.width + 10, H), (255, 255, 255, 255))
        cell.paste(scr, (0, 0))
        cell.paste(asm, (W + 10, (H - asm.height) // 2))
        ImageDraw.Draw(cell).text((6, 6), rel, fill=(0, 0, 0, 255), font=_label_font())
        cells.append(cell.resize((cell.width // 3, cell.height // 3), common.LANCZOS))
    cols = 4
    cw, ch = cells[0].size
    sheet = Image.new("RGBA", (cols * (cw + 6), ((len(cells) + cols - 1) // cols) * (ch + 6)),
                      (255, 255, 255, 255))
    for i, c in enumerate(cells):
        sheet.paste(c, ((i % cols) * (cw + 6), (i // cols) * (ch + 6)))
    return sheet


def _one(args):
    out, fam, rels = args
    if fam == "fonts":
        im = font_sheet(out, rels)
    elif fam == "nodefiles":
        im = node_sheet(out, rels)
    else:
        im = grid(out, rels, fam)
    if im is not None:
        common.save_png(out, f"_review/{fam}.png", im.convert("RGB"))
    return fam


def build(out, catalog, jobs):
    work = [(out, fam, rels) for fam, rels in sorted(catalog["families"].items())
            if fam not in ("speech", "sounds", "music", "strings", "manifest")]
    with multiprocessing.get_context("fork").Pool(jobs) as pool:
        for _ in pool.imap_unordered(_one, work):
            pass
