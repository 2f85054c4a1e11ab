#!/usr/bin/python3
"""Checks of the generated assets: completeness, formats, font coverage, the Hard cut contract,
texture archives, sounds and determinism.

Uses the assets folder in AP_ASSETS_DIR when it holds a finished run (.stamp), otherwise
generates a fresh set into a temporary folder.
"""

import hashlib
import io
import json
import math
import os
import plistlib
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from PIL import Image

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = os.path.join(REPO, "tools", "assets")
sys.path.insert(0, TOOLS)

import common  # noqa: E402
import fonts  # noqa: E402
import generate  # noqa: E402
import hardcut  # noqa: E402
import names  # noqa: E402
import pictures  # noqa: E402
import sheets  # noqa: E402
import strings  # noqa: E402

_OUT = None


def out_dir():
    global _OUT
    if _OUT is None:
        d = os.environ.get("AP_ASSETS_DIR")
        if d and os.path.isfile(os.path.join(d, ".stamp")):
            _OUT = d
        else:
            _OUT = tempfile.mkdtemp(prefix="ap_assets_")
            rc = generate.main(["--out", _OUT, "--no-review"])
            if rc != 0:
                raise RuntimeError("the generator failed")
    return _OUT


def catalog():
    with open(os.path.join(TOOLS, "catalog.json"), encoding="utf-8") as f:
        return json.load(f)


def all_files():
    return sorted(p for v in catalog()["families"].values() for p in v)


def read(rel):
    with open(os.path.join(out_dir(), rel), "rb") as f:
        return f.read()


def keystream_reference(key, n):
    """Byte-by-byte xorshift128 keystream, written independently of the generator's."""
    x, y, z, w = key
    out = []
    while len(out) < n:
        t = (x ^ (x << 11)) & 0xFFFFFFFF
        x, y, z = y, z, w
        w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & 0xFFFFFFFF
        out += [w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF, w >> 24]
    return out[:n]


def decode_archive(data, key):
    magic = data[:4]
    ver, flags, w, h, raw_size, adler, n = struct.unpack("<7I", data[4:32])
    body = data[32:32 + n]
    if flags & 1:
        ks = keystream_reference(key, n)
        body = bytes(b ^ k for b, k in zip(body, ks))
    raw = zlib.decompress(body)
    return magic, ver, flags, w, h, raw_size, adler, n, raw


def parse_fnt(text):
    chars, page, com = {}, None, {}
    for line in text.splitlines():
        parts = line.split()
        if not parts:
            continue
        kv = dict(p.split("=", 1) for p in parts[1:] if "=" in p)
        if parts[0] == "char":
            chars[int(kv["id"])] = {k: int(v) for k, v in kv.items() if k != "id"}
        elif parts[0] == "page":
            page = kv["file"].strip('"')
        elif parts[0] == "common":
            com = {k: int(v) for k, v in kv.items()}
    return chars, page, com


def box_overlap(a, b):
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    return w * h if w > 0 and h > 0 else 0


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


class Completeness(unittest.TestCase):
    def test_catalog_matches_the_plan(self):
        self.assertEqual(catalog(), generate.catalog_of(generate.load_plan()))

    def test_every_catalogued_file_exists_and_nothing_else(self):
        out = out_dir()
        want = set(all_files())
        have = set()
        for root, dirs, files in os.walk(out):
            rel_root = os.path.relpath(root, out).replace(os.sep, "/")
            if rel_root.split("/")[0] == "_review":
                continue
            for f in files:
                rel = f if rel_root == "." else f"{rel_root}/{f}"
                if rel != ".stamp":
                    have.add(rel)
        self.assertEqual(sorted(want - have), [])
        self.assertEqual(sorted(have - want), [])

    def test_names_the_game_looks_up_are_present(self):
        files = set(all_files())
        need = ["Mivorra/moreGame720.plist", "project.manifest", "res/ballEndRoad.csb",
                "Language/infoGame.json", "icon/Icon.png", "home.png"]
        for n in names.NORMAL:
            need += [f"NormalMode/Animal_sd/{n}_sd.png", f"NormalMode/Animal_bg/{n}_bg.png"]
        for n in names.EASY:
            need += [f"EasyMode/{n}.png", f"EasyMode/{n}_sd.png", f"Background/Easy/{n}_bg.jpg"]
        for k in range(36):
            need += [f"HardMode/BigBg/{names.HARD_ASSET[k]}_bg.png",
                     f"res/Vehicle/{names.HARD_ASSET[k]}.csb",
                     f"Loading/HardShadow/{names.HARD_SHADOW[k]}_sd.png",
                     f"Loading/HardestShadow/{names.HARD_SHADOW[k]}_sd.png"]
        for _, stem, folder, _, _ in names.LANGUAGES:
            need.append(f"Language/{stem}.json")
            need += [f"Music/Speaker/{folder}/{n}.mp3" for n in names.ANIMALS]
        need += [f"Music/CarSound/{n}.mp3" for n in names.PRELOAD_SOUNDS + names.ANIMALS]
        self.assertIn("Music/CarSound/DOPHIL.mp3", files)
        self.assertIn("Music/CarSound/DOLPHIN.mp3", files)
        self.assertEqual(sorted(set(need) - files), [])

    def test_total_size_under_60_mb(self):
        total = sum(os.path.getsize(os.path.join(out_dir(), f)) for f in all_files())
        self.assertLess(total, 60e6)


