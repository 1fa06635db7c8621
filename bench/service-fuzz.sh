#!/usr/bin/env bash
# Longer fuzzing of the local service's request-body reader: its libFuzzer
# target and sanitizers from scripts/test-fuzz.sh, ten minutes by default.
# Prints executions and peak memory; never part of ./test.
#   bench/service-fuzz.sh            # 600 s per target
#   FUZZ_SECONDS=3600 bench/service-fuzz.sh
set -euo pipefail
export FUZZ_SECONDS="${FUZZ_SECONDS:-600}"
export FUZZ_TARGETS="${FUZZ_TARGETS:-json_body}"
exec bash "$(dirname "${BASH_SOURCE[0]}")/../scripts/test-fuzz.sh"
