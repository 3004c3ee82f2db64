#!/usr/bin/env bash
# Installs the Debian packages Halvane's build and tests need, only those that are missing.
# Usage: tools/install-deps.sh [program|core|test|bench|all]   (default: all)
#   program: what building the programs alone needs (cmake -DBUILD_TESTING=OFF): no test packages
#   core: native build of the simulator and the tests that run without Windows or a display
#         (with the validators of the Linux desktop files, what CPack needs for the .deb and lintian)
#   test: core plus the 32-bit Windows cross build, wine, Xvfb and the desktop-test tools (with
#         the window managers and the compositor of the X11 matrix)
#   bench: core plus what the desktop benchmark runs (Xvfb, openbox and the peer clocks)
set -euo pipefail
what=${1:-all}

program=(cmake ninja-build g++ libpng-dev zlib1g-dev pkg-config libx11-dev libxext-dev libxrandr-dev libxcomposite-dev
         libasound2-dev libsystemd-dev libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev)
core=(cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev libpng-dev zlib1g-dev pkg-config libx11-dev libxext-dev libxrandr-dev libxcomposite-dev libasound2-dev
      libsystemd-dev libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev desktop-file-utils appstream groff-base dpkg-dev
      lintian)
bench=(xvfb openbox x11-utils x11-apps python3)
desktop=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 xvfb xdotool imagemagick x11-utils x11-xserver-utils x11-apps openbox python3
         trayer tint2 xcompmgr dbus-daemon sway grim foot wtype util-linux
         xterm picom xfwm4 fluxbox icewm i3-wm metacity mutter kwin-x11)

want=("${core[@]}")
case "$what" in
  program) want=("${program[@]}") ;;
  core) ;;
  test) want+=("${desktop[@]}") ;;
  bench) want+=("${bench[@]}") ;;
  all) want+=("${desktop[@]}" "${bench[@]}") ;;
  *) echo "usage: $0 [program|core|test|bench|all]" >&2; exit 2 ;;
esac

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
