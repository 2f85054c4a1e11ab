#!/usr/bin/env python3
"""A seeded run of the real program through every scene, compared with a recording.

The run is described in tests/e2e/recorded-run/run.jsonl: each line is either an automation
request (sent as it stands) or a step of this script:

  {"start": [flags]}     a fresh program (--automation --seed 1 --size 1334x750, new data folder)
  {"snap": "label"}      record the tree, audio, analytics and stored preferences
  {"tap": {match}}       tap the centre of the first node matching type/name/tag/frame
  {"solve": "easy"}      drag the right pieces home ("easy", "normal" or "hard")
  {"settle": seconds}    advance in half seconds until no celebration ball is left (at most S)

Only the automation answers are recorded (scene trees with positions rounded to 0.1 point,
audio calls, analytics, preferences); log lines and the data folder's path are left out.

  tools/recorded-run.py                 compare with tests/e2e/recorded-run/expected.txt
  tools/recorded-run.py --record        write the recording again (after an intended change)

Exit status 1 and a diff of the first differences when the run differs from the recording.
"""
import argparse
import difflib
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HERE = os.path.join(ROOT, "tests", "e2e", "recorded-run")
BASE_FLAGS = ["--automation", "--seed", "1", "--size", "1334x750", "--lang", "en"]


def rounded(v):
    if isinstance(v, float):
        r = round(v, 1)
        return 0.0 if r == 0 else r
    if isinstance(v, list):
        return [rounded(x) for x in v]
    if isinstance(v, dict):
        return {k: rounded(x) for k, x in v.items()}
    return v


# Fields at these values are left out of a tree line, to keep the recording short.
DEFAULTS = {"tag": -1, "z": 0, "visible": True, "opacity": 255, "scale": [1.0, 1.0],
            "rotation": 0.0, "running": 0}


def tree_lines(node, depth, out):
    n = rounded(node)
    fields = [n.get("type", "?")]
    for key in ("name", "tag", "x", "y", "box", "z", "visible", "opacity", "scale", "rotation",
                "frame", "texture", "text", "running"):
        if key in n and n[key] not in ("", None) and DEFAULTS.get(key, "-") != n[key]:
            fields.append("%s=%s" % (key, json.dumps(n[key], sort_keys=True)))
    kids = node.get("children", [])
    if "text" in n and kids:
        # A label's glyphs follow from its text and box.
        fields.append("glyphs=%d" % len(kids))
        kids = []
    out.append("  " * depth + " ".join(fields))
    for c in kids:
        tree_lines(c, depth + 1, out)


