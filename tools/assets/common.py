"""Shared helpers of the asset generator: output files, drawing, emoji, text, sheets."""

import collections
import functools
import json
import math
import os
import struct
import zlib
from xml.sax.saxutils import escape

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SETTINGS_PATH = os.path.join(REPO, "config", "settings.json")

EMOJI_FONT = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
CJK_BOLD = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
CJK_REGULAR = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
THAI_BOLD = "/usr/share/fonts/truetype/tlwg/Waree-Bold.ttf"
THAI_REGULAR = "/usr/share/fonts/truetype/tlwg/Waree.ttf"
CJK_INDEX = {"jp": 0, "kr": 1, "cn": 2}

LANCZOS = Image.Resampling.LANCZOS
BICUBIC = Image.Resampling.BICUBIC

# family: contact-sheet group and catalog group; module/func: what runs; outputs: files written.
Task = collections.namedtuple("Task", "family module func args outputs")


@functools.lru_cache(None)
def settings():
    with open(SETTINGS_PATH, encoding="utf-8") as f:
        return json.load(f)


def texture_key():
    return [int(x, 16) & 0xFFFFFFFF for x in settings()["textureKey"]]


# ---------------------------------------------------------------- output files

def out_path(out, rel):
    p = os.path.join(out, *rel.split("/"))
    os.makedirs(os.path.dirname(p), exist_ok=True)
    return p


def write_bytes(out, rel, data):
    p = out_path(out, rel)
    tmp = p + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, p)


def write_text(out, rel, text):
    write_bytes(out, rel, text.encode("utf-8"))


def png_bytes(im, level=9):
    import io
    buf = io.BytesIO()
    if im.mode not in ("RGBA", "RGB", "L", "P"):
        im = im.convert("RGBA")
    # No text chunks or timestamps: the same pixels always give the same bytes.
    im.save(buf, "PNG", compress_level=level)
    return buf.getvalue()


def save_png(out, rel, im):
    if im.mode != "RGBA":
        im = im.convert("RGBA")
    write_bytes(out, rel, png_bytes(im))


def save_jpg(out, rel, im, quality=88):
    import io
    buf = io.BytesIO()
    im.convert("RGB").save(buf, "JPEG", quality=quality, optimize=True, progressive=False)
    write_bytes(out, rel, buf.getvalue())


# ---------------------------------------------------------------- colours and shapes

def rgba(c, a=255):
    if len(c) == 4:
        return tuple(c)
    return (c[0], c[1], c[2], a)


def mix(c1, c2, t):
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(rgba(c1), rgba(c2)))


def lighter(c, t=0.35):
    return mix(c, (255, 255, 255), t)[:3]


def darker(c, t=0.35):
    return mix(c, (0, 0, 0), t)[:3]


def vgradient(w, h, top, bottom):
    mask = Image.linear_gradient("L").resize((max(1, w), max(1, h)), BICUBIC)
    a = Image.new("RGBA", (w, h), rgba(top))
    b = Image.new("RGBA", (w, h), rgba(bottom))
    return Image.composite(b, a, mask)


def radial(w, h, inner, outer):
    # The stock gradient reaches only half brightness at the circle's edge; stretch it.
    mask = Image.radial_gradient("L").point(lambda v: min(255, v * 2))
    mask = mask.resize((max(1, w), max(1, h)), BICUBIC)
    a = Image.new("RGBA", (w, h), rgba(inner))
    b = Image.new("RGBA", (w, h), rgba(outer))
    return Image.composite(b, a, mask)


def paste(base, im, x, y):
    """Alpha-composite im onto base with its top-left at (x, y); clips at the edges."""
    x, y = int(round(x)), int(round(y))
    sx, sy = max(0, -x), max(0, -y)
    ex, ey = min(im.width, base.width - x), min(im.height, base.height - y)
    if ex <= sx or ey <= sy:
        return base
    part = im.crop((sx, sy, ex, ey)) if (sx, sy, ex, ey) != (0, 0, im.width, im.height) else im
    base.alpha_composite(part, (x + sx, y + sy))
    return base


def paste_center(base, im, cx, cy):
    return paste(base, im, cx - im.width / 2, cy - im.height / 2)


