#!/usr/bin/env bash
# How the browser build's spoken names compare with build/assets' (sox and lame): for each name
# of one language (default english), the power of the original above 10.5 kHz (what the 24 kHz
# re-encoding's low-pass drops) relative to its whole power, and the level of the page's copy
# against the original's below that.
#   tools/web/voice_check.sh [FOLDER]   (after tools/web/build.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
folder="${1:-english}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
rms() { sox "$1" -n "${@:2}" stat 2>&1 | awk '/RMS     amplitude/ {print $3}'; }
db() { awk -v a="$1" -v b="$2" 'BEGIN { if (a <= 0) print "-inf"; else printf "%.1f", 20 * log(a / b) / log(10) }'; }
/usr/bin/python3 - "$folder" "$tmp" <<'PY'
import json, os, sys
folder, tmp = sys.argv[1], sys.argv[2]
site = "build-web/site"
m = json.load(open(os.path.join(site, "packages.json")))
p = m["packages"]["voice-" + folder]
data = open(os.path.join(site, p["url"]), "rb").read()
for name, off, n in p["files"]:
    open(os.path.join(tmp, os.path.basename(name) + ".web.mp3"), "wb").write(data[off:off + n])
PY
printf '%-12s %9s %9s %16s %16s\n' name "bytes" "page's" "above 10.5 kHz" "below 10.5 kHz"
for web in "$tmp"/*.web.mp3; do
  base="$(basename "$web" .web.mp3)"
  orig="build/assets/Music/Speaker/$folder/$base"
  lame --quiet --decode "$orig" "$tmp/o.wav"
  lame --quiet --decode "$web" "$tmp/w.wav"
  all="$(rms "$tmp/o.wav")"
  high="$(rms "$tmp/o.wav" sinc 10500)"
  low_o="$(rms "$tmp/o.wav" sinc -10500)"
  low_w="$(rms "$tmp/w.wav" sinc -10500)"
  rel="$(db "$high" "$all")"
  printf '%-12s %9d %9d %13s dB %13s dB\n' "${base%.mp3}" "$(stat -c %s "$orig")" "$(stat -c %s "$web")" \
    "$rel" "$(db "$low_w" "$low_o")"
done
