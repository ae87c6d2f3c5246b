#!/usr/bin/env bash
# Installs what is missing (as root), builds the optimised and the sanitizer
# configuration, and runs the whole test suite in both.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/need-packages.sh g++ cmake ninja-build libgtest-dev libexpat1-dev libbenchmark-dev lighttpd curl clang-14 libclang-rt-14-dev view3dscene

jobs=$(nproc)
status=0
for cfg in release asan; do
  dir=build/$cfg
  # The test builds have low ceilings, so that the requests that meet one
  # stay quick; the sanitizer build has no memory ceiling and a processor
  # ceiling that its slower code fits in.
  if [ $cfg = release ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXO_SANITIZE=OFF -DVEXO_BENCH=ON \
      -DVEXO_CPU_CEILING_SECONDS=5 -DVEXO_MEMORY_CEILING_MB=1024 >/dev/null
  else
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXO_SANITIZE=ON \
      -DVEXO_CPU_CEILING_SECONDS=10 >/dev/null
  fi
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $cfg =="
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure || status=1
  # The load test's figures: requests per second, the slowest reply of each
  # program.
  grep -h -e 'requests per second' -e '^slowest reply' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null |
    sed "s/^/$cfg load: /" || true
done
# Every fuzz target for a bounded time (FUZZ_SECONDS each, default 60; 0
# leaves fuzzing out).
if [ "${FUZZ_SECONDS:-60}" != 0 ]; then
  echo "== fuzzing =="
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}" || status=1
fi
exit $status
