#!/usr/bin/env bash
# A long headless run of the experience cycle (not part of the test suite):
#   scripts/soak.sh [scene-seconds]        default 3600 (one hour of scene time)
# Prints the resident memory a few seconds in and at the end, and the simulated frames
# per second (60 fps scene time, no rendering), on one core.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
player=${PLAYER:-build/default/beatscape}
secs=${1:-3600}
log=$(mktemp)
start=$(date +%s.%N)
taskset -c 0 "$player" --headless --seed 11 --seconds "$secs" >"$log" 2>&1 &
pid=$!
first=""
last=""
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  if [ -n "$rss" ]; then
    last=$rss
    now=$(date +%s.%N)
    if [ -z "$first" ] && [ "$(echo "$now - $start > 5" | bc)" = 1 ]; then first=$rss; fi
  fi
  sleep 1
done
wait "$pid"
end=$(date +%s.%N)
frames=$(grep -o 'ran [0-9]* frames' "$log" | grep -o '[0-9]*')
wall=$(echo "$end - $start" | bc)
echo "scene time: ${secs} s, frames: ${frames}, wall: ${wall} s, $(echo "$frames / $wall" | bc) frames/s on one core"
echo "resident memory: ${first} kB after 5 s, ${last} kB at the end ($(( last - first )) kB growth)"
rm -f "$log"
