#!/usr/bin/env bash
# Type-checks, lints (module boundaries and import cycles), checks the
# formatting and unit-tests the console.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../console"
npx tsc --noEmit
npx eslint .
npx prettier --check .
npx vitest run