class Program:
    def __init__(self, program, assets, flags):
        self.data = tempfile.mkdtemp(prefix="recorded-run-")
        env = {k: v for k, v in os.environ.items() if not k.startswith("SDL_")}
        env.update(SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        args = [program] + BASE_FLAGS + ["--data", self.data] + flags
        if assets:
            args += ["--assets", assets]
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env, text=True)

    def ask(self, request):
        self.proc.stdin.write(json.dumps(request) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("the program ended at %s" % json.dumps(request))
        return json.loads(line.replace(self.data, "$DATA"))

    def tree(self):
        return self.ask({"op": "tree"}).get("scene") or {}

    def close(self):
        try:
            self.ask({"op": "quit"})
        except (RuntimeError, BrokenPipeError):
            pass
        self.proc.wait(timeout=60)
        subprocess.run(["rm", "-rf", self.data], check=False)


def find_all(node, pred, out=None):
    out = [] if out is None else out
    if pred(node):
        out.append(node)
    for c in node.get("children", []):
        find_all(c, pred, out)
    return out


def picture(n):
    return n.get("frame") or n.get("texture") or ""


def centre(n):
    b = n.get("box") or [0, 0, 0, 0]
    return [b[0] + b[2] / 2, b[1] + b[3] / 2]


def matcher(m):
    def pred(n):
        for k, v in m.items():
            got = picture(n) if k == "frame" else n.get(k)
            if got != v:
                return False
        return True
    return pred


def drag(p, a, b):
    return p.ask({"op": "drag", "from": a, "to": b, "seconds": 0.3})


def solve(p, mode):
    """Drags each piece home as a child would; the answers are recorded like any other."""
    answers = []
    tree = p.tree()
    if mode == "easy":
        shadow = find_all(tree, matcher({"type": "Sprite", "tag": 199}))[0]
        wanted = picture(shadow).replace("_sd", "")
        piece = find_all(tree, lambda n: n.get("type") == "Sprite" and picture(n) == wanted)[-1]
        answers.append(drag(p, centre(piece), centre(shadow)))
    elif mode == "normal":
        shadows = find_all(tree, lambda n: n.get("type") == "Sprite" and "_sd" in picture(n))
        for shadow in shadows:
            pieces = find_all(p.tree(), lambda n: n.get("type") == "Sprite" and
                              n.get("name") == shadow.get("name") and "_sd" not in picture(n))
            answers.append(drag(p, centre(pieces[0]), centre(shadow)))
            answers.append(p.ask({"op": "advance", "seconds": 0.6}))
    elif mode == "hard":
        layer = find_all(tree, matcher({"type": "HardMode"}))[0]
        markers = [c for c in layer["children"] if picture(c) == "know.png"]
        pic = [c for c in layer["children"] if c.get("type") == "Node" and
               find_all(c, matcher({"type": "Sprite", "name": "silhouette"}))][0]
        pieces = sorted((c for c in pic["children"] if c.get("name", "").startswith("piece")),
                        key=lambda c: c.get("tag", 0))
        for piece, marker in zip(pieces, markers):
            m = centre(marker)
            answers.append(drag(p, centre(piece), [pic["box"][0] + m[0], pic["box"][1] + m[1]]))
            answers.append(p.ask({"op": "advance", "seconds": 0.6}))
    else:
        raise ValueError("unknown puzzle %s" % mode)
    return answers


def run(program, assets, script):
    out = []
    p = None
    try:
        for number, raw in enumerate(open(script), 1):
            raw = raw.strip()
            if not raw or raw.startswith("#"):
                continue
            step = json.loads(raw)
            out.append("## %d %s" % (number, raw))
            if "start" in step:
                if p:
                    p.close()
                p = Program(program, assets, step["start"])
            elif "snap" in step:
                tree_lines(p.tree(), 0, out)
                for op in ("audio", "analytics", "prefs"):
                    out.append(op + " " + json.dumps(rounded(p.ask({"op": op})), sort_keys=True))
            elif "tap" in step:
                found = find_all(p.tree(), matcher(step["tap"]))
                if not found:
                    out.append("no node matches")
                    continue
                x, y = centre(found[0])
                out.append(json.dumps(p.ask({"op": "tap", "x": x, "y": y}), sort_keys=True))
            elif "solve" in step:
                for a in solve(p, step["solve"]):
                    out.append(json.dumps(rounded(a), sort_keys=True))
            elif "settle" in step:
                t = 0.0
                while t < step["settle"] and find_all(p.tree(), matcher({"type": "BallEndGame"})):
                    p.ask({"op": "advance", "seconds": 0.5})
                    t += 0.5
                out.append("settled after %.1f" % t)
            else:
                out.append(json.dumps(rounded(p.ask(step)), sort_keys=True))
    except (RuntimeError, IndexError, KeyError, ValueError) as e:
        # A run that cannot go on is recorded as such: the comparison then shows where.
        out.append("stopped: %s" % e)
    finally:
        if p:
            p.close()
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "bin", "animal-puzzle"))
    ap.add_argument("--assets", default="")
    ap.add_argument("--script", default=os.path.join(HERE, "run.jsonl"))
    ap.add_argument("--expected", default=os.path.join(HERE, "expected.txt"))
    ap.add_argument("--record", action="store_true", help="write the recording instead")
    a = ap.parse_args()
    got = run(a.program, a.assets, a.script)
    if a.record:
        with open(a.expected, "w") as f:
            f.write("\n".join(got) + "\n")
        print("recorded %d lines into %s" % (len(got), a.expected))
        return 0
    want = open(a.expected).read().splitlines()
    if got == want:
        print("the run matches its recording (%d lines)" % len(got))
        return 0
    diff = list(difflib.unified_diff(want, got, "recorded", "this run", n=2, lineterm=""))
    sys.stdout.write("\n".join(diff[:120]) + "\n")
    print("the run differs from %s; after an intended change: tools/recorded-run.py --record"
          % os.path.relpath(a.expected, ROOT))
    return 1


if __name__ == "__main__":
    sys.exit(main())
