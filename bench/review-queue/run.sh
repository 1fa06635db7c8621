#!/usr/bin/env bash
# Key-to-frame times of the review queue walked with j/k over 10,000
# results, printed beside a bare list walked the same way in the same run.
# Builds the bench page with the console's packages (console/node_modules) and
# drives Debian Chromium with the browser suite's playwright-core
# (e2e/node_modules). Usage: bench/review-queue/run.sh [results]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$root/build/review-queue-bench"
node "$root/bench/review-queue/build.mjs" "$out"
cd "$root/e2e"
node "$root/bench/review-queue/bench.mjs" "$out" "$@"
