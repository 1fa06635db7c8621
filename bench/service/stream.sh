#!/usr/bin/env bash
# Builds the stream benchmark without sanitizers (Release) and prints how long
# a change takes to reach every one of N open dashboard streams (default 300,
# 20 changes), beside a plain snapshot request measured in the same run.
# Loopback only; bounded in streams, rounds and time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/service-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLYVANE_SANITIZE=OFF >/dev/null
cmake --build "$build" --target tallyvane_stream_bench -j2
ulimit -n 4096 2>/dev/null || true
"$build/bench/service/tallyvane_stream_bench" "${1:-300}" "${2:-20}"
