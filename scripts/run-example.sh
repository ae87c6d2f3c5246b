#!/usr/bin/env bash
# Runs one example request through its program as a web server would, and
# prints the reply; the program is the one the request's folder is named
# after. Builds the program first (configuring the build when it
# has never been configured), so the reply is always that of the sources as
# they are.
#   bash scripts/run-example.sh examples/korageo/sphere.txt
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
request="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
program="$(basename "$(dirname "$request")")"
# venageo is velageo under its curve name: a link that building velageo
# makes next to it.
target="$program"
[ "$program" != venageo ] || target=velageo
build="$root/build/release"
if [ ! -f "$build/CMakeCache.txt" ]; then
  bash "$root/scripts/need-packages.sh" g++ cmake ninja-build libgtest-dev libexpat1-dev
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
# The incremental build: quick when nothing changed. Its messages only
# when it fails.
if ! log="$(cmake --build "$build" --target "$target" 2>&1)"; then
  printf '%s\n' "$log" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
CONTENT_LENGTH=$(wc -c < "$request") REQUEST_METHOD=POST "$build/$target/$program" < "$request"
