#!/usr/bin/env bash
# Short bounded libFuzzer runs of the host's parsers (callback relay decoding,
# stored session reader, page message decoder) and of the local service's request-body reader,
# built with clang and the address and undefined behaviour sanitizers in
# build/fuzz. Seeds come from <folder>/fuzz/corpus/<target>;
# new inputs go to a scratch corpus, not into the repository. A crash or a
# sanitizer report fails the run and leaves the input in build/fuzz/findings.
# FUZZ_SECONDS sets the time per target (default 20); FUZZ_TARGETS (for
# example "json_body") runs only the named targets.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-20}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALLYVANE_FUZZ=ON -DTALLYVANE_SANITIZE=ON >/dev/null
cmake --build "$build" -j2 --target relay_fuzz stored_session_fuzz page_message_fuzz json_body_fuzz

mkdir -p "$build/findings"
# target:binary folder:seed folder
for entry in relay:host:host/core stored_session:host:host/core page_message:host:host/core \
  json_body:service:service; do
  IFS=: read -r target bin seeds <<<"$entry"
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $target "* ]]; then continue; fi
  scratch="$(mktemp -d)"
  cp "$root/$seeds/fuzz/corpus/$target/"* "$scratch/"
  echo "fuzzing ${target} for ${seconds}s"
  log="$build/${target}.log"
  status=0
  "$build/$bin/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build/findings/${target}-" "$scratch" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)" "$log" || true
  if [ "$status" -ne 0 ]; then
    grep -E -A20 "^==[0-9]+==|runtime error" "$log" | head -60
    echo "fuzzing ${target} found a failure (log $log, inputs in $build/findings/)"
    exit 1
  fi
done
