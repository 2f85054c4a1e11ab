#!/usr/bin/env bash
# Configures and builds a preset (default release) into build/; generates the assets.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DAP_WERROR=ON)
cmake --preset "$preset" "${extra[@]}" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
