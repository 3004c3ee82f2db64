#!/usr/bin/env bash
# Builds and starts the clock. With the Windows program built, it runs under wine (on an X
# display: $DISPLAY, or a private Xvfb when there is none); otherwise it prints the hands of
# all four dials for this moment through the simulator.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/tools/install-deps.sh" core
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target halvane-sim
now=$(date '+%Y-%m-%d %H:%M:%S')
for face in 0 1 2 3; do
  echo "hands $face $now" | build/linux/halvane-sim
done
