"""Bitmap fonts: BMFont text .fnt files with one page picture each.

Each font holds exactly the characters its languages' strings use plus printable ASCII.
"""

import functools
import unicodedata

from PIL import Image, ImageDraw, ImageFont

import common
import names
import strings
from common import darker, lighter, rgba

ASCII = "".join(chr(c) for c in range(32, 127))

# Styles: fill (flat colour or gradient), strokes from the outside in, shadow.
STYLES = {
    # Tinted letter by letter by the game: white face, dark rim.
    "color": dict(size=72, fill=((255, 255, 255), (236, 236, 246)), strokes=[(6, (44, 40, 86))],
                  shadow=True, bold=True),
    "easy": dict(size=80, fill=((255, 226, 70), (255, 128, 36)), strokes=[(9, (120, 60, 20)),
                                                                          (6, (255, 255, 255))],
                 shadow=True, bold=True),
    "cap_easy": dict(size=66, fill=((170, 240, 110), (60, 170, 50)),
                     strokes=[(8, (30, 90, 30)), (5, (255, 255, 255))], shadow=True, bold=True),
    "cap_nomal": dict(size=66, fill=((130, 210, 255), (40, 120, 230)),
                      strokes=[(8, (20, 50, 120)), (5, (255, 255, 255))], shadow=True, bold=True),
    "cap_hard": dict(size=66, fill=((255, 210, 90), (255, 120, 30)),
                     strokes=[(8, (130, 60, 10)), (5, (255, 255, 255))], shadow=True, bold=True),
    "cap_hardest": dict(size=66, fill=((255, 140, 200), (190, 50, 170)),
                        strokes=[(8, (90, 20, 90)), (5, (255, 255, 255))], shadow=True, bold=True),
    "info_title": dict(size=32, fill=((240, 120, 40), (220, 90, 30)), strokes=[], shadow=False,
                       bold=True),
    "info_text": dict(size=26, fill=((70, 72, 100), (70, 72, 100)), strokes=[], shadow=False,
                      bold=False),
}


def font_file(script, bold):
    if script == "th":
        return (common.THAI_BOLD if bold else common.THAI_REGULAR), 0
    if script == "tk":
        # The CJK faces lack the Turkish dotless i, g-breve and s-cedilla.
        return (common.DEJAVU_BOLD if bold else common.DEJAVU), 0
    idx = common.CJK_INDEX.get(script, 0)
    return (common.CJK_BOLD if bold else common.CJK_REGULAR), idx


def script_chars(script):
    chars = set(ASCII)
    for _, stem, _, _, s in names.LANGUAGES:
        if s == script:
            for v in strings.table(stem).values():
                chars.update(v)
    return sorted(chars)


CAPTION_KEYS = ("EASY", "NORMAL", "HARD", "HARDEST")
# Widest caption line that stays inside a level button: the strip and the captions are scaled
# to about 0.73, and the button's cream face is about 390 points wide.
CAPTION_MAX_LINE = 360


def caption_lines(script):
    """Every line of every level caption written in this script."""
    out = []
    for _, stem, _, _, s in names.LANGUAGES:
        if s == script:
            t = strings.table(stem)
            for k in CAPTION_KEYS:
                out.extend(t[k].split("\n"))
    return out


def scaled(style, size):
    """The style at another size, rims and shadow thinned in proportion."""
    st = dict(STYLES[style])
    k = size / st["size"]
    st["strokes"] = [(max(1, int(round(w * k))), c) for w, c in st["strokes"]]
    st["size"] = size
    return st


@functools.lru_cache(None)
def caption_size(script):
    """Largest size up to the style size at which every caption line of the script fits."""
    size = STYLES["cap_easy"]["size"]
    while size > 24:
        st = scaled("cap_easy", size)
        path, index = font_file(script, st["bold"])
        stroke = sum(w for w, _ in st["strokes"])
        f = ImageFont.truetype(path, size, index=index, layout_engine=ImageFont.Layout.BASIC)
        widest = max(sum(_advance(f, ch, stroke) for ch in line) for line in caption_lines(script))
        if widest <= CAPTION_MAX_LINE:
            break
        size -= 2
    return size


def _is_mark(ch):
    # Thai vowel and tone marks are non-spacing marks, though most have combining class 0.
    return unicodedata.category(ch) in ("Mn", "Me")


def _advance(f, ch, stroke):
    if _is_mark(ch):
        return 0
    # Outlined letters need a little more room so rims do not overlap.
    return int(round(f.getlength(ch) + stroke * 1.15 + 1))


def caption_chars(script):
    """Level captions: ASCII plus the characters of the four level names."""
    chars = set(ASCII)
    for _, stem, _, _, s in names.LANGUAGES:
        if s == script:
            t = strings.table(stem)
            for k in CAPTION_KEYS:
                chars.update(t[k])
    return sorted(chars)


# The information popup puts each row's text right after its title, leaving only a few
# hundredths of the text's width between them; the title's closing colon carries the gap.
TITLE_COLONS = ":\uFF1A"
INFO_TITLE_GAP = 22


def info_chars():
    chars = set(ASCII)
    for v in strings.info_table().values():
        chars.update(v)
    return sorted(chars)


def fonts():
    """[(fnt path, style, script, characters)] of every bitmap font."""
    out = []
    for s in names.SCRIPTS:
        ch = script_chars(s)
        out.append((f"fonts/NewFontColor/font_{s}_color.fnt", "color", s, ch))
        out.append((f"fonts/NewFontEasy/font_{s}_easy.fnt", "easy", s, ch))
        cc = caption_chars(s)
        for lv in names.CAPTION_LEVELS:
            out.append((f"fonts/NewFont/{s}Home/{s}_{lv}.fnt", "cap_" + lv, s, cc))
    ic = info_chars()
    out.append(("fonts/NewFontInfo/fontDam.fnt", "info_title", "latin", ic))
    out.append(("fonts/NewFontInfo/fontNhat.fnt", "info_text", "latin", ic))
    return out


