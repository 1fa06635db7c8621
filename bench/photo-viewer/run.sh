#!/usr/bin/env bash
# Frame times of the form photo viewer zooming and panning a ~12 MP JPEG,
# printed beside the same sequence on a small photo in the same run. Builds
# the bench page with the console's packages (console/node_modules) and
# drives Debian Chromium with the browser suite's playwright-core
# (e2e/node_modules). Usage: bench/photo-viewer/run.sh [pan rounds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$root/build/photo-viewer-bench"
node "$root/bench/photo-viewer/build.mjs" "$out"
cd "$root/e2e"
node "$root/bench/photo-viewer/bench.mjs" "$out" "$@"
