#!/usr/bin/env bash
# Browser end-to-end scenarios: builds the local service and the e2e console
# build when missing or out of date, then drives headless Debian Chromium
# against a fresh service on port 18787 (one at a time: they share the port).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/e2e"

# Local service. CMake rebuilds only what changed.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2 --target tallyvane-local
export TV_LOCAL_BIN="$build/service/tallyvane-local"

# Console built with the e2e profile (API and approval page on 127.0.0.1:18787).
dist="$root/console/dist-e2e"
stale=""
if [ ! -f "$dist/index.html" ]; then
  stale=yes
elif [ -n "$(find "$root/console" \( -path "$root/console/node_modules" -o -path "$root/console/dist*" \) -prune \
      -o -type f -newer "$dist/index.html" -print -quit)" ]; then
  stale=yes
fi
if [ -n "$stale" ]; then
  (cd "$root/console" && TV_PROFILE=e2e npx vite build --outDir dist-e2e --emptyOutDir)
fi

# Every scenario's service starts on a copy of one election seeded for this run.
TV_E2E_SEED_DIR="$(mktemp -d)"
export TV_E2E_SEED_DIR
trap 'rm -rf "$TV_E2E_SEED_DIR"' EXIT

# Inside a network namespace that has only loopback (how these suites are run
# side by side), Chromium reports itself offline from the start, so the page
# never sees the connection drop. A link-up veth pair with an address makes it
# report "online" as on a real machine; outside such a namespace nothing changes.
if ! ip -o link show 2>/dev/null | grep -qv ': lo:'; then
  if ip link add tv-e2e0 type veth peer name tv-e2e1 2>/dev/null; then
    ip addr add 10.250.0.1/30 dev tv-e2e0
    ip link set tv-e2e0 up
    ip link set tv-e2e1 up
  else
    echo "warning: could not give the browser a network link; it will report itself offline" >&2
  fi
fi

cd "$root"
node --test --test-concurrency=1 ${TV_E2E_FILES:-e2e/browser/}
