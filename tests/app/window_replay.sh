#!/usr/bin/env bash
# A session recorded in the real SDL window under a virtual X server, driven by scripted player
# controls (the briefing's OK tapped, then the stick, the look axis and the fire control), played
# back headless: every frame's log and state digest must match.
# Usage: window_replay.sh LASERWING CONTENT_DIR OUT_DIR. Exit 77 (skipped) without xvfb-run.
set -euo pipefail
bin=$1 content=$2 rec=$3/window_replay.rec
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (Debian xvfb): skipped"; exit 77; }
. "$(dirname "$0")/xvfb_retry.sh"
window_try "$rec" xvfb-run -a -s "-screen 0 640x360x24" \
  "$bin" --memory-prefs --content "$content" --size 480x270 --level 3 --record "$rec" --record-digest-every 1 \
  --tap ObjectivePanelFunction --hold Lazer --look=-0.5,-0.012@0-50 --move 0,1@60-280 --look 0.5,0@200-240 \
  --frames 300
[ -s "$rec" ] || { echo "no recording written at $rec"; echo "$log"; exit 1; }
# The window clamps its frame time to a tenth of a second; the headless doors do not.
head -1 "$rec" | grep -q '"max_frame_seconds":0.10000000149011612' || { echo "the recording is not the window's"; exit 1; }
frames=$(grep -c '^{"f":' "$rec")
result=$("$bin" --replay "$rec" --content "$content" 2>&1 | tail -1) || { echo "$result"; exit 1; }
echo "$result"
# Every frame carries a digest, and the end line one more.
[ "$result" = "replay: $frames frames matched, $((frames + 1)) digests checked" ] || {
  echo "expected $frames frames and $((frames + 1)) digests"; exit 1; }
