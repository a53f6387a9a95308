#!/usr/bin/env bash
# Installs what is missing, builds, and runs every suite under CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

# Fuzz targets: a separate clang build with ASan/UBSan, each target run for a
# bounded number of inputs.
fuzz_build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTESSARAVINE_SANITIZE=ON \
  -DTESSARAVINE_BUILD_APP=OFF -DTESSARAVINE_BUILD_BENCH=OFF >/dev/null
for source in "$root"/fuzz/*_fuzz.cpp; do
  target="$(basename "$source" .cpp)"
  cmake --build "$fuzz_build" --target "$target" --parallel "$(nproc)"
  "$fuzz_build/fuzz/$target" -runs=20000 -max_total_time=120 -rss_limit_mb=2048
done

cd "$build"
ctest --output-on-failure --timeout 1500 -j "$(nproc)"
