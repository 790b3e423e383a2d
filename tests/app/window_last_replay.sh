#!/usr/bin/env bash
# The real SDL window under a virtual X server keeps the session's replay beside its preferences
# file with no option given: it plays back headless with every digest equal, a second start
# moves it to the previous one's place, and a folder that cannot take it (read-only, or a full
# disk) costs one line on standard error while the game plays on to its last frame.
# Usage: window_last_replay.sh LASERWING CONTENT_DIR OUT_DIR. Exit 77 (skipped) without xvfb-run.
set -euo pipefail
bin=$1 content=$2 dir=$3/window_last_replay
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (Debian xvfb): skipped"; exit 77; }
rm -rf "$dir"
mkdir -p "$dir/prefs"
last=$dir/prefs/last-session.replay.jsonl previous=$dir/prefs/previous-session.replay.jsonl

. "$(dirname "$0")/xvfb_retry.sh"

# window PREFS_FILE FRAMES [wrapper...]: a scripted level in the window; its output in $log, its
# exit code in $rc.
window() {
  local prefs=$1 frames=$2
  shift 2
  window_try "" "$@" xvfb-run -a -s "-screen 0 640x360x24" \
    "$bin" --prefs "$prefs" --content "$content" --size 480x270 --level 3 --record-digest-every 1 \
    --tap ObjectivePanelFunction --hold Lazer --move 0,1@10-100 --frames "$frames"
}

replays() {  # FILE: every frame and digest equal when played headless
  local frames result
  frames=$(grep -c '^{"f":' "$1")
  result=$("$bin" --replay "$1" --content "$content" 2>&1 | tail -1) || { echo "$1: $result"; exit 1; }
  [ "$result" = "replay: $frames frames matched, $((frames + 1)) digests checked" ] || {
    echo "$1: $result; expected $frames frames and $((frames + 1)) digests"; exit 1; }
  echo "$(basename "$1"): $result"
}

window "$dir/prefs/prefs.sqlite3" 120
[ "$rc" = 0 ] || { echo "the window failed ($rc)"; echo "$log"; exit 1; }
[ -s "$last" ] || { echo "no replay beside the preferences file"; ls -la "$dir/prefs"; echo "$log"; exit 1; }
# The window's own recording: it clamps its frame time to a tenth of a second.
head -1 "$last" | grep -q '"max_frame_seconds":0.10000000149011612' || { echo "the replay is not the window's"; exit 1; }
tail -1 "$last" | grep -q '"end":' || { echo "a normal exit left the replay without its end line"; exit 1; }
replays "$last"
first=$(md5sum <"$last")

window "$dir/prefs/prefs.sqlite3" 30
[ "$rc" = 0 ] || { echo "the second window failed ($rc)"; echo "$log"; exit 1; }
[ "$(md5sum <"$previous")" = "$first" ] || { echo "the second start did not keep the first replay as the previous one"; exit 1; }
replays "$last"
replays "$previous"

# A folder that cannot be written: a read-only file system, and one that is full. Both need a
# private mount, which needs root and a kernel that lets this process make one.
if ! unshare -m --propagation private true 2>/dev/null; then
  echo "no private mounts here (needs root): the read-only and full-disk cases skipped"
  exit 0
fi
survives() {  # WHAT MOUNT_OPTIONS FILL SAYS
  local what=$1 options=$2 fill=$3 says=$4 mnt=$dir/$1
  mkdir -p "$mnt"
  window "$mnt/prefs.sqlite3" 60 unshare -m --propagation private bash -c '
    mount -t tmpfs -o "$1" tmpfs "$2" || exit 99
    if [ "$3" = fill ]; then dd if=/dev/zero of="$2/fill" bs=4k 2>/dev/null || true; fi
    shift 3; exec "$@"' mount "$options" "$mnt" "$fill"
  [ "$rc" != 99 ] || { echo "$what: cannot mount a tmpfs here: skipped"; return 0; }
  [ "$rc" = 0 ] || { echo "$what: the window failed ($rc)"; echo "$log"; exit 1; }
  local said
  said=$(grep -c "last-session.replay.jsonl" <<<"$log" || true)
  [ "$said" = 1 ] || { echo "$what: expected one line about the replay, got $said"; echo "$log"; exit 1; }
  grep "last-session.replay.jsonl" <<<"$log" | grep -q "$says" || { echo "$what: the line does not say \"$says\""; echo "$log"; exit 1; }
  echo "$what: $(grep "last-session.replay.jsonl" <<<"$log")"
}
survives read-only ro,size=1m none "Read-only file system"
survives full size=256k fill "No space left on device"
