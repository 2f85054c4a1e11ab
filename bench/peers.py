#!/usr/bin/python3
"""The game against its peers, every figure a ratio measured in one run.

  bench/peers.py [--build build] [--runs 5] [--web] [--web-runs 3] [--seconds 5] [--threads]

1. Records the stretches once with bench_peers --record (not timed) into BUILD/peers/.
2. Window path (SDL_VIDEODRIVER=offscreen, Mesa's llvmpipe): for each run and stretch, the game
   (bench_peers --stretch) and the SDL peer (sdl_peer on the recording) one after the other,
   which goes first alternating from run to run. Figures: peak resident memory through one
   Normal puzzle with its celebration (the peer holding every picture the game drew or held,
   the loading scene's preloaded sheets among them); all-thread CPU per frame of the Easy and
   Normal celebrations and of the home scene; elapsed and main-thread time per frame beside.
3. --web: the browser (tests/web/peers.mjs bench): the browser game, the tuned pixi page and
   pixi with its defaults in turn; CPU of every browser process per frame (celebrations) and
   per second (home). Needs tools/web/build.sh and tools/web/deps.sh (pixi.js).
4. --threads: llvmpipe's rasteriser threads (LP_NUM_THREADS 1, 2, 4, 8 and unset) for the Easy
   celebration, game and SDL peer: CPU and elapsed time per frame.

Prints every sample, then medians with their spread (lowest-highest) and the ratios.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STRETCHES = ["normal_session", "easy_celebration", "normal_celebration", "home"]
LINE = re.compile(r"^(game|peer) (\S+) frames (\d+) cpu_ms (\S+) wall_ms (\S+) main_ms (\S+) "
                  r"peak_mb (\S+)")


def env(threads=None):
    e = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    if threads is None:
        e.pop("LP_NUM_THREADS", None)
    else:
        e["LP_NUM_THREADS"] = str(threads)
    return e


def run(cmd, threads=None):
    p = subprocess.run(cmd, env=env(threads), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True)
    for line in p.stdout.splitlines():
        m = LINE.match(line)
        if m:
            return {"frames": int(m[3]), "cpu": float(m[4]), "wall": float(m[5]),
                    "main": float(m[6]), "peak": float(m[7])}
    sys.exit(f"peers: {' '.join(cmd)} failed ({p.returncode}):\n{p.stderr[-2000:]}")


def game(bindir, stretch, threads=None):
    return run([os.path.join(bindir, "bench_peers"), "--stretch", stretch], threads)


def peer(bindir, recording, threads=None):
    return run([os.path.join(bindir, "sdl_peer"), recording], threads)


def med(samples, key):
    values = [s[key] for s in samples]
    return statistics.median(values), min(values), max(values)


def fmt(samples, key, unit):
    m, lo, hi = med(samples, key)
    return f"{m:.2f} {unit} [{lo:.2f}-{hi:.2f}]"


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--web", action="store_true")
    ap.add_argument("--web-runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=5)
    ap.add_argument("--threads", action="store_true")
    ap.add_argument("--no-window", action="store_true", help="skip the window path's runs")
    a = ap.parse_args()
    bindir = os.path.join(a.build, "bin")
    out = os.path.join(a.build, "peers")
    os.makedirs(out, exist_ok=True)
    rec = {s: os.path.join(out, s + ".apdraw") for s in STRETCHES}
    print(f"recording the stretches into {out} (load {load()})", flush=True)
    for s in STRETCHES:
        run([os.path.join(bindir, "bench_peers"), "--stretch", s, "--record", rec[s]])

    if not a.no_window:
        results = {s: {"game": [], "peer": []} for s in STRETCHES}
        for r in range(a.runs):
            for s in STRETCHES:
                order = ["game", "peer"] if r % 2 == 0 else ["peer", "game"]
                for who in order:
                    x = game(bindir, s) if who == "game" else peer(bindir, rec[s])
                    results[s][who].append(x)
                    print(f"run {r + 1} {s:18} {who}: {x['frames']} frames, cpu {x['cpu']:.2f} ms, "
                          f"wall {x['wall']:.2f} ms, main {x['main']:.2f} ms, peak {x['peak']:.1f} MB"
                          f" (load {load()})", flush=True)
        print(f"\nWindow path, game / SDL peer: medians of {a.runs} runs [lowest-highest]")
        g, p = results["normal_session"]["game"], results["normal_session"]["peer"]
        print(f"  peak resident memory, one Normal puzzle with its celebration: game "
              f"{fmt(g, 'peak', 'MB')}, SDL peer {fmt(p, 'peak', 'MB')}: "
              f"{med(g, 'peak')[0] / med(p, 'peak')[0]:.2f}x")
        for s, what in [("easy_celebration", "Easy celebration"),
                        ("normal_celebration", "Normal celebration"), ("home", "home scene")]:
            g, p = results[s]["game"], results[s]["peer"]
            print(f"  {what}, all-thread CPU per frame: game {fmt(g, 'cpu', 'ms')}, SDL peer "
                  f"{fmt(p, 'cpu', 'ms')}: {med(g, 'cpu')[0] / med(p, 'cpu')[0]:.2f}x; elapsed "
                  f"{med(g, 'wall')[0]:.2f} / {med(p, 'wall')[0]:.2f} ms, main thread "
                  f"{med(g, 'main')[0]:.2f} / {med(p, 'main')[0]:.2f} ms")
        sys.stdout.flush()

    if a.threads:
        print(f"\nllvmpipe threads, Easy celebration: CPU and elapsed ms per frame, medians of "
              f"{a.runs} runs [lowest-highest], game and SDL peer alternating")
        settings = [1, 2, 4, 8, None]
        th = {t: {"game": [], "peer": []} for t in settings}
        for r in range(a.runs):
            for t in settings:
                th[t]["game"].append(game(bindir, "easy_celebration", t))
                th[t]["peer"].append(peer(bindir, rec["easy_celebration"], t))
        for t in settings:
            g, p = th[t]["game"], th[t]["peer"]
            print(f"  LP_NUM_THREADS={t if t else 'unset'}: game cpu {fmt(g, 'cpu', 'ms')}, wall "
                  f"{fmt(g, 'wall', 'ms')}; peer cpu {fmt(p, 'cpu', 'ms')}, wall "
                  f"{fmt(p, 'wall', 'ms')}", flush=True)
        print(f"  (load {load()})")

    if a.web:
        print(flush=True)
        subprocess.run(["node", os.path.join(ROOT, "tests/web/peers.mjs"), "bench", out,
                        str(a.web_runs), str(a.seconds)], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
