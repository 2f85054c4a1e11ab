#!/usr/bin/env bash
# Starts the program in a real window under Xvfb, takes a screenshot and checks it is a
# non-blank frame of the window's size.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 1600x1200x24" \
  build/bin/animal-puzzle --window --size 1334x750 --data "$out/data" \
  --screenshot "$out/window.png" --after 3 --seed 7
/usr/bin/python3 - "$out/window.png" <<'PY'
import sys
from PIL import Image, ImageStat
im = Image.open(sys.argv[1]).convert("RGB")
assert im.size == (1334, 750), f"unexpected size {im.size}"
stat = ImageStat.Stat(im)
spread = max(stat.stddev)
colours = len(im.getcolors(1 << 24) or [])
assert spread > 8 and colours > 50, f"frame looks blank (stddev {spread:.1f}, colours {colours})"
print(f"window smoke test: 1 passed, 0 failed ({im.size[0]}x{im.size[1]}, {colours} colours)")
PY
