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

# Fuzzers: a separate clang build with sanitizers, each target run for a
# bounded number of inputs; a crash or sanitizer report fails the script.
# Without clang this step is skipped.
if command -v clang++ >/dev/null 2>&1; then
  fuzz_build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSARAVINE_SANITIZE=ON -DTESSARAVINE_BUILD_APP=OFF -DTESSARAVINE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$fuzz_build" --target fuzzers --parallel "$(nproc)"
  # The fuzzers run side by side, each on one core; the first failure's log is printed.
  run_fuzzer() {
    local fuzzer="$1" name dict_arg=()
    name="$(basename "$fuzzer")"
    [[ -f "$root/fuzz/$name.dict" ]] && dict_arg=(-dict="$root/fuzz/$name.dict")
    echo "fuzzing $name"
    "$fuzzer" "${dict_arg[@]}" -runs="${FUZZ_RUNS:-200000}" -max_len=4096 -seed=1 >/dev/null 2>"$fuzz_build/$name.log" \
      || { cat "$fuzz_build/$name.log"; return 1; }
  }
  export -f run_fuzzer
  export root fuzz_build
  find "$fuzz_build/fuzz" -maxdepth 1 -name '*_fuzz' -type f -executable -print0 | sort -z |
    xargs -0 -n 1 -P "$(nproc)" bash -c 'run_fuzzer "$1"' _
fi

# The suites last, so the run ends with CTest's summary.
cd "$build"
ctest --output-on-failure --timeout 1500 -j "$(nproc)"
