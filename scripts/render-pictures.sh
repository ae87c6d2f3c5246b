#!/usr/bin/env bash
# Renders the reply of each example to a small picture,
# docs/pictures/PROGRAM-NAME.png (320x240): the example runs through its
# program as scripts/run-example.sh runs it, scripts/reply_to_vrml.py makes
# a VRML scene of the reply (JVX and OOGL converted, VRML inlined as it is)
# with a camera that shows all of it, and view3dscene draws that scene in a
# virtual X display (xvfb). An example answered with an error gets no
# picture. Not part of the test suite; installs view3dscene and xvfb when
# they are missing (as root).
#   bash scripts/render-pictures.sh [examples/PROGRAM/NAME.txt ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/need-packages.sh" view3dscene xvfb xauth
command -v python3 >/dev/null || { echo "python3 is needed" >&2; exit 1; }

out="$root/docs/pictures"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

examples=("$@")
if [ ${#examples[@]} -eq 0 ]; then
  examples=("$root"/examples/*/*.txt)
fi

status=0
for example in "${examples[@]}"; do
  program="$(basename "$(dirname "$example")")"
  name="$program-$(basename "$example" .txt)"
  if ! bash "$root/scripts/run-example.sh" "$example" >"$work/$name.reply" 2>"$work/$name.err"; then
    echo "$name: the example did not run: $(cat "$work/$name.err")" >&2
    status=1
    continue
  fi
  set +e
  python3 "$root/scripts/reply_to_vrml.py" "$work/$name.reply" "$work/$name.wrl" 2>"$work/$name.err"
  rc=$?
  set -e
  if [ $rc = 2 ]; then
    echo "$name: no picture ($(cat "$work/$name.err"))"
    rm -f "$out/$name.png"
    continue
  elif [ $rc != 0 ]; then
    echo "$name: the reply could not be converted: $(cat "$work/$name.err")" >&2
    status=1
    continue
  fi
  # One display per picture; view3dscene ends once the picture is written.
  if ! (cd "$work" && xvfb-run -a -s "-screen 0 640x480x24" \
    view3dscene "$name.wrl" --geometry 320x240 --anti-alias 4 --screenshot 0 "$out/$name.png") \
    >"$work/$name.log" 2>&1 || [ ! -s "$out/$name.png" ]; then
    echo "$name: view3dscene drew nothing: $(cat "$work/$name.log")" >&2
    status=1
    continue
  fi
  echo "$name: docs/pictures/$name.png"
done
exit $status
