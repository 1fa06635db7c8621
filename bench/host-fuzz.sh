#!/usr/bin/env bash
# Longer fuzzing of the host's parsers: the same libFuzzer targets and
# sanitizers as scripts/test-fuzz.sh (relay decoding, stored session reader,
# page message decoder), ten minutes per target by default. Prints executions and peak memory per
# target; never part of ./test.
#   bench/host-fuzz.sh            # 600 s per target
#   FUZZ_SECONDS=3600 bench/host-fuzz.sh
set -euo pipefail
export FUZZ_SECONDS="${FUZZ_SECONDS:-600}"
export FUZZ_TARGETS="${FUZZ_TARGETS:-relay stored_session page_message}"
exec bash "$(dirname "${BASH_SOURCE[0]}")/../scripts/test-fuzz.sh"
