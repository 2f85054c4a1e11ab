#!/usr/bin/python3
"""The Debian package as a user gets it: built by tools/package.sh, checked by lintian,
desktop-file-validate and appstreamcli, extracted with dpkg-deb -x and run from there with no
--data or --assets flag, its data folder under the test's XDG_DATA_HOME.

    AP_BUILD_DIR=build /usr/bin/python3 tests/package/test_package.py
"""

import gzip
import json
import os
import re
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from PIL import Image

SRC = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(os.environ.get("AP_BUILD_DIR", os.path.join(SRC, "build")))
NAME = "animal-puzzle"
APP_ID = "com.example.animalpuzzle"
ICON_SIZES = {"48x48": 48, "64x64": 64, "128x128": 128, "256x256": 256, "512x512": 512,
              "512x512@2": 1024}

STATE = {}


def setUpModule():
    r = subprocess.run([os.path.join(SRC, "tools", "package.sh"), BUILD], capture_output=True,
                       text=True)
    if r.returncode != 0:
        raise RuntimeError("tools/package.sh failed:\n" + r.stdout + r.stderr)
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", f.read(), re.M).group(1)
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                          text=True).stdout.strip()
    tmp = tempfile.mkdtemp(prefix="ap-package-")
    root = os.path.join(tmp, "root")
    deb = os.path.join(BUILD, f"{NAME}_{version}_{arch}.deb")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    # Read-only as an installed tree is (root may still write: the runs compare snapshots too).
    for d, dirs, files in os.walk(root):
        for n in dirs + files:
            p = os.path.join(d, n)
            os.chmod(p, os.stat(p).st_mode & ~(stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH))
    STATE.update(version=version, deb=deb, tmp=tmp, root=root,
                 program=os.path.join(root, "usr", "games", NAME),
                 share=os.path.join(root, "usr", "share", NAME))


def writable_folders(top):
    os.chmod(top, 0o755)
    for d, dirs, _ in os.walk(top):
        for n in dirs:
            os.chmod(os.path.join(d, n), 0o755)


def tearDownModule():
    if "tmp" in STATE:
        writable_folders(STATE["tmp"])
        shutil.rmtree(STATE["tmp"], ignore_errors=True)


def read_gz(path):
    with gzip.open(path, "rt", encoding="utf-8") as f:
        return f.read()


def snapshot(root):
    out = []
    for d, dirs, files in os.walk(root):
        for n in sorted(dirs + files):
            st = os.lstat(os.path.join(d, n))
            out.append((os.path.relpath(os.path.join(d, n), root), st.st_size, st.st_mtime_ns))
    return sorted(out)


