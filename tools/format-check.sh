#!/usr/bin/env bash
# Checks that our C++ sources are formatted as .clang-format says (clang-format --dry-run
# -Werror); lists each file that is not. `tools/format-check.sh --fix` formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt="${CLANG_FORMAT:-clang-format}"
command -v "$fmt" >/dev/null || { echo "format check: $fmt is not installed (tools/deps.sh)" >&2; exit 1; }
# Tracked and new files, never build outputs (they are ignored by git).
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
  engine services Classes shell desktop web tests bench cmake | grep -E '\.(cpp|cc|h|hpp)$' | sort -u)
if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$fmt" -i
  echo "format: ${#files[@]} files formatted"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  "$fmt" --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -ne 0 ]; then
  echo "format check: ${#bad[@]} of ${#files[@]} files differ from .clang-format:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  echo "format check: run tools/format-check.sh --fix (clang-format $("$fmt" --version | grep -o '[0-9][0-9.]*' | head -1))" >&2
  exit 1
fi
echo "format check: ${#files[@]} files formatted as .clang-format says"
