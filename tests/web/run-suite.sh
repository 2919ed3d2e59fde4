#!/bin/sh
# Runs one suite of the HTML page's tests (unit or browser) with node's test runner.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
suite="$1"
missing() {
  echo "tarlo web tests: $1 is missing; run scripts/install-deps" >&2
  exit 1
}
command -v node >/dev/null 2>&1 || missing node
if [ "$suite" = browser ]; then
  [ -x "${TARLO_CHROMIUM:-/usr/bin/chromium}" ] || missing "${TARLO_CHROMIUM:-/usr/bin/chromium}"
  [ -d "$here/node_modules/playwright-core" ] || missing "tests/web/node_modules (playwright-core)"
fi
exec node --test "$here/$suite"/*.test.js