class StringTables(unittest.TestCase):
    def test_every_table_has_every_key_with_real_text(self):
        en = json.loads(read("Language/en.json"))
        for _, stem, _, _, _ in names.LANGUAGES:
            t = json.loads(read(f"Language/{stem}.json"))
            self.assertEqual(sorted(t), sorted(strings.KEYS), stem)
            for k in names.ANIMALS + ["EASY", "NORMAL", "HARD", "HARDEST", "PARENT_GATE", "COMING_SOON",
                                      "PARENT_GATE_WAIT"]:
                self.assertTrue(t[k].strip(), (stem, k))
            if stem != "en":
                self.assertNotEqual(t["COMING_SOON"], en["COMING_SOON"], stem)
                self.assertNotEqual(t["PARENT_GATE_WAIT"], en["PARENT_GATE_WAIT"], stem)
            animal_names = [t[k] for k in names.ANIMALS]
            self.assertEqual(len(set(animal_names)), len(animal_names), f"{stem}: two animals share a name")
            if stem != "en":
                same = [k for k in strings.KEYS if t[k] == en[k]]
                # Only a handful of words (Panda, Zebra, Normal...) may match the English.
                self.assertLess(len(same), 10, (stem, same))

    def test_info_table_has_the_ten_keys(self):
        t = json.loads(read("Language/infoGame.json"))
        self.assertEqual(sorted(t), sorted(strings.INFO_KEYS))


