#!/usr/bin/env bash
# Runs the desktop benchmark (desktop_bench.py): builds halvane-x11 and measures it against
# xclock and oclock on a private Xvfb screen. Options go to the benchmark, e.g. a quick run:
#   bench/desktop/run.sh --warmup 2 --seconds 15
#   bench/desktop/run.sh --only off-off,xclock
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/tools/install-deps.sh" bench
cmake --preset linux >/dev/null
cmake --build --preset linux --target halvane-x11 >/dev/null
exec python3 "$top/bench/desktop/desktop_bench.py" --exe "$top/build/linux/halvane-x11" \
  --resources "$top/resources" "$@"
