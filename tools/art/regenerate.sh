#!/usr/bin/env bash
# Regenerates every shipped picture, the icon, the five sounds, the help page and the Windows help
# file from the sources in this folder. The output is the same bytes on every run; commit what it
# writes.
# Usage: tools/art/regenerate.sh [RESOURCES_DIR]   (default: the repository's resources/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../resources}
mkdir -p "$out"
"$here/install-art-deps.sh"
# Debian's interpreter: it is the one that has cairo and numpy.
py=/usr/bin/python3
export PYTHONDONTWRITEBYTECODE=1 PYTHONHASHSEED=0
"$py" "$here/build.py" "$out"
"$py" "$here/sounds.py" "$out"
"$py" "$here/helpdoc.py" "$here/../../resources/help/halvane.md" "$out/halvane.html"
"$py" "$here/helpdoc.py" "$here/../../resources/help/halvane.md" --sections "$here/../../resources/help/linux.md" \
  "$out/halvane-linux.html"
"$py" "$here/helphlp.py" "$here/../../resources/help/halvane.md" "$out/halvane.hlp"
echo "regenerated into $out"