class TextureArchives(unittest.TestCase):
    def test_keystream_matches_an_independent_reference(self):
        key = common.texture_key()
        self.assertEqual(list(common.xorshift_stream(key, 37)), keystream_reference(key, 37))

    def test_small_archive_layout(self):
        from PIL import Image
        im = Image.new("RGBA", (3, 2), (10, 20, 30, 40))
        im.putpixel((2, 1), (1, 2, 3, 4))
        key = common.texture_key()
        data = common.aptx_bytes(im, key)
        magic, ver, flags, w, h, raw_size, adler, n, raw = decode_archive(data, key)
        self.assertEqual((magic, ver, flags, w, h, raw_size), (b"APTX", 1, 1, 3, 2, 24))
        self.assertEqual(len(data), 32 + n)
        self.assertEqual(raw, im.tobytes())
        self.assertEqual(adler, zlib.adler32(raw))
        self.assertEqual(raw[-4:], bytes([1, 2, 3, 4]))

    def test_sheets_decode_and_frames_fit(self):
        key = common.texture_key()
        for rel in all_files():
            if not rel.endswith(".plist") or "/" not in rel:
                continue
            d = plistlib.loads(read(rel))
            if "frames" not in d:
                continue
            meta = d["metadata"]
            self.assertEqual(meta["format"], 2)
            tex = os.path.dirname(rel) + "/" + meta["textureFileName"]
            self.assertEqual(meta["realTextureFileName"], meta["textureFileName"])
            data = read(tex)
            if tex.endswith(".pvr.ccz"):
                _, _, flags, w, h, raw_size, adler, _, raw = decode_archive(data, key)
                self.assertEqual(flags & 1, 1)
                self.assertEqual(zlib.adler32(raw), adler)
            else:
                w, h = png_size(data)
            self.assertEqual(meta["size"], f"{{{w},{h}}}", rel)
            for name, f in d["frames"].items():
                x, y, fw, fh = map(int, re.findall(r"-?\d+", f["frame"]))
                self.assertFalse(f["rotated"])
                self.assertTrue(0 <= x and 0 <= y and x + fw <= w and y + fh <= h, (rel, name))
                sw, sh = map(int, re.findall(r"-?\d+", f["sourceSize"]))
                self.assertTrue(fw <= sw and fh <= sh, (rel, name))

    def test_trimmed_frames_draw_where_the_whole_pictures_did(self):
        # Place each frame's texels the way the sprite does (centred in its source size, moved
        # by its offset, y up) and compare with the picture the generator drew before cutting.
        key = common.texture_key()
        drawn_area = source_area = 0
        for plist, tex in sorted(sheets.SHEETS.items()):
            d = plistlib.loads(read(plist))
            if plist.startswith(sheets.UNTRIMMED):
                for name, f in d["frames"].items():
                    _, _, fw, fh = map(int, re.findall(r"-?\d+", f["frame"]))
                    self.assertEqual((f["offset"], f["sourceSize"]), ("{0,0}", f"{{{fw},{fh}}}"))
                continue
            if tex.endswith(".pvr.ccz"):
                _, _, _, w, h, _, _, _, raw = decode_archive(read(tex), key)
                sheet = Image.frombytes("RGBA", (w, h), raw)
            else:
                sheet = Image.open(io.BytesIO(read(tex))).convert("RGBA")
            whole = sheets.frames_of(plist)
            P = pictures.ui_pictures() if plist in sheets.PICTURES_IN else {}
            whole.update({r: P[r] for r in sheets.PICTURES_IN.get(plist, [])})
            self.assertEqual(sorted(d["frames"]), sorted(whole), plist)
            for name, f in d["frames"].items():
                x, y, fw, fh = map(int, re.findall(r"-?\d+", f["frame"]))
                ox, oy = map(float, re.findall(r"-?[\d.]+", f["offset"]))
                sw, sh = map(int, re.findall(r"-?\d+", f["sourceSize"]))
                left, bottom = (sw - fw) / 2 + ox, (sh - fh) / 2 + oy
                top = sh - bottom - fh
                self.assertTrue(left == int(left) and top == int(top), (plist, name, left, top))
                self.assertEqual(f["sourceColorRect"],
                                 f"{{{{{int(left)},{int(top)}}},{{{fw},{fh}}}}}", (plist, name))
                l, t = int(left), int(top)
                pic = whole[name].convert("RGBA")
                self.assertEqual((sw, sh), pic.size, (plist, name))
                # The kept texels are the picture's (colours under zero alpha too, which the
                # filter reads); what was cut away is fully transparent.
                self.assertEqual(sheet.crop((x, y, x + fw, y + fh)).tobytes(),
                                 pic.crop((l, t, l + fw, t + fh)).tobytes(), (plist, name))
                rest = pic.getchannel("A")
                rest.paste(0, (l, t, l + fw, t + fh))
                self.assertIsNone(rest.getbbox(), (plist, name))
                drawn_area += fw * fh
                source_area += sw * sh
        self.assertLess(drawn_area, source_area)

    def test_frames_the_scenes_use_are_in_preloaded_sheets(self):
        frames = set()
        for p in ("NormalMode/Animal/Animal.plist", "NormalMode/Animal/Animal3.plist",
                  "Home/ballDeal.plist", "Home/spriteGroup.plist", "HardMode/animalcut1.plist",
                  "HardMode/animalcut2.plist", "HardMode/animalcut3.plist"):
            frames |= set(plistlib.loads(read(p))["frames"])
        need = [n + ".png" for n in names.NORMAL]
        need += [f"Animal_Air{i}.png" for i in range(1, 14)] + [f"Animal{i}.png" for i in range(1, 14)]
        need += [f"egg{i}.png" for i in range(18)]
        need += ["cham.png", "know.png", "shadow_bg.png", "next_bt.png", "replay_bt.png",
                 "setting_bt.png", "setting_bg.png", "language_bt.png", "info_bt.png",
                 "volum_bt.png", "share_bt.png", "volume_bt_bg.png", "about.png", "level_bt.png",
                 "light_effect.png", "tree0.png", "tree1.png", "tree2.png", "tree3.png",
                 "lion4.png", "giraffe5.png", "pig6.png", "cow7.png", "parrot8.png",
                 "Home/musicOn.png", "Home/musicOFF.png", "Home/speakerOn.png",
                 "Home/speakerOFF.png", "Home/volume_bt_click.png", "Home/volume_bt.png"]
        self.assertEqual(sorted(set(need) - frames), [])