def _drawn(f, ch, size):
    m = Image.new("L", (size * 3, size * 2), 0)
    ImageDraw.Draw(m).text((size // 2, size // 4), ch, font=f, fill=255)
    return m.tobytes()


@functools.lru_cache(None)
def _notdef(path, index, size):
    f = ImageFont.truetype(path, size, index=index, layout_engine=ImageFont.Layout.BASIC)
    return _drawn(f, "\U0010FFFD", size), _drawn(f, "\uFFFF", size)


def is_missing(f, path, index, size, ch):
    """True when the font would draw its missing-glyph box for ch."""
    if ch == " ":
        return False
    return _drawn(f, ch, size) in _notdef(path, index, size)


def render_glyph(f, ch, st):
    """(image, xoffset, yoffset, xadvance) with offsets from the pen at the line top."""
    stroke = sum(w for w, _ in st["strokes"])
    sh = 4 if st["shadow"] else 0
    pad = stroke + sh + 4
    l, t, r, b = f.getbbox(ch)
    adv = _advance(f, ch, stroke)
    # A mark sits over the letter before it, whose advance already holds the rim allowance.
    shift = -int(round(stroke * 1.15 + 1)) if _is_mark(ch) else 0
    if r <= l or b <= t:
        return None, 0, 0, adv
    w, h = r - l + 2 * pad, b - t + 2 * pad
    org = (pad - l, pad - t)
    m = Image.new("L", (w, h), 0)
    ImageDraw.Draw(m).text(org, ch, font=f, fill=255)
    im = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    reach = stroke
    for width, color in st["strokes"]:
        ring = common.grow(m, reach)
        im.alpha_composite(common.mask_fill(ring, color))
        reach -= width
    top, bot = st["fill"]
    fill = Image.new("RGBA", (w, h), rgba(bot))
    gh = max(1, b - t)
    fill.paste(common.vgradient(w, gh, top, bot), (0, pad))
    if pad > 0:
        fill.paste(Image.new("RGBA", (w, pad), rgba(top)), (0, 0))
    im.alpha_composite(common.fill_with(m, fill))
    if sh:
        a = Image.new("L", (w, h), 0)
        a.paste(im.getchannel("A"), (0, sh))
        from PIL import ImageFilter
        a = a.filter(ImageFilter.GaussianBlur(2)).point(lambda v: v * 90 // 255)
        shadow = common.mask_fill(a, (0, 0, 0))
        shadow.alpha_composite(im)
        im = shadow
    bb = im.getchannel("A").getbbox()
    if not bb:
        return None, 0, 0, adv
    im = im.crop(bb)
    xo = l - pad + bb[0] + shift
    yo = t - pad + bb[1]
    return im, xo, yo, adv


def build_font(out, fnt, style, script, chars):
    st = scaled(style, caption_size(script)) if style.startswith("cap_") else STYLES[style]
    path, index = font_file(script, st["bold"])
    size = st["size"]
    f = ImageFont.truetype(path, size, index=index, layout_engine=ImageFont.Layout.BASIC)
    ascent, descent = f.getmetrics()
    stroke = sum(w for w, _ in st["strokes"])
    glyphs = {}
    info = {}
    missing = []
    for ch in chars:
        if ch == "\n":
            # Line breaks of two-line captions: the label breaks the line, nothing is drawn.
            info[10] = (0, 0, 0, None)
            continue
        if is_missing(f, path, index, size, ch):
            missing.append(ch)
            continue
        im, xo, yo, adv = render_glyph(f, ch, st)
        if style == "info_title" and ch in TITLE_COLONS:
            adv += INFO_TITLE_GAP
        cid = ord(ch)
        if im is not None:
            glyphs[cid] = im
        info[cid] = (xo, yo + stroke // 2, adv, im)
    if missing:
        raise RuntimeError(f"{fnt}: the font has no glyph for {''.join(missing)!r}")
    W, H, places = common.pack({str(k): v for k, v in glyphs.items()}, max_w=2048, pad=2)
    page = common.sheet_image({str(k): v for k, v in glyphs.items()}, W, H, places)
    # 256 colours are plenty for glyphs and make the page a fraction of the size.
    page = page.quantize(256, method=Image.Quantize.FASTOCTREE).convert("RGBA")
    base_name = fnt.rsplit("/", 1)[1][:-4]
    page_rel = fnt[:-4] + ".png"
    common.save_png(out, page_rel, page)
    line_h = ascent + descent + stroke
    lines = [f'info face="{base_name}" size={size} bold={1 if st["bold"] else 0} italic=0 charset="" '
             f'unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=2,2 outline={stroke}',
             f"common lineHeight={line_h} base={ascent + stroke // 2} scaleW={W} scaleH={H} pages=1 "
             f"packed=0 alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0",
             f'page id=0 file="{base_name}.png"',
             f"chars count={len(info)}"]
    for cid in sorted(info):
        xo, yo, adv, im = info[cid]
        if im is None:
            x = y = w = h = 0
            xo = yo = 0
        else:
            x, y, w, h = places[str(cid)]
        lines.append(f"char id={cid} x={x} y={y} width={w} height={h} xoffset={xo} yoffset={yo} "
                     f"xadvance={adv} page=0 chnl=15")
    common.write_text(out, fnt, "\n".join(lines) + "\n")


def plan():
    T = common.Task
    return [T("fonts", "fonts", "build_font", (fnt, style, script, tuple(chars)),
              [fnt, fnt[:-4] + ".png"]) for fnt, style, script, chars in fonts()]
