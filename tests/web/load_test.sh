#!/usr/bin/env bash
# korageo under load behind lighttpd: CLIENTS requests at once, TOTAL in all,
# a mix of surfaces, a singular surface, refused definitions and a time-out,
# all run in the one working directory of the site. Every reply must equal
# the reply of the same request run alone, and no temporary file may stay
# behind. Prints the requests per second and the slowest reply.
#   load_test.sh KORAGEO SITE_CONF TOTAL CLIENTS REQUEST...
source "$(dirname "$0")/web_server.sh"

program=$1 site_conf=$2 total=$3 clients=$4
shift 4
[ $# -gt 0 ] || web_fail "no request files"
web_init "$program" "$site_conf"

names=()
for request in "$@"; do
  name=$(basename "$request" .txt)
  names+=("$name")
  cp "$request" "$WEB_DIR/expect/$name.txt"
  expect_reply "$name" "$request"
done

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
  name=${names[$((i % ${#names[@]}))]}
  [ "$i" = 0 ] || echo next >>"$config"
  printf 'url = "%s"\ndata-binary = "@%s"\noutput = "%s"\n%s\n' \
    "$WEB_URL" "$WEB_DIR/expect/$name.txt" "$WEB_DIR/load/$i.$name" "$transfer" >>"$config"
done

start=$(date +%s%N)
"$CURL" -sS --parallel --parallel-immediate --parallel-max "$clients" -K "$config" >"$WEB_DIR/load.results" 2>"$WEB_DIR/load.curl-errors" || true
end=$(date +%s%N)
web_stop

failed=0 passed=0
while read -r code _ file ctype; do
  name=${file##*/}
  name=${name#*.}
  if [ "$code" != 200 ]; then
    echo "$name (${file##*/}): HTTP status $code"
    failed=$((failed + 1))
  elif check_reply "$name" "$file" "${ctype:-}"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done <"$WEB_DIR/load.results"
read -r _ slowest slowest_file _ < <(sort -g -k 2 "$WEB_DIR/load.results" | tail -n 1)

if [ -s "$WEB_DIR/load.curl-errors" ]; then
  echo "curl:"
  head -n 20 "$WEB_DIR/load.curl-errors"
fi
answered=$((passed + failed))
if [ "$answered" != "$total" ]; then
  echo "$answered of $total requests answered"
  failed=$((failed + total - answered))
fi
check_leftovers || failed=$((failed + 1))

awk -v n="$total" -v c="$clients" -v ns=$((end - start)) -v s="${slowest:-0}" -v k="${slowest_file##*/}" 'BEGIN {
  printf "%d requests, %d at a time: %.1f requests per second; slowest reply %.3f s (%s)\n",
    n, c, n / (ns / 1e9), s, k }'
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
