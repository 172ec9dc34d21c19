#!/usr/bin/env bash
# make fuzz: builds the libFuzzer harnesses with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for FUZZ_SECONDS (default 60), as
# many at once as there are processors. Each harness grows its own corpus in
# build/fuzz/corpus/NAME, starting from the seeds in fuzz/corpus/NAME (and the
# message fixtures where they fit); an input that fails is saved in
# build/fuzz/crashes/NAME/ (copy it into fuzz/crashes/NAME/ with the fix, so
# that make test replays it). Prints the executions and coverage of each
# harness, this run and in total so far. FUZZERS="dates mutf7" picks harnesses;
# FUZZ_SECONDS_<name> (exported) gives one harness a time of its own;
# FUZZ_JOBS sets how many run at once; FUZZ_MAX_LEN caps the size of an input
# (4096 bytes: enough for every structure the parsers know, and small inputs
# run many times faster). Several runs may go on at once, even of one harness:
# each keeps its own logs, and they share the corpus as libFuzzer intends.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
export FUZZ_SECONDS=${FUZZ_SECONDS:-60} FUZZ_MAX_LEN=${FUZZ_MAX_LEN:-4096}
jobs=${FUZZ_JOBS:-$(nproc)}
# No allocation stacks, no filling of new blocks and a smaller quarantine: the
# harnesses allocate much, and these make them run about twice as fast while
# every error is still caught. Replaying a saved input with the defaults
# (make test does) gives the full report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0:max_malloc_fill_size=0:quarantine_size_mb=16}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQF_FUZZ=ON -DQF_TESTS=OFF >/dev/null || exit 2
cmake --build "$build" --target fuzzers -j "$(nproc)" || exit 2

# Attachments go to temporary files: keep them in memory-backed storage when there is some.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

run_one() {
  local build=$1 run=$2 name=$3
  local own="FUZZ_SECONDS_$name"
  local seconds=${!own:-$FUZZ_SECONDS}
  mkdir -p "$build/corpus/$name" "$build/crashes/$name"
  # shellcheck disable=SC2046
  "$build/fuzz/${name}_fuzzer" "$build/corpus/$name" $(cat "$build/fuzz-seeds/$name") \
    -max_total_time="$seconds" -max_len="$FUZZ_MAX_LEN" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$name/" >"$build/logs/$name.$run.log" 2>&1
  echo $? > "$build/logs/$name.$run.status"
}
export -f run_one
names=${FUZZERS:-$(ls "$build/fuzz-seeds")}
run=$$
mkdir -p "$build/logs"
printf '%s\n' $names | xargs -P "$jobs" -I{} bash -c 'run_one "$0" "$1" "$2"' "$build" "$run" {}

totals=$build/executions.tsv
touch "$totals"
exec 9>"$totals.lock"
flock 9
failed=0
printf '%-20s %12s %14s %8s %8s  %s\n' harness "this run" "in total" cov ft result
for name in $names; do
  log=$build/logs/$name.$run.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  runs=${runs:-0}
  stats=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$stats")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$stats")
  before=$(awk -v n="$name" '$1 == n { print $2 }' "$totals")
  total=$(( ${before:-0} + runs ))
  grep -v "^$name	" "$totals" > "$totals.new"
  printf '%s\t%s\n' "$name" "$total" >> "$totals.new"
  mv "$totals.new" "$totals"
  result=ok
  if [ "$(cat "$build/logs/$name.$run.status")" != 0 ]; then result="FAILED, see $log"; failed=1; fi
  printf '%-20s %12s %14s %8s %8s  %s\n' "$name" "$runs" "$total" "${cov:--}" "${ft:--}" "$result"
done
exit $failed
