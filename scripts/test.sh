#!/usr/bin/env bash
# Runs every test: installs what is missing, builds everything, then runs the unit, host-level,
# editor and web-page suites. Exits non-zero if anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
bash scripts/fetch-juce.sh
bash scripts/build.sh

# The editor tests need a display; start a private X server unless one is given.
source scripts/lib/xvfb.sh
ensure_display

status=0
ctest --test-dir build --output-on-failure --timeout 900 || status=1

(cd tests/web && npm ci --no-audit --no-fund --loglevel=error && npm test) || status=1

exit $status
