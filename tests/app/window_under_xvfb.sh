#!/usr/bin/env bash
# The real SDL window under a virtual X server (Mesa's software renderer): the autopilot plays
# the first level, then the frame is written to a PNG that must hold a picture, not a blank.
# Usage: window_under_xvfb.sh LASERWING CONTENT_DIR OUT_DIR. Exit 77 (skipped) without xvfb-run.
set -euo pipefail
bin=$1 content=$2 out=$3/window_under_xvfb.png
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (Debian xvfb): skipped"; exit 77; }
. "$(dirname "$0")/xvfb_retry.sh"
window_try "$out" xvfb-run -a -s "-screen 0 1280x720x24" \
  "$bin" --memory-prefs --content "$content" --size 1280x720 --autoplay --levels 0-0 --frames 30 --screenshot "$out"
echo "$log" | tail -3
[ -s "$out" ] || { echo "no screenshot written at $out"; exit 1; }
size=$(stat -c %s "$out")
# A blank or single-colour 1280x720 PNG compresses to a few kilobytes; a rendered level does not.
if [ "$size" -lt 60000 ]; then
  echo "screenshot $out is only $size bytes: the window drew (nearly) nothing"
  exit 1
fi
echo "window under Xvfb: wrote $out ($size bytes)"
