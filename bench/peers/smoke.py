#!/usr/bin/python3
"""Keeps the peers working (not timed): records 20 frames of a Normal celebration with
bench_peers, draws the recording with a peer (sdl: sdl_peer; pixi: the pixi page in headless
Chromium) and sets the peer's last frame against the game's own frame of the same draw list.

  smoke.py --bin BUILD/bin --out DIR sdl|pixi

Passes when both frames have the window's size, the game's is a real picture (many colours,
not mostly black) and the peer's matches it: few pixels differ by more than a small step, and
at 1/8 scale the two are alike everywhere. Exit 77 (skip) for pixi without pixi.js or Chromium.
"""
import argparse
import os
import shutil
import subprocess
import sys

from PIL import Image, ImageChops

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FRAMES = 20
# Largest share of pixels whose largest channel differs by more than `step`, per peer: SDL's
# renderer on the same llvmpipe as the game; pixi on SwiftShader, whose filtering rounds
# differently at sprite edges.
LIMITS = {"sdl": [(8, 0.005)], "pixi": [(8, 0.03), (32, 0.002)]}
COARSE_LIMIT = 12  # largest channel difference of any 8x8 block's average


def compare(game, peer, kind):
    problems = []
    if game.size != peer.size:
        return [f"the peer's frame is {peer.size}, the game's {game.size}"]
    colours = len(set(game.resize((game.width // 2, game.height // 2)).getdata()))
    dark = sum(game.convert("L").histogram()[:16]) / (game.width * game.height)
    if colours < 500 or dark > 0.5:
        problems.append(f"the game's frame is no picture ({colours} colours, {dark:.0%} black)")
    diff = ImageChops.difference(game, peer)
    worst = Image.merge("L", [ImageChops.lighter(ImageChops.lighter(*diff.split()[:2]), diff.split()[2])])
    hist = worst.histogram()
    total = game.width * game.height
    for step, share in LIMITS[kind]:
        over = sum(hist[step + 1:]) / total
        print(f"{kind}: {over:.4%} of the pixels differ by more than {step}/255 (limit {share:.2%})")
        if over > share:
            problems.append(f"{over:.2%} of the pixels differ by more than {step}/255")
    small = (game.width // 8, game.height // 8)
    coarse = ImageChops.difference(game.resize(small, Image.BOX), peer.resize(small, Image.BOX))
    most = max(coarse.getextrema(), key=lambda e: e[1])[1]
    print(f"{kind}: at 1/8 scale the largest difference is {most}/255 (limit {COARSE_LIMIT})")
    if most > COARSE_LIMIT:
        problems.append(f"at 1/8 scale a block differs by {most}/255")
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("peer", choices=["sdl", "pixi"])
    a = ap.parse_args()
    if a.peer == "pixi":
        chromium = os.environ.get("AP_CHROMIUM", "/usr/bin/chromium")
        if not os.path.exists(os.path.join(ROOT, "tools/web/node_modules/pixi.js/dist/pixi.min.js")) \
                or not os.path.exists(chromium) or not shutil.which("node"):
            print("skipped: pixi.js (tools/web/deps.sh), Chromium or node missing")
            return 77
    os.makedirs(a.out, exist_ok=True)
    rec = os.path.join(a.out, "normal_celebration.apdraw")
    game_png = os.path.join(a.out, "game.png")
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    subprocess.run([os.path.join(a.bin, "bench_peers"), "--stretch", "normal_celebration",
                    "--frames", str(FRAMES), "--record", rec, "--save-frame", game_png],
                   env=env, check=True)
    if a.peer == "sdl":
        peer_file = os.path.join(a.out, "sdl_peer.png")
        subprocess.run([os.path.join(a.bin, "sdl_peer"), rec, "--save-frame", peer_file],
                       env=env, check=True)
    else:
        peer_file = os.path.join(a.out, "pixi_peer.ppm")
        subprocess.run(["node", os.path.join(ROOT, "tests/web/peers.mjs"), "frame", rec, peer_file,
                        "tuned"], check=True)
    game = Image.open(game_png).convert("RGB")
    peer = Image.open(peer_file).convert("RGB")
    problems = compare(game, peer, a.peer)
    for p in problems:
        print(f"FAIL ({a.peer} peer against the game's frame {game_png}): {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
