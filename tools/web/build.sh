#!/usr/bin/env bash
# Builds the browser target into build-web/site/: the program (animal-puzzle.js + .wasm), the
# page, the assets packaged from build/assets (run tools/build.sh first), and what makes it an app
# (tools/web/webapp.py: icons, manifest, version, service worker). The site is plain
# static files: any web server can serve it.
set -euo pipefail
cd "$(dirname "$0")/../.."
PREFIX="$(tools/web/deps.sh | tail -1)"
export NODE_PATH=/usr/share/nodejs
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DAP_WERROR=ON)
echo "web build: configuring build-web (libraries from $PREFIX)" >&2
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DAP_WEB_PREFIX="$PREFIX" \
  "${extra[@]}" >build-web.log 2>&1 || { tail -30 build-web.log >&2; exit 1; }
rm -f build-web.log
cmake --build build-web -j"${AP_WEB_JOBS:-$(nproc)}" >&2
[ -f build/assets/.stamp ] || { echo "web build: build/assets is missing (run tools/build.sh)" >&2; exit 1; }
site=build-web/site
mkdir -p "$site"
cp build-web/bin/animal-puzzle.js build-web/bin/animal-puzzle.wasm "$site/"
cp web/index.html web/shell.js "$site/"
# The assets in packages (tools/web/packages.txt), pictures and spoken names re-encoded for the
# page (tools/web/package_assets.py; re-encodings cached in build-web/encoded).
if [ ! -f "$site/packages.json" ] || [ build/assets/.stamp -nt "$site/packages.json" ] ||
   [ tools/web/packages.txt -nt "$site/packages.json" ] ||
   [ tools/web/package_assets.py -nt "$site/packages.json" ]; then
  echo "web build: packaging the assets" >&2
  AP_WEB_JOBS="${AP_WEB_JOBS:-$(nproc)}" /usr/bin/python3 tools/web/package_assets.py \
    build/assets "$site" tools/web/packages.txt build-web/encoded >&2
  rm -f "$site/first.data" "$site/first.js" "$site/later.data" "$site/later.js"
fi
# Last, over every file now in the site: icons, manifest, the site version and its service worker.
/usr/bin/python3 tools/web/webapp.py "$site" build/assets web/sw.js >&2
echo "web build: $site ready" >&2
