#!/usr/bin/env bash
# Resident memory of the player with a folder of your own songs, and the size of their
# cached analyses. Makes COUNT songs of SECONDS each (distinct content, Ogg/Vorbis, in
# subfolders), then runs the player headless on them twice with a fresh cache: the first
# run analyses every song, the second plays from the cache. Prints the peak resident
# memory of each run (GNU time) and the cache's size per minute of music.
# Usage: bench/songs_memory.sh [BUILD_DIR] [COUNT] [SECONDS]
# Needs sox and GNU time (/usr/bin/time).
set -eu
build=${1:-build/default}
count=${2:-200}
seconds=${3:-30}
player=$build/beatscape
synth=$build/bin/beatscape-synth
work=$(mktemp -d /tmp/beatscape-songs-memory.XXXXXX)
trap 'rm -rf "$work"' EXIT
styles=(house breakbeat halftime swing ballad rock)
base=$(( (count + 9) / 10 ))
for i in $(seq 0 $((base - 1))); do
    "$synth" -o "$work/src$i.flac" --style "${styles[$((i % 6))]}" --bpm $((90 + (i * 4) % 120)) \
        --seconds "$seconds" >/dev/null 2>&1 &
done
wait
n=0
for i in $(seq 0 $((base - 1))); do
    for k in $(seq 0 9); do
        [ "$n" -lt "$count" ] || break
        mkdir -p "$work/songs/album$((i % 5))"
        # Each copy a little quieter than the last: distinct content, distinct cache keys.
        sox "$work/src$i.flac" -C 5 "$work/songs/album$((i % 5))/s$i-$k.ogg" vol "0.$((9 - k / 2))$k" &
        n=$((n + 1))
    done
    wait
done
run() {
    XDG_CACHE_HOME="$work/cache" /usr/bin/time -f "%M" -o "$work/rss" \
        "$player" --headless --seed 7 --scene 1 --songs "$work/songs" --seconds "$1" >/dev/null 2>&1
    echo $(( $(cat "$work/rss") / 1024 ))
}
cold=$(run 1)
warm=$(run 20)
bytes=$(du -sb "$work/cache/beatscape" | cut -f1)
minutes=$(awk -v c="$count" -v s="$seconds" 'BEGIN { print c * s / 60 }')
echo "songs: $count x ${seconds} s ($minutes min)"
echo "peak resident memory, first run (analyses every song): $cold MB"
echo "peak resident memory, second run (from the cache):     $warm MB"
awk -v b="$bytes" -v m="$minutes" 'BEGIN { printf "song cache: %.1f MB, %.2f MB per minute of music\n", b / 1e6, b / 1e6 / m }'
