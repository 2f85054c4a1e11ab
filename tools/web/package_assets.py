#!/usr/bin/python3
"""Packages build/assets for the browser build.

  package_assets.py ASSETS SITE RULES CACHE

Each file goes into the package its rule in RULES (tools/web/packages.txt) names; every package
is one SITE/packages/NAME-HASH.data (the files one after another) and SITE/packages.json lists
each package's address, size and files (name, offset, length), the packages fetched as soon
as the game runs and the order the page fetches the others in. Pictures and spoken names are re-encoded for the page where that changes nothing a
child can see or hear (the native game keeps build/assets as it is):

- PNG pictures: a 256-colour palette (libimagequant through Pillow), kept only when the
  decoded picture stays within the bound below against the original, and only when smaller;
  otherwise the original bytes, or the same pixels recompressed losslessly when that is
  smaller. Texture archives (*.pvr.ccz: zlib-compressed RGBA, protected with the build's key)
  are judged the same way and become PNG under their own name when that is smaller (the engine
  tells pictures by their bytes, not their names). JPEG pictures stay as they are.
- Loose pictures that copies.plist places on a sheet are left out: the engine draws them from
  the sheet and never reads their own files.
- Spoken names (Music/Speaker/): MP3 at 40 kbit/s, 24 kHz, mono (from 64 kbit/s, 44.1 kHz): the
  encoder keeps everything up to 10.5 kHz, and what the names hold above it is 53 to 82 dB
  below their power (tools/web/voice_check.sh).

The results are cached in CACHE by the source file's size and time, so that packaging again
after a small change of the assets is quick. Prints a line per package and the totals.
"""
import hashlib
import io
import json
import math
import multiprocessing
import os
import plistlib
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops, ImageFilter, ImageStat

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))
import common  # noqa: E402  (the asset generator's archive reader and the build's key)

# The order the page fetches the packages in after the first one, by name prefix; a package
# that no prefix names comes last. The current language's fonts and voice are picked by the
# page from the game's language; a tap into a mode moves that mode's packages to the front.
PRIORITY = ["home", "selection", "font-home-", "font-color-", "voice-", "normal", "animal-sounds",
            "celebration", "font-easy-", "easy", "hard", "hardest"]

# A palette picture is used when, over the picture's pixels with their colour weighted by their
# opacity (what is drawn), the peak signal-to-noise ratio is at least MIN_PSNR dB and, with both
# pictures averaged over 5x5 pixels (the palette's dithering is noise of single pixels, which
# the eye averages; a shift of colour over an area is what it sees), no colour or opacity value
# differs by more than MAX_AREA_DIFF of 255.
MIN_PSNR = 40.0
MAX_AREA_DIFF = 10
ENCODING_VERSION = "5"  # part of the cache key: change it when the encodings change

VOICE_ARGS = ["-b", "40", "-m", "m", "--resample", "24"]


def read_rules(path):
    rules = []
    for n, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = line.split()
        if len(parts) != 2:
            sys.exit("%s:%d: expected \"PACKAGE PATTERN\"" % (path, n))
        name, pattern = parts
        regex = ""
        for piece in re.split(r"(\*|\{[a-z]+\})", pattern):
            if piece == "*":
                regex += ".*"
            elif piece.startswith("{"):
                regex += "(?P<%s>[^/]+?)" % piece[1:-1]
            else:
                regex += re.escape(piece)
        rules.append((name, re.compile(regex + "$")))
    return rules


def package_of(rel, rules):
    for name, regex in rules:
        m = regex.match(rel)
        if m:
            return name.format(**m.groupdict()) if name != "-" else None
    return "home"


def premultiplied(im):
    """The picture as drawn over black: colour times opacity, and the opacity."""
    im = im.convert("RGBA")
    alpha = im.getchannel("A")
    rgb = ImageChops.multiply(im.convert("RGB"), Image.merge("RGB", (alpha, alpha, alpha)))
    return Image.merge("RGBA", (*rgb.split(), alpha))


def compare(a, b):
    """(PSNR in dB, largest difference over 5x5 areas) of two pictures as drawn."""
    a, b = premultiplied(a), premultiplied(b)
    diff = ImageChops.difference(a, b)
    mse = sum(v * v for v in ImageStat.Stat(diff).rms) / 4
    psnr = 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)
    area = ImageChops.difference(a.filter(ImageFilter.BoxBlur(2)), b.filter(ImageFilter.BoxBlur(2)))
    return psnr, max(hi for lo, hi in area.getextrema())


def encode_png(data, archive=False):
    """(bytes, what was done) for one PNG or texture archive."""
    try:
        src = common.read_aptx(data, common.texture_key()) if archive else Image.open(io.BytesIO(data))
        src.load()
    except Exception as e:  # a picture Pillow cannot read is packaged as it is
        return data, "kept (unreadable: %s)" % e
    if src.mode not in ("RGBA", "RGB", "LA", "L", "P"):
        return data, "kept (mode %s)" % src.mode
    best, how = data, "kept"
    rgba = src.convert("RGBA")
    lossless = io.BytesIO()
    src.save(lossless, "PNG", optimize=True)
    if len(lossless.getvalue()) < len(best):
        best, how = lossless.getvalue(), "recompressed"
    if src.mode != "P":
        try:
            pal = rgba.quantize(colors=256, method=Image.Quantize.LIBIMAGEQUANT)
        except Exception as e:
            return best, how + " (no palette: %s)" % e
        psnr, largest = compare(rgba, pal.convert("RGBA"))
        out = io.BytesIO()
        pal.save(out, "PNG", optimize=True)
        if psnr >= MIN_PSNR and largest <= MAX_AREA_DIFF:
            if len(out.getvalue()) < len(best):
                best, how = out.getvalue(), "palette (%.1f dB, largest area difference %d)" % (psnr, largest)
        else:
            how += " (palette too far: %.1f dB, largest area difference %d)" % (psnr, largest)
    return best, how