def user_env(home):
    """A user with nothing but a home and an XDG data folder inside it."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "SDL_"))}
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "xdg"),
               SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", LANG="C.UTF-8")
    return env


class Validators(unittest.TestCase):
    def test_lintian_finds_no_error_or_warning(self):
        r = subprocess.run(["lintian", "--fail-on", "error,warning", STATE["deb"]],
                           capture_output=True, text=True)
        tags = [l for l in r.stdout.splitlines() if re.match(r"^[EW]: ", l)]
        self.assertEqual((r.returncode, tags), (0, []), r.stdout + r.stderr)

    def test_desktop_entry_validates(self):
        path = os.path.join(STATE["root"], "usr/share/applications", APP_ID + ".desktop")
        r = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        # The one hint left is about the categories asked for: Game and Education are both
        # main categories, so a menu may list the game under each.
        lines = [l for l in (r.stdout + r.stderr).splitlines()
                 if "contains more than one main category" not in l]
        self.assertEqual((r.returncode, lines), (0, []))
        with open(path, encoding="utf-8") as f:
            entry = f.read()
        self.assertIn("\nCategories=Game;KidsGame;Education;\n", entry)
        self.assertIn("\nExec=animal-puzzle\n", entry)
        self.assertIn("\nIcon=animal-puzzle\n", entry)

    def test_metainfo_validates_and_says_what_the_store_must_know(self):
        path = os.path.join(STATE["root"], "usr/share/metainfo", APP_ID + ".metainfo.xml")
        r = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", path],
                           capture_output=True, text=True)
        issues = [l for l in r.stdout.splitlines() if re.match(r"^[EWIP]: ", l)]
        self.assertEqual((r.returncode, issues), (0, []), r.stdout + r.stderr)
        c = ET.parse(path).getroot()
        oars = {a.get("id"): a.text for a in c.iter("content_attribute")}
        self.assertEqual(oars.get("money-purchasing"), "none")
        self.assertIn(oars.get("money-advertising"), ("mild", "moderate", "intense"))
        self.assertEqual([r.get("version") for r in c.iter("release")], [STATE["version"]])
        self.assertEqual(c.find("launchable").text, APP_ID + ".desktop")
        self.assertGreaterEqual(len(list(c.iter("screenshot"))), 1)
        self.assertTrue(c.find("description").findall("p"))

    def test_screenshots_of_the_metainfo_are_taken_by_the_program(self):
        path = os.path.join(STATE["root"], "usr/share/metainfo", APP_ID + ".metainfo.xml")
        for image in ET.parse(path).getroot().iter("image"):
            shot = os.path.join(BUILD, "package", "screenshots", os.path.basename(image.text))
            with Image.open(shot) as im:
                self.assertEqual(im.size, (int(image.get("width")), int(image.get("height"))))
                self.assertGreater(len(im.convert("RGB").getcolors(1 << 20) or []), 2000, shot)


class Contents(unittest.TestCase):
    def test_icons_at_every_hicolor_size(self):
        for folder, px in ICON_SIZES.items():
            p = os.path.join(STATE["root"], "usr/share/icons/hicolor", folder, "apps", NAME + ".png")
            with Image.open(p) as im:
                self.assertEqual(im.size, (px, px), folder)
                self.assertEqual(im.mode, "RGBA", folder)

    def test_copyright_names_the_fonts_and_their_licences(self):
        with open(os.path.join(STATE["root"], "usr/share/doc", NAME, "copyright"),
                  encoding="utf-8") as f:
            text = f.read()
        for needle in ["Noto Sans CJK", "Noto Color Emoji", "DejaVu Sans", "Waree",
                       "License: OFL-1.1\n", "License: bitstream-vera\n",
                       "SIL OPEN FONT LICENSE Version 1.1", "Bitstream Vera"]:
            self.assertIn(needle, text)

    def test_changelog_and_manual_page(self):
        log = read_gz(os.path.join(STATE["root"], "usr/share/doc", NAME, "changelog.gz"))
        self.assertTrue(log.startswith(f"{NAME} ({STATE['version']}) "), log[:80])
        man = read_gz(os.path.join(STATE["root"], "usr/share/man/man6", NAME + ".6.gz"))
        self.assertIn(".TH ANIMAL-PUZZLE \"6\"", man)

    def test_game_folder_holds_the_index_and_nothing_of_the_build(self):
        share = STATE["share"]
        self.assertTrue(os.path.isfile(os.path.join(share, "_assets.index")))
        for junk in ["_review", "_desktop", ".stamp"]:
            self.assertFalse(os.path.exists(os.path.join(share, junk)), junk)
        with open(os.path.join(share, "_assets.index"), encoding="utf-8") as f:
            listed = f.read().split()
        self.assertGreater(len(listed), 1000)
        self.assertTrue(all(os.path.isfile(os.path.join(share, f)) for f in listed))


class Flags(unittest.TestCase):
    @staticmethod
    def flags(text):
        return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))

    def test_help_manual_and_readme_list_the_same_flags(self):
        help_text = subprocess.run([STATE["program"], "--help"], capture_output=True,
                                   text=True).stdout
        with open(os.path.join(SRC, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        table = readme.split("| flag | meaning |", 1)[1].split("\n\n", 1)[0]
        man = read_gz(os.path.join(STATE["root"], "usr/share/man/man6", NAME + ".6.gz"))
        man = re.sub(r"\\f[BIRP]", "", man).replace("\\-", "-")
        self.assertGreater(len(self.flags(help_text)), 10)
        self.assertEqual(self.flags(help_text), self.flags(table))
        self.assertLessEqual(self.flags(help_text), self.flags(man))

    def test_version(self):
        r = subprocess.run([STATE["program"], "--version"], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout), (0, f"{NAME} {STATE['version']}\n"))


class Protocol:
    """The installed program on the automation protocol, one JSON line each way."""

    def __init__(self, program, env, stderr):
        self.p = subprocess.Popen([program, "--automation", "--size", "1334x750", "--seed", "3",
                                   "--lang", "en", "--offline"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=stderr, env=env)

    def ask(self, req):
        self.p.stdin.write((json.dumps(req) + "\n").encode())
        self.p.stdin.flush()
        ready, _, _ = select.select([self.p.stdout], [], [], 60)
        if not ready:
            raise AssertionError(f"no answer to {req}")
        line = self.p.stdout.readline()
        if not line:
            raise AssertionError(f"the program ended before answering {req}")
        return json.loads(line)

    def advance(self, s):
        return self.ask({"op": "advance", "seconds": s})

    def tree(self):
        return self.ask({"op": "tree"})["scene"]

    def tap(self, node):
        x, y = centre(node)
        self.ask({"op": "tap", "x": x, "y": y})

    def wait_for(self, pred, limit=40):
        for _ in range(int(limit / 0.5)):
            found = find(self.tree(), pred)
            if found:
                return found
            self.ask({"op": "ad", "action": "close"})
            self.advance(0.5)
        raise AssertionError("waited in vain")

    def scene(self, type_):
        # A scene of that type on its own, with no transition running.
        def there():
            t = self.tree()
            return (find(t, lambda n: n["type"] == type_) and
                    not find(t, lambda n: n["type"] == "TransitionScene"))
        for _ in range(80):
            if there():
                return
            self.ask({"op": "ad", "action": "close"})
            self.advance(0.5)
        raise AssertionError(f"no {type_}")


def find(node, pred):
    out = [node] if pred(node) else []
    for c in node.get("children", []):
        out += find(c, pred)
    return out


def centre(n):
    x, y, w, h = n["box"]
    return x + w / 2, y + h / 2


def picture(n):
    return n.get("frame") or n.get("texture") or ""


class InstalledRuns(unittest.TestCase):
    """Runs of the extracted program as a user would start it: no --data, no --assets."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="ap-home-")
        self.env = user_env(self.home)
        self.before = snapshot(STATE["root"])

    def tearDown(self):
        self.assertEqual(snapshot(STATE["root"]), self.before, "the install folder was written")
        shutil.rmtree(self.home, ignore_errors=True)

    def run_program(self, *args, env=None):
        return subprocess.run([STATE["program"], *args], capture_output=True, text=True,
                              env=env or self.env, timeout=300)

    def test_home_screenshot_from_the_installed_tree(self):
        shot = os.path.join(self.home, "home.png")
        r = self.run_program("--headless", "--size", "1334x750", "--start", "home", "--after",
                             "4", "--screenshot", shot)
        self.assertEqual(r.returncode, 0, r.stderr[-3000:])
        self.assertIn(f"assets {STATE['share']}/", r.stderr)
        data = os.path.join(self.home, "xdg", NAME)
        self.assertIn(f"data {data}/", r.stderr)
        with Image.open(shot) as im:
            self.assertEqual(im.size, (1334, 750))
            self.assertGreater(len(im.convert("RGB").getcolors(1 << 20) or []), 2000)
        self.assertTrue(os.path.isfile(os.path.join(data, "UserDefault.json")))
        self.assertFalse(os.path.exists(os.path.join(self.home, ".local")))

    def test_one_easy_puzzle_through_the_protocol(self):
        with open(os.path.join(self.home, "stderr.txt"), "wb") as err:
            g = Protocol(STATE["program"], self.env, err)
            try:
                g.advance(4)
                g.scene("HomeScene")
                g.tap(g.wait_for(lambda n: n["type"] == "ImageButton" and n["name"] == "btnPlay")[0])
                g.advance(1.5)
                g.scene("SelectionScene")
                g.advance(2)
                g.tap(g.wait_for(lambda n: n["type"] == "RadioButton" and n.get("tag") == 0)[0])
                g.advance(2)
                g.scene("EasyMode")
                g.advance(1)
                t = g.tree()
                shadow = find(t, lambda n: n["type"] == "Sprite" and n.get("tag") == 199)[0]
                want = picture(shadow).replace("_sd", "", 1)
                piece = find(t, lambda n: n["type"] == "Sprite" and picture(n) == want)[-1]
                g.ask({"op": "drag", "from": list(centre(piece)), "to": list(centre(shadow)),
                       "seconds": 0.3})
                easy = lambda: find(g.tree(), lambda n: n["type"] == "EasyMode")[0]
                shown = lambda tag: any(n.get("tag") == tag and n.get("visible") and n["type"] != "RadioButton"
                                        for n in find(easy(), lambda n: True))
                for _ in range(60):
                    if shown(5) and shown(6):
                        break
                    g.advance(0.5)
                self.assertTrue(shown(5) and shown(6), "the solved puzzle shows no next and replay")
                self.assertEqual(g.ask({"op": "quit"}), {"ok": True})
                self.assertEqual(g.p.wait(60), 0)
            finally:
                if g.p.poll() is None:
                    g.p.kill()
                    g.p.wait()
                g.p.stdin.close()
                g.p.stdout.close()
        with open(os.path.join(self.home, "xdg", NAME, "UserDefault.json")) as f:
            self.assertTrue(json.load(f))

    def test_unwritable_data_folder_plays_and_says_so_once(self):
        # A file where the XDG folder should be: no user, root included, can make it.
        blocked = os.path.join(self.home, "blocked")
        open(blocked, "w").close()
        env = dict(self.env, XDG_DATA_HOME=blocked)
        shot = os.path.join(self.home, "easy.png")
        r = self.run_program("--headless", "--start", "easy", "--after", "6", "--screenshot",
                             shot, env=env)
        self.assertEqual(r.returncode, 0, r.stderr[-3000:])
        self.assertTrue(os.path.getsize(shot) > 0)
        said = [l for l in r.stderr.splitlines() if "will not be kept" in l]
        self.assertEqual(len(said), 1, "\n".join(said) or r.stderr[-3000:])
        self.assertTrue(os.path.isfile(blocked))


