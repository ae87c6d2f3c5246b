#!/usr/bin/env bash
# All programs under a mixed load behind one lighttpd: CLIENTS requests at
# once, TOTAL in all, taken in turn from the request files named (a folder
# stands for its *.txt files) and an empty request to every installed
# program, all run in the one working directory of the site. Every reply
# must equal the reply of the same request run alone, and nothing may stay
# behind but the request log and the error file. Prints the requests per
# second and, for every program, its slowest reply.
#   load_test.sh BUILD_DIR CGI_DIR SITE_CONF CMAKE TOTAL CLIENTS REQUEST...
source "$(dirname "$0")/web_server.sh"

web_init "$1" "$2" "$3" "$4"
total=$5 clients=$6
shift 6
[ $# -gt 0 ] || web_fail "no request files"

# The kinds of request: program, key and the request file.
progs=() keys=() files=()
add_kind() {
  progs+=("$1")
  keys+=("$1.$2")
  files+=("$3")
  expect_reply "$1.$2" "$1" "$3"
}
for arg in "$@"; do
  if [ -d "$arg" ]; then list=("$arg"/*.txt); else list=("$arg"); fi
  for request in "${list[@]}"; do
    [ -f "$request" ] || web_fail "no request file $request"
    add_kind "$(request_program "$request")" "$(basename "$request" .txt)" "$(realpath "$request")"
  done
done
for prog in "${WEB_PROGRAMS[@]}"; do
  add_kind "$prog" _empty "$WEB_DIR/empty.txt"
done
kinds=${#keys[@]}

web_start

# One curl runs all transfers, CLIENTS of them at a time; request i is of
# kind i mod the number of kinds, so neighbours in time differ.
mkdir "$WEB_DIR/load"
config="$WEB_DIR/load.curl"
# Options after "next" start afresh, so each transfer gets them all.
transfer='silent
show-error
max-time = 120
write-out = "%{http_code} %{time_total} %{filename_effective} %{content_type}\n"'
: >"$config"
for i in $(seq 0 $((total - 1))); do
  k=$((i % kinds))
  [ "$i" = 0 ] || echo next >>"$config"
  printf 'url = "%s"\ndata-binary = "@%s"\noutput = "%s"\n%s\n' \
    "$WEB_URL/${progs[$k]}" "${files[$k]}" "$WEB_DIR/load/$i.${keys[$k]}" "$transfer" >>"$config"
done

start=$(date +%s%N)
"$CURL" -sS --parallel --parallel-immediate --parallel-max "$clients" -K "$config" >"$WEB_DIR/load.results" 2>"$WEB_DIR/load.curl-errors" || true
end=$(date +%s%N)
web_stop

failed=0 passed=0
while read -r code _ file ctype; do
  key=${file##*/}
  key=${key#*.}
  if [ "$code" != 200 ]; then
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
answered=$((passed + failed))
if [ "$answered" != "$total" ]; then
  echo "$answered of $total requests answered"
  failed=$((failed + total - answered))
fi
for file in kora.error kora.log; do
  [ -f "$WEB_CGI/$file" ] || { echo "no $file in the programs' directory"; failed=$((failed + 1)); }
done
check_leftovers || failed=$((failed + 1))

awk -v n="$total" -v c="$clients" -v k="$kinds" -v ns=$((end - start)) 'BEGIN {
  printf "%d requests of %d kinds, %d at a time: %.1f requests per second\n", n, k, c, n / (ns / 1e9) }'
# The slowest reply of each program, from the results' times and names
# (.../load/I.PROGRAM.NAME).
awk '{
  key = $3; sub(/.*\//, "", key); sub(/^[0-9]*\./, "", key)
  prog = key; sub(/\..*/, "", prog)
  if (!(prog in slowest) || $2 > slowest[prog]) { slowest[prog] = $2; which[prog] = key }
} END {
  for (prog in slowest) printf "slowest reply of %-9s %.3f s (%s)\n", prog, slowest[prog], which[prog]
}' "$WEB_DIR/load.results" | sort
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
