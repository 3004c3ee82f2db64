#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time on a scratch copy of its seed corpus, so new
# inputs and crash files land in the work folder and never in the repository. Fails when the
# target finds a crash, a leak or an allocation over 64 MB (no file the program reads justifies
# one), or when it was not built. MAX_LEN is the longest input to try (default 4096).
set -euo pipefail

if [ $# -lt 3 ] || [ $# -gt 5 ]; then
  echo "usage: run-fuzz.sh FUZZ_BINARY SEED_CORPUS_DIR WORK_DIR [SECONDS [MAX_LEN]]" >&2
  exit 2
fi
bin=$1 seeds=$2 work=$3 seconds=${4:-30} max_len=${5:-4096}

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
case $max_len in
  ''|*[!0-9]*) echo "run-fuzz: MAX_LEN must be a whole number, got '$max_len'" >&2; exit 2 ;;
esac

# Everything as absolute paths: the run happens inside the work folder, and paths given relative
# to where the script was started must still lead to the target, the seeds and the work folder.
absolute() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s/%s\n' "$PWD" "$1" ;; esac; }
bin=$(absolute "$bin") seeds=$(absolute "$seeds") work=$(absolute "$work")

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
cp -R "$seeds/." "$work/corpus/"

# The target's own scratch files go to TMPDIR; keep them in the work folder too.
cd "$work"
# -len_control=0: inputs of any length up to MAX_LEN from the start; a bounded run is too short
# for libFuzzer's slow growth of the length to get anywhere near it.
TMPDIR="$work/tmp" "$bin" -max_total_time="$seconds" -max_len="$max_len" -len_control=0 -timeout=10 \
  -malloc_limit_mb=64 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus"