class MissingAssets(unittest.TestCase):
    """A damaged install: the program names the folder and what is missing, exits 3."""

    # name, what is removed from the install, what becomes a FIFO, --assets, what is said
    CASES = [
        ("the whole folder", ["."], [], None, ["{share}"]),
        ("one file and one folder", ["Language/en.json", "EasyMode"], [], None,
         ["{share}", "Language/en.json", "EasyMode/"]),
        ("the index", ["_assets.index"], [], None, ["{share}", "_assets.index"]),
        ("the index is a FIFO", ["_assets.index"], ["_assets.index"], None,
         ["{share}", "_assets.index"]),
        ("a wrong --assets folder", [], [], "{tmp}/nowhere", ["{tmp}/nowhere"]),
        ("--assets at a folder of something else", [], [], "{root}/usr/share/doc",
         ["_assets.index"]),
    ]

    def test_each_case(self):
        for name, remove, fifos, assets, said in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                copy = os.path.join(tmp, "root")
                # Linked files, folders of its own: removing from the copy leaves the tree whole.
                subprocess.run(["cp", "-al", STATE["root"], copy], check=True)
                writable_folders(copy)
                share = os.path.join(copy, "usr/share", NAME)
                for rel in remove:
                    p = os.path.normpath(os.path.join(share, rel))
                    if os.path.isdir(p):
                        shutil.rmtree(p)
                    else:
                        os.remove(p)
                for rel in fifos:
                    os.mkfifo(os.path.join(share, rel))
                home = os.path.join(tmp, "home")
                os.mkdir(home)
                fill = dict(share=share, tmp=tmp, root=copy)
                args = ["--headless", "--start", "easy", "--after", "1", "--screenshot",
                        os.path.join(tmp, "shot.png")]
                if assets:
                    args += ["--assets", assets.format(**fill)]
                r = subprocess.run([os.path.join(copy, "usr/games", NAME), *args],
                                   capture_output=True, text=True, env=user_env(home), timeout=120)
                self.assertEqual(r.returncode, 3, r.stderr[-2000:])
                for s in said:
                    self.assertIn(s.format(**fill), r.stderr)
                self.assertFalse(os.path.exists(os.path.join(tmp, "shot.png")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
