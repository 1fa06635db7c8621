#!/usr/bin/env bash
# A full-size counting day: every station of the national campaign (~6,500),
# more than 10,000 submissions with photos, played as fast as this machine
# keeps up, through a tallyvane-local built without sanitizers (Release).
# Prints the report of the day: the time from a form's acknowledgement to the
# stream snapshot that holds it, beside a plain snapshot request's time
# measured in the same run. Never part of ./test.
#
#   bench/rehearsal/run.sh [SPEED] [extra rehearse options]
#
# SPEED defaults to 120 (the twelve-hour day in six minutes); raise it until
# the report's lateness grows. Needs about 2 GB of free space in $TMPDIR.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/service-bench}"
speed="${1:-120}"
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLYVANE_SANITIZE=OFF >/dev/null
cmake --build "$build" --target tallyvane-local -j2
# 0.56 of the stations reported twice takes the day past 10,000 submissions.
exec "$build/service/tallyvane-local" rehearse --stations 7000 --speed "$speed" \
  --second-reports 0.56 --workers 6 --seed "${SEED:-1}" "$@"
