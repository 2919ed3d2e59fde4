#!/bin/sh
# Runs one suite of the HTML page's tests (unit or browser) with node's test runner: every file of
# it, or the one file named second (browser page runs browser/page.test.js).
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
if [ $# -ge 2 ]; then set -- "$here/$suite/$2.test.js"; else set -- "$here/$suite"/*.test.js; fi
exec node --test "$@"
