#!/usr/bin/env bash
# A full-size counting day: every station of the national campaign (~6,500),
# more than 10,000 submissions with photos, played as fast as this machine
# keeps up, through a tallyvane-local built without sanitizers (Release).
# Prints the report of the day: the time from a form's acknowledgement to the
# stream snapshot that holds it, beside a plain snapshot request's time
# measured in the same run. Never part of ./test.
#
#   bench/rehearsal/run.sh [SPEED|auto] [extra rehearse options]
#
# With "auto" (the default), short probe days first find the highest speed
# this machine sustains: each probe plays 1,000 stations at the arrival rate
# of the full day at a given speed (doubling from 60), and the machine keeps
# up when the probe is played within 15% of its planned time. The full-size
# day then runs at the last speed kept up with. Needs about 2 GB of free
# space in $TMPDIR.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/service-bench}"
speed="${1:-auto}"
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLYVANE_SANITIZE=OFF >/dev/null
cmake --build "$build" --target tallyvane-local -j2
bin="$build/service/tallyvane-local"
# 0.56 of the stations reported twice takes the day past 10,000 submissions.
day=(--second-reports 0.56 --workers 6 --seed "${SEED:-1}")
full_stations=7000
probe_stations=1000

if [ "$speed" = auto ]; then
  echo "Finding the highest sustained speed (probes of $probe_stations stations at the full day's rate):"
  printf '  %-8s %-12s %-12s %s\n' speed planned played "kept up"
  speed=""
  for candidate in 60 120 240 480 960 1920; do
    # The same forms per second as the full day at $candidate.
    probe_speed=$((candidate * 13 / 2))
    report="$("$bin" rehearse --stations "$probe_stations" --speed "$probe_speed" --quiet "${day[@]}" 2>/dev/null || true)"
    line="$(grep -m1 'played in' <<<"$report" || true)"
    played="$(sed -n 's/.*played in \([0-9.]*\) s.*/\1/p' <<<"$line")"
    planned="$(sed -n 's/.*(planned \([0-9.]*\) s).*/\1/p' <<<"$line")"
    if [ -z "$played" ] || ! grep -q PASSED <<<"$report"; then
      printf '  %-8s %-12s %-12s %s\n' "$candidate" "${planned:-?}" "${played:-?}" "no (the probe failed)"
      break
    fi
    if awk -v p="$played" -v q="$planned" 'BEGIN { exit !(p <= 1.15 * q) }'; then
      printf '  %-8s %-12s %-12s %s\n' "$candidate" "$planned s" "$played s" yes
      speed="$candidate"
    else
      printf '  %-8s %-12s %-12s %s\n' "$candidate" "$planned s" "$played s" no
      break
    fi
  done
  speed="${speed:-60}"
  echo "Playing the full-size day at speed $speed."
fi
exec "$bin" rehearse --stations "$full_stations" --speed "$speed" "${day[@]}" "$@"
