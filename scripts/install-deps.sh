#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and `make run` need.
# Everything comes from Debian's own archive; nothing is downloaded from elsewhere.
set -euo pipefail

packages=(
  # native build and tests
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  # Linux window
  qt6-base-dev libgl-dev fonts-liberation2
  # Windows cross build and Wine to run it
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine64 wine32:i386 fonts-wine
  # end-to-end tests as a person would use the program
  xvfb xauth xdotool xclip x11-apps netpbm
  # the window's tests: the icon generator's check, the desktop entry's check, a fixed-pitch
  # font to fall back on when Courier New and its twins are hidden, and reading the cursor that
  # the X server shows
  python3 desktop-file-utils fonts-dejavu-core libx11-dev libxfixes-dev
)

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  # Architecture-qualified names are checked as given; the rest for the native arch.
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${SUDO[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
