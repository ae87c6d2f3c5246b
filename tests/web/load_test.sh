#!/usr/bin/env bash
# All programs under a mixed load behind one lighttpd: CLIENTS requests at
# once, TOTAL in all, all run in the one working directory of the site. They
# are taken in turn from the request files named (a folder stands for its
# *.txt files) and an empty request to every installed program; after
# "--ceiling COUNT", COUNT of them are taken in turn from the request files
# that follow, which meet the processor ceiling of the build, spread evenly
# over the first half of the run, so that the others keep coming while they
# work. Every reply must come with status 200 and equal the reply of
# the same request run alone, the log files must hold no NUL byte and the
# error files no sanitizer report, and nothing may stay behind but the
# request log and the error file. Prints the requests per second and, for
# every program, its slowest reply, the ceiling replies apart.
#   load_test.sh BUILD_DIR CGI_DIR SITE_CONF CMAKE TOTAL CLIENTS REQUEST...
#     [--ceiling COUNT REQUEST...]
source "$(dirname "$0")/web_server.sh"

web_init "$1" "$2" "$3" "$4"
total=$5 clients=$6
shift 6

# The kinds of request: program, key and the request file; the ceiling
# kinds' numbers apart.
progs=() keys=() files=() plain=() heavy=()
heavy_count=0
add_kind() {
  progs+=("$1")
  keys+=("$1.$2")
  files+=("$3")
}
add_files() {
  local arg request list
  for arg in "$@"; do
    if [ -d "$arg" ]; then list=("$arg"/*.txt); else list=("$arg"); fi
    for request in "${list[@]}"; do
      [ -f "$request" ] || web_fail "no request file $request"
      add_kind "$(request_program "$request")" "$(basename "$request" .txt)" "$(realpath "$request")"
    done
  done
}
normal=()
while [ $# -gt 0 ] && [ "$1" != --ceiling ]; do
  normal+=("$1")
  shift
done
[ ${#normal[@]} -gt 0 ] || web_fail "no request files"
add_files "${normal[@]}"
for prog in "${WEB_PROGRAMS[@]}"; do
  add_kind "$prog" _empty "$WEB_DIR/empty.txt"
done
plain=($(seq 0 $((${#keys[@]} - 1))))
if [ $# -gt 0 ]; then
  heavy_count=$2
  shift 2
  [ $# -gt 0 ] || web_fail "no request files after --ceiling"
  first=${#keys[@]}
  add_files "$@"
  heavy=($(seq "$first" $((${#keys[@]} - 1))))
  [ "$heavy_count" -lt "$total" ] || web_fail "more ceiling requests than requests"
fi
kinds=${#keys[@]}
for k in "${!keys[@]}"; do
  for j in "${!keys[@]}"; do
    [ "$j" -lt "$k" ] && [ "${keys[$j]}" = "${keys[$k]}" ] && web_fail "two request files named ${keys[$k]}"
  done
done

# The references, each request run alone: the ceiling kinds at the same
# time as each other (each takes the whole processor ceiling), the others
# one after another.
pids=()
for k in "${heavy[@]}"; do
  expect_reply "${keys[$k]}" "${progs[$k]}" "${files[$k]}" &
  pids+=($!)
done
for k in "${plain[@]}"; do
  expect_reply "${keys[$k]}" "${progs[$k]}" "${files[$k]}"
done
for pid in "${pids[@]}"; do
  wait "$pid" || web_fail "a reference reply of a ceiling request could not be made"
done

web_start

# One curl runs all transfers, CLIENTS of them at a time. The ceiling
# requests stand at even distances in the first half; the others take the
# plain kinds in turn, so neighbours in time differ.
mkdir "$WEB_DIR/load"
config="$WEB_DIR/load.curl"
# Options after "next" start afresh, so each transfer gets them all.
transfer='silent
show-error
max-time = 120
write-out = "%{http_code} %{time_total} %{filename_effective} %{content_type}\n"'
declare -A heavy_at
for j in $(seq 0 $((heavy_count - 1))); do
  heavy_at[$(((2 * j + 1) * total / (4 * heavy_count)))]=${heavy[$((j % ${#heavy[@]}))]}
done
: >"$config"
n=0
for i in $(seq 0 $((total - 1))); do
  if [ -n "${heavy_at[$i]:-}" ]; then
    k=${heavy_at[$i]}
  else
    k=${plain[$((n % ${#plain[@]}))]}
    n=$((n + 1))
  fi
  [ "$i" = 0 ] || echo next >>"$config"
  printf 'url = "%s"\ndata-binary = "@%s"\noutput = "%s"\n%s\n' \
    "$WEB_URL/${progs[$k]}" "${files[$k]}" "$WEB_DIR/load/$i.${keys[$k]}" "$transfer" >>"$config"
done

start=$(date +%s%N)
"$CURL" -sS --no-progress-meter --parallel --parallel-immediate --parallel-max "$clients" -K "$config" >"$WEB_DIR/load.results" 2>"$WEB_DIR/load.curl-errors" || true
end=$(date +%s%N)
web_stop

failed=0 passed=0 server_errors=0
while read -r code _ file ctype; do
  key=${file##*/}
  key=${key#*.}
  if [ "$code" != 200 ]; then
    case $code in
      5??) server_errors=$((server_errors + 1)) ;;
      000) code="none (no reply)" ;;
    esac
    echo "$key (${file##*/}): HTTP status $code"
    failed=$((failed + 1))
  elif check_reply "$key" "$file" "${ctype:-}"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done <"$WEB_DIR/load.results"

