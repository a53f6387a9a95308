#!/usr/bin/env bash
# Installs what is missing, builds, and runs every suite under CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

# The Windows-only platform code must at least compile: a syntax check with
# the mingw-w64 cross compiler, skipped where it is not installed.
cross="$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)"
if [[ -n "$cross" ]]; then
  shopt -s nullglob
  for source in "$root"/app/platform/windows/*.cpp; do
    "$cross" -std=c++20 -fsyntax-only -Wall -Wextra -I"$root" "$source"
  done
  shopt -u nullglob
  echo "Windows platform code: syntax check passed"
else
  echo "Windows platform code: no mingw-w64 cross compiler, syntax check skipped"
fi

cd "$build"
ctest --output-on-failure --timeout 1500 -j "$(nproc)"
