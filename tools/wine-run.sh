#!/usr/bin/env bash
# Runs a Windows program under wine in the project's own wine prefix, headless.
# Usage: tools/wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$top/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  WINEARCH=win32 wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
exec wine "$@"