def encode_voice(data):
    with tempfile.TemporaryDirectory() as tmp:
        src, wav, out = (os.path.join(tmp, n) for n in ("in.mp3", "in.wav", "out.mp3"))
        with open(src, "wb") as f:
            f.write(data)
        try:
            subprocess.run(["lame", "--quiet", "--decode", src, wav], check=True)
            subprocess.run(["lame", "--quiet", *VOICE_ARGS, wav, out], check=True)
        except (OSError, subprocess.CalledProcessError) as e:
            return data, "kept (lame: %s)" % e
        with open(out, "rb") as f:
            encoded = f.read()
    if len(encoded) >= len(data):
        return data, "kept"
    return encoded, "40 kbit/s, 24 kHz"


def encode(job):
    rel, path, cache = job
    st = os.stat(path)
    kind = ("png" if rel.lower().endswith(".png")
            else "archive" if rel.endswith(".pvr.ccz")
            else "voice" if rel.startswith("Music/Speaker/") and rel.endswith(".mp3") else None)
    if kind is None:
        return rel, path, "as it is"
    version = " ".join(VOICE_ARGS) if kind == "voice" else ENCODING_VERSION
    key = hashlib.sha1(("%s|%s|%d|%d" % (version, rel, st.st_size, st.st_mtime_ns)).encode()).hexdigest()
    cached = os.path.join(cache, key[:2], key)
    if os.path.exists(cached) and os.path.exists(cached + ".how"):
        return rel, cached, open(cached + ".how", encoding="utf-8").read()
    with open(path, "rb") as f:
        data = f.read()
    data, how = encode_voice(data) if kind == "voice" else encode_png(data, kind == "archive")
    os.makedirs(os.path.dirname(cached), exist_ok=True)
    with open(cached + ".tmp", "wb") as f:
        f.write(data)
    os.replace(cached + ".tmp", cached)
    with open(cached + ".how", "w", encoding="utf-8") as f:
        f.write(how)
    return rel, cached, how


def priority(name):
    for i, prefix in enumerate(PRIORITY):
        if name == prefix or (prefix.endswith("-") and name.startswith(prefix)):
            return i
    return len(PRIORITY)


def drawn_from_sheets(src):
    """The loose pictures copies.plist names whose sheet really places them."""
    index = os.path.join(src, "copies.plist")
    if not os.path.exists(index):
        return set()
    with open(index, "rb") as f:
        copies = plistlib.load(f)
    out, sheets = set(), {}
    for rel, plist in copies.items():
        if plist not in sheets:
            try:
                with open(os.path.join(src, plist), "rb") as f:
                    sheets[plist] = plistlib.load(f).get("copies", {})
            except (OSError, plistlib.InvalidFileException, ValueError):
                sheets[plist] = {}
        if rel in sheets[plist]:
            out.add(rel)
    return out


def main():
    src, site, rules_file, cache = sys.argv[1:5]
    rules = read_rules(rules_file)
    on_sheets = drawn_from_sheets(src)
    left_out = 0
    jobs, packages = [], {}
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for f in sorted(files):
            if f == ".stamp":
                continue
            path = os.path.join(root, f)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            name = package_of(rel, rules)
            if name is None:
                continue
            if rel in on_sheets:
                left_out += os.path.getsize(path)
                continue
            packages.setdefault(name, []).append(rel)
            jobs.append((rel, path, cache))
    with multiprocessing.Pool(int(os.environ.get("AP_WEB_JOBS", "4"))) as pool:
        encoded = {rel: (path, how) for rel, path, how in pool.map(encode, jobs, chunksize=4)}

    out_dir = os.path.join(site, "packages")
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    # "start": fetched as soon as the game runs (the home scene's files, while the loading
    # scene shows), before the background downloads.
    manifest = {"order": [], "start": ["home"], "packages": {}}
    log = []
    total_before = total_after = 0
    for name in sorted(packages, key=lambda n: (n != "first", priority(n), n)):
        blob, files = bytearray(), []
        before = 0
        for rel in packages[name]:
            path, how = encoded[rel]
            with open(path, "rb") as f:
                data = f.read()
            before += os.path.getsize(os.path.join(src, rel))
            files.append([rel, len(blob), len(data)])
            blob += data
            log.append("%s\t%s\t%s" % (name, rel, how))
        digest = hashlib.sha256(blob).hexdigest()[:12]
        file_name = "packages/%s-%s.data" % (name, digest)
        with open(os.path.join(site, file_name), "wb") as f:
            f.write(blob)
        manifest["packages"][name] = {"url": file_name, "bytes": len(blob), "files": files}
        manifest["order"].append(name)
        total_before += before
        total_after += len(blob)
        print("web assets: %-20s %6.2f MB (%.2f MB before re-encoding, %d files)"
              % (name, len(blob) / 1e6, before / 1e6, len(files)))
    with open(os.path.join(site, "packages.json.tmp"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, separators=(",", ":"))
    os.replace(os.path.join(site, "packages.json.tmp"), os.path.join(site, "packages.json"))
    with open(os.path.join(cache, "encodings.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(log) + "\n")
    print("web assets: %.2f MB in %d packages (%.2f MB before re-encoding; %.2f MB of pictures drawn "
          "from their sheets left out); encodings in %s"
          % (total_after / 1e6, len(packages), total_before / 1e6, left_out / 1e6,
             os.path.join(cache, "encodings.tsv")))


if __name__ == "__main__":
    main()
