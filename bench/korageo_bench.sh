#!/usr/bin/env bash
# Times whole korageo requests on the example definitions at the default
# coarse level and at coarse 16 and 32, and prints the wall time and the
# number of vertices and facets of each reply: a baseline to compare with.
#   bash bench/korageo_bench.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
if [ ! -x "$build/korageo/korageo" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target korageo >/dev/null
fi
program="$build/korageo/korageo"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '%-14s %-8s %10s %10s %10s\n' example coarse seconds vertices facets
for example in "$root"/examples/korageo/*.txt; do
  name="$(basename "$example" .txt)"
  for coarse in default 16 32; do
    request="$work/request.txt"
    if [ "$coarse" = default ]; then
      cp "$example" "$request"
    else
      # The option goes into the first block, with a time limit generous
      # enough for the finer levels.
      sed "0,/<\/definition>/s##<option name=\"coarse\" value=\"$coarse\"/>\n<option name=\"timeout\" value=\"600000\"/>\n</definition>#" \
        "$example" > "$request"
    fi
    # JVX replies are counted; other forms are timed only.
    start=$(date +%s.%N)
    CONTENT_LENGTH=$(wc -c < "$request") "$program" < "$request" > reply.txt
    end=$(date +%s.%N)
    vertices=$(grep -c '^<p>' reply.txt || true)
    facets=$(grep -c '^<f>' reply.txt || true)
    printf '%-14s %-8s %10.3f %10s %10s\n' "$name" "$coarse" "$(awk "BEGIN{print $end - $start}")" "$vertices" "$facets"
  done
done
