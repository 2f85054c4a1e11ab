#!/usr/bin/env bash
# Installs the Debian packages the build, the asset generator, the tests and the Debian package
# (tools/package.sh and its checks) need, if missing.
set -euo pipefail
PKGS=(cmake ninja-build g++ pkg-config
      libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
      libchipmunk-dev rapidjson-dev libplist-dev libcurl4-openssl-dev zlib1g-dev libssl-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      python3-pil fonts-noto-color-emoji fonts-noto-cjk fonts-dejavu-core fonts-thai-tlwg
      espeak-ng sox lame clang libclang-rt-14-dev
      dpkg-dev help2man lintian desktop-file-utils appstream)
# CI's extra checks: the window smoke test (Xvfb) and the format check (clang-format).
if [ "${AP_WITH_CI_TOOLS:-0}" = 1 ]; then
  PKGS+=(xvfb xauth clang-format)
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing Debian packages: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
