#!/usr/bin/env bash
# Installs the packages, builds beatscape and starts the experience: a window when a
# display is there, otherwise a headless run that writes a few PNG frames and the heard
# audio to a folder it names at the end. Extra arguments go to the player.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-packages.sh
cmake --preset default >/dev/null
cmake --build --preset default
player=build/default/beatscape
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$player" "$@"
fi
out="${BEATSCAPE_OUT:-$(pwd)/build/default/run-$(date +%Y%m%d-%H%M%S)}"
mkdir -p "$out"
echo "No display found: running headless for 90 s of scene time."
"$player" --headless --seconds 90 --frames-out "$out/frames" --every 300 \
  --audio-out "$out/heard.wav" --trace "$out/trace.jsonl" "$@"
echo "Frames, heard audio and the trace are in: $out"
