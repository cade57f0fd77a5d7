#!/usr/bin/env bash
# What the application costs a listener in processor time, beside the plain GStreamer player on
# the same stream, beside that player with one plain web view showing the same banner creative
# (refreshed as often as the banner) and beside it with a plain web view for each page the
# application keeps in a process of its own: all against one devserver, alternating, ROUNDS times, the
# application as it is after the first launch (tracking answered, consent given, its banner shown
# and refreshed). Prints each round and the medians: processor use of each whole process tree
# (the program and its web engine processes) over WINDOW seconds of steady playback, the
# processor time of one banner refresh, exec to first sound and to the banner, and how often the
# main thread and the program's own process are switched in (context switches a second), with
# the programs' threads by name in the last round. See listener-runs.sh for how each is taken.
#
#   bench/audio/compare-wakeups.sh [BUILD_DIR] [ROUNDS] [WINDOW]
# BUILD_DIR is a bench build (default build/bench) with sonvale, devserver, plain_stream_player
# and plain_web_player. The application opens web views, so without a display the script runs
# itself under xvfb-run.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(cd "${1:-$top/build/bench}" && pwd)
rounds=${2:-3}

. "$top/bench/audio/station.sh"
. "$top/bench/audio/listener-runs.sh"

listener_rounds "$rounds" "${3:-20}"
print_medians "processor use" 1 %
print_medians "refresh processor" 3 s
print_medians "exec to first sound" 4 s
print_medians "exec to banner" 5 s
print_medians "main thread switches" 6 /s
print_medians "process switches" 7 /s
echo "sonvale's threads in the last round:"
cat "$work/app.threads"
echo "plain player's threads in the last round:"
cat "$work/plain.threads"
echo "processor time by process in the last round, steady window:"
echo " sonvale:" && cat "$work/app.steady"
echo " plain player with web view:" && cat "$work/web.steady"
echo "processor time by process in the last round, refresh:"
echo " sonvale:" && cat "$work/app.refresh"
echo " plain player with web view:" && cat "$work/web.refresh"
