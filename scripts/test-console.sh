#!/usr/bin/env bash
# Type-checks, lints and unit-tests the console.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../console"
npx tsc --noEmit
npx eslint .
npx vitest run
