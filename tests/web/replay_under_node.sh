#!/usr/bin/env bash
# The headless game built for the web, run by node, records the autopilot's first level with a
# state digest every frame and plays the recording back: every frame's log and digest must match.
# (A native recording replayed here keeps the same log at every frame, but its digests part at the
# mission's first frame: rotations the scenes give in degrees go through sinf and cosf, which
# round the last bit of a few rings differently in glibc and in Emscripten's C library.)
# Usage: replay_under_node.sh NODE WEB_LASERWING_JS CONTENT_DIR OUT_DIR
set -uo pipefail
node=$1 web=$2 content=$3 out=$4
mkdir -p "$out"
rec=$out/web-level0.rec
"$node" --no-experimental-fetch "$web" --headless --autoplay --memory-prefs --content "$content" --levels 0-0 \
  --record "$rec" --record-digest-every 1 >"$out/web-record.txt" 2>&1 || { echo "the recorded run failed:"; tail -5 "$out/web-record.txt"; exit 1; }
frames=$(grep -c '^{"f":' "$rec")
result=$("$node" --no-experimental-fetch "$web" --replay "$rec" --content "$content" 2>&1 | tail -1)
echo "$result"
[ "$result" = "replay: $frames frames matched, $((frames + 1)) digests checked" ] || {
  echo "expected $frames frames and $((frames + 1)) digests"; exit 1; }
