#!/usr/bin/env bash
# Builds the beat tracker's development set of real music (not part of the default CI):
# MIDI songs packaged in Debian rendered through a General MIDI SoundFont, with exact
# beat truth from their tempo maps, and long packaged recordings without truth.
#   bash scripts/beats-dataset.sh [OUT_DIR]     (default: build/beats-dataset)
# Then score it:  python3 bench/beats_real.py --dataset OUT_DIR [--peers]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../build/beats-dataset}"
pkgs=(fluidsynth fluid-soundfont-gm sox libsox-fmt-all openttd-openmsx warzone2100-music nexuiz-music aubio-tools bpm-tools opus-tools)
missing=()
for p in "${pkgs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if ((${#missing[@]})); then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
python3 "$here/beats/build_dataset.py" "$out"
