#!/usr/bin/env bash
# Installs the Debian packages the artwork and sound generators need, only those missing:
# Python 3 with cairo and numpy (drawing, quantising, synthesis), the URW and DejaVu fonts the
# numerals and labels are set in, and sox for checking the sounds.
set -euo pipefail

want=(python3 python3-cairo python3-numpy fonts-urw-base35 fonts-dejavu-core fontconfig sox imagemagick)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
