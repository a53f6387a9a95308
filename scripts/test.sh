#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every
# check: the Windows code's syntax check, the fuzzers, clang-tidy, the C++
# suites under AddressSanitizer+UBSan and under ThreadSanitizer, and last
# every suite under CTest, so the run ends with CTest's summary.
# Each stage prints the minutes:seconds since the start.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="$(nproc)"
failed=()

stage() { printf '\n==== %s  [%d:%02d]\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }

stage "installing what is missing"
"$root/scripts/install-deps.sh"
stage "building"
"$root/scripts/build.sh" -DTESSARAVINE_WERROR=ON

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

# The sanitizer builds: clang, each in a folder of its own, without the web
# interface and the benchmarks. The address build also holds the fuzzers.
# Without clang these steps are skipped.
# -O1 and line tables only: the sanitizers' usual level, with stack traces
# that name file and line, and far less to compile and link than -O2 -g.
sanitizer_build() {  # sanitizer_build DIR address|thread
  local flags="-O1 -gline-tables-only -DNDEBUG"
  CC=clang CXX=clang++ cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DTESSARAVINE_SANITIZE="$2" -DTESSARAVINE_WERROR=ON -DTESSARAVINE_BUILD_WEB=OFF \
    -DTESSARAVINE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$1" --parallel "$jobs"
}

# Fuzzers: each target run for a bounded number of inputs, side by side, one
# core each; a crash or sanitizer report fails the run.
run_fuzzers() {  # run_fuzzers BUILD_DIR
  run_fuzzer() {
    local fuzzer="$1" name dict_arg=()
    name="$(basename "$fuzzer")"
    [[ -f "$root/fuzz/$name.dict" ]] && dict_arg=(-dict="$root/fuzz/$name.dict")
    "$fuzzer" "${dict_arg[@]}" -runs="${FUZZ_RUNS:-200000}" -max_len=4096 -seed=1 >/dev/null 2>"$fuzz_dir/$name.log" \
      || { echo "fuzzing $name failed:"; cat "$fuzz_dir/$name.log"; return 1; }
    echo "fuzzing $name: passed"
  }
  export -f run_fuzzer
  export root
  export fuzz_dir="$1"
  find "$1/fuzz" -maxdepth 1 -name '*_fuzz' -type f -executable -print0 | sort -z |
    xargs -0 -n 1 -P "$jobs" bash -c 'run_fuzzer "$1"' _
}

# clang-tidy with the checks of .clang-tidy on every source of the project
# in a compile database; a finding fails the run.
run_clang_tidy() {  # run_clang_tidy BUILD_DIR
  local tidy
  tidy="$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)"
  [[ -n "$tidy" ]] || { echo "clang-tidy: not installed"; return 1; }
  # (run-clang-tidy colours its output; the log keeps the plain text.)
  "$tidy" -p "$1" -j "$jobs" -quiet "^$root/(app|shared|native-host|tests|fuzz)/.*\\.cpp\$" 2>&1 |
    sed 's/\x1b\[[0-9;]*m//g' >"$1/clang-tidy.log" || true
  if grep -qE '(warning|error): ' "$1/clang-tidy.log"; then
    grep -E -A3 '(warning|error): ' "$1/clang-tidy.log"
    echo "clang-tidy: findings above"
    return 1
  fi
  echo "clang-tidy: no findings"
}

# The C++ suites and the tests that start the real programs, under a
# sanitizer; its reports from every process (the tests and the programs they
# start) go to files, which fail the run.
sanitizer_suites() {  # sanitizer_suites BUILD_DIR address|thread
  local reports="$1/sanitizer-reports" status=0
  rm -rf "$reports" && mkdir -p "$reports"
  local supp="$root/tests/sanitizers"
  (
    cd "$1"
    export ASAN_OPTIONS="log_path=$reports/asan:detect_stack_use_after_return=1:check_initialization_order=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
    # (die_after_fork=0: the updater's tests start threads in a forked child,
    # which the thread sanitizer otherwise refuses outright.)
    export TSAN_OPTIONS="log_path=$reports/tsan:suppressions=$supp/tsan.supp:second_deadlock_stack=1:halt_on_error=1:die_after_fork=0"
    # Not these: the browser suites, the windowed ones, the installed tree,
    # and the checks that build or start nothing instrumented.
    # ThreadSanitizer's fixed memory layout clashes with the wider address
    # randomisation of some kernels: its run goes without randomisation.
    no_aslr=()
    [[ "$2" == thread ]] && setarch "$(uname -m)" -R true 2>/dev/null && no_aslr=(setarch "$(uname -m)" -R)
    "${no_aslr[@]}" ctest --output-on-failure --timeout 1800 -j "$jobs" -LE 'web|smoke' \
      -E '^(port_taken_tests|sqlcipher_fetch|include_direction|cpp_format)$'
  ) || status=1
  # Every report ends with a SUMMARY line. A log without one holds only the
  # runtime's notes (such as LeakSanitizer's "Running thread ... was not
  # suspended" when a process exits while its threads still run), shown but
  # no failure.
  local findings notes
  findings="$(grep -l 'SUMMARY: ' "$reports"/* 2>/dev/null || true)"
  notes="$(grep -L 'SUMMARY: ' "$reports"/* 2>/dev/null || true)"
  if [[ -n "$notes" ]]; then
    echo "$2 sanitizer notes (no finding):"
    # shellcheck disable=SC2086
    cat $notes
  fi
  if [[ -n "$findings" ]]; then
    echo "$2 sanitizer reports:"
    # shellcheck disable=SC2086
    cat $findings
    status=1
  fi
  return "$status"
}

if command -v clang++ >/dev/null 2>&1; then
  asan="${ASAN_BUILD_DIR:-$root/build-asan}"
  tsan="${TSAN_BUILD_DIR:-$root/build-tsan}"
  stage "building with AddressSanitizer and UBSan, and the fuzzers"
  sanitizer_build "$asan" address
  # The fuzzers run while the thread sanitizer's build is made.
  stage "fuzzing; building with ThreadSanitizer"
  run_fuzzers "$asan" >"$asan/fuzzers.log" 2>&1 &
  fuzzers=$!
  sanitizer_build "$tsan" thread
  wait "$fuzzers" || failed+=("fuzzers")
  cat "$asan/fuzzers.log"
  stage "clang-tidy"
  run_clang_tidy "$asan" || failed+=("clang-tidy")
  stage "suites under AddressSanitizer and UBSan"
  sanitizer_suites "$asan" address || failed+=("address sanitizer suites")
  stage "suites under ThreadSanitizer"
  sanitizer_suites "$tsan" thread || failed+=("thread sanitizer suites")
else
  echo "no clang: fuzzers, clang-tidy and the sanitizer runs skipped"
fi

# The suites last, so the run ends with CTest's summary.
stage "every suite"
status=0
(cd "$build" && ctest --output-on-failure --timeout 1500 -j "$jobs") || status=$?
if ((${#failed[@]})); then
  echo "Also failed: ${failed[*]} (see above)"
  status=1
fi
exit "$status"
