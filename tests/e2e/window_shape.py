#!/usr/bin/env python3
"""The real window under Xvfb changing shape during a Hardest celebration.

The program runs with --window --automation; the window is resized through the protocol (SDL
resizes the X window), screenshots are read back from the window, and clicks go through the
window's own mouse events. Checks, for 19.5:9, 4:3 and an upright window:
  - the celebration keeps its 1334 x 750 shape: drawn whole and centred, black bands beside it;
  - a click in a band reaches nothing; a click on the list button inside the letterboxed scene
    opens the animal list, which is laid out for the new shape and fills the window;
  - upright, the turn-the-device card fills the window and the game waits; turned back, it goes on.
Exit status 77 (skipped) without xvfb-run.

  tests/e2e/window_shape.py [--program build/bin/animal-puzzle] [--assets build/assets] [--keep DIR]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Program:
    def __init__(self, program, assets, data, size, start):
        env = {k: v for k, v in os.environ.items() if not k.startswith("SDL_")}
        env["SDL_AUDIODRIVER"] = "dummy"
        args = ["xvfb-run", "-a", "-s", "-screen 0 2600x1600x24", program, "--window",
                "--automation", "--size", size, "--seed", "5", "--data", data, "--assets", assets,
                "--lang", "en", "--start", start]
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=open(os.path.join(data, "stderr.txt"), "w"),
                                     env=env, text=True)

    def ask(self, request):
        self.proc.stdin.write(json.dumps(request) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("the program ended at %s" % json.dumps(request))
        return json.loads(line)

    def tree(self):
        return self.ask({"op": "tree"})

    def close(self):
        try:
            self.ask({"op": "quit"})
        except (RuntimeError, BrokenPipeError):
            pass
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def find_all(node, pred, out=None):
    out = [] if out is None else out
    if pred(node):
        out.append(node)
    for c in node.get("children", []):
        find_all(c, pred, out)
    return out


def has(tree, kind):
    return bool(find_all(tree, lambda n: n.get("type") == kind))


def centre(n):
    b = n["box"]
    return [b[0] + b[2] / 2, b[1] + b[3] / 2]


def picture(n):
    return n.get("frame") or n.get("texture") or ""


def wait_for(p, kind, limit=30):
    t = 0
    while t < limit:
        scene = p.tree()["scene"]
        if has(scene, kind) and not has(scene, "TransitionScene"):
            return scene
        p.ask({"op": "ad", "action": "close"})
        p.ask({"op": "advance", "seconds": 0.5})
        t += 0.5
    raise AssertionError("no %s after %s s" % (kind, limit))


def solve_hard(p):
    layer = find_all(p.tree()["scene"], lambda n: n.get("type") == "HardMode")[0]
    markers = [c for c in layer["children"] if picture(c) == "know.png"]
    pic = [c for c in layer["children"] if c.get("type") == "Node" and
           find_all(c, lambda n: n.get("name") == "silhouette")][0]
    pieces = sorted((c for c in pic["children"] if c.get("name", "").startswith("piece")),
                    key=lambda c: c.get("tag", 0))
    for piece, marker in zip(pieces, markers):
        m = centre(marker)
        p.ask({"op": "drag", "from": centre(piece), "to": [pic["box"][0] + m[0], pic["box"][1] + m[1]],
               "seconds": 0.3})
        p.ask({"op": "advance", "seconds": 0.6})


def lit_box(im, threshold=30):
    """Bounding box (x0, y0, x1, y1) of the pixels that are not black."""
    gray = im.convert("RGB").point(lambda v: 255 if v > threshold // 3 else 0).convert("L")
    return gray.getbbox() or (0, 0, 0, 0)


def shot(p, path, size):
    """A window screenshot of `size`: the window may take a while to take a new size (the X
    server and the GL drawable follow the request in their own time, slower on a busy machine)."""
    for _ in range(300):
        a = p.ask({"op": "screenshot", "path": path, "replace": True})
        assert a["ok"], a
        im = Image.open(path)
        if im.size == tuple(size):
            return im
        time.sleep(0.1)
    raise AssertionError("the window's frame stayed %s, not %s" % (im.size, size))


def resize(p, w, h):
    """Asks for a window size and waits until the game has it (the window system's size events
    bring it, in their order; slower on a busy machine)."""
    assert p.ask({"op": "resize", "width": w, "height": h})["ok"]
    for _ in range(300):
        screen = p.ask({"op": "screen"})
        if screen["frame"] == [w, h]:
            return screen
        time.sleep(0.1)
    raise AssertionError("the window stayed %s, not %dx%d" % (screen["frame"], w, h))


def to_pixel(screen, x, y):
    d, s = screen["drawn"], screen["shown"]
    return [d[0] + x * d[2] / s[0], d[1] + (s[1] - y) * d[3] / s[1]]


def check_shape(p, out, w, h, failures):
    """The celebration resized to w x h: drawn whole and centred; a band click does nothing; a
    click on the list button opens the list laid out for the new shape."""
    screen = resize(p, w, h)
    name = "%dx%d" % (w, h)
    im = shot(p, os.path.join(out, "celebration-%s.png" % name), (w, h))
    d = screen["drawn"]
    want = (round(d[0]), round(d[1]), round(d[0] + d[2]), round(d[1] + d[3]))
    got = lit_box(im)
    if abs(d[2] / d[3] - 1334 / 750) > 0.01:
        failures.append("%s: the scene is drawn at %s, not in its own shape" % (name, d))
    if any(abs(a - b) > 2 for a, b in zip(got, want)):
        failures.append("%s: lit %s, the scene's area is %s" % (name, got, want))
    # A click in a band: nothing happens, no sound.
    p.ask({"op": "audio"})
    band = [d[0] / 2, h / 2] if d[0] > 1 else [w / 2, d[1] / 2]
    p.ask({"op": "click", "x": band[0], "y": band[1]})
    p.ask({"op": "advance", "seconds": 0.3})
    plays = [c for c in p.ask({"op": "audio"})["calls"] if c["kind"] == "play"]
    if plays:
        failures.append("%s: a click in the band played %s" % (name, plays))
    # The list button, where the letterboxed scene shows it (once no egg floats over it).
    for _ in range(60):
        if not has(p.tree()["scene"], "BallEndGame"):
            break
        p.ask({"op": "advance", "seconds": 0.5})
    scene = p.tree()["scene"]
    buttons = find_all(scene, lambda n: n.get("name") == "btnList")
    if not buttons:
        failures.append("%s: no list button" % name)
        return
    x, y = to_pixel(screen, *centre(buttons[0]))
    if not (0 <= x < w and 0 <= y < h):
        failures.append("%s: the list button is off the window at %.0f,%.0f" % (name, x, y))
        return
    p.ask({"op": "click", "x": x, "y": y})
    p.ask({"op": "advance", "seconds": 0.2})
    try:
        listed = wait_for(p, "ListAnimalScene", 10)
    except AssertionError:
        failures.append("%s: a click on the list button at %.0f,%.0f opened nothing" % (name, x, y))
        return
    after = p.ask({"op": "screen"})
    if abs(listed["box"][3] - 1334 * h / w) > 0.5 or abs(after["drawn"][2] - w) > 0.5:
        failures.append("%s: the list is laid out %s, drawn %s" % (name, listed["box"], after["drawn"]))
    im = shot(p, os.path.join(out, "list-%s.png" % name), (w, h))
    got = lit_box(im)
    if got[0] > 2 or got[1] > 2 or got[2] < w - 2 or got[3] < h - 2:
        failures.append("%s: the list leaves %s unlit" % (name, got))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "bin", "animal-puzzle"))
    ap.add_argument("--assets", default=os.path.join(ROOT, "build", "assets"))
    ap.add_argument("--keep", help="keep the screenshots in this folder")
    a = ap.parse_args()
    if not shutil.which("xvfb-run"):
        print("window shape test: skipped (no xvfb-run)")
        return 77
    tmp = tempfile.mkdtemp(prefix="window-shape-")
    out = a.keep or tmp
    os.makedirs(out, exist_ok=True)
    failures = []
    try:
        for w, h in [(1334, 616), (1334, 1000)]:
            data = os.path.join(tmp, "data-%d" % h)
            os.makedirs(data)
            p = Program(a.program, a.assets, data, "1334x750", "hardest")
            try:
                wait_for(p, "HardMode")
                p.ask({"op": "advance", "seconds": 6})
                solve_hard(p)
                p.ask({"op": "advance", "seconds": 1})
                if not has(p.tree()["scene"], "BallEndGame"):
                    failures.append("%dx%d: no celebration" % (w, h))
                check_shape(p, out, w, h, failures)
            finally:
                p.close()

        # Upright: the card fills the window and the game waits; turned back, it goes on.
        data = os.path.join(tmp, "data-upright")
        os.makedirs(data)
        p = Program(a.program, a.assets, data, "1334x750", "normal")
        try:
            wait_for(p, "MainScene")
            screen = resize(p, 700, 1200)
            im = shot(p, os.path.join(out, "upright-700x1200.png"), (700, 1200))
            got = lit_box(im)
            if not screen.get("cover") or got != (0, 0, 700, 1200):
                failures.append("upright: card %s, lit %s" % (screen.get("cover"), got))
            corner = im.convert("RGB").getpixel((5, 5))
            if abs(corner[2] - 238) > 8:
                failures.append("upright: the card's sky is not in the corner: %s" % (corner,))
            before = json.dumps(p.tree()["scene"])
            p.ask({"op": "advance", "seconds": 2})
            if json.dumps(p.tree()["scene"]) != before:
                failures.append("upright: the scene moved under the card")
            screen = resize(p, 1334, 750)
            im = shot(p, os.path.join(out, "turned-back-1334x750.png"), (1334, 750))
            if screen.get("cover") or lit_box(im) != (0, 0, 1334, 750):
                failures.append("turned back: card %s, lit %s" % (screen.get("cover"), lit_box(im)))
            # The window's loop runs in real time between requests, so where the scene stood
            # when the card came up varies; its guide hand may be between two strokes, so look
            # over a few seconds for anything moving.
            moved = False
            for _ in range(8):
                p.ask({"op": "advance", "seconds": 0.5})
                if json.dumps(p.tree()["scene"]) != before:
                    moved = True
                    break
            if not moved:
                failures.append("turned back: the scene stays paused")
        finally:
            p.close()
    except (AssertionError, RuntimeError, IndexError, KeyError) as e:
        failures.append("stopped: %s" % e)
    finally:
        if not a.keep:
            shutil.rmtree(tmp, ignore_errors=True)
    for f in failures:
        print("FAIL " + f)
    print("window shape test: %s" % ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
