#!/usr/bin/env bash
# Start-up and memory of the desktop console beside two references, on one
# X display (Xvfb, private D-Bus session and keyring), in turn and several times:
#
#   tallyvane      the release host showing the packaged console (sign-in screen)
#   chromium       Chromium in app mode (--app) on the same console build, served
#                  by tallyvane-local --console
#   empty window   one GTK 4 window with one WebKitGTK view of a static page
#                  (bench/empty_window.c): the floor of this stack
#
# The empty window is drawn the way the host draws (the same renderer choice:
# cairo and no accelerated compositing where Mesa has no GPU), so that it is
# a fair floor.
#
# For each start it records, from starting the process (bench/first_paint.c):
#   first paint  the first frame within 1 % of what the window settles on
#                (a screen showing the sign-in button's green);
#   settled      the first frame that matches it (0.02 %);
#   redraws      how many times the screen changed after its first paint (a
#                flash: text redrawn when a web font arrives, a late layout);
# and, three seconds after the settled frame, the proportional memory (PSS) of
# the whole process tree. One warm-up round runs first and is not counted, so
# every program starts with its profile and caches in place, as a user's would.
# It prints the medians beside the goals, with the load average of the machine
# at the start and the end (figures taken while others compile are not fair).
#
#   bench/startup.sh [--runs N]        (default 5)
#
# The local service listens on 127.0.0.1:8787; on a shared machine run it in
# a private network namespace:
#   unshare -n bash -c 'ip link set lo up && bench/startup.sh'
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift ;;
    *) echo "usage: bench/startup.sh [--runs N]" >&2; exit 2 ;;
  esac
  shift
done
bench_build="$root/build/bench"

if [ -z "${TV_BENCH_INSIDE:-}" ]; then
  bash "$root/scripts/build-host-release.sh"
  mkdir -p "$bench_build"
  cc -O2 -Wall -Wextra -Werror -o "$bench_build/first_paint" "$root/bench/first_paint.c" \
    $(pkg-config --cflags --libs x11 xext)
  cc -O2 -Wall -Wextra -Werror -o "$bench_build/empty_window" "$root/bench/empty_window.c" \
    $(pkg-config --cflags --libs gtk4 webkitgtk-6.0)
  TV_BENCH_INSIDE=1 exec bash "$root/scripts/with-desktop-session.sh" -- bash "$0" --runs "$runs"
fi

# Inside the desktop session from here on.
work="$(mktemp -d "${TMPDIR:-/tmp}/tallyvane-bench.XXXXXX")"
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port=8787
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "port $port is in use; stop what listens there or run in a network namespace (see the header)" >&2
  exit 1
fi
"$root/build/run/service/tallyvane-local" --port "$port" --data "$work/service" --reset \
  --console "$root/console/dist" >"$work/service.log" 2>&1 &
service_pid=$!
# Seeding a fresh election takes a while on a busy machine.
for _ in $(seq 1200); do
  grep -qi listening "$work/service.log" 2>/dev/null && break
  sleep 0.1
done
grep -qi listening "$work/service.log" || { cat "$work/service.log" >&2; exit 1; }

commands=(
  "$root/build/run/host/tallyvane --assets $root/console/dist"
  "chromium --app=http://127.0.0.1:$port/ --user-data-dir=$work/chromium --no-sandbox --test-type --no-first-run
   --no-default-browser-check --password-store=basic --disable-background-networking
   --disable-component-update --window-position=0,0 --window-size=1280,800"
  "$bench_build/empty_window"
)
# The sign-in button (and the static page's button): the screen each program
# settles on shows it.
sign_in_green=0e7a39
names=("tallyvane" "chromium --app" "empty window")
declare -a paint_0 paint_1 paint_2 settled_0 settled_1 settled_2 redraws_0 redraws_1 redraws_2
declare -a memory_0 memory_1 memory_2

