#!/usr/bin/python3
"""Every scene drawn with the browser build's re-encoded pictures beside the same scene drawn
with build/assets' (after tools/web/build.sh):

  tools/web/compare_frames.py [OUT_DIR]     (default build-web/frames)

The desktop program draws the same pictures the same way (SDL_image, the same renderer) and,
headless with a seed, the same frame at the same virtual time every run, so that any
difference between two frames of a scene comes from the pictures alone. It is run once on
build/assets and once on a copy whose files are replaced by the packages' bytes
(build-web/site/packages.json), at 1334x750, for each scene --start opens, and the pairs are
compared: peak signal-to-noise ratio over the frame, and the largest difference of a colour
value with both frames averaged over 5x5 pixels. Exits 1 when a scene is past the bound
package_assets.py holds each picture to (40 dB, 10 of 255).
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from package_assets import MAX_AREA_DIFF, MIN_PSNR  # noqa: E402
from PIL import Image, ImageChops, ImageFilter, ImageStat  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCENES = [("home", 4), ("selection", 5), ("easy", 5), ("normal", 5), ("list", 5), ("hard", 6),
          ("hardest", 6)]


def web_assets(site, assets, out):
    """A copy of `assets` (hard links) with every packaged file as the page gets it."""
    shutil.copytree(assets, out, copy_function=os.link)
    with open(os.path.join(site, "packages.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    changed = 0
    for entry in manifest["packages"].values():
        with open(os.path.join(site, entry["url"]), "rb") as f:
            blob = f.read()
        for rel, offset, length in entry["files"]:
            data = blob[offset:offset + length]
            path = os.path.join(out, rel)
            with open(path, "rb") as f:
                if f.read() == data:
                    continue
            os.remove(path)  # a link to build/assets: never written through
            with open(path, "wb") as f:
                f.write(data)
            changed += 1
    return changed


def shoot(assets, scene, seconds, target):
    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        subprocess.run([os.path.join(ROOT, "build/bin/animal-puzzle"), "--headless", "--size", "1334x750",
                        "--seed", "1", "--lang", "en", "--data", data, "--assets", assets,
                        "--start", scene, "--screenshot", target, "--after", str(seconds)],
                       check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def compare(a, b):
    a, b = Image.open(a).convert("RGB"), Image.open(b).convert("RGB")
    diff = ImageChops.difference(a, b)
    mse = sum(v * v for v in ImageStat.Stat(diff).rms) / 3
    psnr = math.inf if mse == 0 else 10 * math.log10(255 * 255 / mse)
    area = ImageChops.difference(a.filter(ImageFilter.BoxBlur(2)), b.filter(ImageFilter.BoxBlur(2)))
    share = sum(1 for p in diff.getdata() if p != (0, 0, 0)) / (a.width * a.height)
    return psnr, max(hi for lo, hi in area.getextrema()), share


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-web/frames"))
    os.makedirs(out, exist_ok=True)
    assets = os.path.join(ROOT, "build/assets")
    site = os.path.join(ROOT, "build-web/site")
    worst_ok = True
    with tempfile.TemporaryDirectory() as tmp:
        encoded = os.path.join(tmp, "assets")
        changed = web_assets(site, assets, encoded)
        print("%d files as the page gets them" % changed)
        for scene, seconds in SCENES:
            before = os.path.join(out, "assets-%s.png" % scene)
            after = os.path.join(out, "web-%s.png" % scene)
            for path in (before, after):
                if os.path.exists(path):
                    os.remove(path)
            shoot(assets, scene, seconds, before)
            shoot(encoded, scene, seconds, after)
            psnr, area, share = compare(before, after)
            ok = psnr >= MIN_PSNR and area <= MAX_AREA_DIFF
            worst_ok = worst_ok and ok
            print("%-10s PSNR %s, largest 5x5-area difference %d of 255, %.1f%% of pixels differ%s"
                  % (scene, "identical" if psnr == math.inf else "%.1f dB" % psnr, area, share * 100,
                     "" if ok else "  <- past the bound"))
    sys.exit(0 if worst_ok else 1)


if __name__ == "__main__":
    main()
