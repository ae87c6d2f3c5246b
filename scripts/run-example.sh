#!/usr/bin/env bash
# Runs one example request through its program as a web server would, and
# prints the reply. Builds the program first when it is missing.
#   bash scripts/run-example.sh examples/korageo/sphere.txt
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
request="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
program="$(basename "$(dirname "$request")")"
build="$root/build/release"
if [ ! -x "$build/$program/$program" ]; then
  bash "$root/scripts/need-packages.sh" g++ cmake ninja-build libgtest-dev libexpat1-dev
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target "$program" >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
CONTENT_LENGTH=$(wc -c < "$request") REQUEST_METHOD=POST "$build/$program/$program" < "$request"