def mask_fill(mask, color):
    """An RGBA image of the colour with the mask (L) as alpha."""
    im = Image.new("RGBA", mask.size, rgba(color)[:3] + (0,))
    a = mask
    if len(rgba(color)) == 4 and rgba(color)[3] != 255:
        a = mask.point(lambda v, k=rgba(color)[3]: v * k // 255)
    im.putalpha(a)
    return im


def fill_with(mask, fill_im):
    im = fill_im.copy()
    a = ImageChops.multiply(fill_im.getchannel("A"), mask)
    im.putalpha(a)
    return im


def grow(mask, r):
    """Dilate an alpha mask by about r pixels, keeping soft edges."""
    if r <= 0:
        return mask
    b = mask.filter(ImageFilter.GaussianBlur(r / 2.0))
    return b.point(lambda v: 0 if v < 8 else min(255, (v - 8) * 4))


def drop_shadow(im, radius=8, offset=(0, 6), color=(0, 0, 0), opacity=110, pad=None):
    """im with a soft shadow under it; the canvas grows by pad on every side."""
    pad = pad if pad is not None else radius * 2 + max(abs(offset[0]), abs(offset[1]))
    w, h = im.width + 2 * pad, im.height + 2 * pad
    base = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    a = Image.new("L", (w, h), 0)
    a.paste(im.getchannel("A"), (pad + offset[0], pad + offset[1]))
    a = a.filter(ImageFilter.GaussianBlur(radius)).point(lambda v: v * opacity // 255)
    sh = Image.new("RGBA", (w, h), rgba(color)[:3] + (0,))
    sh.putalpha(a)
    base.alpha_composite(sh)
    base.alpha_composite(im, (pad, pad))
    return base


def outline(im, width, color, soft=True):
    """Put a coloured outline of the given width around the opaque part of im."""
    pad = int(width) + 2
    w, h = im.width + 2 * pad, im.height + 2 * pad
    a = Image.new("L", (w, h), 0)
    a.paste(im.getchannel("A"), (pad, pad))
    ring = grow(a, width)
    base = mask_fill(ring, color)
    base.alpha_composite(im, (pad, pad))
    return base


def rounded_mask(w, h, r, ss=4):
    big = Image.new("L", (w * ss, h * ss), 0)
    ImageDraw.Draw(big).rounded_rectangle((0, 0, w * ss - 1, h * ss - 1), r * ss, fill=255)
    return big.resize((w, h), LANCZOS)


def ellipse_mask(w, h, ss=4, box=None):
    big = Image.new("L", (w * ss, h * ss), 0)
    b = box if box else (0, 0, w, h)
    ImageDraw.Draw(big).ellipse([v * ss for v in b], fill=255)
    return big.resize((w, h), LANCZOS)


def polygon_mask(w, h, pts, ss=4):
    big = Image.new("L", (w * ss, h * ss), 0)
    ImageDraw.Draw(big).polygon([(x * ss, y * ss) for x, y in pts], fill=255)
    return big.resize((w, h), LANCZOS)


def glossy_rect(w, h, r, color, border=(255, 255, 255), border_w=6, dark_w=4, gloss=True):
    """A rounded, bright, outlined panel with a glossy top (no shadow)."""
    im = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    outer = rounded_mask(w, h, r)
    im.alpha_composite(mask_fill(outer, darker(color, 0.45)))
    m1 = Image.new("L", (w, h), 0)
    m1.paste(rounded_mask(w - 2 * dark_w, h - 2 * dark_w, max(1, r - dark_w)), (dark_w, dark_w))
    im.alpha_composite(mask_fill(m1, border))
    inset = dark_w + border_w
    iw, ih = w - 2 * inset, h - 2 * inset
    if iw > 2 and ih > 2:
        m2 = Image.new("L", (w, h), 0)
        m2.paste(rounded_mask(iw, ih, max(1, r - inset)), (inset, inset))
        im.alpha_composite(fill_with(m2, vgradient(w, h, lighter(color, 0.25), darker(color, 0.12))))
        if gloss:
            gh = ih * 0.42
            g = Image.new("L", (w, h), 0)
            g.paste(rounded_mask(int(iw - 12), int(gh), max(1, r - inset - 4)), (inset + 6, inset + 4))
            gl = vgradient(w, h, (255, 255, 255, 120), (255, 255, 255, 10))
            im.alpha_composite(fill_with(g, gl))
    return im


def glossy_circle(d, color, border=(255, 255, 255), border_w=None, dark_w=None):
    border_w = border_w if border_w is not None else max(3, d // 22)
    dark_w = dark_w if dark_w is not None else max(2, d // 30)
    return glossy_rect(d, d, d // 2, color, border, border_w, dark_w)


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


# ---------------------------------------------------------------- emoji

@functools.lru_cache(None)
def _emoji_font():
    return ImageFont.truetype(EMOJI_FONT, 109)


@functools.lru_cache(None)
def _emoji_base(seq):
    im = Image.new("RGBA", (220, 200), (0, 0, 0, 0))
    ImageDraw.Draw(im).text((30, 20), seq, font=_emoji_font(), embedded_color=True)
    bb = im.getchannel("A").getbbox()
    return im.crop(bb)


def emoji(seq, box, mirror=False):
    """The emoji scaled to fit box (w, h), upscaled with crisp edges."""
    if seq is None:
        import drawn
        return drawn.dragonfly(box)
    base = _emoji_base(seq)
    s = min(box[0] / base.width, box[1] / base.height)
    w, h = max(1, round(base.width * s)), max(1, round(base.height * s))
    if s > 1.0:
        # Upscale in two steps and tighten the alpha ramp so edges stay sharp.
        im = base.resize((w, h), BICUBIC)
        a = im.getchannel("A")
        # Bleed edge colours outwards so sharpening and the steeper alpha ramp add no halo.
        spread = im.convert("RGBa").filter(ImageFilter.GaussianBlur(max(2.0, s))).convert("RGBA")
        solid = a.point(lambda v: 255 if v >= 250 else 0)
        im = Image.composite(im, spread, solid)
        k = min(3.0, 0.6 + s * 0.55)
        a = a.point(lambda v, k=k: max(0, min(255, int((v - 128) * k + 128))))
        rgb = im.convert("RGB").filter(ImageFilter.UnsharpMask(radius=max(1.0, s * 0.7),
                                                               percent=90, threshold=1))
        im = rgb.convert("RGBA")
        im.putalpha(a)
    else:
        im = base.resize((w, h), LANCZOS)
    if mirror:
        im = im.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    return im


def fit_center(im, w, h):
    """im centred on a transparent canvas of w x h."""
    c = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    paste_center(c, im, w / 2, h / 2)
    return c


def silhouette(im, color=(34, 30, 48), alpha_scale=1.0):
    a = im.getchannel("A")
    if alpha_scale != 1.0:
        a = a.point(lambda v: int(v * alpha_scale))
    out = Image.new("RGBA", im.size, rgba(color)[:3] + (0,))
    out.putalpha(a)
    return out


# ---------------------------------------------------------------- text

@functools.lru_cache(None)
def font(path, size, index=0):
    return ImageFont.truetype(path, size, index=index)


def font_for_text(text, bold=True):
    """A font file (path, index) that draws the text: Thai, CJK or the friendly CJK Latin."""
    if any("\u0e00" <= ch <= "\u0e7f" for ch in text):
        return (THAI_BOLD if bold else THAI_REGULAR), 0
    if any("\uac00" <= ch <= "\ud7af" for ch in text):
        return (CJK_BOLD if bold else CJK_REGULAR), CJK_INDEX["kr"]
    if any("\u3040" <= ch <= "\u30ff" for ch in text):
        return (CJK_BOLD if bold else CJK_REGULAR), CJK_INDEX["jp"]
    if any("\u4e00" <= ch <= "\u9fff" for ch in text):
        return (CJK_BOLD if bold else CJK_REGULAR), CJK_INDEX["cn"]
    return (CJK_BOLD if bold else CJK_REGULAR), CJK_INDEX["jp"]


def text_image(text, size, fill=(255, 255, 255), stroke=0, stroke_fill=(0, 0, 0),
               shadow=True, gradient=None, path=None, index=None, max_width=None):
    """Rendered text on a tight transparent canvas; gradient = (top, bottom) fill colours."""
    if path is None:
        path, index = font_for_text(text)
    while True:
        f = font(path, size, index or 0)
        l, t, r, b = f.getbbox(text, stroke_width=stroke)
        if max_width is None or r - l <= max_width or size <= 10:
            break
        size = int(size * 0.92)
    pad = stroke + 10
    w, h = r - l + 2 * pad, b - t + 2 * pad
    im = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    org = (pad - l, pad - t)
    if stroke:
        d.text(org, text, font=f, fill=rgba(stroke_fill), stroke_width=stroke,
               stroke_fill=rgba(stroke_fill))
    m = Image.new("L", (w, h), 0)
    ImageDraw.Draw(m).text(org, text, font=f, fill=255)
    if gradient:
        bb = m.getbbox() or (0, 0, w, h)
        fl = Image.new("RGBA", (w, h), rgba(gradient[1]))
        fl.paste(vgradient(w, max(1, bb[3] - bb[1]), gradient[0], gradient[1]), (0, bb[1]))
        im.alpha_composite(fill_with(m, fl))
    else:
        im.alpha_composite(mask_fill(m, fill))
    if shadow:
        im = drop_shadow(im, radius=max(2, size // 18), offset=(0, max(2, size // 14)), opacity=90)
    bb = im.getchannel("A").getbbox()
    return im.crop(bb) if bb else im


# ---------------------------------------------------------------- sheets and archives

def pack(frames, max_w=2048, pad=2):
    """Shelf-pack {name: image}; returns (W, H, {name: (x, y, w, h)}). Never rotates."""
    order = sorted(frames, key=lambda n: (-frames[n].height, -frames[n].width, n))
    total = sum((frames[n].width + pad) * (frames[n].height + pad) for n in order)
    widest = max(frames[n].width for n in order) + 2 * pad
    W = 256
    while W < max_w and (W * W < total * 1.15 or W < widest):
        W *= 2
    x = y = pad
    row_h = 0
    places = {}
    for n in order:
        im = frames[n]
        if x + im.width + pad > W:
            x = pad
            y += row_h + pad
            row_h = 0
        places[n] = (x, y, im.width, im.height)
        x += im.width + pad
        row_h = max(row_h, im.height)
    H = y + row_h + pad
    H = ((H + 3) // 4) * 4
    return W, H, places


def sheet_image(frames, W, H, places):
    im = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    for n, (x, y, w, h) in places.items():
        im.paste(frames[n], (x, y))
    return im


def trimmed(im, border=2):
    """(picture cut to its non-transparent texels plus a transparent border, so filtering at the
    cut edge reads what it read before; (left, top) of the cut in the picture)."""
    box = im.getchannel("A").getbbox()
    if box is None:
        return im, (0, 0)
    l, t = max(0, box[0] - border), max(0, box[1] - border)
    r, b = min(im.width, box[2] + border), min(im.height, box[3] + border)
    if (l, t, r, b) == (0, 0, im.width, im.height):
        return im, (0, 0)
    return im.crop((l, t, r, b)), (l, t)


def _half(v):
    """A multiple of 0.5 as the shortest text ("3", "-1.5")."""
    return str(int(v)) if v == int(v) else str(v)


def frames_plist(places, texture_name, W, H, sources=None):
    """sources: {name: (left, top, source width, source height)} of trimmed frames; the offset
    moves the frame's centre from the source's centre (y up), as the frame reader expects."""
    sources = sources or {}
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
             '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
             '<plist version="1.0">', "<dict>", "\t<key>frames</key>", "\t<dict>"]
    for n in sorted(places):
        x, y, w, h = places[n]
        sl, st, sw, sh = sources.get(n, (0, 0, w, h))
        ox, oy = _half(sl + w / 2 - sw / 2), _half(sh / 2 - st - h / 2)
        lines += [f"\t\t<key>{escape(n)}</key>", "\t\t<dict>",
                  "\t\t\t<key>frame</key>", f"\t\t\t<string>{{{{{x},{y}}},{{{w},{h}}}}}</string>",
                  "\t\t\t<key>offset</key>", f"\t\t\t<string>{{{ox},{oy}}}</string>",
                  "\t\t\t<key>rotated</key>", "\t\t\t<false/>",
                  "\t\t\t<key>sourceColorRect</key>",
                  f"\t\t\t<string>{{{{{sl},{st}}},{{{w},{h}}}}}</string>",
                  "\t\t\t<key>sourceSize</key>", f"\t\t\t<string>{{{sw},{sh}}}</string>",
                  "\t\t</dict>"]
    lines += ["\t</dict>", "\t<key>metadata</key>", "\t<dict>",
              "\t\t<key>format</key>", "\t\t<integer>2</integer>",
              "\t\t<key>realTextureFileName</key>", f"\t\t<string>{escape(texture_name)}</string>",
              "\t\t<key>size</key>", f"\t\t<string>{{{W},{H}}}</string>",
              "\t\t<key>textureFileName</key>", f"\t\t<string>{escape(texture_name)}</string>",
              "\t</dict>", "</dict>", "</plist>", ""]
    return "\n".join(lines)


def xorshift_stream(key, n):
    """n keystream bytes: xorshift128 from the four key parts, each step's w little-endian."""
    x, y, z, w = key
    out = bytearray()
    M = 0xFFFFFFFF
    while len(out) < n:
        t = (x ^ (x << 11)) & M
        x, y, z = y, z, w
        w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & M
        out += struct.pack("<I", w)
    return bytes(out[:n])


def xor_bytes(data, stream):
    a = int.from_bytes(data, "little")
    b = int.from_bytes(stream, "little")
    return (a ^ b).to_bytes(len(data), "little")


def aptx_bytes(im, key=None, level=9):
    """Our compressed texture archive: header, then the (protected) zlib stream of RGBA8."""
    im = im.convert("RGBA")
    raw = im.tobytes()
    comp = zlib.compress(raw, level)
    flags = 0
    if key is not None:
        comp = xor_bytes(comp, xorshift_stream(key, len(comp)))
        flags = 1
    head = b"APTX" + struct.pack("<IIIIIII", 1, flags, im.width, im.height, len(raw),
                                 zlib.adler32(raw) & 0xFFFFFFFF, len(comp))
    return head + comp


def read_aptx(data, key):
    """Inverse of aptx_bytes (used by the generator's own checks and the review sheets)."""
    if data[:4] != b"APTX":
        raise ValueError("bad magic")
    ver, flags, w, h, raw_size, adler, n = struct.unpack("<IIIIIII", data[4:32])
    comp = data[32:32 + n]
    if flags & 1:
        comp = xor_bytes(comp, xorshift_stream(key, n))
    raw = zlib.decompress(comp)
    if len(raw) != raw_size or zlib.adler32(raw) & 0xFFFFFFFF != adler:
        raise ValueError("checksum")
    return Image.frombytes("RGBA", (w, h), raw)


def save_texture(out, rel, im):
    if rel.endswith(".pvr.ccz"):
        write_bytes(out, rel, aptx_bytes(im, texture_key()))
    else:
        save_png(out, rel, im)


def extruded(im):
    """The picture with its edge texels repeated one texel outwards, so that filtering at its
    edges inside a sheet reads what clamping reads at the edges of the loose file."""
    w, h = im.size
    out = Image.new("RGBA", (w + 2, h + 2), (0, 0, 0, 0))
    out.paste(im, (1, 1))
    out.paste(im.crop((0, 0, w, 1)), (1, 0))
    out.paste(im.crop((0, h - 1, w, h)), (1, h + 1))
    out.paste(out.crop((1, 0, 2, h + 2)), (0, 0))
    out.paste(out.crop((w, 0, w + 1, h + 2)), (w + 1, 0))
    return out


def stack(frames, pad=2):
    """Pictures one above the other, widest first: (W, H, {name: (x, y, w, h)}); for a few
    pictures drawn together this wastes less than a square sheet."""
    order = sorted(frames, key=lambda n: (-frames[n].width, -frames[n].height, n))
    W = ((max(frames[n].width for n in order) + 2 * pad + 3) // 4) * 4
    y, places = pad, {}
    for n in order:
        places[n] = (pad, y, frames[n].width, frames[n].height)
        y += frames[n].height + pad
    return W, ((y + 3) // 4) * 4, places


def copies_entries(copies, places):
    """The frame list's "copies" dictionary: each loose picture's place (inside its extruded
    ring) in the sheet. These are no frames, so the frame cache keeps its names as they were."""
    lines = ["\t<key>copies</key>", "\t<dict>"]
    for rel in sorted(copies):
        x, y, w, h = places[rel]
        lines += [f"\t\t<key>{escape(rel)}</key>",
                  f"\t\t<string>{{{{{x + 1},{y + 1}}},{{{w - 2},{h - 2}}}}}</string>"]
    return "\n".join(lines + ["\t</dict>", ""])


def write_copies_sheet(out, plist_rel, texture_rel, copies):
    """A sheet of loose pictures alone (no frames), extruded, stacked or shelf-packed, whichever
    is smaller."""
    packed = {rel: extruded(im) for rel, im in copies.items()}
    W, H, places = min(stack(packed), pack(packed), key=lambda a: a[0] * a[1])
    save_texture(out, texture_rel, sheet_image(packed, W, H, places))
    tex_name = os.path.relpath(texture_rel, os.path.dirname(plist_rel)).replace(os.sep, "/")
    text = frames_plist({}, tex_name, W, H)
    text = text.replace("\t<key>metadata</key>", copies_entries(copies, places) + "\t<key>metadata</key>")
    write_text(out, plist_rel, text)


def write_sheet(out, plist_rel, texture_rel, frames, sources=None):
    W, H, places = pack(frames)
    im = sheet_image(frames, W, H, places)
    save_texture(out, texture_rel, im)
    tex_name = os.path.relpath(texture_rel, os.path.dirname(plist_rel)).replace(os.sep, "/")
    write_text(out, plist_rel, frames_plist(places, tex_name, W, H, sources))
    return W, H
