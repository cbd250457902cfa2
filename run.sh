#!/usr/bin/env bash
# The README's run command: installs what building and running the Linux program need (the
# compiler, Qt, Wine for the demo prefix; not the test tools) from Debian's archive, builds the
# program and starts it on your Wine prefix, or on a demo prefix that Wine makes in the build
# tree when you have none. Options go to the program:
#   ./run.sh [--prefix DIR] [--print]
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
# Before anything long: without a display the window cannot open.
"$root/scripts/needs-display" "$@"
"$root/scripts/install-deps.sh" --run
make --no-print-directory -C "$root" build-program
exec "$root/scripts/run-drvcheck" "$@"
