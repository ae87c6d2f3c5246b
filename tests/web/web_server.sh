# Shared part of the web tests (sourced): a lighttpd on 127.0.0.1 that serves
# every installed program under the URL prefix of the site configuration
# (examples/lighttpd.conf: /vexo/<name>), configured with that file, in a
# scratch directory that is removed at exit. The programs are installed by
# "cmake --install --prefix" below the scratch directory, as a user installs
# them: all in one directory, which is every program's working directory, and
# each listed in the build's install_manifest.txt. The
# site's temporary folder is moved into the scratch directory. The server
# is stopped on every way out of the test.
#
# A request file belongs to the program its folder is named after
# (examples/warpgeo/twist.txt, tests/web/venageo/helix.txt); references are
# kept under the key PROGRAM.NAME.
#
#   web_init BUILD_DIR CGI_DIR SITE_CONF CMAKE
#                                   scratch directory, tools, installation
#                                   (CGI_DIR: VEXO_CGI_DIR, relative to the
#                                   prefix or absolute)
#   web_start                       starts lighttpd, sets WEB_URL
#   request_program REQUEST         the program of a request file
#   direct_reply PROG REQUEST OUT   the reply of the program run alone
#   post_request PROG REQUEST BODY HEAD
#                                   one POST; prints "code content-type"
#   expect_reply KEY PROG REQUEST   reference reply into $WEB_DIR/expect/KEY.*
#   check_reply KEY BODY CTYPE      compares one HTTP reply with the reference
#   check_leftovers                 nothing left behind but the two log files
#   check_logs                      no NUL byte in the log files, no sanitizer
#                                   report in an error file
#
# Exit status 77 (skipped) when lighttpd or curl is not installed.

set -euo pipefail

WEB_SKIP=77
WEB_DIR=""
WEB_PID=""
WEB_URL=""
WEB_CGI=""
WEB_PREFIX=""
WEB_PROGRAMS=()

web_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

web_stop() {
  if [ -n "$WEB_PID" ]; then
    kill -TERM "$WEB_PID" 2>/dev/null || true
    wait "$WEB_PID" 2>/dev/null || true
    WEB_PID=""
  fi
}

web_cleanup() {
  web_stop
  if [ -n "$WEB_DIR" ] && [ -z "${WEB_KEEP:-}" ]; then
    rm -rf "$WEB_DIR"
  fi
}

web_find_tool() {
  local name=$1 dir
  if command -v "$name" >/dev/null 2>&1; then
    command -v "$name"
    return
  fi
  for dir in /usr/sbin /sbin /usr/local/sbin; do
    if [ -x "$dir/$name" ]; then
      echo "$dir/$name"
      return
    fi
  done
}

