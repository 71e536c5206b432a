#!/usr/bin/env bash
# Renders a screenshot of each experience scene with the offscreen renderer into
# docs/screenshots/ (10 s into the scene, so the song is well under way).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
player=${PLAYER:-build/default/beatscape}
out=docs/screenshots
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for n in 1 2 3 4; do
  "$player" --headless --scene "$n" --seed 5 --seconds 10.1 --frames-out "$tmp/$n" --every 600 >/dev/null 2>&1
  cp "$tmp/$n/frame_000600.png" "$out/scene$n.png"
  echo "$out/scene$n.png"
done
