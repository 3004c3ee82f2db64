#!/usr/bin/env bash
# Runs a test whose program another build tree makes (the win32 or the fuzz preset). Skips, with
# a message and exit status 77, when that tree has not been built at all; fails when the tree is
# there but the program is not (a build that went wrong must not pass for one never made).
# usage: other_tree.sh TREE PRESET PROGRAM -- COMMAND [ARGS...]
set -euo pipefail
if [ $# -lt 5 ] || [ "$4" != "--" ]; then
  echo "usage: other_tree.sh TREE PRESET PROGRAM -- COMMAND [ARGS...]" >&2
  exit 2
fi
tree=$1 preset=$2 program=$3
shift 4
if [ ! -f "$tree/CMakeCache.txt" ]; then
  echo "skipped: the $preset build ($tree) is not there; make it with" \
       "cmake --preset $preset && cmake --build --preset $preset"
  exit 77
fi
if [ ! -e "$program" ]; then
  echo "the $preset build ($tree) has no $program: build it with cmake --build --preset $preset" >&2
  exit 1
fi
exec "$@"
