#!/usr/bin/python3
"""Whole-process start-up: from starting the program to the first frame of the home scene.

The program runs headless under --automation, where virtual time moves only when asked: the
loading scene's fixed animation times (ticks 0.033 s apart, the 2 s exit, the 0.4 s fade) cost
no waiting, so the wall time measured is process start, launch, the loads and the frames'
own work. A first, untimed run finds the frame at which the home scene takes over (asking for
the scene tree after every frame); the timed runs then ask for exactly that much virtual time
in one request, and check the home scene is running only after the clock has stopped.

    tools/perf/startup.py [--bin build-perf/bin/animal-puzzle] [--assets DIR] [--runs 10]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def start(binary, assets, data):
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="offscreen")
    return subprocess.Popen(
        [binary, "--automation", "--data", data, "--seed", "1", "--assets", assets,
         "--size", "1334x750"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
        env=env, text=True, bufsize=1)


def ask(proc, request):
    proc.stdin.write(json.dumps(request) + "\n")
    proc.stdin.flush()
    line = proc.stdout.readline()
    if not line:
        raise RuntimeError("the program ended (request %s)" % request)
    return json.loads(line)


def finds(node, type_name):
    if node.get("type") == type_name:
        return True
    return any(finds(c, type_name) for c in node.get("children", []))


def home_shows(proc):
    """True once the running scene is the home scene itself (no transition over it)."""
    scene = ask(proc, {"op": "tree"}).get("scene") or {}
    return "Transition" not in scene.get("type", "") and finds(scene, "HomeScene")


def quit(proc):
    try:
        ask(proc, {"op": "quit"})
    except (RuntimeError, BrokenPipeError):
        pass
    proc.wait(timeout=30)


def calibrate(binary, assets):
    with tempfile.TemporaryDirectory(prefix="ap-perf-") as data:
        proc = start(binary, assets, data)
        t = 0.0
        try:
            while t < 10.0:
                t = ask(proc, {"op": "advance", "seconds": 0.02})["time"]
                if home_shows(proc):
                    return t
        finally:
            quit(proc)
    raise RuntimeError("the home scene did not show within 10 s of virtual time")


def timed_run(binary, assets, seconds):
    with tempfile.TemporaryDirectory(prefix="ap-perf-") as data:
        t0 = time.perf_counter()
        proc = start(binary, assets, data)
        answer = ask(proc, {"op": "advance", "seconds": seconds})
        wall = time.perf_counter() - t0
        ok = home_shows(proc) and abs(answer["time"] - seconds) < 1e-6
        quit(proc)
        return wall, ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(ROOT, "build-perf/bin/animal-puzzle"))
    ap.add_argument("--assets", default=os.path.join(ROOT, "build/assets"))
    ap.add_argument("--runs", type=int, default=10)
    args = ap.parse_args()
    home_at = calibrate(args.bin, args.assets)
    walls = []
    for _ in range(args.runs):
        wall, ok = timed_run(args.bin, args.assets, home_at)
        if not ok:
            print("startup: the home scene was not running after %.2f s" % home_at)
            return 1
        walls.append(wall * 1000)
    frames = round(home_at / 0.02)
    print("startup: home scene at %.2f s of virtual time (%d frames, all animation time)"
          % (home_at, frames))
    print("startup: process start to the first home frame, %d runs: min %.1f ms, "
          "median %.1f ms, max %.1f ms (load %.1f)"
          % (len(walls), min(walls), statistics.median(walls), max(walls), os.getloadavg()[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
