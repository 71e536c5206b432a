#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over every source file of the default build,
# in parallel, and fails on any finding. It builds the default preset first (a no-op after
# scripts/test.sh) so that compile_commands.json and generated sources are current.
#   bash scripts/tidy.sh                 # the whole tree
#   bash scripts/tidy.sh host/audio      # files under these paths only
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
tidy="$(command -v clang-tidy-14 || command -v clang-tidy || true)"
if [ -z "$tidy" ]; then
  echo "tidy: clang-tidy is not installed (bash scripts/install-packages.sh)" >&2
  exit 2
fi
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
db="$root/build/default/compile_commands.json"

# Each source once (some are compiled into several test programs), ours only.
mapfile -t files < <(python3 - "$db" "$root" "$@" <<'PY'
import json, os, sys
db, root, only = sys.argv[1], sys.argv[2], sys.argv[3:]
seen = set()
for e in json.load(open(db)):
    f = os.path.normpath(os.path.join(e["directory"], e["file"]))
    rel = os.path.relpath(f, root)
    if rel.startswith("..") or rel.startswith("build" + os.sep) or f in seen:
        continue
    if only and not any(rel == o.rstrip("/") or rel.startswith(o.rstrip("/") + "/") for o in only):
        continue
    seen.add(f)
    print(f)
PY
)
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no source files matched" >&2
  exit 2
fi
jobs="${TIDY_JOBS:-$(nproc)}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
echo "tidy: ${#files[@]} files, $jobs at a time ($("$tidy" --version | grep -o 'version [0-9.]*'))"
# Warnings are errors, so each file with a finding makes its clang-tidy exit non-zero.
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$jobs" "$tidy" -p "$root/build/default" --quiet --warnings-as-errors='*' \
    --header-filter="^$root/(app|audio|bench|flow|fuzz|game|host|input|offline|pointers|samples|tests|visuals)/" \
    >"$out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  # Only the findings (clang-tidy also prints counts of suppressed warnings).
  grep -E "(error|warning):|^ " "$out" | grep -v "warnings generated" >&2 || cat "$out" >&2
  echo "tidy: FAILED: $(grep -cE ' (error|warning): ' "$out") finding(s)" >&2
  exit 1
fi
echo "tidy: clean"
