#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for a
# bounded time, as many at once as the machine has processors and memory for
# (each target may take 3 GB: at most one per processor and one per 3 GB of
# MemAvailable, at least one), so the stage takes SECONDS for every such
# group of targets. Fails on any crash, leak, timeout (an input that
# runs 25 s; the slowest known ones take well under a second), memory past
# 3 GB or sanitizer report; the input that caused it is left in
# build/fuzz/artifacts/<target>/. The kept finds of fuzz/regressions/<target>/
# run first.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS (or FUZZ_SECONDS) is the time per target, default 60 (0: none).
# TARGETs are section, form, jvx, eqn, poly and kiro (the libraries), multi
# (the definition reader and echo), and korageo, velageo, venageo, zunageo,
# kiro3geo, kirogeo, warpgeo, filageo and crossgeo (each program from its
# intake to its printed reply); default: all. The working corpora
# live in build/fuzz/corpus/<target> and grow from run to run; they start from
# the seeds in fuzz/corpus/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${FUZZ_SECONDS:-60}
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
targets=("$@")
# libFuzzer reads a total time of 0 as no limit: 0 leaves fuzzing out.
if [ "$seconds" = 0 ]; then
  echo "fuzzing left out (0 seconds per target)"
  exit 0
fi
[ ${#targets[@]} -gt 0 ] || targets=(section form jvx eqn poly kiro multi korageo velageo venageo zunageo kiro3geo
  kirogeo warpgeo filageo crossgeo)

bash scripts/need-packages.sh clang-14 libclang-rt-14-dev cmake ninja-build libexpat1-dev

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVEXO_FUZZ=ON -DVEXO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# Short allocation stacks: the full ones of deep recursive walks fill
# memory (and slow every run) without telling more about a fault.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:quarantine_size_mb=64:malloc_context_size=6
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The longest input each target tries.
max_len() {
  case $1 in
    eqn | poly) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

dict() {
  case $1 in
    poly) echo "$root/fuzz/dict/eqn.dict" ;;
    *) echo "$root/fuzz/dict/$1.dict" ;;
  esac
}

# The memory one target may take (libFuzzer's -rss_limit_mb), and how many
# run at once.
rss_mb=3072
available_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
parallel=$(nproc)
if [ -n "$available_mb" ] && [ $((available_mb / rss_mb)) -lt "$parallel" ]; then
  parallel=$((available_mb / rss_mb))
fi
[ "$parallel" -ge 1 ] || parallel=1
echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $parallel at a time" \
  "($(nproc) processors, ${available_mb:-?} MB available)"

# One target: its earlier finds first, each must run clean; then fuzzing.
run_target() {
  local t=$1 bin corpus artifacts work log regressions
  bin="$root/$build/fuzz/fuzz_$t"
  corpus="$root/$build/corpus/$t"
  artifacts="$root/$build/artifacts/$t"
  work="$root/$build/work/$t"  # the intake frames write kora.log here
  log="$root/$build/fuzz_$t.log"
  regressions=("$root"/fuzz/regressions/"$t"/*)
  cd "$work" || return 1
  if [ -e "${regressions[0]}" ]; then
    "$bin" -timeout=25 -rss_limit_mb=$rss_mb -close_fd_mask=3 "${regressions[@]}" >"$log.regressions" 2>&1 || return 1
  fi
  "$bin" "$corpus" "$root/fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=25 -rss_limit_mb=$rss_mb -max_len="$(max_len "$t")" \
    -dict="$(dict "$t")" -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$log" 2>&1
}

status=0
running=0
for t in "${targets[@]}"; do
  log="$root/$build/fuzz_$t.log"
  mkdir -p "$root/$build/corpus/$t" "$root/$build/artifacts/$t" "$root/$build/work/$t"
  rm -f "$log" "$log.regressions" "$log.status"
  # A free place first: at most $parallel targets run at once.
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  running=$((running + 1))
  (
    if run_target "$t"; then echo 0; else echo 1; fi >"$log.status"
  ) &
done
wait

for t in "${targets[@]}"; do
  log="$root/$build/fuzz_$t.log"
  if [ "$(cat "$log.status" 2>/dev/null)" = 0 ]; then
    echo "fuzz_$t: clean, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs in ${seconds}s"
  else
    status=1
    echo "fuzz_$t: FAILED" >&2
    if [ -s "$log" ]; then tail -n 60 "$log" >&2; elif [ -s "$log.regressions" ]; then tail -n 40 "$log.regressions" >&2; fi
    echo "inputs kept in $build/artifacts/$t/; add them to fuzz/regressions/$t/ once fixed" >&2
  fi
done
exit $status
