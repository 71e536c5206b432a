#!/usr/bin/env bash
# The checks beyond the quick suite (scripts/test.sh), run by CI after it:
#   1. the whole suite built and run under the `asan` preset (AddressSanitizer with
#      LeakSanitizer, and UBSan halting on its first report);
#   2. every fuzz target's committed seeds replayed under the `fuzz` preset (clang,
#      libFuzzer, ASan + UBSan): fuzz/run-all --replay;
#   3. the audio-thread and scene-loading tests under the `tsan` preset (only their
#      programs are built);
#   4. clang-tidy over the tree (scripts/tidy.sh, on the default build).
# Any failure stops the script with a non-zero exit and a line saying which step failed.
#   bash scripts/check.sh              # all steps
#   bash scripts/check.sh asan tsan    # some of them (asan, fuzz, tsan, tidy)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${CHECK_JOBS:-$(nproc)}"

# The test programs whose threads TSan watches: the mixer, audio devices and capture
# (the audio thread), and the scene manager's background loading.
tsan_programs=(bs_host_audio_tests bs_host_audio_sdl_tests bs_host_microphone_tests
               host_scene_loader_test)

current=""
on_exit() {
  local rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "check: FAILED in step '${current:-setup}' (exit $rc)" >&2
  fi
}
trap on_exit EXIT

step() {
  current="$1"
  echo
  echo "== check: $1 ($(date -u +%H:%M:%S))"
}

run_asan() {
  step asan
  cmake --preset asan
  cmake --build --preset asan -j"$jobs"
  ctest --preset asan -j"$jobs" --no-tests=error
}

run_fuzz() {
  step fuzz
  bash fuzz/run-all --replay
}

run_tsan() {
  step tsan
  cmake --preset tsan
  cmake --build --preset tsan -j"$jobs" --target "${tsan_programs[@]}"
  # Select the tests of those programs by their suites (the others are not built).
  local suites=() exe
  for p in "${tsan_programs[@]}"; do
    exe="$(find "$root/build/tsan/tests" -type f -name "$p" -perm -u+x | head -n 1)"
    if [ -z "$exe" ]; then
      echo "check: tsan: the test program $p was not built" >&2
      return 1
    fi
    mapfile -t -O "${#suites[@]}" suites < <("$exe" --gtest_list_tests | sed -n 's/^\([^ ].*\)\.$/\1/p')
  done
  local regex
  regex="^($(printf '%s\n' "${suites[@]}" | sort -u | sed 's/[][\.^$*+?(){}|]/\\&/g' | paste -sd '|'))\."
  ctest --preset tsan -j"$jobs" --no-tests=error -R "$regex"
}

run_tidy() {
  step tidy
  TIDY_JOBS="$jobs" bash scripts/tidy.sh
}

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(asan fuzz tsan tidy)
for s in "${steps[@]}"; do
  case "$s" in
    asan) run_asan ;;
    fuzz) run_fuzz ;;
    tsan) run_tsan ;;
    tidy) run_tidy ;;
    *) echo "check: unknown step '$s' (asan, fuzz, tsan, tidy)" >&2; exit 2 ;;
  esac
done
current=""
echo
echo "check: all passed (${steps[*]})"
