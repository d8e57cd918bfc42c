#!/usr/bin/env bash
# Builds and runs every test: a normal build, then AddressSanitizer with UndefinedBehaviorSanitizer,
# then the threaded tests under ThreadSanitizer. Meanwhile every fuzz target runs for a minute
# (scripts/fuzz.sh); a finding fails the run like a failed test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

build() { # dir, target, extra cmake args...
  local dir=$1 target=$2; shift 2
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target"
}

build build all
# The threaded tests run on their own after the others: they wait on real devices' time-outs.
ctest --test-dir build --output-on-failure -j "$jobs" -LE threads
ctest --test-dir build --output-on-failure -L threads

# The fuzzers build and run beside the sanitizer builds; their report comes at the end.
mkdir -p build-fuzz
scripts/fuzz.sh 60 > build-fuzz/fuzz.log 2>&1 &
fuzzer=$!
trap 'kill $fuzzer 2>/dev/null || true' EXIT

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build build-asan all -DVANT_SANITIZE=address,undefined -DVANT_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE threads
ctest --test-dir build-asan --output-on-failure -L threads

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
build build-tsan test_threads -DVANT_SANITIZE=thread -DVANT_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

if wait "$fuzzer"; then fuzzed=0; else fuzzed=1; fi
if ((fuzzed)); then
  cat build-fuzz/fuzz.log
  echo "a fuzz target failed or could not be built: see build-fuzz/findings/"
  exit 1
fi
grep -E "^fuzz(.sh)?:" build-fuzz/fuzz.log
