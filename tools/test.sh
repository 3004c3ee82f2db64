#!/usr/bin/env bash
# Builds everything and runs every test: the native build (unit, simulator, scripted stories,
# X11, bounded fuzzing runs), the 32-bit Windows build under wine, and the unit and simulator
# tests once more in the sanitizer build. Extra arguments go to both ctest runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/tools/install-deps.sh" test

werror=OFF
[ -n "${CI:-}" ] && werror=ON
# HALVANE_JOBS limits the parallel builds and tests on a shared machine.
jobs=${HALVANE_JOBS:-$(nproc)}

cmake --preset win32 -DHALVANE_WERROR=$werror >/dev/null
cmake --build --preset win32 -j "$jobs"

cmake --preset linux -DHALVANE_WERROR=$werror >/dev/null
cmake --build --preset linux -j "$jobs"

# The fuzz targets are built with clang in their own folder; the linux build's ctest runs them.
cmake --preset fuzz -DHALVANE_WERROR=$werror >/dev/null
cmake --build --preset fuzz -j "$jobs"

cmake --preset asan -DHALVANE_WERROR=$werror >/dev/null
cmake --build --preset asan -j "$jobs"

# Both runs go ahead even when the first fails, so one report shows every failure. The asan
# test preset keeps its run to the unit and sim labels.
status=0
# The desktop tests drive real X servers, window managers, wine and a compositor on a machine
# that runs many of them at once, so a failed test is run once more and fails the run only when
# it fails again; its first failure stays in the output. The sanitizer run (the simulator and
# the pure parts, deterministic) gets no second try.
ctest --preset linux -j "$jobs" --repeat until-pass:2 "$@" || status=1
ctest --preset asan -j "$jobs" "$@" || status=1
exit $status
