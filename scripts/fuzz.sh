#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs every
# one of them for a bounded time, all at once (one process each), each from its committed seeds.
#
#   scripts/fuzz.sh [SECONDS]     default: 60 seconds; scripts/test.sh runs it so, for longer runs
#                                 give more: scripts/fuzz.sh 3600
#
# The corpus each run grows is kept in build-fuzz/corpus/<Name>/ and taken up again by the next run;
# a crash leaves its input in build-fuzz/findings/<Name>/ and fails the script. Reproduce one with
# build-fuzz/fuzz/fuzz_<Name> <input>.
#
# Inputs too long to mutate at speed (streams that need minutes of frames to reach a state) live in
# fuzz/long-inputs/<Name>/: each runs once, under the same sanitizers, before its target fuzzes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DVANT_FUZZ=ON -DVANT_SANITIZE=address,undefined \
  -DVANT_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j "$(nproc)" --target vant_fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
names=()
for source in fuzz/*.cpp; do
  name=$(basename "$source" .cpp)
  corpus=$out/corpus/$name
  findings=$out/findings/$name
  mkdir -p "$corpus" "$findings"
  seeds=()
  [[ -d fuzz/corpus/$name ]] && seeds=("fuzz/corpus/$name")
  long=(fuzz/long-inputs/$name/*)
  echo "fuzz.sh: $name for ${seconds}s"
  (
    if [[ -e ${long[0]} ]]; then
      "$out/fuzz/fuzz_$name" -timeout=60 -rss_limit_mb=2048 -artifact_prefix="$findings/" "${long[@]}" || exit 1
    fi
    exec "$out/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" "${seeds[@]}"
  ) > "$out/fuzz-$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

passed=0
failed=0
for k in "${!pids[@]}"; do
  name=${names[$k]}
  if wait "${pids[$k]}"; then
    status=passed
    passed=$((passed + 1))
  else
    status=FAILED
    failed=$((failed + 1))
  fi
  log=$out/fuzz-$name.log
  figure() { grep -ah "stat::$1" "$log" | awk '{print $2}' | tail -1; }
  cov=$(grep -ahoE "cov: [0-9]+ ft: [0-9]+" "$log" | tail -1)
  echo "fuzz.sh: $name $status: $(figure number_of_executed_units) runs, $(figure average_exec_per_sec) per second," \
    "${cov:-no coverage line}, corpus $(ls "$out/corpus/$name" | wc -l), findings $(ls "$out/findings/$name" | wc -l)"
  [[ $status == FAILED ]] && tail -n 60 "$log"
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
