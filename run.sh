#!/usr/bin/env bash
# The README's run command: installs what the build needs (make among it) from Debian's archive,
# builds the Linux program and starts it on your Wine prefix, or on a demo prefix that Wine makes
# in the build tree when you have none. Options go to the program:
#   ./run.sh [--prefix DIR] [--print]
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
make --no-print-directory -C "$root" build-program
exec "$root/scripts/run-drvcheck" "$@"
