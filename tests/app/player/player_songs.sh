#!/usr/bin/env bash
# The player with your own songs, end to end: a missing --songs folder is one error line
# and a failed run; SIGINT, SIGTERM or SIGHUP during the analysis exits 130, 143 or 129
# and leaves no cache entry;
# SIGINT, SIGTERM or SIGHUP while the scenes run finish the outputs and exit 130, 143 or
# 129; a file
# standing in for the microphone is heard only with --monitor-mic.
# Usage: player_songs.sh PLAYER WORKDIR
set -u
set -m # job control: the player in the background gets SIGINT as in a terminal
player=$1
work=$2
rm -rf "$work"
mkdir -p "$work/songs/sub" "$work/cache"
fail() {
    echo "FAIL: $*"
    exit 1
}
# Sends signal $1 to the player $2 a moment later and fails unless it exits 128 + the
# signal, as a shell reports it; $3 says when, $4 is the player's log.
stop_with() {
    sleep 0.3
    kill -"$1" "$2"
    wait "$2"
    local rc=$? want=$((128 + $(kill -l "$1")))
    [ "$rc" -eq "$want" ] || fail "SIG$1 $3 exited $rc, not $want: $(cat "$4")"
}

# A folder that does not exist.
err=$("$player" --headless --seed 1 --seconds 1 --songs "$work/nope" 2>&1 >/dev/null)
rc=$?
[ "$rc" -ne 0 ] || fail "a missing --songs folder exited 0"
[ "$(grep -c 'does not exist' <<<"$err")" -eq 1 ] || fail "a missing --songs folder: $err"

# SIGINT (or SIGTERM, as at a shutdown, or SIGHUP, as when the terminal closes) while a
# long song (in a subfolder) is analysed.
sox -n -r 48000 -c 2 "$work/songs/sub/long.flac" synth 900 pinknoise vol 0.3 || fail "sox"
for sig in INT TERM HUP; do
    cache="$work/cache-$sig"
    XDG_CACHE_HOME="$cache" "$player" --headless --seed 1 --seconds 1 --songs "$work/songs" \
        >/dev/null 2>"$work/int.log" &
    pid=$!
    for _ in $(seq 1 1000); do
        compgen -G "$cache/beatscape/*.lock" >/dev/null && break
        sleep 0.01
    done
    compgen -G "$cache/beatscape/*.lock" >/dev/null || fail "the analysis never started"
    stop_with "$sig" "$pid" "during the analysis" "$work/int.log"
    left=$(ls -A "$cache/beatscape" | grep -v '\.lock$')
    [ -z "$left" ] || fail "SIG$sig left cache files behind: $left"
done

# SIGINT, SIGTERM or SIGHUP while the scenes run (a headless run without limits is stopped so):
# the run ends at the end of the frame, as a quit would, with every output whole.
for sig in INT TERM HUP; do
    out="$work/stop-$sig"
    mkdir -p "$out"
    "$player" --headless --seed 1 --scene 1 --audio-out "$out/heard.wav" --trace "$out/trace.jsonl" \
        >/dev/null 2>"$out/err.log" &
    pid=$!
    for _ in $(seq 1 1000); do
        grep -q '"kind":"scene"' "$out/trace.jsonl" 2>/dev/null && break
        sleep 0.01
    done
    stop_with "$sig" "$pid" "while the scenes run" "$out/err.log"
    [ -f "$out/heard.wav" ] || fail "SIG$sig lost the --audio-out recording: $(ls -A "$out")"
    left=$(ls -A "$out" | grep -v -x -e heard.wav -e trace.jsonl -e err.log)
    [ -z "$left" ] || fail "SIG$sig left files behind: $left"
    secs=$(soxi -D "$out/heard.wav" 2>/dev/null) || fail "SIG$sig: the recording is not a whole WAV"
    awk -v s="$secs" 'BEGIN { exit !(s > 0) }' || fail "SIG$sig: the recording is empty"
    tail -n 1 "$out/trace.jsonl" | grep -q '"ran [0-9]* frames"' || fail "SIG$sig: the trace was not finished"
done

# --mic-file is heard with --monitor-mic only.
sox -n -r 48000 -c 1 "$work/mic.wav" synth 3 sine 440 vol 0.5 || fail "sox"
peak() {
    sox "$1" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'
}
"$player" --headless --seed 1 --scene 1 --seconds 2 --mic-file "$work/mic.wav" --audio-out "$work/quiet.wav" \
    >/dev/null 2>&1 || fail "the --mic-file run failed"
"$player" --headless --seed 1 --scene 1 --seconds 2 --mic-file "$work/mic.wav" --monitor-mic \
    --audio-out "$work/heard.wav" >/dev/null 2>&1 || fail "the --monitor-mic run failed"
quiet=$(peak "$work/quiet.wav")
heard=$(peak "$work/heard.wav")
awk -v q="$quiet" 'BEGIN { exit !(q == 0) }' || fail "the unmonitored microphone file is heard (peak $quiet)"
awk -v h="$heard" 'BEGIN { exit !(h > 0.3) }' || fail "the monitored microphone file is not heard (peak $heard)"
echo "ok"
