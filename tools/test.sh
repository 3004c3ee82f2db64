#!/usr/bin/env bash
# Builds everything and runs every test: the native build (unit, simulator, scripted stories,
# X11), the 32-bit Windows build under wine, and a bounded fuzzing run of the settings loader.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/tools/install-deps.sh" test

werror=OFF
[ -n "${CI:-}" ] && werror=ON
jobs=$(nproc)

cmake --preset win32 -DHALVANE_WERROR=$werror >/dev/null
cmake --build --preset win32 -j "$jobs"

cmake --preset linux -DHALVANE_WERROR=$werror >/dev/null
cmake --build --preset linux -j "$jobs"

cmake --preset fuzz -DHALVANE_WERROR=$werror >/dev/null
cmake --build --preset fuzz -j "$jobs"

ctest --preset linux -j "$jobs" "$@"
