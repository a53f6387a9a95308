#!/usr/bin/env bash
# Configures and builds into build/ (BUILD_DIR overrides): everything, or
# with --no-tests only the programs (no test suites, fuzzers or benchmarks),
# as an installation needs. Further arguments go to CMake.
#
# usage: scripts/build.sh [--no-tests] [CMAKE_OPTIONS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

suites=ON
if [[ "${1:-}" == --no-tests ]]; then
  suites=OFF
  shift
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DTESSARAVINE_BUILD_TESTS="$suites" -DTESSARAVINE_BUILD_BENCH="$suites" "$@"
cmake --build "$build" --parallel "$(nproc)"
