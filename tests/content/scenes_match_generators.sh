#!/bin/sh
# Regenerates every scene from its generator in a scratch copy of the sources and compares the
# result with the committed scene files, so a generator changed without regenerating, or a
# scene file edited by hand, fails here with the difference. Usage: scenes_match_generators.sh SRC
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# The generators find their output folder beside themselves; a copy of the tree (without build
# outputs) keeps every path they use and leaves the real files alone.
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$tmp" -xf -
ran=0
for gen in "$tmp"/content/tools/make_*.py "$tmp"/frontend/tools/make_*.py; do
  [ -e "$gen" ] || continue
  "${PYTHON:-python3}" "$gen" >/dev/null
  ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
  echo "no scene generators found under content/tools or frontend/tools" >&2
  exit 1
fi

status=0
for made in "$tmp"/content/scenes/*.json; do
  name=$(basename "$made")
  committed="$src/content/scenes/$name"
  if [ ! -e "$committed" ]; then
    echo "content/scenes/$name is written by a generator but not committed: run the generators and commit it"
    status=1
  elif ! cmp -s "$committed" "$made"; then
    echo "content/scenes/$name differs from what its generator writes: run the generators and commit the result"
    diff -u "$committed" "$made" | head -n 40 || true
    status=1
  fi
done
exit $status
