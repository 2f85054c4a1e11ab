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
# Two packages: what the loading and home scenes need, and what comes after (tools/web/later.txt).
if [ ! -f "$site/later.data" ] || [ build/assets/.stamp -nt "$site/later.data" ] ||
   [ tools/web/later.txt -nt "$site/later.data" ]; then
  echo "web build: packaging the assets" >&2
  /usr/bin/python3 tools/web/split_assets.py build/assets build-web/assets tools/web/later.txt >&2
  for part in first later; do
    python3 /usr/share/emscripten/tools/file_packager.py "$site/$part.data" \
      --preload "build-web/assets/$part@/assets" --js-output="$site/$part.js" >/dev/null
  done
  rm -f "$site/assets.data" "$site/assets.js"
fi
# Last, over every file now in the site: icons, manifest, the site version and its service worker.
/usr/bin/python3 tools/web/webapp.py "$site" build/assets web/sw.js >&2
echo "web build: $site ready" >&2
