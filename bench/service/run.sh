#!/usr/bin/env bash
# Builds tallyvane-local without sanitizers (Release) and prints its request
# rate and latency percentiles. Loopback only; bounded in requests and time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/service-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLYVANE_SANITIZE=OFF >/dev/null
cmake --build "$build" --target tallyvane_local_bench -j2
"$build/bench/service/tallyvane_local_bench"
