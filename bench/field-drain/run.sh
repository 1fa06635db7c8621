#!/usr/bin/env bash
# Drains 1,000 queued result forms through the console's sync engine in
# headless Chromium against the local service, each with a photo kept on the
# device, and prints the time beside the same 1,000 forms sent bare (photos
# already in storage) in the same run. Uses the browser suite's builds
# (scripts/test-e2e-browser.sh builds them) and port 18787: run it inside its
# own network namespace when others share the machine:
#   unshare -n bash -c 'ip link set lo up && bench/field-drain/run.sh [forms] [photo bytes]'
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if [ -z "${TV_LOCAL_BIN:-}" ]; then
  build="$root/build/e2e"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build" -j2 --target tallyvane-local >/dev/null
  export TV_LOCAL_BIN="$build/service/tallyvane-local"
fi
if [ ! -f "$root/console/dist-e2e/index.html" ]; then
  (cd "$root/console" && TV_PROFILE=e2e npx vite build --outDir dist-e2e --emptyOutDir >/dev/null)
fi
cd "$root/e2e"
node "$root/bench/field-drain/drain.mjs" "$@"
