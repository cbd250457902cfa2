#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the release need, on a machine
# that may have nothing but bash, apt and sudo (or root). Everything comes from Debian's own
# archive; nothing is downloaded from elsewhere. When all is there already, it costs one
# dpkg-query.
#   install-deps.sh          everything: ./test.sh, ./package.sh
#   install-deps.sh --run    only what ./run.sh needs to build the Linux program and start it
#   install-deps.sh --list-run, --list-all   print the package names, one a line, and install nothing
set -euo pipefail

# ./run.sh builds the program from source (there is no binary to install in a clone), so it needs
# the compiler and Qt's headers, and Wine to make the demo prefix; nothing else.
run_packages=(
  make cmake ninja-build g++
  qt6-base-dev
  # --json: the well-kept header-only JSON library of C++, which the MinGW build uses as it is,
  # so that both programs write the same bytes
  nlohmann-json3-dev
  # the front-ends' YAML configurations (Bottles' bottle.yml, Lutris' game files), read with
  # the standard YAML library rather than by hand
  libyaml-cpp-dev
  # the report's font, or one of its metrics
  fonts-liberation2
  # Wine, which makes the demo prefix on a machine that has no prefix of its own: its 32-bit
  # half alone, as the program reads 32-bit system directories
  wine wine32:i386
)

test_packages=(
  # native tests and the benchmark
  build-essential pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  # the format check of the sources (make check-format, test format_check)
  clang-format
  libgl-dev
  # Windows cross build, and the 64-bit Wine and the fonts that its tests run in
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine64 fonts-wine
  # end-to-end tests as a person would use the program
  xvfb xauth xdotool xclip x11-apps netpbm
  # the window's tests: the icon generator's check, the desktop entry's check, a fixed-pitch
  # font to fall back on when Courier New and its twins are hidden, and reading the cursor that
  # the X server shows
  python3 desktop-file-utils fonts-dejavu-core libx11-dev libxfixes-dev
  # the release and its checks: the package's dependencies computed from the binary, the
  # package and metainfo checkers, the manual page's check, and the archives
  dpkg-dev lintian appstream man-db unzip git
  # the list of locales a Debian system offers, under each of which the two builds must take
  # the same UI language
  locales
  # a fresh Debian root, in which scripts/measure-run-install counts what ./run.sh installs
  debootstrap
  # the --json tests: the output checked against docs/json-schema.json
  python3-jsonschema
  # the fleet example's test runs its playbook (examples/ansible) over fixture prefixes;
  # Ansible is the fleet engine, never needed to run the program
  ansible-core
)

case ${1:-} in
  --run) packages=("${run_packages[@]}") ;;
  --list-run) printf '%s\n' "${run_packages[@]}"; exit 0 ;;
  --list-all) printf '%s\n' "${run_packages[@]}" "${test_packages[@]}"; exit 0 ;;
  '') packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "install-deps: unknown option '$1'; usage: install-deps.sh [--run | --list-run | --list-all]" >&2; exit 2 ;;
esac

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

if [ "${1:-}" = --run ]; then
  echo "install-deps: a clone holds no program, so it is built here; installing what that and the demo prefix need: ${missing[*]}"
else
  echo "install-deps: installing ${missing[*]}"
fi
if ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
  "${SUDO[@]}" dpkg --add-architecture i386
fi
# sudo keeps no environment of its own accord: the front end is set on the command itself.
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