class Fonts(unittest.TestCase):
    def test_information_rows_keep_a_gap_between_title_and_text(self):
        # The popup centres a row's text at title width + text width / 1.9 past the title's
        # start, so the text begins width/38 after the title's advance; the pictures' own
        # spacing must make that a readable gap.
        title, _, _ = parse_fnt(read("fonts/NewFontInfo/fontDam.fnt").decode("utf-8"))
        text, _, _ = parse_fnt(read("fonts/NewFontInfo/fontNhat.fnt").decode("utf-8"))
        info = strings.info_table()
        for key in ("COMPANY", "FANPAGE", "IOS", "ANDROID", "MUSIC"):
            last = title[ord(info[key][-1])]
            trailing = last["xadvance"] - (last["xoffset"] + last["width"])
            body = info[key + "_CONTENT"]
            width = sum(text[ord(c)]["xadvance"] for c in body)
            gap = trailing + width * (1 / 1.9 - 1 / 2) + text[ord(body[0])]["xoffset"]
            self.assertGreaterEqual(gap, 16, (key, gap))

    def test_every_font_covers_its_strings(self):
        for fnt, style, script, chars in fonts.fonts():
            text = read(fnt).decode("utf-8")
            glyphs, page, com = parse_fnt(text)
            self.assertEqual(page, os.path.basename(fnt)[:-4] + ".png")
            w, h = png_size(read(os.path.dirname(fnt) + "/" + page))
            self.assertEqual((com["scaleW"], com["scaleH"]), (w, h), fnt)
            need = set(fonts.ASCII)
            for _, stem, _, _, s in names.LANGUAGES:
                if style == "info_title" or style == "info_text":
                    continue
                if s == script:
                    t = strings.table(stem)
                    keys = ["EASY", "NORMAL", "HARD", "HARDEST"] if style.startswith("cap_") else t
                    for k in keys:
                        need.update(t[k])
            if style.startswith("info"):
                for v in strings.info_table().values():
                    need.update(v)
            missing = sorted(c for c in need if ord(c) not in glyphs)
            self.assertEqual(missing, [], fnt)
            for cid, g in glyphs.items():
                self.assertTrue(g["x"] + g["width"] <= w and g["y"] + g["height"] <= h, (fnt, cid))
                self.assertGreaterEqual(g["xadvance"], 0)

    def test_the_four_font_families_exist_for_every_script(self):
        files = set(all_files())
        for s in names.SCRIPTS:
            self.assertIn(f"fonts/NewFontColor/font_{s}_color.fnt", files)
            self.assertIn(f"fonts/NewFontEasy/font_{s}_easy.fnt", files)
        for n in names.caption_font_names():
            self.assertIn(f"fonts/NewFont/{n}.fnt", files)
        self.assertEqual(len(names.caption_font_names()), 28)


