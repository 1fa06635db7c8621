#!/usr/bin/env bash
# Builds the release host (and the local service, when service/ exists) in
# build/run, and the console with the "local" profile when console/dist is
# missing or older than its sources. Shared by ./run and the desktop scenarios.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/run"
jobs="${TALLYVANE_BUILD_JOBS:-2}"

dist="$root/console/dist/index.html"
if [ ! -f "$dist" ] || [ -n "$(find "$root/console" -path "$root/console/node_modules" -prune -o \
     -path "$root/console/dist*" -prune -o -type f -newer "$dist" -print -quit)" ]; then
  echo "Building the console (profile local)"
  (cd "$root/console" && TV_PROFILE=local npx vite build >/dev/null)
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLYVANE_SANITIZE=OFF -DTALLYVANE_PROFILE=local >/dev/null
targets=(--target tallyvane)
known_targets="$(cmake --build "$build" --target help 2>/dev/null || true)"
if grep -q "tallyvane-local" <<<"$known_targets"; then
  targets+=(--target tallyvane-local)
fi
cmake --build "$build" -j"$jobs" "${targets[@]}"
