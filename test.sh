#!/usr/bin/env bash
# The README's test command: installs what the build and the tests need (make among it) from
# Debian's archive, then builds both programs and runs every test (make test).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh" --tests
exec make --no-print-directory -C "$root" test
