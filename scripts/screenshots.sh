#!/usr/bin/env bash
# Renders a screenshot of each experience scene (and the sample scenes) with the offscreen renderer into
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

# The samples menu, and the diagnostics sample with a scripted controller: a swipe, a
# trigger tap, then the thumb resting on the pad while the controller turns.
cat > "$tmp/diagnostics.json" <<'JSON'
[
  { "t": 0, "headset": { "position": [0.2, -0.3, 0.3], "orientation": [-2, -4, 0] } },
  { "t": 0.8, "headset": { "touching": true, "touchPosition": [-0.6, 0.2] } },
  { "t": 1.0, "headset": { "touching": true, "touchPosition": [0.6, 0.2] } },
  { "t": 1.05, "headset": { "touching": false } },
  { "t": 1.4, "headset": { "trigger": true } },
  { "t": 1.5, "headset": { "trigger": false } },
  { "t": 1.6, "headset": { "touching": true, "touchPosition": [0.45, -0.35], "orientation": [-6, -10, 8],
                            "angularVelocity": [0.3, -1.2, 0.4] } }
]
JSON
echo '[{ "t": 0, "headset": { "position": [0.2, -0.3, 0.3], "orientation": [-2, -4, 0] } }]' > "$tmp/samples.json"
for s in "9 samples" "10 diagnostics"; do
  set -- $s
  "$player" --headless --scene "$1" --seed 5 --seconds 2.1 --input "$tmp/$2.json" \
    --frames-out "$tmp/$2" --every 120 >/dev/null 2>&1
  cp "$tmp/$2/frame_000120.png" "$out/$2.png"
  echo "$out/$2.png"
done

# The play samples, each mid-play with a scripted controller: the bowling ball among the
# pins just after a throw, the steered ball on its way to the ring, the laser on the
# first target of the shooting range.
cat > "$tmp/bowling.json" <<'JSON'
[
  { "t": 0, "headset": { "activeController": "RTrackedRemote", "position": [0.2, -0.3, 0.3], "orientation": [25, 0, 0] } },
  { "t": 1.0, "headset": { "trigger": true, "orientation": [25, 0, 0] } },
  { "t": 1.6, "headset": { "orientation": [65, 0, 0] } },
  { "t": 1.68, "headset": { "trigger": false } },
  { "t": 1.75, "headset": { "orientation": [30, 0, 0] } },
  { "t": 2.5, "headset": { "orientation": [8, -6, 0] } }
]
JSON
cat > "$tmp/steering.json" <<'JSON'
[
  { "t": 0, "headset": { "activeController": "RTrackedRemote", "position": [0.2, -0.3, 0.3], "orientation": [10, 0, 0] } },
  { "t": 1.0, "step": true, "headset": { "touching": true, "touchPosition": [0.45, 0.9] } }
]
JSON
cat > "$tmp/shooting.json" <<'JSON'
[
  { "t": 0, "headset": { "activeController": "RTrackedRemote", "position": [0.2, -0.3, 0.3], "orientation": [0, 0, 0] } },
  { "t": 2.3, "step": true, "headset": { "orientation": [-5.1, -3.04, 0] } }
]
JSON
for s in "11 bowling 4" "12 steering 2" "13 shooting 3"; do
  set -- $s
  frame=$(printf '%06d' $(( $3 * 60 )))
  "$player" --headless --scene "$1" --seed 5 --seconds "$3.1" --input "$tmp/$2.json" \
    --frames-out "$tmp/$2" --every $(( $3 * 60 )) >/dev/null 2>&1
  cp "$tmp/$2/frame_$frame.png" "$out/$2.png"
  echo "$out/$2.png"
done
