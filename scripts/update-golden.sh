#!/usr/bin/env bash
# Writes the reply of every request in tests/korageo/golden/ next to it, from
# the optimised build: run it after a change that alters replies on purpose,
# and look at the difference before committing it.
#   bash scripts/update-golden.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target korageo >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
for request in "$root"/tests/korageo/golden/*.request; do
  CONTENT_LENGTH=$(wc -c < "$request") REQUEST_METHOD=POST "$build/korageo/korageo" < "$request" \
    > "${request%.request}.reply" || true
done