measure() {  # measure <index> <record: 0|1>
  local line
  # shellcheck disable=SC2086  # the command lines are split into words on purpose
  if ! line="$("$bench_build/first_paint" --limit-ms 90000 --expect "$sign_in_green" -- ${commands[$1]} 2>"$work/first_paint.err")"; then
    echo "${names[$1]}: $(cat "$work/first_paint.err")" >&2
    exit 1
  fi
  [ "$2" -eq 1 ] || return 0
  local paint settled redraws kib
  paint="$(sed -n 's/.*first_paint_ms=\([0-9]*\).*/\1/p' <<<"$line")"
  settled="$(sed -n 's/.*settled_ms=\([0-9]*\).*/\1/p' <<<"$line")"
  redraws="$(sed -n 's/.*redraws=\([0-9]*\).*/\1/p' <<<"$line")"
  kib="$(sed -n 's/.*pss_kib=\([0-9]*\).*/\1/p' <<<"$line")"
  eval "paint_$1+=($paint)"
  eval "settled_$1+=($settled)"
  eval "redraws_$1+=($redraws)"
  eval "memory_$1+=($kib)"
  printf '  run %d  %-14s first paint %6d ms  settled %6d ms  redraws %2d  %6d MiB\n' \
    "$run" "${names[$1]}" "$paint" "$settled" "$redraws" "$((kib / 1024))"
}

median() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
echo "Warm-up round (not counted)"
run=0
for index in 0 1 2; do measure "$index" 0; done
for run in $(seq "$runs"); do
  for index in 0 1 2; do measure "$index" 1; done
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

p0="$(median "${paint_0[@]}")"; p1="$(median "${paint_1[@]}")"; p2="$(median "${paint_2[@]}")"
t0="$(median "${settled_0[@]}")"; t1="$(median "${settled_1[@]}")"; t2="$(median "${settled_2[@]}")"
r0="$(median "${redraws_0[@]}")"; r1="$(median "${redraws_1[@]}")"; r2="$(median "${redraws_2[@]}")"
m0="$(median "${memory_0[@]}")"; m1="$(median "${memory_1[@]}")"; m2="$(median "${memory_2[@]}")"
echo
echo "Medians of $runs runs (load average $load_before at the start, $load_after at the end)"
printf '%-28s %14s %14s %14s\n' "" "tallyvane" "chromium --app" "empty window"
printf '%-28s %11.0f ms %11.0f ms %11.0f ms\n' "first paint (within 1 %)" "$p0" "$p1" "$p2"
printf '%-28s %11.0f ms %11.0f ms %11.0f ms\n' "settled" "$t0" "$t1" "$t2"
printf '%-28s %14s %14s %14s\n' "redraws after first paint" "$r0" "$r1" "$r2"
printf '%-28s %10.0f MiB %10.0f MiB %10.0f MiB\n' "memory (PSS)" "$(awk -v k="$m0" 'BEGIN{print k/1024}')" \
  "$(awk -v k="$m1" 'BEGIN{print k/1024}')" "$(awk -v k="$m2" 'BEGIN{print k/1024}')"
echo
awk -v p0="$p0" -v p1="$p1" -v p2="$p2" -v t0="$t0" -v t1="$t1" -v t2="$t2" -v r0="$r0" \
    -v m0="$m0" -v m1="$m1" -v m2="$m2" 'BEGIN {
  verdict = "met"; missed = "NOT MET"
  printf "first paint  tallyvane/chromium      %.2f  goal at most 0.90: %s\n", p0 / p1, (p0 / p1 <= 0.90 ? verdict : missed)
  printf "first paint  tallyvane/empty window  %.2f  goal at most 1.00: %s\n", p0 / p2, (p0 / p2 <= 1.00 ? verdict : missed)
  printf "settled      tallyvane/chromium      %.2f  goal at most 0.50: %s\n", t0 / t1, (t0 / t1 <= 0.50 ? verdict : missed)
  printf "settled      tallyvane/empty window  %.2f  goal at most 1.00: %s\n", t0 / t2, (t0 / t2 <= 1.00 ? verdict : missed)
  printf "redraws      tallyvane after first paint %d  goal 0 (the first picture is the final one): %s\n", r0, (r0 == 0 ? verdict : missed)
  printf "memory       tallyvane/empty window  %.2f  goal at most 1.05: %s\n", m0 / m2, (m0 / m2 <= 1.05 ? verdict : missed)
  printf "memory       tallyvane/chromium      %.2f  goal at most 0.60: %s\n", m0 / m1, (m0 / m1 <= 0.60 ? verdict : missed)
}'