if [ -s "$WEB_DIR/load.curl-errors" ]; then
  echo "curl:"
  head -n 20 "$WEB_DIR/load.curl-errors"
fi
[ "$server_errors" = 0 ] || echo "$server_errors replies with a server error (5xx)"
answered=$((passed + failed))
if [ "$answered" != "$total" ]; then
  echo "$answered of $total requests answered"
  failed=$((failed + total - answered))
fi
for file in kora.error kora.log; do
  [ -f "$WEB_CGI/$file" ] || { echo "no $file in the programs' directory"; failed=$((failed + 1)); }
done
check_leftovers || failed=$((failed + 1))
check_logs || failed=$((failed + 1))

heavy_keys=""
for k in "${heavy[@]}"; do heavy_keys+=" ${keys[$k]}"; done
# The rate of the whole run, and that of the other requests up to the last
# of their replies (when curl last wrote its file), which a ceiling reply
# still running after them does not hold up.
last=$(find "$WEB_DIR/load" -type f -printf '%T@ %f\n' | awk -v heavy="$heavy_keys" '
  BEGIN { split(heavy, list, " "); for (i in list) is_heavy[list[i]] = 1 }
  { key = $2; sub(/^[0-9]*\./, "", key); if (!(key in is_heavy) && $1 > last) last = $1 }
  END { printf "%.6f\n", last }')
awk -v n="$total" -v c="$clients" -v k="$kinds" -v h="$heavy_count" -v ns=$((end - start)) \
  -v s="$((start / 1000000))" -v last="$last" 'BEGIN {
  printf "%d requests of %d kinds (%d of them meeting the processor ceiling), %d at a time, in %.1f s: %.1f requests per second\n",
    n, k, h, c, ns / 1e9, n / (ns / 1e9)
  t = last - s / 1e3
  if (h > 0 && t > 0) printf "the %d others in %.1f s: %.1f requests per second\n", n - h, t, (n - h) / t }'
# The slowest reply of each program, from the results' times and names
# (.../load/I.PROGRAM.NAME); a ceiling kind's replies apart.
awk -v heavy="$heavy_keys" 'BEGIN { split(heavy, list, " "); for (i in list) is_heavy[list[i]] = 1 }
{
  key = $3; sub(/.*\//, "", key); sub(/^[0-9]*\./, "", key)
  prog = key; sub(/\..*/, "", prog)
  if (key in is_heavy) prog = prog " (ceiling)"
  if (!(prog in slowest) || $2 > slowest[prog]) { slowest[prog] = $2; which[prog] = key }
} END {
  for (prog in slowest) printf "slowest reply of %-9s %.3f s (%s)\n", prog, slowest[prog], which[prog]
}' "$WEB_DIR/load.results" | sort
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