# Installs the programs of BUILD_DIR with the scratch directory's root as
# the prefix; CGI_DIR is the directory the build installs them to
# (VEXO_CGI_DIR): relative, it lies below the prefix; absolute, the prefix
# does not apply to it and the root is the DESTDIR instead, so that nothing
# is installed outside the scratch directory.
web_init() {
  local build=$1 cgi_dir=$2 site_conf=$3 cmake=$4 file destdir
  LIGHTTPD=$(web_find_tool lighttpd)
  CURL=$(web_find_tool curl)
  if [ -z "$LIGHTTPD" ] || [ -z "$CURL" ]; then
    echo "SKIP: lighttpd and curl are needed (apt-get install lighttpd curl)"
    exit $WEB_SKIP
  fi
  [ -f "$site_conf" ] || web_fail "no site configuration at $site_conf"

  WEB_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vexo-web.XXXXXX")
  trap web_cleanup EXIT
  trap 'exit 1' INT TERM HUP
  mkdir -p "$WEB_DIR"/{www,tmp,upload,sanitizer,expect,direct,direct-tmp}
  destdir=""
  if [ "${cgi_dir#/}" != "$cgi_dir" ]; then
    WEB_CGI="$WEB_DIR/root$cgi_dir"
    destdir="$WEB_DIR/root"
  else
    WEB_CGI="$WEB_DIR/root/$cgi_dir"
  fi
  DESTDIR="$destdir" "$cmake" --install "$build" --prefix "$WEB_DIR/root" >"$WEB_DIR/install.log" 2>&1 ||
    web_fail "cmake --install $build --prefix $WEB_DIR/root: $(cat "$WEB_DIR/install.log")"
  for file in "$WEB_CGI"/*; do
    if [ -x "$file" ]; then WEB_PROGRAMS+=("$(basename "$file")"); fi
  done
  [ ${#WEB_PROGRAMS[@]} -gt 0 ] || web_fail "no program installed in $WEB_CGI"
  # Every program, the venageo link included, is listed in the manifest (by
  # its path without the DESTDIR), so that what was installed can be found
  # and removed again.
  for file in "${WEB_PROGRAMS[@]}"; do
    grep -qxF "${WEB_CGI#"$destdir"}/$file" "$build/install_manifest.txt" ||
      web_fail "$WEB_CGI/$file was installed but is not listed in $build/install_manifest.txt"
  done
  WEB_SITE_CONF=$site_conf
  : >"$WEB_DIR/empty.txt"
}

# The site configuration with its program directory moved to the
# installation in the scratch directory and its temporary folder to the
# scratch directory's; the test's own server settings before it. The site's
# URL prefix is the one its alias maps to the program directory.
web_write_conf() {
  local port=$1 site alias dir tmp
  alias=$(sed -n 's|^ *alias\.url *+= *( *"\(/[^"]*/\)" *=> *"\(/[^"]*/\)" *).*|\1 \2|p' "$WEB_SITE_CONF")
  read -r WEB_PREFIX dir <<<"$alias"
  [ -n "$WEB_PREFIX" ] && [ -n "$dir" ] && [ "$(wc -l <<<"$alias")" = 1 ] ||
    web_fail "$WEB_SITE_CONF maps no URL prefix (or more than one) to the program directory"
  grep -q "^\$HTTP\[\"url\"\] =~ \"^$WEB_PREFIX\" {" "$WEB_SITE_CONF" ||
    web_fail "$WEB_SITE_CONF has no block for the URL prefix $WEB_PREFIX"
  tmp=$(sed -n 's|.*"TMPDIR" *=> *"\([^"]*\)".*|\1|p' "$WEB_SITE_CONF")
  [ -n "$tmp" ] || web_fail "$WEB_SITE_CONF passes the programs no TMPDIR"
  site=$(sed -e "s|\"$dir\"|\"$WEB_CGI/\"|g" -e "s|\"$tmp\"|\"$WEB_DIR/tmp\"|g" "$WEB_SITE_CONF")
  # The CGI environment holds only what lighttpd puts there: the site's
  # temporary folder and the sanitizer settings (reports into files, since
  # kora.error is shared by all requests).
  cat >"$WEB_DIR/lighttpd.conf" <<EOF
server.modules = ( "mod_setenv" )
server.document-root = "$WEB_DIR/www"
server.upload-dirs = ( "$WEB_DIR/upload" )
server.errorlog = "$WEB_DIR/lighttpd.error"
server.bind = "127.0.0.1"
server.port = $port
server.max-connections = 256
setenv.add-environment = (
  "ASAN_OPTIONS" => "${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$WEB_DIR/sanitizer/asan",
  "UBSAN_OPTIONS" => "${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$WEB_DIR/sanitizer/ubsan"
)
$site
EOF
}

