#!/usr/bin/env bash
# Prints the time to draw and encode one 12 MP form photo beside the time to
# encode a blank 12 MP surface, in a Release build without sanitizers.
# Usage: bench/form-photo.sh [out.jpg]   (also writes the last photo there)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/service-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLYVANE_SANITIZE=OFF >/dev/null
cmake --build "$build" --target tallyvane_form_photo_bench -j2 >/dev/null
"$build/bench/service/tallyvane_form_photo_bench" "$@"
