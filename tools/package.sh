#!/usr/bin/env bash
# Builds the Debian package BUILD/animal-puzzle_<version>_<arch>.deb from a release build
# folder (default build/, built first when it is missing): installs into a staging root under
# /usr, adds the Debian files (control with its dependencies computed from the binary by
# dpkg-shlibdeps, copyright, changelog, md5sums) and packs it owned by root. It also writes the
# AppStream screenshots, taken by the staged program itself, into BUILD/package/screenshots/.
#
#   tools/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
BUILD=$(realpath -m "${1:-build}")
NAME=animal-puzzle

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  [ "$BUILD" = "$SRC/build" ] || { echo "package: $BUILD is not a build folder" >&2; exit 1; }
  tools/build.sh release
fi
cmake --build "$BUILD" --target animal-puzzle assets manpage >/dev/null

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
LOGGED=$(dpkg-parsechangelog -l packaging/changelog -S Version)
if [ "$VERSION" != "$LOGGED" ]; then
  echo "package: the project is version $VERSION but packaging/changelog's top entry is $LOGGED" >&2
  exit 1
fi
ARCH=$(dpkg --print-architecture)
WORK=$BUILD/package
ROOT=$WORK/root
DEB=$BUILD/${NAME}_${VERSION}_${ARCH}.deb
rm -rf "$ROOT"
mkdir -p "$ROOT"

DESTDIR=$ROOT cmake --install "$BUILD" --prefix /usr >/dev/null
# As Debian's own packaging strips: symbols, the compiler's comment and notes.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$ROOT/usr/games/$NAME"
DOC=$ROOT/usr/share/doc/$NAME
install -d "$DOC"
install -m 0644 packaging/copyright "$DOC/copyright"
gzip -9n -c packaging/changelog >"$DOC/changelog.gz"
find "$ROOT/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9nf {} +
# Whatever the umask was: folders 0755, files 0644, the program 0755.
find "$ROOT" -type d -exec chmod 0755 {} +
find "$ROOT" -type f -exec chmod 0644 {} +
chmod 0755 "$ROOT/usr/games/$NAME"

# dpkg-shlibdeps reads a source package's control file: give it a minimal one.
SHLIBS=$WORK/shlibs
rm -rf "$SHLIBS"
mkdir -p "$SHLIBS/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$NAME" "$NAME" >"$SHLIBS/debian/control"
DEPENDS=$(cd "$SHLIBS" && dpkg-shlibdeps -O "$ROOT/usr/games/$NAME" 2>/dev/null |
          sed -n 's/^shlibs:Depends=//p')
[ -n "$DEPENDS" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

install -d "$ROOT/DEBIAN"
SIZE=$(du -sk --apparent-size "$ROOT/usr" | cut -f1)
cat >"$ROOT/DEBIAN/control" <<EOF
Package: $NAME
Version: $VERSION
Architecture: $ARCH
Maintainer: Example Kids Studio <packages@example.invalid>
Installed-Size: $SIZE
Depends: $DEPENDS
Section: games
Priority: optional
Homepage: https://www.example.invalid
Description: animal puzzle game for young children
 A puzzle game for young children with thirty-six animals, in four
 difficulties: Easy (drag the right one of three pictures onto an animal's
 shadow), Normal (three animals onto their habitats), Hard and Hardest (one
 animal picture cut into four to seven pieces that fly apart).
 .
 Correct drops snap in with a chime and sparkles; a finished picture is
 celebrated with eggs or soap bubbles to tap, and the animal's name is spoken
 in one of fourteen languages. The game shows interstitial advertisements
 between puzzles and has no in-app purchases.
EOF
(cd "$ROOT" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$ROOT/DEBIAN/md5sums"
chmod 0644 "$ROOT/DEBIAN/control" "$ROOT/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$ROOT" "$DEB" >/dev/null
echo "package: wrote $DEB"

# The AppStream screenshots, by the staged program from its own installed assets.
SHOTS=$WORK/screenshots
DATA=$(mktemp -d)
trap 'rm -rf "$DATA"' EXIT
rm -rf "$SHOTS"
mkdir -p "$SHOTS"
pids=()
for shot in home:4 easy:3 normal:3 hard:6; do
  scene=${shot%%:*}
  SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
    "$ROOT/usr/games/$NAME" --headless --size 1334x750 --seed 1 --offline --lang en \
    --data "$DATA/$scene" --start "$scene" --after "${shot#*:}" \
    --screenshot "$SHOTS/$scene.png" >/dev/null 2>"$DATA/$scene.log" &
  pids+=($!)
done
for p in "${pids[@]}"; do
  wait "$p" || { echo "package: a screenshot run failed:" >&2; cat "$DATA"/*.log >&2; exit 1; }
done
echo "package: wrote the AppStream screenshots into $SHOTS"