class HardCut(unittest.TestCase):
    def test_pieces_sum_exactly_to_the_picture(self):
        from PIL import Image
        for k in (0, 7, 14, 22, 35):
            pic = hardcut.picture(k)
            canvas = Image.new("RGBA", pic.size, (0, 0, 0, 0))
            alpha_sum = [0] * (pic.width * pic.height)
            for im, (l, t), _ in hardcut.cut(k):
                canvas.alpha_composite(im, (l, t))
                a = im.getchannel("A").tobytes()
                for yy in range(im.height):
                    row = (t + yy) * pic.width + l
                    for xx in range(im.width):
                        alpha_sum[row + xx] += a[yy * im.width + xx]
            self.assertEqual(canvas.tobytes(), pic.tobytes(), k)
            self.assertEqual(bytes(alpha_sum), pic.getchannel("A").tobytes(), k)

    def test_node_files_honour_the_contract(self):
        seen20 = seen5363 = 0
        frames = set()
        for p in ("HardMode/animalcut1.plist", "HardMode/animalcut2.plist", "HardMode/animalcut3.plist"):
            frames |= set(plistlib.loads(read(p))["frames"])
        for k in range(36):
            doc = json.loads(read(f"res/Vehicle/{names.HARD_ASSET[k]}.csb"))
            self.assertEqual(doc["nodefile"], 1)
            root = doc["root"]
            kids = [c for c in root["children"] if c["tag"] != 20]
            seen20 += len(kids) != len(root["children"])
            for c in kids:
                if c["tag"] == 5363:
                    c["tag"] = 3
                    seen5363 += 1
            self.assertIn(len(kids), (9, 11, 13, 15), k)
            n = (len(kids) - 1) // 2
            tags = sorted(c["tag"] for c in kids)
            self.assertEqual(tags, [0] + list(range(1, n + 1)) + list(range(11, 11 + n)), k)
            by_tag = {c["tag"]: c for c in kids}
            self.assertTrue(os.path.isfile(os.path.join(out_dir(), by_tag[0]["file"])))
            for t in range(1, n + 1):
                self.assertIn(by_tag[t]["frame"], frames)
            # Every scattered piece lies inside the visible area at 19.5:9, 16:9 and 4:3.
            for H in (616, 750, 1000):
                ox = 667 - root["width"] / 2
                oy = H / 2 + 20 - root["height"] / 2
                for t in range(1, n + 1):
                    m = by_tag[10 + t]
                    im = hardcut.cut(k)[t - 1][0]
                    x, y = ox + m["x"], oy + m["y"]
                    self.assertTrue(im.width / 2 <= x <= 1334 - im.width / 2, (k, t, H, x))
                    self.assertTrue(im.height / 2 <= y <= H - im.height / 2, (k, t, H, y))
            # Scattered pieces do not cover one another (beyond a sliver) nor the buttons.
            boxes = []
            for t in range(1, n + 1):
                m, im = by_tag[10 + t], hardcut.cut(k)[t - 1][0]
                boxes.append((m["x"] - im.width / 2, m["y"] - im.height / 2,
                              m["x"] + im.width / 2, m["y"] + im.height / 2))
            for i in range(n):
                area_i = (boxes[i][2] - boxes[i][0]) * (boxes[i][3] - boxes[i][1])
                for b in hardcut.BUTTON_BOXES:
                    self.assertEqual(box_overlap(boxes[i], b), 0, (k, i + 1, "under a button"))
                for j in range(i):
                    area_j = (boxes[j][2] - boxes[j][0]) * (boxes[j][3] - boxes[j][1])
                    share = box_overlap(boxes[i], boxes[j]) / min(area_i, area_j)
                    self.assertLessEqual(share, hardcut.MAX_SCATTER_OVERLAP, (k, j + 1, i + 1))
        self.assertGreater(seen20, 0)
        self.assertGreater(seen5363, 0)

    def test_ball_road_markers(self):
        root = json.loads(read("res/ballEndRoad.csb"))["root"]
        self.assertEqual(sorted(c["tag"] for c in root["children"]), [1, 2, 3, 11, 12, 13])
        self.assertTrue(all(c["type"] == "Node" and "frame" not in c and "file" not in c
                            for c in root["children"]))
        # The item starts at (W/2, 150) and each marker gets a random 0..499 on its y: the whole
        # range stays above the ground line at 85 (below it an item is trapped) and inside the
        # shortest screen, and the item (radius 100 or 135) stays clear of the side edges.
        for c in root["children"]:
            x, y = 667 + c["x"], 150 + c["y"]
            self.assertGreater(y, 85, c["name"])
            self.assertLessEqual(y + 499, 616, c["name"])
            self.assertTrue(135 <= x <= 1334 - 135, c["name"])


