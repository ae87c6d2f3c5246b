#!/usr/bin/env bash
# Times whole korageo requests, prints what each reply holds and compares
# korageo with a plain uniform-grid mesher: a baseline to compare with.
#   bash bench/korageo_bench.sh [build-dir]
# The build directory (default build/korageo-bench) is configured as a
# release build with the site's default ceilings, not the low ones of the
# test builds, and gets korageo, the mesh audit and the uniform-grid mesher.
# Every request has a time limit of $KORA_BENCH_TIMEOUT milliseconds
# (default and most 100000, the largest korageo takes) and is killed after
# that limit plus 30 s of wall time where the program overruns it (status
# "killed"). Each time is the shortest of $KORA_BENCH_RUNS runs (default 3).
# 1. The example definitions at the default coarse level and at coarse 16
#    and 32.
# 2. The surfaces of the speed figure (sphere, torus and Cayley cubic at
#    coarse 64, the degree-12 superellipsoid at the default levels, the
#    Kummer quartic at coarse 32), then superellipsoids and surfaces through
#    lattice vertices, lines and planes over the default region and over x,
#    y, z in [-1, 1].
# Each row: wall time, the status line's first word, vertices, facets and the
# mesh audit's open sides (and of these the ones off the region's sides),
# non-manifold sides, misoriented sides, zero-area facets and pieces; then
# the uniform mesher's grid size for about korageo's vertex count, its time,
# korageo's time over it, and the same audit counts of its mesh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/korageo-bench}")"
limit="${KORA_BENCH_TIMEOUT:-100000}"
[ "$limit" -le 100000 ] || limit=100000
runs="${KORA_BENCH_RUNS:-3}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXO_SANITIZE=OFF -DVEXO_BENCH=ON >/dev/null
fi
cmake --build "$build" --target korageo mesh_audit korageo_uniform >/dev/null
program="$build/korageo/korageo"
audit="$build/tests/support/mesh_audit"
uniform="$build/bench/korageo_uniform"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Seconds since the epoch, with nanoseconds.
now() { date +%s.%N; }

# Runs the request file $1 $runs times into reply.txt, each killed after
# $2 seconds; prints the shortest wall time.
run() {
  local best="" start end t
  for _ in $(seq "$runs"); do
    start=$(now)
    CONTENT_LENGTH=$(wc -c < "$1") timeout "$2" "$program" < "$1" > reply.txt || true
    end=$(now)
    t=$(awk "BEGIN{printf \"%.3f\", $end - $start}")
    best=$(awk "BEGIN{b=\"$best\"; print (b == \"\" || $t < b) ? $t : b}")
  done
  echo "$best"
}

# The uniform mesher on grid $2 for the equation and box in $1 into
# uniform.txt, $runs times; prints the shortest wall time.
run_uniform() {
  local best="" start end t
  for _ in $(seq "$runs"); do
    start=$(now)
    # shellcheck disable=SC2086
    "$uniform" $1 --grid "$2" > uniform.txt || true
    end=$(now)
    t=$(awk "BEGIN{printf \"%.3f\", $end - $start}")
    best=$(awk "BEGIN{b=\"$best\"; print (b == \"\" || $t < b) ? $t : b}")
  done
  echo "$best"
}

# The audit of the first geometry of file $1 as "vertices facets open inside
# nonmanifold misoriented degenerate pieces" ("-" each when there is none).
audit_counts() {
  local _ word vertices facets open inside nonmanifold misoriented degenerate pieces
  read -r _ word vertices _ facets _ open _ inside _ nonmanifold _ misoriented _ _ _ degenerate _ pieces _ \
    < <("$audit" < "$1" | grep -m1 ' vertices ') || true
  if [ "${word:-}" != vertices ]; then
    echo "- - - - - - - -"
    return
  fi
  echo "$vertices $facets $open ${inside%)} $nonmanifold $misoriented $degenerate $pieces"
}

