#!/usr/bin/env bash
# Times whole korageo requests and prints what each reply holds: a baseline
# to compare with.
#   bash bench/korageo_bench.sh [build-dir]
# 1. The example definitions at the default coarse level and at coarse 16
#    and 32: wall time, vertices and facets.
# 2. The superellipsoids x^n+y^n+z^n-1 of degree 6 to 12 and a set of surfaces that pass
#    through lattice vertices, lines and planes, over the default region and
#    over x, y, z in [-1, 1], each with a time limit of $KORA_BENCH_TIMEOUT
#    milliseconds (default 10000) so the run stays bounded, and killed after
#    that limit plus 30 s of wall time where the program overruns its own
#    limit (status "killed"): wall time, the status line, vertices, facets
#    and the mesh audit's open, non-manifold and misoriented sides.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/release}")"
limit="${KORA_BENCH_TIMEOUT:-10000}"
if [ ! -x "$build/korageo/korageo" ] || [ ! -x "$build/tests/support/mesh_audit" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target korageo mesh_audit >/dev/null
fi
program="$build/korageo/korageo"
audit="$build/tests/support/mesh_audit"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Runs the request file $1 into reply.txt, killed after $2 seconds (0: no
# bound); prints the wall time.
run() {
  local start end
  start=$(date +%s.%N)
  CONTENT_LENGTH=$(wc -c < "$1") timeout "${2:-0}" "$program" < "$1" > reply.txt || true
  end=$(date +%s.%N)
  awk "BEGIN{printf \"%.3f\", $end - $start}"
}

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
    seconds=$(run "$request")
    vertices=$(grep -c '^<p>' reply.txt || true)
    facets=$(grep -c '^<f>' reply.txt || true)
    printf '%-14s %-8s %10s %10s %10s\n' "$name" "$coarse" "$seconds" "$vertices" "$facets"
  done
done

echo
printf '%-12s %-7s %8s %-8s %8s %8s %8s %8s %8s %8s\n' surface region seconds status vertices facets \
  open inside nonmanif misorient
while IFS='|' read -r name equation; do
  for region in default cube; do
    bounds=""
    [ "$region" = cube ] && bounds="x=[-1,1];y=[-1,1];z=[-1,1];"
    printf '<definition name="surf">\n%s %s\n<option name="timeout" value="%s"/>\n</definition>\n<start-jvx-section/>\n' \
      "$equation" "$bounds" "$limit" > request.txt
    seconds=$(run request.txt $((limit / 1000 + 30)))
    status=$(sed -n 3p reply.txt | cut -d' ' -f1)
    grep -q '</jvx-model>' reply.txt || status=killed
    # The audit's first geometry: vertices N facets N open N (inside N)
    # non-manifold N misoriented N ... (inside: open sides that end inside
    # the region, not on its sides).
    read -r _ word vertices _ facets _ open _ inside _ nonmanifold _ misoriented _ < <("$audit" < reply.txt | head -1) || true
    [ "${word:-}" = vertices ] || vertices="" facets="" open="" inside="" nonmanifold="" misoriented=""
    inside="${inside%)}"
    printf '%-12s %-7s %8s %-8s %8s %8s %8s %8s %8s %8s\n' "$name" "$region" "$seconds" "${status:--}" \
      "${vertices:--}" "${facets:--}" "${open:--}" "${inside:--}" "${nonmanifold:--}" "${misoriented:--}"
    vertices="" facets="" open="" inside="" nonmanifold="" misoriented=""
  done
done <<'EOF'
se6|x^6+y^6+z^6-1;
se8|x^8+y^8+z^8-1;
se10|x^10+y^10+z^10-1;
se12|x^12+y^12+z^12-1;
sphere|x^2+y^2+z^2-1;
sphere0.5|x^2+y^2+z^2-0.25;
sphere0.75|x^2+y^2+z^2-0.5625;
cone|x^2+y^2-z^2;
cayley|4*(x^2+y^2+z^2)+16*x*y*z-1;
plane-x|x;
plane-x+y|x+y;
plane-z-0.5|z-0.5;
saddle|z-x*y;
cylinder|x^2+y^2-0.25;
monkey|z-x^3+3*x*y^2;
torus|(x^2+y^2+z^2+1-0.16)^2-4*(x^2+y^2);
EOF