class Layout(unittest.TestCase):
    def test_home_backdrop_animals_stand_in_the_band_every_shape_shows(self):
        # The 1334x1000 backdrop is centred; a 1334x616 screen shows its rows 192..808.
        from PIL import Image
        with Image.open(os.path.join(out_dir(), "Home/Home/bg.jpg")) as im:
            self.assertEqual(im.size, (1334, 1000))
        top, bottom = (1000 - 616) / 2, (1000 + 616) / 2
        for seq, x, y, size, _ in pictures.HOME_ANIMALS:
            self.assertTrue(top <= y - size / 2 and y + size / 2 <= bottom, (seq, y, size))
            self.assertTrue(-10 <= x - size / 2 and x + size / 2 <= 1334, (seq, x, size))


    def test_normal_panels_fit_every_shape(self):
        # Panels hang from the top at a vertical scale of 1.18 (centre H - h/2); shadows sit at
        # the panel's centre + their height / 7 (+ 100 and scale 0.7 on wide screens); the shelf
        # stands at the bottom, stretched by 1.25 on 4:3.
        for n in ("Lion_c", "SeaTurtle_c", "Giraffe_c"):
            pw, ph = png_size(read(f"NormalMode/Animal_bg/{n}_bg.png"))
            sw, sh = png_size(read(f"NormalMode/Animal_sd/{n}_sd.png"))
            shelf_w, shelf_h = png_size(read("NormalMode/Vehicle_choose.png"))
            for H, lift, scale, shelf_scale in ((616, 100, 0.7, 1.0), (750, 0, 0.9, 1.0),
                                               (1000, 0, 0.9, 1.25)):
                y = H - ph / 2 + sh / 7 + lift
                self.assertLessEqual(y + sh * scale / 2, H, (n, H, "shadow clipped at the top"))
                self.assertGreaterEqual(y - sh * scale / 2, shelf_h / 2 + shelf_h * shelf_scale / 2 - 60,
                                        (n, H, "shadow on the shelf"))
                panel_bottom = H - ph / 2 - ph * 1.18 / 2
                shelf_top = shelf_h / 2 + shelf_h * shelf_scale / 2
                self.assertLessEqual(panel_bottom, shelf_top - 40, (n, H, "a gap above the shelf"))


class Skeletons(unittest.TestCase):
    def check(self, base, anims, skins):
        skel = json.loads(read(base + ".json"))
        self.assertEqual(skel["skeleton"]["spine"][:3], "3.8")
        for a in anims:
            self.assertIn(a, skel["animations"])
        self.assertTrue(set(skins) <= {s["name"] for s in skel["skins"]})
        atlas = read(base + ".atlas").decode("utf-8").splitlines()
        self.assertEqual(atlas[0], os.path.basename(base) + ".png")
        size = tuple(int(v) for v in atlas[1].split(":")[1].split(","))
        self.assertEqual(size, png_size(read(base + ".png")))
        regions = {l for l in atlas[5:] if l and not l.startswith(" ")}
        slots = {s["name"] for s in skel["slots"]}
        for s in skel["skins"]:
            for slot, atts in s["attachments"].items():
                self.assertIn(slot, slots)
                for name in atts:
                    self.assertIn(name, regions)
        return skel

    def test_egg_cut_boom_and_promotions(self):
        skel = self.check("res/Spine/egg_cut", ["broken"], [f"egg{i}" for i in range(18)])
        default = [s for s in skel["skins"] if s["name"] == "default"][0]
        self.assertEqual(default["attachments"], {})
        self.check("res/Spine/boom", ["boom"], ["default"])
        plist = plistlib.loads(read("Mivorra/moreGame720.plist"))
        self.assertGreaterEqual(len(plist), 8)
        self.assertGreater(len({e["WEIGH"] for e in plist.values()}), 4)
        for e in plist.values():
            self.check(f"Mivorra/Spine/{e['URL']}", ["idle", "action"], ["default"])

    def test_manifest_lists_every_mivorra_file(self):
        man = json.loads(read("project.manifest"))
        base = common.settings()["assetUpdateServer"].rstrip("/")
        self.assertEqual(man["remoteManifestUrl"], base + "/project.manifest")
        # Named relative to the updater's storage folder, the writable folder's "Mivorra/".
        miv = sorted(f[len("Mivorra/"):] for f in all_files() if f.startswith("Mivorra/"))
        self.assertEqual(sorted(man["assets"]), miv)
        for rel, a in man["assets"].items():
            data = read("Mivorra/" + rel)
            self.assertEqual((a["md5"], a["size"]), (hashlib.md5(data).hexdigest(), len(data)))


