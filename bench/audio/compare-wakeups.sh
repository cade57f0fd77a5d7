#!/usr/bin/env bash
# How often the application is switched in while it plays, beside the plain GStreamer player on
# the same stream: both against one devserver, alternating, ROUNDS times; prints each round and
# the medians, for the main thread and for the whole process (context switches per second,
# voluntary and involuntary, over WINDOW seconds once playback has settled), and the application's
# threads and the plain player's by name in the last round.
#
#   bench/audio/compare-wakeups.sh [BUILD_DIR] [ROUNDS] [WINDOW]
# BUILD_DIR is a bench build (default build/bench) with sonvale, devserver and plain_stream_player.
# The application opens web views, so without a display the script runs itself under xvfb-run.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(cd "${1:-$top/build/bench}" && pwd)
rounds=${2:-5}
window=${3:-10}
settle=6

. "$top/bench/audio/station.sh"

# One line per thread of `pid`: "tid name voluntary involuntary", read in one pass, so that a
# sample of a process with many threads takes a moment, not seconds on a busy machine.
threads() {
  local pid=$1
  # A thread may end between the listing of the folder and the reading of its file.
  { grep -s -H -E '^(voluntary_ctxt_switches|nonvoluntary_ctxt_switches|Name):' /proc/"$pid"/task/*/status || true; } |
    awk -F'[/:]' '{t = $5; v = $0; sub(/^[^:]*:[^:]*:[ \t]*/, "", v)}
      $7 == "Name" {gsub(/ /, "_", v); name[t] = v}
      $7 == "voluntary_ctxt_switches" {vol[t] = v}
      $7 == "nonvoluntary_ctxt_switches" {inv[t] = v}
      END {for (t in vol) print t, (t in name ? name[t] : "?"), vol[t] + 0, inv[t] + 0}' | sort
}

# Switches a second of the main thread `pid` and of the whole process between two threads()
# listings: threads that started between them count whole, those that ended are lost.
rates() {
  awk -v main="$1" -v w="$window" 'NR == FNR {b[$1] = $3 + $4; next}
    {d = $3 + $4 - b[$1]; all += d; if ($1 == main) m = d}
    END {printf "%.1f %.1f\n", m / w, all / w}' "$2" "$3"
}

# Runs a command for settle + window + 2 seconds and prints "main/s all/s" over the window; the
# rates of each thread go to $work/threads.
measure() {
  "$@" </dev/null >"$work/program.out" 2>"$work/program.err" &
  local pid=$!
  sleep "$settle"
  threads "$pid" >"$work/threads.before"
  sleep "$window"
  threads "$pid" >"$work/threads.after"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$1 ended before the window closed" >&2
    exit 1
  fi
  join -j1 "$work/threads.before" "$work/threads.after" | awk -v w="$window" \
    '{v = ($6 - $3) / w; i = ($7 - $4) / w; if (v + i >= 0.5) printf "  %6.1f/s (%5.1f voluntary, %5.1f involuntary)  %s\n", v + i, v, i, $2}' |
    sort -rn >"$work/threads"
  wait "$pid" || true
  rates "$pid" "$work/threads.before" "$work/threads.after"
}

seconds=$((settle + window + 2))
mkdir -p "$work/data"
: >"$work/app" && : >"$work/plain"
for round in $(seq "$rounds"); do
  measure "$dir/app/sonvale" --terminal --no-open-urls --bundle "$work/bundle" --data "$work/data" --seconds "$seconds" >>"$work/app"
  cp "$work/threads" "$work/app.threads"
  measure "$dir/bench/audio/plain_stream_player" --url "$stream" --cacert "$ca" --seconds "$seconds" --sink autoaudiosink >>"$work/plain"
  cp "$work/threads" "$work/plain.threads"
  echo "round $round: sonvale $(tail -1 "$work/app")  plain $(tail -1 "$work/plain")  (main/s all/s)"
done
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
for column in 1 2; do
  name=$([ "$column" = 1 ] && echo "main thread" || echo "process")
  app=$(cut -d' ' -f"$column" "$work/app" | median)
  plain=$(cut -d' ' -f"$column" "$work/plain" | median)
  awk -v n="$name" -v a="$app" -v p="$plain" \
    'BEGIN {printf "median %-11s: sonvale %7.1f/s  plain GStreamer %7.1f/s  ratio %.2f\n", n, a, p, (p > 0 ? a / p : 0)}'
done
echo "sonvale's threads in the last round:"
cat "$work/app.threads"
echo "plain GStreamer's threads in the last round:"
cat "$work/plain.threads"
