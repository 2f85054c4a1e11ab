#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into corpus/<target>/.

Seeds are small on purpose (libFuzzer mutates them byte by byte): trimmed copies of real
assets where one exists (build/assets), otherwise tiny hand-made examples of each format.
Run with Debian's /usr/bin/python3 (Pillow); the output is committed.
"""
import io
import json
import os
import plistlib
import struct
import sys
import zlib

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
ASSETS = os.path.join(ROOT, "build", "assets")


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def asset(rel):
    p = os.path.join(ASSETS, rel)
    if not os.path.exists(p):
        return None
    with open(p, "rb") as f:
        return f.read()


def both_plists(target, stem, obj):
    put(target, stem + ".xml.plist", plistlib.dumps(obj, fmt=plistlib.FMT_XML))
    put(target, stem + ".bin.plist", plistlib.dumps(obj, fmt=plistlib.FMT_BINARY))


def frame_lists():
    t = "fuzz_framelist"
    both_plists(t, "format0", {
        "frames": {"a.png": {"x": 0, "y": 0, "width": 8, "height": 8, "offsetX": 0,
                             "offsetY": 0, "originalWidth": 8, "originalHeight": 8}},
        "metadata": {"format": 0}})
    both_plists(t, "format2", {
        "frames": {
            "a.png": {"frame": "{{0,0},{16,8}}", "offset": "{0,0}", "rotated": False,
                      "sourceColorRect": "{{0,0},{16,8}}", "sourceSize": "{16,8}"},
            "b.png": {"frame": "{{16,0},{8,16}}", "offset": "{1,-1}", "rotated": True,
                      "sourceSize": "{10,18}"}},
        "metadata": {"format": 2, "textureFileName": "sheet.png", "size": "{64,32}"}})
    both_plists(t, "format3", {
        "frames": {"c.png": {"textureRect": "{{2,2},{20,10}}", "spriteOffset": "{0,0}",
                             "spriteSourceSize": "{20,10}", "textureRotated": False,
                             "aliases": ["c_alias.png", "c2.png"]}},
        "metadata": {"format": 3, "textureFileName": "sheet.png"}})
    real = asset("Home/ballDeal.plist")
    if real:
        root = plistlib.loads(real)
        frames = dict(list(root["frames"].items())[:2])
        root["frames"] = frames
        put(t, "real_two_frames.plist", plistlib.dumps(root, fmt=plistlib.FMT_XML))


def archive(w, h, key=None, seed=0):
    px = bytes(((x * 37 + y * 11 + seed) & 0xFF) for y in range(h) for x in range(w * 4))
    z = bytearray(zlib.compress(px, 9))
    flags = 0
    if key:
        flags = 1
        x, y, zz, ww = key
        out = bytearray()
        while len(out) < len(z):
            t = (x ^ (x << 11)) & 0xFFFFFFFF
            x, y, zz = y, zz, ww
            ww = (ww ^ (ww >> 19) ^ t ^ (t >> 8)) & 0xFFFFFFFF
            out += struct.pack("<I", ww)
        z = bytearray(a ^ b for a, b in zip(z, out))
    head = b"APTX" + struct.pack("<7I", 1, flags, w, h, w * h * 4, zlib.adler32(px), len(z))
    return head + bytes(z)


def texture_archives():
    t = "fuzz_texarchive"
    put(t, "plain_4x4.ccz", archive(4, 4))
    put(t, "plain_16x2.ccz", archive(16, 2, seed=5))
    # The fixed key of the fuzz target, so mutations reach the protected path's inflate.
    put(t, "protected_8x8.ccz",
        archive(8, 8, key=(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210)))
    # Hostile headers: a size past the picture cap with one data byte, a well-formed archive
    # with a side past the cap, and a size the data could never inflate to.
    put(t, "claims_16384x16384.ccz", archive_header(16384, 16384, b"\0"))
    put(t, "side_16385x1.ccz", archive_header(16385, 1, zlib.compress(bytes(16385 * 4), 9),
                                              zlib.adler32(bytes(16385 * 4))))
    put(t, "claims_4096x4096_from_1k.ccz",
        archive_header(4096, 4096, zlib.compress(bytes(1024), 9)))


def archive_header(w, h, data, adler=0):
    return b"APTX" + struct.pack("<7I", 1, 0, w, h, (w * h * 4) & 0xFFFFFFFF, adler,
                                 len(data)) + data


def images():
    t = "fuzz_image"
    for name, mode, size, fmt in [("rgba_4x4.png", "RGBA", (4, 4), "PNG"),
                                  ("gray_3x5.png", "L", (3, 5), "PNG"),
                                  ("palette_6x2.png", "P", (6, 2), "PNG"),
                                  ("rgb_8x8.jpg", "RGB", (8, 8), "JPEG"),
                                  ("gray_8x4.jpg", "L", (8, 4), "JPEG")]:
        img = Image.new(mode, size)
        for i in range(size[0] * size[1]):
            x, y = i % size[0], i // size[0]
            v = (x * 50 + y * 30) & 0xFF
            img.putpixel((x, y), v if mode in ("L", "P") else
                         (v, 255 - v, 128, 200)[:len(mode)])
        b = io.BytesIO()
        img.save(b, fmt, **({"quality": 50} if fmt == "JPEG" else {}))
        put(t, name, b.getvalue())
    b = io.BytesIO()
    Image.new("RGBA", (5, 3), (10, 20, 30, 40)).save(b, "PNG", optimize=False)
    put("fuzz_texarchive", "png_not_archive.png", b.getvalue())
    # A PNG whose header claims 16384 x 16384 (its checksum fixed so the claim is believed)
    # and a JPG whose scan starts before any frame header says its size.
    png = bytearray(b.getvalue())
    png[16:24] = struct.pack(">II", 16384, 16384)
    png[29:33] = struct.pack(">I", zlib.crc32(bytes(png[12:29])))
    put(t, "claims_16384x16384.png", bytes(png))
    put(t, "no_frame_header.jpg", b"\xff\xd8\xff\xda\x00\x08" + bytes(range(32)))


def manifests():
    t = "fuzz_manifest"
    base = {"version": "1.0.1", "packageUrl": "https://h.example/u/",
            "remoteManifestUrl": "https://h.example/u/project.manifest",
            "remoteVersionUrl": "https://h.example/u/version.manifest"}
    put(t, "version_only.json", json.dumps({"version": "2.0"}))
    m = dict(base)
    m["assets"] = {"moreGame720.plist": {"md5": "9e107d9d372bb6826bd81d3542a419d6", "size": 12},
                   "Spine/a b.json": {"md5": "D41D8CD98F00B204E9800998ECF8427E"},
                   "../escape.png": {"md5": "9e107d9d372bb6826bd81d3542a419d6"},
                   "/abs.png": {"md5": "9e107d9d372bb6826bd81d3542a419d6", "size": -1}}
    put(t, "assets.json", json.dumps(m, indent=1))
    real = asset("project.manifest")
    if real:
        root = json.loads(real)
        root["assets"] = dict(list(root["assets"].items())[:3])
        put(t, "real_trimmed.json", json.dumps(root, indent=1))


def strings():
    t = "fuzz_game_strings"
    for rel in ["Language/en.json", "Language/th.json", "Language/infoGame.json"]:
        data = asset(rel)
        if data:
            put(t, os.path.basename(rel), data)
    put(t, "small.json", json.dumps({"CAT": "Cat", "EMPTY": "", "NUM": 3, "ARR": ["x"]}))


def publisher():
    t = "fuzz_game_pubinfo"
    put(t, "four.txt", "Example Kids Studio;pub:Example Kids Studio;examplekids;100000000000001")
    put(t, "three.txt", "a;b;c")
    put(t, "empty_fields.txt", ";;;;;")
    put(t, "utf8.txt", "Studio \u00e9t\u00e9;pub:\u30b9\u30bf\u30b8\u30aa;page\n;1\r\n")
    t = "fuzz_game_gameinfo"
    both_plists(t, "valid_true", {"isValid": True})
    both_plists(t, "valid_false", {"isValid": False, "other": 3})
    both_plists(t, "valid_text", {"isValid": "YES"})
    put(t, "array_root.plist", plistlib.dumps([True], fmt=plistlib.FMT_XML))


def more_games():
    t = "fuzz_game_moregames"
    real = asset("Mivorra/moreGame720.plist")
    if real:
        put(t, "real.plist", real)
    both_plists(t, "two", {
        "0": {"NAME": "GameA", "WEIGH": 10, "URL": "coloring_zoo", "LINK_ANDROID": "com.a.b",
              "LINK_IOS": "1"},
        "2": {"NAME": "GameB", "WEIGH": -5, "URL": "../x", "LINK_ANDROID": "x y",
              "LINK_IOS": 7}})


def nesting():
    # Just past the readers' nesting limit (512), so mutations start at the depth where a
    # recursive reader would go on and overflow the stack; the readers must refuse them.
    deep = 600
    arrays = "[" * deep + "]" * deep
    objects = '{"a":' * deep + "1" + "}" * deep
    for t in ["fuzz_manifest", "fuzz_game_strings", "fuzz_prefs", "fuzz_nodefile",
              "fuzz_skeleton"]:
        put(t, "deep_arrays.json", arrays)
        put(t, "deep_objects.json", objects)
        put(t, "deep_unclosed.json", '{"version":' + "[" * deep)
    put("fuzz_game_automation", "deep.jsonl",
        '{"op":"tree","x":' + "[" * deep + "]" * deep + "}\n" + objects + "\n" + "[" * deep +
        '\n{"op":"log"}\n')
    plist = ("<?xml version=\"1.0\"?><plist version=\"1.0\">" + "<array>" * deep +
             "</array>" * deep + "</plist>")
    for t in ["fuzz_plist", "fuzz_particles", "fuzz_framelist", "fuzz_game_moregames"]:
        put(t, "deep_arrays.plist", plist)


def main():
    nesting()
    frame_lists()
    texture_archives()
    images()
    manifests()
    strings()
    publisher()
    more_games()
    return 0


if __name__ == "__main__":
    sys.exit(main())
