#!/usr/bin/env bash
# A level played to its end in the real SDL window under a virtual X server, by the player's
# controls only: the briefing's OK is tapped, then the stick, the look axis and the fire control
# are pushed over fixed spans of frames (scripted frames step at a fixed 1/60 s, so the run is
# the same on every machine). The mission must log its complete panel.
# Usage: window_plays_level.sh LASERWING CONTENT_DIR OUT_DIR LEVEL. Exit 77 (skipped) without
# xvfb-run.
set -euo pipefail
bin=$1 content=$2 level=$4 out=$3/window_plays_level_$4.png
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (Debian xvfb): skipped"; exit 77; }

case $level in
  # First Steps: walk through five rings that zigzag 4 m either way, strafing into each one.
  0) plan=(--move 0,1 --move=-0.385,1@150-280 --move 0.385,1@280-540 --move=-0.385,1@540-670)
     frames=1250 ;;
  # Road Patrol: turn left to the town's west road and wait for the first car to cross the beam;
  # then walk to the road's south-west corner and look east along it, where the second car comes.
  3) plan=(--hold Lazer --look=-0.5,-0.012@0-50 --look=-0.5,0@160-171 --move 0,1@175-1105
           --look 0.5,0@1125-1187)
     frames=2300 ;;
  *) echo "no plan for level $level"; exit 2 ;;
esac

# A small window: the game plays the same at any size, and software rendering costs by the pixel.
# Each level's own display number to start the search from: xvfb-run -a started at the same
# moment by parallel tests can pick the same free number.
. "$(dirname "$0")/xvfb_retry.sh"
window_try "$out" xvfb-run -a -n $((170 + level)) -s "-screen 0 320x240x24" \
  "$bin" --memory-prefs --content "$content" --size 256x144 --level "$level" --log-stderr \
  --tap ObjectivePanelFunction "${plan[@]}" --frames $frames --screenshot "$out"
log=$(grep -v '^Not Hit$' <<<"$log" || true)
echo "$log" | sort | uniq -c
if ! grep -qx "complete panel  :$level" <<<"$log"; then
  echo "level $level was not completed in $frames frames by the scripted controls"
  exit 1
fi
[ -s "$out" ] || { echo "no screenshot written at $out"; exit 1; }
echo "window under Xvfb: level $level completed; its result is in $out"
