#!/usr/bin/env bash
# Builds bench/<name>/page with the console's packages (console/node_modules)
# into build/<name>-bench, then runs bench/<name>/bench.mjs on it with the
# browser suite's playwright-core (e2e/node_modules), passing on the rest of
# the arguments. Usage: bench/console-page/run.sh <name> [bench arguments]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
name="$1"
shift
out="$root/build/$name-bench"
node "$root/bench/console-page/build.mjs" "$root/bench/$name/page" "$out"
cd "$root/e2e"
node "$root/bench/$name/bench.mjs" "$out" "$@"
