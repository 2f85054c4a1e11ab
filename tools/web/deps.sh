#!/usr/bin/env bash
# Installs what the browser build needs and cross-builds its libraries once.
#
# Debian packages: emscripten, node-acorn (its optimizer), chromium (the tests' browser).
# npm: puppeteer-core, and pixi.js for the benchmarks' peer page (a development dependency),
# pinned by tools/web/package-lock.json, into tools/web/node_modules.
# Libraries: the Debian source packages of SDL2, SDL2_image, SDL2_mixer, SDL2_ttf, FreeType,
# Chipmunk2D, zlib, libplist and RapidJSON, at the versions below, fetched through a private
# apt sources list (the machine's apt setup is left alone; apt checks the signed hashes) and
# built with emscripten into a cache folder keyed by those versions, outside the clone:
#   $AP_WEB_CACHE, else /var/cache/animal-puzzle-web when writable, else ~/.cache/...
# Prints the prefix (the last line of its output) for tools/web/build.sh.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"

PKGS=(emscripten node-acorn chromium)
SOURCES=(libsdl2=2.26.5+dfsg-1 libsdl2-image=2.6.3+dfsg-1 libsdl2-mixer=2.6.2+dfsg-2
         libsdl2-ttf=2.20.1+dfsg-2 freetype=2.12.1+dfsg-5+deb12u4 chipmunk=7.0.3-5
         zlib=1:1.2.13.dfsg-1 libplist=2.2.0-6 rapidjson=1.1.0+dfsg2-7.1)

say() { echo "web deps: $*" >&2; }

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing Debian packages: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if [ ! -f "$HERE/node_modules/puppeteer-core/package.json" ] ||
   [ ! -f "$HERE/node_modules/pixi.js/package.json" ]; then
  say "installing puppeteer-core and pixi.js from npm (pinned by package-lock.json)"
  (cd "$HERE" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >&2)
fi

export NODE_PATH=/usr/share/nodejs
EMVER="$(emcc --version | sed -n 1p)"  # sed reads it all: head would close the pipe early
KEY="$( (printf '%s\n' "${SOURCES[@]}" "$EMVER"; sed -n '/^# --- build ---/,$p' "$0") | sha256sum | cut -c1-16)"
if [ -n "${AP_WEB_CACHE:-}" ]; then
  ROOT="$AP_WEB_CACHE"
elif mkdir -p /var/cache/animal-puzzle-web 2>/dev/null && [ -w /var/cache/animal-puzzle-web ]; then
  ROOT=/var/cache/animal-puzzle-web
else
  ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/animal-puzzle-web"
fi
CACHE="$ROOT/$KEY"
PREFIX="$CACHE/prefix"
if [ -f "$CACHE/done" ]; then
  echo "$PREFIX"
  exit 0
fi

# --- build ---
say "cross-building the libraries into $CACHE (once per version set; minutes on two cores)"
mkdir -p "$CACHE/apt/lists/partial" "$CACHE/apt/cache/archives/partial" "$CACHE/src" "$PREFIX"
cat >"$CACHE/apt/sources.list" <<'EOF'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
EOF
APT=(-o "Dir::Etc::SourceList=$CACHE/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
     -o "Dir::State::Lists=$CACHE/apt/lists" -o "Dir::Cache=$CACHE/apt/cache"
     -o APT::Sandbox::User=root)
JOBS="${AP_WEB_JOBS:-4}"
cd "$CACHE/src"
if [ ! -f fetched ]; then
  say "[1/10] fetching Debian sources: ${SOURCES[*]}"
  apt-get "${APT[@]}" -qq update >&2
  apt-get "${APT[@]}" -qq source --download-only "${SOURCES[@]}" >&2
  # apt has checked each file against the signed index; unpack quietly.
  for d in *.dsc; do dpkg-source -x --skip-patches "$d" >>"$CACHE/unpack.log" 2>&1; done
  touch fetched
