#!/usr/bin/env bash
# Builds the host and the local service with sanitizers (warnings as errors in CI)
# and runs their GoogleTest suites through CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/test"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DTALLYVANE_SANITIZE=ON -DTALLYVANE_WERROR="$werror" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j2
