#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time on a scratch copy of its seed corpus, so new
# inputs and crash files land in the work folder and never in the repository. Fails when the
# target finds a crash, or when it was not built.
set -euo pipefail

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: run-fuzz.sh FUZZ_BINARY SEED_CORPUS_DIR WORK_DIR [SECONDS]" >&2
  exit 2
fi
bin=$1 seeds=$2 work=$3 seconds=${4:-30}

if [ ! -x "$bin" ]; then
  echo "run-fuzz: fuzz target $bin is not built;" \
       "build it with: cmake --preset fuzz && cmake --build --preset fuzz" >&2
  exit 1
fi
if [ ! -d "$seeds" ]; then
  echo "run-fuzz: seed corpus $seeds is missing" >&2
  exit 1
fi
case $seconds in
  ''|*[!0-9]*) echo "run-fuzz: SECONDS must be a whole number, got '$seconds'" >&2; exit 2 ;;
esac

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
cp -R "$seeds/." "$work/corpus/"

# The target's own scratch files go to TMPDIR; keep them in the work folder too.
cd "$work"
TMPDIR="$work/tmp" "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus"
