#!/usr/bin/env bash
# The headless game built for the web, run by node, must play every level of every mode exactly
# as the native build does: same transcript, byte for byte, same exit status.
# Usage: autoplay_matches_native.sh NODE WEB_LASERWING_JS NATIVE_LASERWING CONTENT_DIR OUT_DIR
set -uo pipefail
node=$1 web=$2 native=$3 content=$4 out=$5
if [ ! -x "$native" ]; then
  echo "no native build at $native to compare with: build the release preset first (make build)"
  exit 1
fi
mkdir -p "$out"
failed=0
for mode in 1 2 3; do
  args=(--headless --autoplay --memory-prefs --content "$content" --mode "$mode")
  "$native" "${args[@]}" >"$out/native-mode$mode.txt" 2>&1
  native_rc=$?
  "$node" --no-experimental-fetch "$web" "${args[@]}" >"$out/web-mode$mode.txt" 2>&1
  web_rc=$?
  if [ "$native_rc" != "$web_rc" ] || ! cmp -s "$out/native-mode$mode.txt" "$out/web-mode$mode.txt"; then
    echo "mode $mode: the web build (exit $web_rc) and the native one (exit $native_rc) differ:"
    diff "$out/native-mode$mode.txt" "$out/web-mode$mode.txt" | head -40
    failed=1
  else
    echo "mode $mode: same transcript ($(wc -l <"$out/web-mode$mode.txt") lines, exit $web_rc)"
    tail -1 "$out/web-mode$mode.txt"
  fi
done
exit $failed
