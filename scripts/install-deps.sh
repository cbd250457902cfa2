#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests, the release and `./run.sh` need, on
# a machine that may have nothing but bash, apt and sudo (or root). Everything comes from
# Debian's own archive; nothing is downloaded from elsewhere. When all is there already, it costs
# one dpkg-query. With --tests, also what only the tests need (the test command passes it; the
# run command does not).
set -euo pipefail

packages=(
  # native build and tests
  make build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  # Linux window
  qt6-base-dev libgl-dev fonts-liberation2
  # Windows cross build, and Wine to run it and to make the run command's demo prefix
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine64 wine32:i386 fonts-wine
  # end-to-end tests as a person would use the program
  xvfb xauth xdotool xclip x11-apps netpbm
  # the window's tests: the icon generator's check, the desktop entry's check, a fixed-pitch
  # font to fall back on when Courier New and its twins are hidden, and reading the cursor that
  # the X server shows
  python3 desktop-file-utils fonts-dejavu-core libx11-dev libxfixes-dev
  # the release and its checks: the package's dependencies computed from the binary, the
  # package and metainfo checkers, the manual page's check, and the archives
  dpkg-dev lintian appstream man-db unzip git
  # --json in both builds: the well-kept header-only JSON library of C++, which MinGW can use
  # as it is, so that both programs write the same bytes
  nlohmann-json3-dev
  # the list of locales a Debian system offers, under each of which the two builds must take
  # the same UI language
  locales
)
if [ "${1:-}" = --tests ]; then
  packages+=(
    # the --json tests: the output checked against docs/json-schema.json
    python3-jsonschema
    # the fleet example's test runs its playbook (examples/ansible) over fixture prefixes;
    # Ansible is the fleet engine, never needed to run the program
    ansible-core
  )
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi

# The installed packages by the name apt takes: native ones bare, foreign ones with their
# architecture (wine32:i386). dpkg names the native architecture of Multi-Arch: same packages.
native=$(dpkg --print-architecture)
declare -A installed=()
while read -r name status; do
  [ "$status" = ii ] && installed[${name%:"$native"}]=1
done < <(dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${SUDO[@]}" dpkg --add-architecture i386
fi
# sudo keeps no environment of its own accord: the front end is set on the command itself.
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
