#!/usr/bin/env bash
# Runs `beatscape --xr` against a simulated headset: an OpenXR runtime (Monado, built
# on your machine beforehand; see docs/headset.md) with its null compositor and
# simulated devices. Nothing is built or installed here.
#
#   scripts/try-headset.sh --runtime DIR [--mode simulated|remote] [--seconds S]
#                          [--scene N] [--out DIR] [--player PATH]
#
#   --runtime DIR  the runtime's build folder (holds openxr_monado-dev.json and
#                  src/xrt/targets/service/monado-service); or set XR_RUNTIME_JSON and
#                  XR_SERVICE instead
#   --mode         simulated (default): a simulated headset and two simple controllers,
#                  the head wobbling on its own; remote: the remote driver, whose
#                  controller scripts/headset-remote.py presses (touch, click, trigger,
#                  Back, then quit through the dialog) in the home scene
#   --second-app   (simulated mode) 3 s into the run, a second player takes the headset
#                  for 3 s: the first loses focus (its sound pauses) and gets it back
#   --seconds S    longest run (default 10; the remote timeline quits after about 7)
#   --scene N      start scene (default 1 simulated, 5 remote)
#   --out DIR      where the log, trace and eye images go (default build/try-headset)
#
# Prints the frames submitted per second, the session's states, the controller input
# the player saw, and the path of an eye image (both eyes of a swapchain image, side by
# side). The runtime is stopped at the end, whatever happens.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
mode=simulated
seconds=10
scene=""
out="$root/build/try-headset"
player="$root/build/default/beatscape"
runtime=""
second=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runtime) runtime="$2"; shift 2 ;;
    --mode) mode="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --scene) scene="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --player) player="$2"; shift 2 ;;
    --second-app) second=1; shift ;;
    -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
    *) echo "try-headset: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
if [[ -n "$runtime" ]]; then
  XR_RUNTIME_JSON="$runtime/openxr_monado-dev.json"
  XR_SERVICE="$runtime/src/xrt/targets/service/monado-service"
fi
: "${XR_RUNTIME_JSON:?try-headset: give --runtime DIR (or set XR_RUNTIME_JSON and XR_SERVICE)}"
: "${XR_SERVICE:?try-headset: give --runtime DIR (or set XR_RUNTIME_JSON and XR_SERVICE)}"
[[ -f "$XR_RUNTIME_JSON" ]] || { echo "try-headset: no runtime manifest at $XR_RUNTIME_JSON" >&2; exit 2; }
[[ -x "$XR_SERVICE" ]] || { echo "try-headset: no runtime service at $XR_SERVICE" >&2; exit 2; }
[[ -x "$player" ]] || { echo "try-headset: no player at $player (build it first)" >&2; exit 2; }
case "$mode" in
  simulated) scene="${scene:-1}" ;;
  remote) scene="${scene:-5}" ;;
  *) echo "try-headset: --mode is simulated or remote, not '$mode'" >&2; exit 2 ;;
esac

rm -rf "$out"
mkdir -p "$out/frames" "$out/xdg"
chmod 700 "$out/xdg"
export XR_RUNTIME_JSON XDG_RUNTIME_DIR="$out/xdg"
# The runtime: no display, no GPU needed (its compositor still uses Vulkan, on Mesa's
# software driver).
export XRT_COMPOSITOR_NULL=1
if [[ "$mode" == simulated ]]; then
  export SIMULATED_ENABLE=1 SIMULATED_LEFT=simple SIMULATED_RIGHT=simple
else
  export P_OVERRIDE_ACTIVE_CONFIG=remote
fi

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# The service polls its standard input: keep a pipe open on it for as long as it runs.
mkfifo "$out/service.stdin"
"$XR_SERVICE" < "$out/service.stdin" > "$out/service.log" 2>&1 &
pids+=($!)
sleep infinity > "$out/service.stdin" &
pids+=($!)
for _ in $(seq 100); do
  [[ -S "$XDG_RUNTIME_DIR/monado_comp_ipc" ]] && break
  sleep 0.1
done
[[ -S "$XDG_RUNTIME_DIR/monado_comp_ipc" ]] || { echo "try-headset: the runtime did not start (see $out/service.log)" >&2; exit 1; }

if [[ "$mode" == remote ]]; then
  python3 "$here/headset-remote.py" --seconds "$seconds" > "$out/remote.log" 2>&1 &
  pids+=($!)
fi

if [[ "$second" == 1 ]]; then
  ( sleep 3; "$player" --xr --scene 5 --seconds 3 > "$out/second.log" 2>&1 ) &
  pids+=($!)
fi

set +e
"$player" --xr --scene "$scene" --seconds "$seconds" --seed 1 \
  --trace "$out/trace.jsonl" --trace-events OnControllerInput \
  --frames-out "$out/frames" --every 10 > "$out/player.log" 2>&1
rc=$?
set -e

echo "player exit code: $rc (log: $out/player.log)"
grep -E "^headset: .*(frames submitted|session|sound|hand:|quit dialog|per eye)" "$out/player.log" || true
echo "controller input seen (trace events):"
grep 'OnControllerInput' "$out/trace.jsonl" | sed -E 's/.*"frame":([0-9]+).*"args":\[("[a-z]+"),(true|false),\[([^]]*)\]\].*/  frame \1: \2 \3 (\4)/' || echo "  none"
if [[ "$mode" == remote ]]; then
  echo "pressed by the remote driver:"
  sed 's/^/  /' "$out/remote.log"
fi
last="$(ls "$out/frames"/*.png 2>/dev/null | tail -1 || true)"
echo "eye image: ${last:-none}"
exit "$rc"