# Starts lighttpd on a free port: a port that is taken makes lighttpd exit at
# once, and the next random port is tried. The server is ready when it serves
# the scratch directory's own token file. It ends by itself after
# WEB_SERVER_LIFETIME seconds should the test be killed without its trap.
web_start() {
  local token="vexo-web-$$-$RANDOM" try port i
  echo "$token" >"$WEB_DIR/www/ready.txt"
  for try in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    web_write_conf "$port"
    "$LIGHTTPD" -tt -f "$WEB_DIR/lighttpd.conf" >"$WEB_DIR/lighttpd.check" 2>&1 ||
      web_fail "lighttpd refuses the configuration: $(cat "$WEB_DIR/lighttpd.check")"
    timeout -k 5 "${WEB_SERVER_LIFETIME:-600}" "$LIGHTTPD" -D -f "$WEB_DIR/lighttpd.conf" \
      </dev/null >"$WEB_DIR/lighttpd.out" 2>&1 &
    WEB_PID=$!
    for i in $(seq 1 100); do
      if ! kill -0 "$WEB_PID" 2>/dev/null; then
        break
      fi
      if [ "$("$CURL" -s --max-time 2 "http://127.0.0.1:$port/ready.txt" 2>/dev/null)" = "$token" ]; then
        WEB_URL="http://127.0.0.1:$port${WEB_PREFIX%/}"
        return
      fi
      sleep 0.05
    done
    web_stop
  done
  web_fail "lighttpd did not start: $(cat "$WEB_DIR/lighttpd.out" "$WEB_DIR/lighttpd.error" 2>/dev/null)"
}

request_program() {
  basename "$(dirname "$1")"
}

# Whether PROG is one of the installed programs.
web_has_program() {
  local name
  for name in "${WEB_PROGRAMS[@]}"; do
    [ "$name" = "$1" ] && return 0
  done
  return 1
}

# The program run alone as the web server would run it, in a working
# directory and a temporary folder of its own.
direct_reply() {
  local prog=$1 request out=$3
  request=$(realpath "$2")
  (cd "$WEB_DIR/direct" &&
    env -i PATH="$PATH" TMPDIR="$WEB_DIR/direct-tmp" \
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$WEB_DIR/sanitizer/direct-asan" \
      UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$WEB_DIR/sanitizer/direct-ubsan" \
      REQUEST_METHOD=POST CONTENT_LENGTH="$(wc -c <"$request")" \
      "$WEB_CGI/$prog" <"$request" >"$out") || true
}

# One POST of a request file; prints the status code and the content type.
post_request() {
  local prog=$1 request=$2 body=$3 head=$4
  "$CURL" -sS --max-time 120 --data-binary "@$request" -o "$body" -D "$head" \
    -w '%{http_code} %{content_type}\n' "$WEB_URL/$prog"
}

# Splits a CGI reply into the content type of its header block and the body.
# A reply that does not begin with a header line (the OOGL form) has no
# content type and is all body.
expect_reply() {
  local key=$1 reply="$WEB_DIR/expect/$1.reply" end
  web_has_program "$2" || web_fail "$3: no program $2 installed"
  direct_reply "$2" "$3" "$reply"
  if head -n 1 "$reply" | grep -qE '^[A-Za-z-]+: '; then
    end=$(grep -n -m 1 '^$' "$reply" | cut -d: -f1)
    [ -n "$end" ] || web_fail "$key: the direct reply's header block has no end"
    head -n 1 "$reply" | sed 's/^[A-Za-z-]*: //' >"$WEB_DIR/expect/$key.ctype"
    tail -n "+$((end + 1))" "$reply" >"$WEB_DIR/expect/$key.body"
  else
    : >"$WEB_DIR/expect/$key.ctype"
    cp "$reply" "$WEB_DIR/expect/$key.body"
  fi
}

# The OOGL reply carries the time of the request; the rest is compared
# byte for byte.
web_mask_time() {
  sed -E 's/^COMMENT (kora|vela|vena) VEXO_EDIT_TIMESTAMP \{ [0-9]* \}$/COMMENT \1 VEXO_EDIT_TIMESTAMP { time }/' "$1"
}

# Compares one HTTP reply (body file and Content-Type value) with the
# reference of KEY; prints what differs and returns 1 on a difference.
check_reply() {
  local key=$1 body=$2 ctype=$3 want
  want=$(cat "$WEB_DIR/expect/$key.ctype")
  if [ "$ctype" != "$want" ]; then
    echo "$key: Content-Type '$ctype', expected '$want'"
    return 1
  fi
  if ! cmp -s <(web_mask_time "$body") <(web_mask_time "$WEB_DIR/expect/$key.body"); then
    echo "$key: body differs from the reply run alone ($(wc -c <"$body") bytes," \
      "expected $(wc -c <"$WEB_DIR/expect/$key.body")):"
    diff <(web_mask_time "$WEB_DIR/expect/$key.body") <(web_mask_time "$body") | head -n 10
    return 1
  fi
}

# Nothing but the programs and their two documented files may stay behind in
# the working directory, no temporary file in either temporary folder, and no
# sanitizer report may have been written.
check_leftovers() {
  local dir bad=0 extra allowed
  for dir in tmp direct-tmp sanitizer; do
    if [ -n "$(ls -A "$WEB_DIR/$dir")" ]; then
      echo "left in $dir:"
      ls -la "$WEB_DIR/$dir"
      head -n 40 "$WEB_DIR/$dir"/* 2>/dev/null || true
      bad=1
    fi
  done
  allowed="kora\\.error|kora\\.log$(printf '|%s' "${WEB_PROGRAMS[@]}")"
  for dir in "$WEB_CGI" "$WEB_DIR/direct"; do
    extra=$(ls -A "$dir" | grep -vxE "$allowed" || true)
    if [ -n "$extra" ]; then
      echo "left in the working directory $dir: $extra"
      bad=1
    fi
  done
  return $bad
}

# The log files of both working directories (the site's and the direct
# runs') hold no NUL byte, which a writer that does not append leaves where
# another request shortened the file, and no error file holds a sanitizer
# report (they go to files of their own, but a report written to standard
# error ends in kora.error).
check_logs() {
  local dir file bad=0 nul
  for dir in "$WEB_CGI" "$WEB_DIR/direct"; do
    for file in "$dir/kora.log" "$dir/kora.error"; do
      [ -f "$file" ] || continue
      nul=$(tr -cd '\000' <"$file" | wc -c)
      if [ "$nul" != 0 ]; then
        echo "$file: $nul NUL bytes"
        bad=1
      fi
    done
    file="$dir/kora.error"
    if [ -f "$file" ] &&
      grep -a -q -e 'runtime error:' -e AddressSanitizer -e LeakSanitizer -e UndefinedBehaviorSanitizer "$file"; then
      echo "$file holds a sanitizer report:"
      grep -a -n -m 20 -e 'runtime error:' -e AddressSanitizer -e LeakSanitizer -e UndefinedBehaviorSanitizer "$file"
      bad=1
    fi
  done
  return $bad
}