fi
src() { ls -d "$CACHE/src/$1"-[0-9]*/ | head -1; }
CM=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX"
    -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS=-O2)
cmake_lib() {  # step name source-dir cmake-args...
  local step="$1" name="$2" dir="$3"; shift 3
  [ -f "$CACHE/$name.done" ] && return 0
  say "[$step/10] building $name"
  rm -rf "$CACHE/build-$name"
  emcmake cmake -S "$dir" -B "$CACHE/build-$name" -G Ninja "${CM[@]}" "$@" >"$CACHE/$name.log" 2>&1 ||
    { tail -30 "$CACHE/$name.log" >&2; exit 1; }
  cmake --build "$CACHE/build-$name" -j"$JOBS" >>"$CACHE/$name.log" 2>&1 &&
    cmake --install "$CACHE/build-$name" >>"$CACHE/$name.log" 2>&1 ||
    { tail -30 "$CACHE/$name.log" >&2; exit 1; }
  touch "$CACHE/$name.done"
}

c_lib() {  # step name output-archive include-dir sources... (libraries whose own setup does not fit)
  local step="$1" name="$2" out="$3"; shift 3
  [ -f "$CACHE/$name.done" ] && return 0
  say "[$step/10] building $name"
  rm -rf "$CACHE/build-$name" && mkdir -p "$CACHE/build-$name" "$PREFIX/lib" "$PREFIX/include"
  local f
  for f in "$@"; do
    case "$f" in -*) continue ;; esac
    emcc -O2 $(printf '%s\n' "$@" | grep '^-' | tr '\n' ' ') -c "$f" \
      -o "$CACHE/build-$name/$(basename "$f" .c).o" 2>>"$CACHE/$name.log" ||
      { tail -30 "$CACHE/$name.log" >&2; exit 1; }
  done
  emar rcs "$PREFIX/lib/$out" "$CACHE/build-$name"/*.o
  touch "$CACHE/$name.done"
}

# zlib's CMake setup names Windows files the Debian source leaves out.
z="$(src zlib)"
c_lib 2 zlib libz.a "$z"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c -DHAVE_UNISTD_H
cp "$z"/zlib.h "$z"/zconf.h "$PREFIX/include/"
cmake_lib 3 sdl2 "$(src libsdl2)" -DSDL_STATIC=ON -DSDL_SHARED=OFF -DSDL_TEST=OFF
cmake_lib 4 sdl2_image "$(src libsdl2-image)" -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF \
  -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_XCF=OFF \
  -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
cmake_lib 5 sdl2_mixer "$(src libsdl2-mixer)" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON
# FreeType uses the zlib above (its own copy would clash with it at link time).
cmake_lib 6 freetype "$(src freetype)" -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$PREFIX/lib/libz.a" \
  -DZLIB_INCLUDE_DIR="$PREFIX/include" -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cmake_lib 7 sdl2_ttf "$(src libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF \
  -DSDL2TTF_HARFBUZZ=OFF
cmake_lib 8 chipmunk "$(src chipmunk)" -DBUILD_DEMOS=OFF -DBUILD_SHARED=OFF -DBUILD_STATIC=ON \
  -DINSTALL_STATIC=ON

# libplist's autotools setup needs a bootstrap; its C library is a handful of files.
p="$(src libplist)"
c_lib 9 plist libplist-2.0.a "$p"/src/*.c "$p"/libcnary/node.c "$p"/libcnary/node_list.c \
  -DHAVE_MEMMEM -DHAVE_LOCALTIME_R -DHAVE_GMTIME_R -DHAVE_TM_TM_GMTOFF -DHAVE_TM_TM_ZONE \
  -I"$p/include" -I"$p/src" -I"$p/libcnary/include"
cp -r "$p/include/plist" "$PREFIX/include/"

say "[10/10] RapidJSON headers"
cp -r "$(src rapidjson)/include/rapidjson" "$PREFIX/include/"
touch "$CACHE/done"
say "libraries ready in $PREFIX"
echo "$PREFIX"
