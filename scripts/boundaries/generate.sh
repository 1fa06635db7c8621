#!/usr/bin/env bash
# Regenerates the boundary files (console/public/geo) and the local service's
# base map (service/maps/kenya-base.geojson) from a freshly seeded election:
#   scripts/boundaries/generate.sh <path to a built tallyvane-local>
# The output is committed; run this only when the seeded areas change.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
binary="${1:?usage: generate.sh <path to tallyvane-local>}"
data="$(mktemp -d)"
trap 'kill "${pid:-}" 2>/dev/null || true; rm -rf "$data"' EXIT
"$binary" --port 0 --data "$data" --reset >"$data/log" 2>&1 &
pid=$!
for _ in $(seq 1 120); do
  grep -q listening "$data/log" && break
  sleep 1
done
grep -q listening "$data/log" || { cat "$data/log"; exit 1; }
kill "$pid"
wait "$pid" || true
cd "$here"
npm ci --no-audit --no-fund >/dev/null
node make-boundaries.mjs "$data/tallyvane-local.sqlite3"
