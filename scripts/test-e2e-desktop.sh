#!/usr/bin/env bash
# Desktop scenarios: builds the release host (and the console when needed),
# then runs every e2e/desktop/*.test.mjs with Node's test runner. Each scenario
# starts its own private desktop session (Xvfb, D-Bus, gnome-keyring) through
# e2e/desktop/harness.mjs. Screenshots land in e2e/artifacts/desktop/.
# TALLYVANE_HOST_BIN=<binary> runs the scenarios against a host built elsewhere.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${TALLYVANE_HOST_BIN:-}" ]; then
  bash "$root/scripts/build-host-release.sh"
  export TALLYVANE_HOST_BIN="$root/build/run/host/tallyvane"
fi
cd "$root"
shopt -s nullglob
scenarios=(e2e/desktop/*.test.mjs)
[ "${#scenarios[@]}" -gt 0 ] || { echo "no desktop scenarios found"; exit 1; }
node --test --test-concurrency=1 "${scenarios[@]}"
