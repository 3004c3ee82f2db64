#!/usr/bin/env bash
# Builds the clock and starts it: the 32-bit Windows program under wine on this X display
# ($DISPLAY), or, where there is no display, on a private Xvfb screen of which it saves a
# screenshot every few seconds (build/screenshot.png). Stop it with Ctrl-C.
# With --sim it prints the hands of all four dials for this moment through the simulator.
# With --x11 it runs the native X11 program, halvane-x11, instead of the Windows one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

if [ "${1:-}" = "--sim" ]; then
  "$top/tools/install-deps.sh" core
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target halvane-sim
  now=$(date '+%Y-%m-%d %H:%M:%S')
  for face in 0 1 2 3; do echo "hands $face $now"; done | build/linux/halvane-sim
  exit 0
fi

if [ "${1:-}" = "--x11" ]; then
  if [ -n "${DISPLAY:-}" ]; then "$top/tools/install-deps.sh" core; else "$top/tools/install-deps.sh" test; fi
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target halvane-x11
  exe="$top/build/linux/halvane-x11"
else
  "$top/tools/install-deps.sh" test
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target halvane
  exe="$top/build/win32/shell/win32/halvane.exe"
fi

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ]; then
  # No display: this script runs again on a private screen from the desktop tests' module
  # (Xvfb picks a free display number itself), which ends when the clock does.
  exec env HALVANE_PRIVATE_SCREEN=1 python3 "$top/tests/support/halvane_desktop.py" --screen 1024x768 -- "$0" "$@"
fi
if [ -n "${HALVANE_PRIVATE_SCREEN:-}" ]; then
  # Wine hands the clock's windows to a window manager, and without one it would wait for it
  # on every hide: openbox runs before the program starts.
  openbox >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  echo "no display: the clock runs on the private screen $DISPLAY; see build/screenshot.png" >&2
  ( while sleep 3; do import -window root "$top/build/screenshot.png" 2>/dev/null || true; done ) &
  pids+=($!)
fi

if [ "${1:-}" = "--x11" ]; then "$exe"; else "$top/tools/wine-run.sh" "$exe"; fi
