#!/usr/bin/env bash
# Time from a pushed dashboard snapshot (47 counties, eight candidates) to the
# next painted frame, in headless Chromium against the local service; prints
# p50/p95 beside the bare frame time measured in the same run. Uses the
# browser suite's builds (scripts/test-e2e-browser.sh builds them) and port
# 18787: run it inside its own network namespace when others share the machine:
#   unshare -n bash -c 'ip link set lo up && bench/dashboard-repaint/run.sh'
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build/e2e"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2 --target tallyvane-local >/dev/null
if [ ! -f "$root/console/dist-e2e/index.html" ]; then
  (cd "$root/console" && TV_PROFILE=e2e npx vite build --outDir dist-e2e --emptyOutDir >/dev/null)
fi
export TV_LOCAL_BIN="$build/service/tallyvane-local"
cd "$root/e2e"
node "$root/bench/dashboard-repaint/repaint.mjs" "$@"
