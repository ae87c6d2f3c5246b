#!/usr/bin/env bash
# A program behind a real web server: every request is POSTed to lighttpd, and
# each HTTP reply must carry exactly the program's own reply: its header block
# as the HTTP Content-Type, the rest byte for byte as the body.
#   web_test.sh PROGRAM SITE_CONF REQUEST_DIR...
source "$(dirname "$0")/web_server.sh"

program=$1 site_conf=$2
shift 2
web_init "$program" "$site_conf"
web_start

failed=0 passed=0
for dir in "$@"; do
  for request in "$dir"/*.txt; do
    name=$(basename "$request" .txt)
    expect_reply "$name" "$request"
    read -r code ctype < <(post_request "$request" "$WEB_DIR/$name.body" "$WEB_DIR/$name.head")
    if [ "$code" != 200 ]; then
      echo "$name: HTTP status $code"
      cat "$WEB_DIR/$name.head"
      failed=$((failed + 1))
    elif check_reply "$name" "$WEB_DIR/$name.body" "${ctype:-}"; then
      echo "$name: ok (${ctype:-no content type}, $(wc -c <"$WEB_DIR/$name.body") bytes)"
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
  done
done
web_stop

[ $((passed + failed)) -gt 0 ] || web_fail "no request files in $*"
# The program's working directory is its own directory in the cgi-bin.
for file in kora.error kora.log; do
  [ -f "$WEB_DIR/cgi-bin/$file" ] || { echo "no $file in the program's directory"; failed=$((failed + 1)); }
done
check_leftovers || failed=$((failed + 1))

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
