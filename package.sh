#!/usr/bin/env bash
# The release command: installs what the build needs from Debian's archive, then makes the
# release of the checked-out commit in dist/ (make package, scripts/package).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
exec make --no-print-directory -C "$root" package
