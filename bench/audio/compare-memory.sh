#!/usr/bin/env bash
# The application's resident memory while it plays, beside the plain GStreamer player on the same
# stream and beside that player keeping hidden web views open on the SDK Core page, as many as
# the application's ads keep (two), each asked one script for an object once loaded (so that the
# script engine's side in this process counts on both), the plain programs playing through
# autoaudiosink as the application does: all against one devserver, alternating, ROUNDS times. Prints
# each round (VmRSS after SETTLE seconds of playback, and VmHWM, in MB) and the medians. Only the
# program's own process counts, not the web engine's processes.
#
#   bench/audio/compare-memory.sh [BUILD_DIR] [ROUNDS] [SETTLE]
# BUILD_DIR is a bench build (default build/bench) with sonvale, devserver, plain_stream_player
# and plain_web_player. Without a display the script runs itself under xvfb-run.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(cd "${1:-$top/build/bench}" && pwd)
rounds=${2:-3}
settle=${3:-15}

. "$top/bench/audio/station.sh"

# Runs a command, and after settle seconds prints "rss hwm" in MB.
measure() {
  "$@" </dev/null >"$work/program.out" 2>"$work/program.err" &
  local pid=$!
  sleep "$settle"
  local status
  status=$(grep -E '^(VmRSS|VmHWM):' /proc/"$pid"/status 2>/dev/null || true)
  if [ -z "$status" ]; then
    echo "$1 ended before it was measured" >&2
    exit 1
  fi
  wait "$pid" || true
  awk '$1 == "VmRSS:" {r = $2} $1 == "VmHWM:" {h = $2} END {printf "%.1f %.1f\n", r / 1024, h / 1024}' <<<"$status"
}

page="$http_base/mads/static/sdk/native/sdk-core-v40.html"
seconds=$((settle + 2))
mkdir -p "$work/data"
: >"$work/app" && : >"$work/plain" && : >"$work/web"
for round in $(seq "$rounds"); do
  measure "$dir/app/sonvale" --terminal --no-open-urls --bundle "$work/bundle" --data "$work/data" --seconds "$seconds" >>"$work/app"
  measure "$dir/bench/audio/plain_stream_player" --url "$stream" --cacert "$ca" --seconds "$seconds" --sink autoaudiosink >>"$work/plain"
  measure "$dir/bench/audio/plain_web_player" --url "$stream" --cacert "$ca" --seconds "$seconds" --sink autoaudiosink \
    --web-page "$page" --web-page "$page" >>"$work/web"
  echo "round $round: sonvale $(tail -1 "$work/app")  plain $(tail -1 "$work/plain")  plain with web views $(tail -1 "$work/web")  (MB: rss hwm)"
done
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
app=$(cut -d' ' -f1 "$work/app" | median)
plain=$(cut -d' ' -f1 "$work/plain" | median)
web=$(cut -d' ' -f1 "$work/web" | median)
awk -v a="$app" -v p="$plain" -v w="$web" 'BEGIN {
  printf "median resident memory: sonvale %.1f MB  plain GStreamer %.1f MB (ratio %.2f)  plain with web views %.1f MB (ratio %.2f)\n",
    a, p, a / p, w, a / w}'