# One row: name $1, region $2 (default or cube), equation $3, coarse level
# $4 (default: none given).
row() {
  local name=$1 region=$2 equation=$3 coarse=$4 bounds="" options="" box seconds status
  local vertices facets open inside nonmanifold misoriented degenerate pieces grid useconds ratio u
  box="-1.14 1.03 -1.13 1.04 -1.12 1.05"
  if [ "$region" = cube ]; then
    bounds="x=[-1,1];y=[-1,1];z=[-1,1];"
    box="-1 1 -1 1 -1 1"
  fi
  [ "$coarse" = default ] || options="<option name=\"coarse\" value=\"$coarse\"/>"
  printf '<definition name="surf">\n%s %s\n%s\n<option name="timeout" value="%s"/>\n</definition>\n<start-jvx-section/>\n' \
    "$equation" "$bounds" "$options" "$limit" > request.txt
  seconds=$(run request.txt $((limit / 1000 + 30)))
  status=$(sed -n 3p reply.txt | cut -d' ' -f1)
  grep -q '</jvx-model>' reply.txt || status=killed
  read -r vertices facets open inside nonmanifold misoriented degenerate pieces < <(audit_counts reply.txt)
  grid="-" useconds="-" ratio="-" u="- - - - - -"
  if [ "$vertices" != - ] && [ "$vertices" -gt 0 ]; then
    grid=$("$uniform" "${equation%;}" $box --vertices "$vertices")
    useconds=$(run_uniform "${equation%;} $box" "$grid")
    ratio=$(awk "BEGIN{u = $useconds; printf(\"%.1f\", (u > 0) ? $seconds / u : 0)}")
    read -r _ _ uopen _ unonmanifold _ udegenerate upieces < <(audit_counts uniform.txt)
    u="$uopen $unonmanifold $udegenerate $upieces"
  fi
  printf '%-10s %-7s %-7s %7s %-7s %7s %7s %6s %6s %6s %6s %6s %6s | %5s %7s %6s %s\n' "$name" "$region" \
    "$coarse" "$seconds" "${status:--}" "$vertices" "$facets" "$open" "$inside" "$nonmanifold" \
    "$misoriented" "$degenerate" "$pieces" "$grid" "$useconds" "$ratio" "$u"
}

header() {
  printf '%-10s %-7s %-7s %7s %-7s %7s %7s %6s %6s %6s %6s %6s %6s | %5s %7s %6s %s\n' surface region \
    coarse seconds status vertices facets open inside nonman misor zero pieces grid seconds ratio \
    "open nonman zero pieces"
}

echo "korageo examples (as they are, with a coarse level and the time limit)"
printf '%-10s %-7s %7s %-7s %7s %7s %6s %6s %6s %6s %6s %6s\n' example coarse seconds status vertices \
  facets open inside nonman misor zero pieces
for example in "$root"/examples/korageo/*.txt; do
  name="$(basename "$example" .txt)"
  for coarse in default 16 32; do
    options="<option name=\"timeout\" value=\"$limit\"/>"
    [ "$coarse" = default ] || options="<option name=\"coarse\" value=\"$coarse\"/>\n$options"
    # The options go into the first block.
    sed "0,/<\/definition>/s##$options\n</definition>#" "$example" > request.txt
    seconds=$(run request.txt $((limit / 1000 + 30)))
    status=$(sed -n 3p reply.txt | cut -d' ' -f1)
    # Only JVX replies are audited; other forms are timed only.
    read -r vertices facets open inside nonmanifold misoriented degenerate pieces < <(audit_counts reply.txt)
    printf '%-10s %-7s %7s %-7s %7s %7s %6s %6s %6s %6s %6s %6s\n' "$name" "$coarse" "$seconds" \
      "${status:--}" "$vertices" "$facets" "$open" "$inside" "$nonmanifold" "$misoriented" \
      "$degenerate" "$pieces"
  done
done

echo
echo "speed figure"
header
row sphere default 'x^2+y^2+z^2-1;' 64
row torus default '(x^2+y^2+z^2+1-0.16)^2-4*(x^2+y^2);' 64
row cayley default '4*(x^2+y^2+z^2)+16*x*y*z-1;' 64
row se12 default 'x^12+y^12+z^12-1;' default
row kummer default '(x^2+y^2+z^2-2.0)^2-2*(1-z-1.41421356*x)*(1-z+1.41421356*x)*(1+z+1.41421356*y)*(1+z-1.41421356*y);' 32

echo
echo "surfaces"
header
while IFS='|' read -r name equation; do
  for region in default cube; do
    row "$name" "$region" "$equation" default
  done
done <<'EOF'
se6|x^6+y^6+z^6-1;
se8|x^8+y^8+z^8-1;
se10|x^10+y^10+z^10-1;
se12|x^12+y^12+z^12-1;
se12-0.5|x^12+y^12+z^12-0.5;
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
