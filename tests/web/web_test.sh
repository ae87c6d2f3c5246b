#!/usr/bin/env bash
# All programs behind one web server: every request file of the folders named
# below is POSTed to the program its folder is named after, and an empty
# request to every program. Each HTTP reply must carry exactly the program's
# own reply: its header block as the HTTP Content-Type, the rest byte for
# byte as the body. Every installed program must have been served, the log
# files in the programs' directory must not be served to a browser, and a
# request larger than the site's limit is refused before it reaches a
# program.
#   web_test.sh BUILD_DIR CGI_DIR SITE_CONF CMAKE REQUEST_DIR...
source "$(dirname "$0")/web_server.sh"

web_init "$1" "$2" "$3" "$4"
shift 4
web_start

failed=0 passed=0
declare -A served
# One request; its reference is the program run alone.
serve() {
  local prog=$1 request=$2 key=$1.$3 code ctype
  expect_reply "$key" "$prog" "$request"
  read -r code ctype < <(post_request "$prog" "$request" "$WEB_DIR/$key.body" "$WEB_DIR/$key.head")
  served[$prog]=1
  if [ "$code" != 200 ]; then
    echo "$key: HTTP status $code"
    cat "$WEB_DIR/$key.head"
    failed=$((failed + 1))
  elif check_reply "$key" "$WEB_DIR/$key.body" "${ctype:-}"; then
    echo "$key: ok (${ctype:-no content type}, $(wc -c <"$WEB_DIR/$key.body") bytes)"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
}

for dir in "$@"; do
  for request in "$dir"/*.txt; do
    [ -e "$request" ] || web_fail "no request files in $dir"
    serve "$(request_program "$request")" "$request" "$(basename "$request" .txt)"
  done
done
for prog in "${WEB_PROGRAMS[@]}"; do
  [ -n "${served[$prog]:-}" ] || { echo "$prog: installed but served no request file"; failed=$((failed + 1)); }
  serve "$prog" "$WEB_DIR/empty.txt" _empty
done

# The request log and the error file lie next to the programs; a browser
# asking for them is refused (403) and gets none of their text.
for file in kora.log kora.error; do
  if [ ! -f "$WEB_CGI/$file" ]; then
    echo "no $file in the programs' directory"
    failed=$((failed + 1))
    continue
  fi
  code=$("$CURL" -sS --max-time 30 -o "$WEB_DIR/get.body" -w '%{http_code}' "$WEB_URL/$file")
  if [ "$code" != 403 ] || { [ -s "$WEB_CGI/$file" ] && cmp -s "$WEB_CGI/$file" "$WEB_DIR/get.body"; }; then
    echo "$file: HTTP status $code, not 403, or its text was served"
    failed=$((failed + 1))
  else
    echo "$file: refused (HTTP status $code)"
  fi
done

# One byte past the site's largest request (server.max-request-size, in
# KB): refused with 413. The body is a sparse file, sent only should the
# server ask for it.
limit=$(sed -n 's/^[[:space:]]*server\.max-request-size *= *\([0-9]*\).*/\1/p' "$WEB_SITE_CONF")
if [ -z "$limit" ]; then
  echo "$WEB_SITE_CONF sets no server.max-request-size"
  failed=$((failed + 1))
else
  truncate -s $((limit * 1024 + 1)) "$WEB_DIR/too_large.txt"
  code=$("$CURL" -sS --max-time 60 -X POST -H 'Content-Type: application/x-www-form-urlencoded' \
    -T "$WEB_DIR/too_large.txt" -o "$WEB_DIR/too_large.body" -w '%{http_code}' \
    "$WEB_URL/${WEB_PROGRAMS[0]}" 2>"$WEB_DIR/too_large.err" || true)
  if [ "$code" = 413 ]; then
    echo "a request of $limit KB and one byte: refused (HTTP status $code)"
  else
    echo "a request of $limit KB and one byte: HTTP status $code, not 413 $(cat "$WEB_DIR/too_large.err")"
    failed=$((failed + 1))
  fi
  rm -f "$WEB_DIR/too_large.txt"
fi
web_stop

check_leftovers || failed=$((failed + 1))
check_logs || failed=$((failed + 1))

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
