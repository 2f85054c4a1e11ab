#!/usr/bin/python3
"""Contact sheets of the running game: each scene at 1334x616, 1334x750 and 1334x1000 side by
side, driven through the automation protocol, into ASSETS/_review/screens/<scene>.png.

    /usr/bin/python3 tools/assets/screens.py [--bin build/bin/animal-puzzle] [--lang de] [scene...]

Scenes: home settings info gate normal normal_won easy_won hard list loading.
"""

import argparse
import json
import os
import re
import subprocess
import sys

from PIL import Image

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIZES = ("1334x616", "1334x750", "1334x1000")


class Program:
    def __init__(self, binary, size, start, lang, assets):
        args = [binary, "--automation", "--size", size, "--start", start, "--seed", "3",
                "--assets", assets]
        if lang:
            args += ["--lang", lang]
        self.p = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)

    def op(self, **kw):
        self.p.stdin.write(json.dumps(kw) + "\n")
        self.p.stdin.flush()
        answer = json.loads(self.p.stdout.readline())
        if not answer.get("ok"):
            raise RuntimeError(f"{kw}: {answer}")
        return answer

    def advance(self, s):
        self.op(op="advance", seconds=s)

    def nodes(self):
        out = []

        def walk(n):
            out.append(n)
            for c in n.get("children", []):
                walk(c)
        walk(self.op(op="tree")["scene"])
        return out

    def tap_node(self, pred):
        hit = [n for n in self.nodes() if pred(n)]
        if hit:
            x, y, w, h = hit[0]["box"]
            self.op(op="tap", x=x + w / 2, y=y + h / 2)
        return bool(hit)

    def drag(self, a, b):
        self.op(op="drag", **{"from": [a["x"], a["y"]], "to": [b["x"], b["y"]], "seconds": 0.3})
        self.advance(0.3)

    def close(self):
        self.op(op="quit")
        self.p.wait()


def solve_normal(p):
    for name in [n["name"] for n in p.nodes() if n["name"] and n.get("frame") == n["name"] + ".png"]:
        ns = p.nodes()
        piece = [n for n in ns if n.get("frame") == name + ".png"][0]
        shadow = [n for n in ns if n.get("texture") == f"NormalMode/Animal_sd/{name}_sd.png"][0]
        p.drag(piece, shadow)


def solve_easy(p):
    ns = p.nodes()
    shadow = [n for n in ns if re.match(r"EasyMode/.*_sd\.png$", n.get("texture", ""))][0]
    want = shadow["texture"].replace("_sd.png", ".png")
    p.drag([n for n in ns if n.get("texture") == want][0], shadow)


def settings(p):
    p.advance(4)
    p.tap_node(lambda n: n.get("frame") == "setting_bt.png")
    p.advance(1)


def info(p):
    settings(p)
    p.tap_node(lambda n: n.get("frame") == "info_bt.png")
    p.advance(1)


def gate(p):
    p.advance(4)
    p.tap_node(lambda n: n.get("type") == "RadioButton")
    p.advance(0.5)
    # One key held down, to show its pressed look.
    key = [n for n in p.nodes() if n.get("name") == "gateKey4"]
    if key:
        p.op(op="touch", phase="began", x=key[0]["x"], y=key[0]["y"])
        p.advance(0.1)


def animal_list(p):
    # Through the level selection, which loads the string table as the real flow does.
    p.advance(4)
    p.tap_node(lambda n: n.get("type") == "RadioButton" and n.get("tag") == 2)
    p.advance(2)
    p.tap_node(lambda n: n.get("name") == "spBack")  # the last page, with the empty tiles
    p.advance(1)


SCENES = {
    "loading": ("home", lambda p: p.advance(0.12)),
    "home": ("home", lambda p: p.advance(4)),
    "settings": ("home", settings),
    "info": ("home", info),
    "gate": ("home", gate),
    "normal": ("normal", lambda p: p.advance(3)),
    "normal_won": ("normal", lambda p: (p.advance(3), solve_normal(p), p.advance(14))),
    "easy_won": ("easy", lambda p: (p.advance(3), solve_easy(p), p.advance(3))),
    "hard": ("hard", lambda p: p.advance(5)),
    "list": ("selection", animal_list),
}


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default=os.path.join(REPO, "build", "bin", "animal-puzzle"))
    ap.add_argument("--assets", default=os.path.join(REPO, "build", "assets"))
    ap.add_argument("--lang")
    ap.add_argument("scenes", nargs="*")
    a = ap.parse_args(argv)
    out = os.path.join(a.assets, "_review", "screens")
    os.makedirs(out, exist_ok=True)
    for name in a.scenes or list(SCENES):
        start, steps = SCENES[name]
        shots = []
        for size in SIZES:
            p = Program(a.bin, size, start, a.lang, a.assets)
            steps(p)
            path = os.path.join(out, f"{name}_{size}.png")
            p.op(op="screenshot", path=path, replace=True)
            p.close()
            im = Image.open(path).convert("RGB")
            shots.append(im.resize((im.width // 2, im.height // 2)))
        sheet = Image.new("RGB", (sum(s.width for s in shots) + 20, max(s.height for s in shots)),
                          (40, 40, 40))
        x = 0
        for s in shots:
            sheet.paste(s, (x, 0))
            x += s.width + 10
        sheet.save(os.path.join(out, f"{name}{'_' + a.lang if a.lang else ''}.png"))
        print(f"screens: {name}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