class Particles(unittest.TestCase):
    def test_particle_files(self):
        import base64
        import gzip
        for rel in ("Praticle/particle_texture6.plist", "Praticle/particle_follow.plist",
                    "Par2/particle.plist"):
            d = plistlib.loads(read(rel))
            for k in ("maxParticles", "duration", "emitterType", "particleLifespan", "speed",
                      "startParticleSize", "finishParticleSize", "blendFuncSource",
                      "blendFuncDestination", "textureFileName"):
                self.assertIn(k, d, rel)
            tex = os.path.dirname(rel) + "/" + d["textureFileName"]
            self.assertEqual(gzip.decompress(base64.b64decode(d["textureImageData"])), read(tex))


class Sounds(unittest.TestCase):
    def decode(self, rel):
        r = subprocess.run(["lame", "--quiet", "--decode", os.path.join(out_dir(), rel), "-"],
                           stdout=subprocess.PIPE, check=True)
        data = r.stdout
        i = data.index(b"data") + 8
        pcm = struct.unpack(f"<{(len(data) - i) // 2}h", data[i:i + (len(data) - i) // 2 * 2])
        return pcm

    def test_every_mp3_is_an_mp3(self):
        for rel in all_files():
            if rel.endswith(".mp3"):
                head = read(rel)[:3]
                self.assertTrue(head == b"ID3" or (head[0] == 0xFF and head[1] & 0xE0 == 0xE0), rel)

    def test_calls_effects_and_names_are_audible(self):
        rels = [f"Music/CarSound/{n}.mp3" for n in names.CAR_SOUNDS]
        rels += sorted(f for f in all_files() if f.startswith("Music/") and f.count("/") == 1)
        rels += [f"Music/Speaker/{l[2]}/ELEPHANT.mp3" for l in names.LANGUAGES]
        for rel in rels:
            pcm = self.decode(rel)
            self.assertGreater(max(abs(v) for v in pcm), 8000, rel)

    def test_spoken_names_sound_even_across_languages(self):
        # As a listener hears them: silence at both ends (no cut-off start or end), no pause
        # longer than half a second inside a name, and the languages within a few dB.
        def db(x):
            return 20 * math.log10(max(x, 1e-9) / 32768)
        words = ("ELEPHANT", "SEATURTLE", "LADYBUG", "OCTOPUS", "BEE")
        levels = {}
        for lang in names.LANGUAGES:
            rms_sum = 0.0
            for word in words:
                rel = f"Music/Speaker/{lang[2]}/{word}.mp3"
                pcm = self.decode(rel)
                w = 882  # 20 ms
                wins = [math.sqrt(sum(v * v for v in pcm[k:k + w]) / w)
                        for k in range(0, len(pcm) - w, w)]
                voiced = [i for i, r in enumerate(wins) if db(r) > -45]
                self.assertTrue(voiced, rel)
                self.assertLess(db(max(abs(v) for v in pcm[:220])), -60, rel + " starts cut off")
                self.assertLess(db(max(abs(v) for v in pcm[-220:])), -60, rel + " ends cut off")
                run = longest = 0
                for r in wins[voiced[0]:voiced[-1] + 1]:
                    run = run + 1 if db(r) <= -45 else 0
                    longest = max(longest, run)
                self.assertLessEqual(longest * 0.02, 0.5, rel)
                part = pcm[voiced[0] * w:(voiced[-1] + 1) * w]
                rms_sum += db(math.sqrt(sum(v * v for v in part) / len(part)))
            levels[lang[2]] = rms_sum / len(words)
        self.assertLessEqual(max(levels.values()) - min(levels.values()), 4.0, levels)

    def test_music_loops_are_20_to_40_seconds(self):
        for rel in ("Music/easy.mp3", "Music/normal.mp3", "Music/hard.mp3", "Music/hardest.mp3",
                    "Music/BgMusic/musicHome.mp3"):
            pcm = self.decode(rel)
            self.assertTrue(20 <= len(pcm) / 44100 <= 41, rel)


class Determinism(unittest.TestCase):
    def test_second_run_gives_identical_bytes(self):
        fams = ["strings", "nodefiles", "particles", "skeletons", "mivorra", "sounds", "language"]
        with tempfile.TemporaryDirectory() as d:
            self.assertEqual(generate.main(["--out", d, "--no-review"] + sum((["--only", f] for f in fams), [])), 0)
            for f in fams:
                for rel in catalog()["families"][f]:
                    with open(os.path.join(d, rel), "rb") as a:
                        self.assertEqual(a.read(), read(rel), rel)


if __name__ == "__main__":
    unittest.main(verbosity=1)
